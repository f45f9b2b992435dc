#include "Tellico.h"

#include "Csv.h"
#include "Import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

#include <zip.h>

namespace Exchange {

namespace {

// The entries as rows, each holding only the values it has: a collection declaring many
// fields holds few of them in any one entry.
class TellicoSource : public RowSource {
public:
    struct Entry {
        int line = 0;
        std::vector<std::pair<int, QString>> values; // column, value
    };
    std::vector<Entry> rows;
    int columns = 0;
    size_t at = 0;
    bool next(CsvRow &row) override
    {
        if (at >= rows.size())
            return false;
        const Entry &e = rows[at++];
        row.line = e.line;
        row.problem.clear();
        row.fields.clear();
        row.fields.resize(columns);
        row.columns = columns;
        for (const auto &v : e.values)
            row.fields[v.first] = v.second;
        return true;
    }
    void rewind() override { at = 0; }
    int progress() const override { return rows.empty() ? 1000 : int(at * 1000 / rows.size()); }
    QString photoFile(const QString &cell) const override
    {
        // An image the collection does not have is looked for where no file is.
        return images.value(cell, folder ? folder->filePath(QStringLiteral("missing/") + cell)
                                         : QString());
    }

    QHash<QString, QString> images;        // an image's id -> the file holding it
    std::unique_ptr<QTemporaryDir> folder; // the images taken out of the archive
};

// More XML than any collection's text comes near; its images are files of their own.
constexpr qint64 MaxXml = 64 * 1024 * 1024;

QString tooLarge()
{
    return QStringLiteral("The collection's XML is larger than the %1 MB a collection can have to "
                          "be imported.")
        .arg(MaxXml / (1024 * 1024));
}

// A loan of an entry: who has it, since when and until when (ISO 8601), and its note.
struct Loan {
    QString borrower;
    QString date;
    QString due;
    QString note;

    // What the Librarian's text keeps of it: the due date and the note.
    QString librarianText() const
    {
        QStringList lines;
        if (!due.isEmpty())
            lines << QStringLiteral("Due back: ") + due;
        if (!note.isEmpty())
            lines << note;
        return lines.join(QLatin1Char('\n'));
    }
};

// tellico.xml out of the archive; false with a message when it cannot be had.
bool unzipCollection(const QString &path, QByteArray *xml, QString *error)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QStringLiteral("The file is not a Tellico collection: it cannot be read as a zip archive (%1).")
                     .arg(QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return false;
    }
    const zip_int64_t index = zip_name_locate(archive, "tellico.xml", ZIP_FL_NOCASE);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0) {
        zip_close(archive);
        *error = QStringLiteral("The zip archive holds no tellico.xml: it is not a Tellico collection.");
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(MaxXml)) {
        zip_close(archive);
        *error = tooLarge();
        return false;
    }
    // Read in pieces and counted as it is decoded: the size the archive declares may lie.
    zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    bool ok = entry != nullptr;
    bool large = false;
    if (ok) {
        constexpr qsizetype Piece = 1024 * 1024;
        xml->clear();
        for (;;) {
            const qsizetype at = xml->size();
            if (at > MaxXml) {
                large = true;
                break;
            }
            xml->resize(at + Piece);
            const zip_int64_t read = zip_fread(entry, xml->data() + at, zip_uint64_t(Piece));
            if (read < 0) {
                ok = false;
                break;
            }
            xml->resize(at + qsizetype(read));
            if (read == 0)
                break;
        }
        zip_fclose(entry);
    }
    if (large) {
        xml->clear();
        zip_close(archive);
        *error = tooLarge();
        return false;
    }
    if (!ok)
        *error = QStringLiteral("The tellico.xml in the archive cannot be read: %1.")
                     .arg(QString::fromUtf8(zip_strerror(archive)));
    zip_close(archive);
    return ok;
}

