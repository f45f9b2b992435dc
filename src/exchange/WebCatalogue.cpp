/*
 * Writes a collection as a folder of static web pages: an index with a table, a page for each
 * entry, its photos, and the table's data as scripts. exportWebCatalogue checks the target with
 * webFolderAt and builds everything in a temporary folder beside it. One scan of the entries
 * writes their pages and pictures and gathers a Row for each. The rows are then ordered and
 * ranked, written in pieces, and described by data/catalogue.js. Only when all of it is written
 * does the new folder take the target's place by renames.
 */
#include "WebCatalogue.h"

#include "ExchangeFields.h"
#include "Exported.h"

#include "core/Collation.h"
#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Photos.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <vector>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside Exchange. It
// registers the resources that copyResource reads under ":/web/".
static void loadWebResources()
{
    Q_INIT_RESOURCE(web);
}

namespace Exchange
{

namespace
{

// Rows in a piece of the table's data: small enough that the first piece shows at once.
constexpr int kRowsPerPiece = 2000;

// What a catalogue folder holds: the names written, and nothing else.
const QStringList &catalogueNames()
{
    // webFolderAt refuses a folder holding any other name, and removeCatalogue deletes only these.
    // Whatever the export writes at the top level must be listed here, or the next export would
    // refuse to replace its own catalogue.
    static const QStringList names{QStringLiteral("index.html"),    QStringLiteral("catalogue.js"),
                                   QStringLiteral("catalogue.css"), QStringLiteral("data"),
                                   QStringLiteral("entries"),       QStringLiteral("photos"),
                                   QStringLiteral("thumbs")};
    return names;
}

// Chooses the comparison ranksOf uses for a column: plain collation, text with numbers in it, or
// pure numbers.
enum class Order { Text, Numbered, Number };

struct Column {
    QString caption;
    // The index of the field in the stored fields that a scan hands over.
    int field;
    FieldKind kind;
    Order order;
};

// The caption must be one that exchangeFields() lists. Q_UNREACHABLE promises the compiler that
// the loop finds it, so a misspelt caption is undefined behaviour and not an error message.
const ExchangeField &exchangeField(const char *caption)
{
    for (const ExchangeField &f : exchangeFields())
        if (f.caption == QLatin1String(caption))
            return f;
    Q_UNREACHABLE();
}

// The order asked for counts only for text fields; every other kind is ordered by its stored
// number, whatever the caller passes.
Column column(const char *caption, Order order = Order::Text)
{
    const ExchangeField &f = exchangeField(caption);
    return Column{f.caption, f.field, f.kind, f.kind == FieldKind::Text ? order : Order::Number};
}

bool isPurchase(const Column &c)
{
    return c.caption == QLatin1String("Purchase Date") ||
           c.caption == QLatin1String("Purchased From") ||
           c.caption == QLatin1String("Purchase Price");
}

// The table's columns, the category aside (it groups the rows).
std::vector<Column> tableColumns(bool purchases)
{
    // Name must stay first: the export sorts entries by ranks[0] and always keeps column 0 in the
    // table.
    std::vector<Column> c{
        column("Name"),          column("Series"),        column("Series #", Order::Numbered),
        column("Manufacturer"),  column("Condition"),     column("Year Made", Order::Numbered),
        column("Value"),         column("Purchase Date"), column("Purchased From"),
        column("Purchase Price")};
    if (!purchases)
        c.erase(std::remove_if(c.begin(), c.end(), isPurchase), c.end());
    return c;
}

// An entry page's fields, in the window's order, the description below them. The loan,
// the gift and the librarian's notes are the owner's, not the catalogue's.
std::vector<Column> pageColumns(bool purchases)
{
    // The name is not in this list because entryPage makes it the heading.
    std::vector<Column> c;
    for (const char *caption :
         {"Category", "Series", "Series #", "Manufacturer", "Condition", "Artist", "Value",
          "Year Made", "Location", "Purchase Date", "Stock #", "Purchased From", "Custom1",
          "Purchase Price", "Custom2"})
        c.push_back(column(caption));
    if (!purchases)
        c.erase(std::remove_if(c.begin(), c.end(), isPurchase), c.end());
    return c;
}

QString htmlEscaped(const QString &text)
{
    // Quotes are escaped as well, so the result can stand in a quoted attribute such as alt. Each
    // character is replaced in one pass, so the ampersand of a replacement is not escaped again.
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A JavaScript string literal of `text`; "<" is escaped too, so that no text can end a
// script element wherever the data goes.
void appendJsString(QByteArray &out, const QString &text)
{
    out += '"';
    // Works on the UTF-8 bytes. Those of 0x80 and above are copied as they are, apart from the two
    // line separators, so longer characters stay whole.
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char ch = utf8.at(i);
        // char may be signed, and a byte such as 0xC3 would then be negative and fall under the
        // test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        // U+2028 and U+2029 end lines in older JavaScript.
        if (c == 0xE2 && i + 2 < utf8.size() && utf8.at(i + 1) == '\x80' &&
            (utf8.at(i + 2) == '\xA8' || utf8.at(i + 2) == '\xA9')) {
            // In UTF-8 these two characters are E2 80 A8 and E2 80 A9; the loop skips the two
            // bytes after the first.
            out += utf8.at(i + 2) == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
            out += "\\u003c";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile f(path);
    // The flush belongs to the test because write may only fill the buffer; a full disk can show
    // first when the bytes go out.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        !f.flush()) {
        *error = fileError(path, f.errorString());
        return false;
    }
    return true;
}

bool copyResource(const QString &name, const QString &to, QString *error)
{
    QFile in(QStringLiteral(":/web/") + name);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = fileError(to, QStringLiteral("the program's own ") + name +
                                   QStringLiteral(" is missing"));
        return false;
    }
    return writeFile(to, in.readAll(), error);
}

// A row of the table, as the scan gathers it.
struct Row {
    // Also names the entry's page, photo and thumbnail files.
    qint64 position = 0;
    // An index into the categories in the order the scan meets them, not their sorted place;
    // categoryRank translates it.
    int category = 0;
    QString thumb;      // its file name in thumbs/, or none
    QStringList stored; // per column, as stored (what the order reads)
    QStringList shown;  // per column, as the window shows it
};

// Turns a stored value into the text a reader sees. The two pictures are built once with the
// chosen display form and serve every entry.
class Shower
{
public:
    explicit Shower(const DisplayLocale &form)
        : amount(QStringLiteral("N$15.2B"), form), date(QStringLiteral("d1"), form)
    {
    }
    QString operator()(const Column &c, const QString &stored) const
    {
        if (isBlank(stored))
            return QString();
        switch (c.kind) {
        case FieldKind::Amount:
            return amount.format(stored).trimmed();
        case FieldKind::Date:
            return date.format(stored).trimmed();
        case FieldKind::Text:
        case FieldKind::Stamp:
        case FieldKind::Other:
            break;
        }
        // Kinds other than amounts and dates are shown as their stored text, passed through
        // clipped.
        return clipped(stored);
    }

private:
    Picture amount, date;
};

// Wraps a body in the shared page frame. The title and body must already be HTML, as nothing is
// escaped here. toRoot is empty for the index and "../" for a page in entries, so that both find
// the stylesheet. One arg call fills all three places, so a percent sign in the body is left
// alone.
QString page(const QString &title, const QString &body, const QString &toRoot)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>%1</title>\n<link rel=\"stylesheet\" href=\"%2catalogue.css\">\n</head>\n"
               "<body>\n%3</body>\n</html>\n")
        .arg(title, toRoot, body);
}