// The text of the element the reader is at, to its end: its own text, or its children's
// joined ("; "), a date's year, month and day as ISO 8601. Nested elements are kept on a
// list rather than the call stack, however deep they go.
QString elementText(QXmlStreamReader &xml)
{
    struct Element {
        QString name;
        QString own;
        QStringList values;
        QHash<QString, QString> parts;

        QString text() const
        {
            if (parts.contains(QStringLiteral("year")) && parts.contains(QStringLiteral("month")) &&
                parts.contains(QStringLiteral("day")) && parts.size() == 3)
                return QStringLiteral("%1-%2-%3")
                    .arg(parts.value(QStringLiteral("year")))
                    .arg(parts.value(QStringLiteral("month")).rightJustified(2, QLatin1Char('0')))
                    .arg(parts.value(QStringLiteral("day")).rightJustified(2, QLatin1Char('0')));
            if (!values.isEmpty())
                return values.join(QStringLiteral("; "));
            return own.trimmed();
        }
    };
    std::vector<Element> open(1);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::Characters) {
            open.back().own += xml.text();
        } else if (t == QXmlStreamReader::StartElement) {
            open.emplace_back();
            open.back().name = xml.name().toString();
        } else if (t == QXmlStreamReader::EndElement) {
            const QString value = open.back().text();
            if (open.size() == 1)
                return value;
            const QString name = open.back().name;
            open.pop_back();
            open.back().parts.insert(name, value);
            if (!value.isEmpty())
                open.back().values << value;
        }
    }
    return QString();
}

// The newest syntax of the collection's XML this reader knows.
constexpr int KnownSyntax = 12;

// The titles Tellico gives its standard fields, for a collection that declares only
// "_default" (its type's standard set) and names the fields in its entries alone.
QString standardTitle(const QString &name)
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("title"), QStringLiteral("Title")},
        {QStringLiteral("author"), QStringLiteral("Author")},
        {QStringLiteral("artist"), QStringLiteral("Artist")},
        {QStringLiteral("publisher"), QStringLiteral("Publisher")},
        {QStringLiteral("year"), QStringLiteral("Year")},
        {QStringLiteral("pub_year"), QStringLiteral("Publication Year")},
        {QStringLiteral("series"), QStringLiteral("Series")},
        {QStringLiteral("series_num"), QStringLiteral("Series Number")},
        {QStringLiteral("condition"), QStringLiteral("Condition")},
        {QStringLiteral("grade"), QStringLiteral("Grade")},
        {QStringLiteral("comments"), QStringLiteral("Comments")},
        {QStringLiteral("description"), QStringLiteral("Description")},
        {QStringLiteral("pur_date"), QStringLiteral("Purchase Date")},
        {QStringLiteral("pur_price"), QStringLiteral("Purchase Price")},
        {QStringLiteral("location"), QStringLiteral("Location")},
        {QStringLiteral("cdate"), QStringLiteral("Date Created")},
        {QStringLiteral("mdate"), QStringLiteral("Date Modified")},
        {QStringLiteral("genre"), QStringLiteral("Genre")},
        {QStringLiteral("keyword"), QStringLiteral("Keywords")},
        {QStringLiteral("label"), QStringLiteral("Label")},
        {QStringLiteral("country"), QStringLiteral("Country")},
        {QStringLiteral("denomination"), QStringLiteral("Denomination")},
        {QStringLiteral("mint"), QStringLiteral("Mint")},
        {QStringLiteral("cover"), QStringLiteral("Front Cover")},
    };
    return titles.value(name, name);
}

// What reading the XML found.
struct Collection {
    QStringList columns; // the fields' titles, then the loans' columns
    std::vector<TellicoSource::Entry> rows;
    QVector<int> imageColumns;
    QHash<QString, QByteArray> inlineImages; // an image's id -> its bytes, kept in the XML
};

enum class Read { Done, Broken, Refused };

class CollectionReader
{
public:
    explicit CollectionReader(Collection &out) : out_(out) {}