QString entryPage(const QString &collection, const QString &name, const std::vector<Column> &fields,
                  const KeyedFile::StoredField *stored, const Shower &show, const QString &photo)
{
    QString body =
        QStringLiteral(
            "<header><p class=\"back\"><a href=\"../index.html\">%1</a></p>\n<h1>%2</h1>\n"
            "</header>\n<main class=\"entry\">\n")
            .arg(htmlEscaped(collection), htmlEscaped(name));
    // photo is a bare file name in photos, empty when the entry has none; the page then has no
    // figure.
    if (!photo.isEmpty())
        body += QStringLiteral("<figure><a href=\"../photos/%1\"><img src=\"../photos/%1\" "
                               "alt=\"%2\"></a></figure>\n")
                    .arg(photo, htmlEscaped(name));
    body += QStringLiteral("<dl>\n");
    // Fields with nothing to show are left out, caption and all.
    for (const Column &c : fields) {
        const QString value = show(c, stored[c.field].text());
        if (!value.isEmpty())
            body += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n")
                        .arg(htmlEscaped(c.caption), htmlEscaped(value));
    }
    body += QStringLiteral("</dl>\n");
    const QString description = clipped(stored[exchangeField("Description").field].text());
    if (!isBlank(description)) {
        // Escaping must come before the breaks go in, or the br tags would be escaped too. Windows
        // line ends are reduced to one character first, so that each gives one break.
        QString text = htmlEscaped(description);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
        body += QStringLiteral(
                    "<section class=\"description\"><h2>Description</h2>\n<p>%1</p></section>\n")
                    .arg(text);
    }
    body += QStringLiteral("</main>\n");
    return page(htmlEscaped(name + QStringLiteral(" - ") + collection), body,
                QStringLiteral("../"));
}