    Read read(const QByteArray &bytes, QString *error)
    {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("tellico") || name == QLatin1String("bookcase")) {
                bool known = false;
                const int syntax =
                    xml.attributes().value(QStringLiteral("syntaxVersion")).toInt(&known);
                if (known && syntax > KnownSyntax) {
                    *error =
                        QStringLiteral(
                            "The collection was written by a newer Tellico (syntax version %1); "
                            "collections up to version %2 can be imported.")
                            .arg(syntax)
                            .arg(KnownSyntax);
                    return Read::Refused;
                }
            } else if (name == QLatin1String("collection")) {
                inCollection_ = true;
            } else if (inCollection_ && name == QLatin1String("field")) {
                const QXmlStreamAttributes a = xml.attributes();
                const QString fieldName = a.value(QStringLiteral("name")).toString();
                if (fieldName == QLatin1String("_default")) {
                    standardSet_ = true;
                    continue;
                }
                if (fieldName.isEmpty() || columnOf_.contains(fieldName))
                    continue;
                if (!addColumn(fieldName, a.value(QStringLiteral("title")).toString(), error))
                    return Read::Refused;
                if (a.value(QStringLiteral("type")) == QLatin1String("10"))
                    out_.imageColumns.push_back(int(names_.size()) - 1);
            } else if (name == QLatin1String("borrower")) {
                borrower_ = xml.attributes().value(QStringLiteral("name")).toString().trimmed();
            } else if (name == QLatin1String("loan")) {
                readLoan(xml);
            } else if (inCollection_ && name == QLatin1String("entry")) {
                if (!readEntry(xml, error))
                    return Read::Refused;
            } else if (name == QLatin1String("image")) {
                const QString id = xml.attributes().value(QStringLiteral("id")).toString();
                const QByteArray data = xml.readElementText().toLatin1();
                if (!id.isEmpty() && !data.trimmed().isEmpty())
                    out_.inlineImages.insert(id, QByteArray::fromBase64(data));
            }
        }
        if (xml.hasError()) {
            *error =
                QStringLiteral("The collection's XML is broken at line %1: %2.")
                    .arg(xml.lineNumber())
                    .arg(xml.errorString().remove(QRegularExpression(QStringLiteral("\\.+$"))));
            return xml.error() == QXmlStreamReader::NotWellFormedError ? Read::Broken
                                                                       : Read::Refused;
        }
        if (names_.isEmpty() && out_.rows.empty()) {
            *error = QStringLiteral("The file is not a Tellico collection: it declares no fields.");
            return Read::Refused;
        }
        addLoans();
        return Read::Done;
    }

private:
    bool addColumn(const QString &fieldName, QString title, QString *error)
    {
        if (names_.size() >= MaxColumns) {
            *error = QStringLiteral(
                         "The collection declares more than %1 fields; at most %1 can be imported.")
                         .arg(MaxColumns);
            return false;
        }
        if (title.isEmpty())
            title = fieldName;
        // A field that matches by its name but not by its title still finds its field.
        if (matchColumn(title) < 0 && matchColumn(fieldName) >= 0)
            title = fieldName;
        columnOf_.insert(fieldName, int(names_.size()));
        names_ << fieldName;
        out_.columns << title;
        return true;
    }

    void readLoan(QXmlStreamReader &xml)
    {
        const QXmlStreamAttributes a = xml.attributes();
        const auto row = rowOfEntry_.constFind(a.value(QStringLiteral("entryRef")).toString());
        Loan loan{borrower_, a.value(QStringLiteral("loanDate")).toString().trimmed(),
                  a.value(QStringLiteral("dueDate")).toString().trimmed(),
                  xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed()};
        // An entry lent twice shows its latest loan (ISO dates order as text).
        if (row != rowOfEntry_.constEnd() &&
            (!loans_.contains(*row) || loans_.value(*row).date < loan.date)) {
            librarian_ = librarian_ || !loan.librarianText().isEmpty();
            loans_.insert(*row, loan);
        }
    }

    bool readEntry(QXmlStreamReader &xml, QString *error)
    {
        rowOfEntry_.insert(xml.attributes().value(QStringLiteral("id")).toString(),
                           out_.rows.size());
        TellicoSource::Entry row;
        row.line = int(xml.lineNumber());
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::EndElement)
                break;
            if (t != QXmlStreamReader::StartElement)
                continue;
            const QString element = xml.name().toString();
            const QString value = elementText(xml);
            // Multiple values are in a plural element ("authors" holding "author").
            int c = columnOf_.value(element, -1);
            if (c < 0 && element.endsWith(QLatin1Char('s')))
                c = columnOf_.value(element.chopped(1), -1);
            if (c < 0 && standardSet_) {
                // The standard fields are named by the entries alone.
                QString field = element;
                if (field.endsWith(QLatin1Char('s')) &&
                    standardTitle(field.chopped(1)) != field.chopped(1))
                    field.chop(1);
                if (!addColumn(field, standardTitle(field), error))
                    return false;
                c = columnOf_.value(field);
                if (field == QLatin1String("cover"))
                    out_.imageColumns.push_back(c);
            }
            if (c >= 0 && !value.isEmpty())
                row.values.emplace_back(c, value);
        }
        out_.rows.push_back(std::move(row));
        return true;
    }

    // The loans, kept beside the collection, become two more columns, and a third for the
    // Librarian's text when a loan has a due date or a note.
    void addLoans()
    {
        if (loans_.isEmpty())
            return;
        const int lentTo = int(out_.columns.size());
        out_.columns << QStringLiteral("Lent To") << QStringLiteral("Date Lent");
        if (librarian_)
            out_.columns << QStringLiteral("Librarian");
        for (auto l = loans_.cbegin(); l != loans_.cend(); ++l) {
            auto &values = out_.rows[l.key()].values;
            values.emplace_back(lentTo, l->borrower);
            values.emplace_back(lentTo + 1, l->date);
            if (librarian_)
                values.emplace_back(lentTo + 2, l->librarianText());
        }
    }

    Collection &out_;
    QStringList names_; // the fields' names, as the entries' elements are named
    QHash<QString, int> columnOf_;
    QHash<QString, size_t> rowOfEntry_; // an entry's id -> its row
    QHash<size_t, Loan> loans_;         // a row -> the loan of its entry
    QString borrower_;                  // the one whose loans are being read
    bool librarian_ = false;            // whether a loan has a due date or a note
    bool inCollection_ = false;
    bool standardSet_ = false; // the collection declares "_default"
};

bool validElementName(const QString &name)
{
    QXmlStreamReader xml(QLatin1Char('<') + name + QStringLiteral("/>"));
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

// Tellico wrote field names that are no XML names (with ":", or an emoji) as the entries'
// element names, which no XML reader takes. Each such field gets a name of its own, in its
// declaration and in every element named by it; false when no field has such a name.
bool renameBadFieldNames(QByteArray &bytes)
{
    const qsizetype fieldsEnd = bytes.indexOf("</fields>");
    if (fieldsEnd < 0)
        return false;
    static const QRegularExpression declared(QStringLiteral("<field\\b[^>]*?\\bname=\"([^\"]+)\""));
    const QString fields = QString::fromUtf8(bytes.left(fieldsEnd));
    QByteArray head = bytes.left(fieldsEnd);
    QVector<QPair<QByteArray, QByteArray>> renames;
    for (auto m = declared.globalMatch(fields); m.hasNext();) {
        const QString bad = m.next().captured(1);
        if (validElementName(bad))
            continue;
        const QByteArray from = bad.toUtf8();
        const QByteArray to = "renamed-field-" + QByteArray::number(renames.size() + 1);
        head.replace("name=\"" + from + '"', "name=\"" + to + '"');
        renames.push_back({from, to});
    }
    if (renames.isEmpty())
        return false;
    QByteArray rest = bytes.mid(fieldsEnd);
    for (const auto &r : renames)
        for (const char *plural : {"", "s"})
            for (const char *open : {"<", "</"})
                for (const char *close : {">", " ", "/>"})
                    rest.replace(open + r.first + plural + close, open + r.second + plural + close);
    bytes = head + rest;
    return true;
}

// Control characters, which XML does not allow and Tellico wrote all the same, taken out;
// false when there are none.
bool dropControlCharacters(QByteArray &bytes)
{
    auto control = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    };
    const qsizetype before = bytes.size();
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(), control), bytes.end());
    return bytes.size() != before;
}

// An image's id as a file name in a folder of our own, or empty for one that could name
// anything else.
QString safeImageName(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,200}$"));
    return plain.match(id).hasMatch() ? id : QString();
}