QString indexPage(const QString &title)
{
    // The table's header row is left empty, since the columns are only in data/catalogue.js. That
    // file begins by calling TrovellaCatalogue.start, so its script element comes after the one
    // for the program's own script.
    const QString t = htmlEscaped(title);
    const QString body =
        QStringLiteral(
            "<header><h1>%1</h1>\n"
            "<p class=\"tools\"><label>Filter <input type=\"search\" id=\"filter\" "
            "autocomplete=\"off\" "
            "placeholder=\"Words to find\"></label> <span id=\"count\" "
            "aria-live=\"polite\"></span></p>\n"
            "</header>\n<main>\n<noscript><p>The list needs JavaScript; each entry also has a page "
            "of its "
            "own in the folder entries.</p></noscript>\n"
            "<table id=\"entries\"><thead><tr></tr></thead></table>\n"
            "<p><button type=\"button\" id=\"more\" hidden>Show more</button></p>\n</main>\n"
            "<script src=\"catalogue.js\"></script>\n<script src=\"data/catalogue.js\"></script>\n")
            .arg(t);
    return page(t, body, QString());
}

// Per column, each row's place in the program's order of that column (equal texts share
// a place).
std::vector<std::vector<int>> ranksOf(const std::vector<Row> &rows,
                                      const std::vector<Column> &columns)
{
    // Indexed by column, then by the row's place in rows.
    std::vector<std::vector<int>> ranks(columns.size(), std::vector<int>(rows.size()));
    std::vector<int> order(rows.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        const Order kind = columns[c].order;
        // Compares the stored values, not the shown ones, so that dates and amounts follow their
        // value and not their display form.
        const auto compare = [&](int a, int b) {
            const QString &x = rows[size_t(a)].stored.at(int(c));
            const QString &y = rows[size_t(b)].stored.at(int(c));
            switch (kind) {
            case Order::Numbered:
                return Collation::compareNumbered(x, y);
            case Order::Number:
                return Collation::compareNumbers(x, y);
            case Order::Text:
                break;
            }
            return Collation::compare(x, y);
        };
        // Each column starts again from the rows' own order, so earlier columns do not affect how
        // equal values fall.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compare(a, b) < 0; });
        int rank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            // The rank rises only where the value changes. Stored values b, a, b sort as a, b, b
            // and give the rows the ranks 1, 0, 1.
            if (i > 0 && compare(order[i - 1], order[i]) != 0)
                ++rank;
            ranks[c][size_t(order[i])] = rank;
        }
    }
    return ranks;
}

// Every character of the texts the filter reads, for the search forms of the page.
class CharactersUsed
{
public:
    void add(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // A character beyond the first 65,536 takes two units in a QString; the pair is kept
            // together as one entry, and the index moves past its second half.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                others_.insert(text.mid(i, 2));
                ++i;
            } else if (!bmp_[c.unicode()]) {
                bmp_[c.unicode()] = true;
            }
        }
    }
    // {"É":"e","ß":"ss",...}: each character's search form.
    void appendForms(QByteArray &out) const
    {
        out += '{';
        bool first = true;
        const auto put = [&](const QString &c) {
            const QString form = Collation::searchForm(c);
            if (!first)
                out += ',';
            first = false;
            appendJsString(out, c);
            out += ':';
            appendJsString(out, form);
        };
        // u is an int because a 16-bit counter could never reach 0x10000 and the loop would not
        // end.
        for (int u = 0; u < 0x10000; ++u)
            if (bmp_[size_t(u)])
                put(QString(QChar(char16_t(u))));
        for (const QString &c : others_)
            put(c);
        out += '}';
    }

private:
    // One flag for each UTF-16 unit, so marking a character that was seen before costs only a
    // lookup.
    std::vector<bool> bmp_ = std::vector<bool>(0x10000);
    QSet<QString> others_;
};