// The images the photo column names: taken out of the archive, out of the XML, or found in
// the folder Tellico keeps beside a collection ("NAME_files"). One that is found nowhere
// is looked for where no file is, and told as missing when the photos are read.
void findImages(const QString &path, bool zipped, const Collection &c, TellicoSource &source)
{
    if (c.imageColumns.isEmpty())
        return;
    const int column = c.imageColumns.first();
    QSet<QString> wanted;
    for (const TellicoSource::Entry &e : c.rows)
        for (const auto &v : e.values)
            if (v.first == column)
                wanted.insert(v.second.trimmed());
    if (wanted.isEmpty())
        return;
    source.folder = std::make_unique<QTemporaryDir>();
    if (!source.folder->isValid()) {
        source.folder.reset();
        return;
    }
    constexpr zip_uint64_t MaxImage = 64 * 1024 * 1024;
    zip_t *archive = nullptr;
    if (zipped) {
        int code = 0;
        archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    const QFileInfo collection(path);
    const QDir beside(collection.absolutePath() + QLatin1Char('/') + collection.completeBaseName() +
                      QStringLiteral("_files"));
    for (const QString &id : wanted) {
        const QString name = safeImageName(id);
        if (name.isEmpty())
            continue;
        const QString target = source.folder->filePath(name);
        QByteArray bytes;
        bool found = false;
        if (archive) {
            const QByteArray inZip = "images/" + name.toUtf8();
            const zip_int64_t index = zip_name_locate(archive, inZip.constData(), 0);
            zip_stat_t st;
            if (index >= 0 && zip_stat_index(archive, zip_uint64_t(index), 0, &st) == 0 &&
                (st.valid & ZIP_STAT_SIZE) && st.size <= MaxImage) {
                if (zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(index), 0)) {
                    bytes.resize(qsizetype(st.size));
                    found = zip_fread(f, bytes.data(), st.size) == zip_int64_t(st.size);
                    zip_fclose(f);
                }
            }
        }
        if (!found && c.inlineImages.contains(id)) {
            bytes = c.inlineImages.value(id);
            found = true;
        }
        if (found) {
            QFile out(target);
            if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
                source.images.insert(id, target);
        } else if (beside.exists(name)) {
            source.images.insert(id, beside.filePath(name));
        }
    }
    if (archive)
        zip_close(archive);
}

} // namespace

bool readTellico(const QString &path, ImportPlan *plan, QString *error)
{
    QByteArray bytes;
    bool zipped = false;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
            return false;
        }
        bytes = file.read(4);
        file.seek(0);
        zipped = bytes.startsWith("PK\x03\x04");
        if (!zipped) {
            if (file.size() > MaxXml) {
                *error = tooLarge();
                return false;
            }
            bytes = file.readAll();
            if (!bytes.contains("<tellico") && !bytes.contains("<bookcase")) {
                *error = QStringLiteral("The file is not a Tellico collection: it is neither a zip "
                                        "archive nor Tellico XML.");
                return false;
            }
        } else if (!unzipCollection(path, &bytes, error)) {
            return false;
        }
    }

    // What Tellico wrote and reads back itself, though it is no XML, is mended and read
    // again: field names that are no XML names, then control characters.
    Collection collection;
    Read read = CollectionReader(collection).read(bytes, error);
    for (int mend = 0; read == Read::Broken && mend < 2; ++mend) {
        if (!renameBadFieldNames(bytes) && !dropControlCharacters(bytes))
            break;
        collection = Collection();
        QString again;
        read = CollectionReader(collection).read(bytes, &again);
        if (read != Read::Broken)
            *error = again;
    }
    if (read != Read::Done)
        return false;
    bytes.clear();

    auto source = std::make_shared<TellicoSource>();
    findImages(path, zipped, collection, *source);
    source->columns = int(collection.columns.size());
    source->rows = std::move(collection.rows);
    plan->columns = collection.columns;
    plan->imageColumns = collection.imageColumns;
    plan->format = QStringLiteral("Tellico");
    plan->encoding = QStringLiteral("UTF-8");
    plan->source = source;
    return true;
}

} // namespace Exchange