// Deletes only the names a catalogue has, then the folder itself. rmdir takes only an empty
// folder, so one that holds anything else stays and the result is false. Each removal runs before
// ok is tested, so one failure does not stop the rest.
bool removeCatalogue(const QString &path)
{
    QDir dir(path);
    bool ok = true;
    for (const QString &name : catalogueNames()) {
        const QFileInfo info(dir.filePath(name));
        if (info.isDir())
            ok = QDir(info.filePath()).removeRecursively() && ok;
        else if (info.exists())
            ok = QFile::remove(info.filePath()) && ok;
    }
    return dir.rmdir(path) && ok;
}

} // namespace

WebFolder webFolderAt(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone. The second test keeps such
    // a link from counting as a free path; it ends up as Other.
    if (!info.exists() && !info.isSymLink())
        return WebFolder::Absent;
    if (!info.isDir() || info.isSymLink())
        return WebFolder::Other;
    // Hidden and system entries are listed too, so a folder with only a hidden file in it is not
    // taken for empty.
    const QStringList inside =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (inside.isEmpty())
        return WebFolder::Empty;
    for (const QString &name : inside)
        if (!catalogueNames().contains(name))
            return WebFolder::Other;
    // The folder counts as a catalogue only if its data file starts with the comment that
    // exportWebCatalogue writes. Changing either text alone would make the export refuse
    // catalogues it wrote itself.
    QFile data(QDir(path).filePath(QStringLiteral("data/catalogue.js")));
    if (!inside.contains(QStringLiteral("index.html")) || !data.open(QIODevice::ReadOnly) ||
        !data.read(64).startsWith("/* Trovella web catalogue"))
        return WebFolder::Other;
    return WebFolder::Catalogue;
}

bool exportWebCatalogue(KeyedFile &file, const QString &path, const WebCatalogueOptions &options,
                        int *written, QString *error,
                        const std::function<bool(int permille)> &progress)
{
    // Returns false with *error empty when progress asks to stop, and with a message for a
    // failure. *written stays 0 unless the whole catalogue is in place.
    loadWebResources();
    *written = 0;
    // The scan below reports failures through *error, which is tested for being empty afterwards;
    // a text left from an earlier call would look like a failure.
    error->clear();
    const WebFolder before = webFolderAt(path);
    if (before == WebFolder::Other) {
        *error = fileError(path, QStringLiteral("it already exists and is not a web catalogue"));
        return false;
    }
    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        *error = fileError(
            path,
            QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(parent)));
        return false;
    }
    // Made beside the target, so that it takes the target's place by a rename.
    QTemporaryDir work(
        QDir(parent).filePath(QStringLiteral(".") + target.fileName() + QStringLiteral("-XXXXXX")));
    // From here on, every early return lets the temporary folder delete itself with whatever was
    // written in it, and the target is untouched until the renames at the end.
    if (!work.isValid()) {
        *error = fileError(path, QStringLiteral("no folder can be made beside it: ") +
                                     work.errorString());
        return false;
    }
    const QDir out(work.path());
    for (const char *folder : {"data", "entries", "photos", "thumbs"})
        if (!out.mkdir(QString::fromLatin1(folder))) {
            *error = fileError(out.filePath(QString::fromLatin1(folder)),
                               QStringLiteral("the folder cannot be made"));
            return false;
        }
    if (!copyResource(QStringLiteral("catalogue.js"), out.filePath(QStringLiteral("catalogue.js")),
                      error) ||
        !copyResource(QStringLiteral("catalogue.css"),
                      out.filePath(QStringLiteral("catalogue.css")), error) ||
        !writeFile(out.filePath(QStringLiteral("index.html")), indexPage(options.title).toUtf8(),
                   error))
        return false;

    const std::vector<Column> columns = tableColumns(options.purchasePrices);
    const std::vector<Column> fields = pageColumns(options.purchasePrices);
    const Shower show(options.form);
    const int categoryField = exchangeField("Category").field;
    const int nameFieldIndex = exchangeFields().at(nameField()).field;
    QStringList categories;
    QHash<QString, int> categoryIndex;
    CharactersUsed used;
    std::vector<Row> rows;
    Photos photos(file);
    QVector<qint64> withPhotos = photos.positions();
    // Sorted for the binary search made for each entry.
    std::sort(withPhotos.begin(), withPhotos.end());
    // At least 1, because the progress figure is divided by it.
    const qint64 total = std::max<qint64>(1, file.records());
    bool cancelled = false;
    qint64 seen = 0;
    scanLiveEntries(file, [&](qint64 position, const KeyedFile::StoredField *stored) {
        // Asks every 256 entries. The scan fills the first 900 of 1000 parts: 2560 entries seen of
        // 5120 give 450. The rest is left for sorting and writing.
        if (progress && ++seen % 256 == 0 &&
            !progress(int(std::min<qint64>(900, seen * 900 / total)))) {
            cancelled = true;
            return false;
        }
        Row row;
        row.position = position;
        const QString category = clipped(stored[categoryField].text());
        auto found = categoryIndex.constFind(category);
        // A new category gets the next index, which is the size of the list before it is added.
        if (found == categoryIndex.constEnd()) {
            found = categoryIndex.insert(category, int(categories.size()));
            categories << category;
            used.add(category);
        }
        row.category = *found;
        // stored and shown grow together, so both are indexed as columns is.
        for (const Column &c : columns) {
            const QString value = stored[c.field].text();
            row.stored << value;
            row.shown << show(c, value);
            // Only category names and table texts are collected, since these are what the filter
            // reads; texts that are only on an entry's page are not.
            used.add(row.shown.back());
        }
        QString photoName;
        // Photos are read only for entries known to have one. A read error ends the whole export,
        // while a null photo just leaves the page without a picture.
        if (std::binary_search(withPhotos.cbegin(), withPhotos.cend(), position)) {
            const Photo photo = photos.read(position);
            if (Errors::code() != Errors::NoError) {
                *error = photoReadError(stored[nameFieldIndex]);
                return false;
            }
            if (!photo.isNull()) {
                photoName = QStringLiteral("%1.%2").arg(position).arg(photoExtension(photo.format));
                if (!writeFile(out.filePath(QStringLiteral("photos/") + photoName), photo.image,
                               error))
                    return false;
                // A photo without a preview leaves row.thumb empty, and no thumbnail file is
                // written.
                if (!photo.preview.isEmpty()) {
                    row.thumb = QStringLiteral("%1.jpg").arg(position);
                    if (!writeFile(out.filePath(QStringLiteral("thumbs/") + row.thumb),
                                   photo.preview, error))
                        return false;
                }
            }
        }
        const QString page = entryPage(options.title, clipped(stored[nameFieldIndex].text()),
                                       fields, stored, show, photoName);
        // Files are named by the entry's position, so nothing typed in an entry has to suit a file
        // name.
        if (!writeFile(out.filePath(QStringLiteral("entries/%1.html").arg(position)), page.toUtf8(),
                       error))
            return false;
        rows.push_back(std::move(row));
        return true;
    });
    // The scan can end early in three ways, told apart here: the user stopped it, the callback
    // failed and left its message in *error, or reading the file failed, which shows in
    // Errors::code().
    if (cancelled)
        return false;
    if (!error->isEmpty())
        return false;
    if (Errors::code() != Errors::NoError) {
        *error = readError();
        return false;
    }

    // The catalogue's order: by category (none last), then by name.
    std::vector<int> categoryRank(size_t(categories.size()));
    {
        std::vector<int> order(size_t(categories.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const QString &x = categories.at(a), &y = categories.at(b);
            // When just one of the two is empty, the other goes first; Collation::compare sees
            // only pairs where neither is empty.
            if (x.isEmpty() != y.isEmpty())
                return y.isEmpty();
            return Collation::compare(x, y) < 0;
        });
        // Turns the sorted list round into a place for each index: the categories "Toys", "" and
        // "Books" get the ranks 1, 2 and 0.
        for (size_t i = 0; i < order.size(); ++i)
            categoryRank[size_t(order[i])] = int(i);
    }
    const std::vector<std::vector<int>> ranks = ranksOf(rows, columns);
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Being stable, the sort leaves entries of one category with equal names in the order the scan
    // gave them.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Row &x = rows[size_t(a)], &y = rows[size_t(b)];
        if (x.category != y.category)
            return categoryRank[size_t(x.category)] < categoryRank[size_t(y.category)];
        return ranks[0][size_t(a)] < ranks[0][size_t(b)];
    });
    if (progress && !progress(950))
        return false;

    // A column no entry fills is left out of the table; the name always shows.
    std::vector<size_t> kept{0};
    // kept holds indexes into columns. The captions, shown texts and ranks are all written through
    // it, so the three lists match position by position.
    for (size_t c = 1; c < columns.size(); ++c)
        if (std::any_of(rows.cbegin(), rows.cend(),
                        [&](const Row &r) { return !r.shown.at(int(c)).isEmpty(); }))
            kept.push_back(c);

    // Rounds up: 4001 rows make 3 pieces, and no rows make none.
    const int pieces = int((rows.size() + kRowsPerPiece - 1) / kRowsPerPiece);
    QByteArray data;
    for (int p = 0; p < pieces; ++p) {
        data = "TrovellaCatalogue.piece(" + QByteArray::number(p) + ",[\n";
        const size_t end = std::min(rows.size(), size_t(p + 1) * kRowsPerPiece);
        for (size_t i = size_t(p) * kRowsPerPiece; i < end; ++i) {
            const Row &row = rows[size_t(order[i])];
            // A row is written as its position, category rank, thumbnail name, shown texts and
            // ranks. The rank goes out instead of row.category because the category list in the
            // data file is in rank order.
            data += '[' + QByteArray::number(row.position) + ',' +
                    QByteArray::number(categoryRank[size_t(row.category)]) + ',';
            appendJsString(data, row.thumb);
            data += ",[";
            for (size_t k = 0; k < kept.size(); ++k) {
                if (k > 0)
                    data += ',';
                appendJsString(data, row.shown.at(int(kept[k])));
            }
            data += "],[";
            for (size_t k = 0; k < kept.size(); ++k) {
                if (k > 0)
                    data += ',';
                data += QByteArray::number(ranks[kept[k]][size_t(order[i])]);
            }
            // The comma after the last row is allowed in a JavaScript array and adds no element.
            data += "]],\n";
        }
        data += "]);\n";
        if (!writeFile(out.filePath(QStringLiteral("data/rows-%1.js").arg(p)), data, error))
            return false;
    }
    // The opening comment is the mark webFolderAt looks for, so it must stay at the very start of
    // the file.
    QByteArray head = "/* Trovella web catalogue: the table's columns and categories "
                      "*/\nTrovellaCatalogue.start({\"title\":";
    appendJsString(head, options.title);
    head += ",\"columns\":[";
    for (size_t k = 0; k < kept.size(); ++k) {
        const Column &c = columns[kept[k]];
        head += k > 0 ? ",{\"caption\":" : "{\"caption\":";
        appendJsString(head, c.caption);
        head += ",\"kind\":";
        appendJsString(head, c.kind == FieldKind::Amount ? QStringLiteral("amount")
                                                         : QStringLiteral("text"));
        head += '}';
    }
    // The filter sets case and accents aside as the window's does: the page folds the
    // rows' texts and the typed words alike, character by character, by these forms.
    head += "],\"searchForms\":";
    used.appendForms(head);
    head += ",\"categories\":[";
    // Puts each category at its rank, so that the number in a row is its index in this list.
    QStringList byRank(categories.size());
    for (int i = 0; i < categories.size(); ++i)
        byRank[categoryRank[size_t(i)]] = categories.at(i);
    for (int i = 0; i < byRank.size(); ++i) {
        if (i > 0)
            head += ',';
        appendJsString(head, byRank.at(i));
    }
    // The pieces are numbered from 0, so this count tells which rows files exist.
    head += "],\"rows\":" + QByteArray::number(qint64(rows.size())) +
            ",\"pieces\":" + QByteArray::number(pieces) + "});\n";
    if (!writeFile(out.filePath(QStringLiteral("data/catalogue.js")), head, error))
        return false;

    // Readable by a web server as any folder copied there.
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    // The catalogue written before steps aside first, and goes once the new one is there.
    const QString aside = work.path() + QStringLiteral("-before");
    // An empty target folder is moved aside too, which leaves the path free for the new one. If
    // this fails, the old folder is still where it was.
    if (before != WebFolder::Absent && !QDir().rename(path, aside)) {
        *error =
            fileError(path, QStringLiteral("the catalogue written before cannot be moved aside"));
        return false;
    }
    // If the new folder cannot move in, the old one is put back under its name.
    if (!QDir().rename(work.path(), path)) {
        if (before != WebFolder::Absent)
            QDir().rename(aside, path);
        *error = fileError(path, QStringLiteral("the new catalogue cannot take its place"));
        return false;
    }
    // The folder now lives at the target, so the temporary one must no longer be deleted when work
    // goes out of scope.
    work.setAutoRemove(false);
    if (before != WebFolder::Absent)
        removeCatalogue(aside);
    *written = int(rows.size());
    // The answer is ignored, as the catalogue is already in place and there is nothing left to
    // stop.
    if (progress)
        progress(1000);
    return true;
}

} // namespace Exchange
