/*
 * Turns one sheet of an .xlsx or .ods workbook into rows of text. sheetFormatOf picks the format
 * from the file's first bytes, its zip members and its name; readSheet opens the archive and
 * passes it to readXlsx or readOds. Both inflate a member whole through Archive::read, walk its
 * XML once and feed the cells to a Collector, which enforces the column and cell bounds and writes
 * the rows and type flags into the Sheet. Numbers and dates become plain text on the way,
 * independent of the user's locale. A failure comes back as false with a message in *error, and
 * readSheet then empties the rows.
 */
#include "SheetReader.h"

#include "Import.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

#include <zip.h>

namespace Exchange
{

namespace
{

// More XML in one member than any collection's sheet needs; a member inflating beyond it
// is refused as it is decoded, whatever its header says.
constexpr qint64 MaxMember = 64 * 1024 * 1024;
// More cells than any collection's sheet holds (a repeated cell counts each time).
constexpr qint64 MaxCells = 4 * 1000 * 1000;

// OpenDocument elements and attributes are matched by namespace and local name, since a file is
// free to bind any prefix to a namespace.
const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString TableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString TextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
// The namespace of the id attribute on a workbook's sheet element, which leads to the sheet's
// member through the relationships.
const QString RelNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Owns the libzip handle for its whole life, hence no copies: two owners would close it twice. A
// failed open leaves the handle null. has() then answers false, but read() does not test the
// handle, so isOpen() has to be asked before it.
class Archive
{
public:
    explicit Archive(const QString &path)
    {
        int code = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    ~Archive()
    {
        if (zip_)
            zip_close(zip_);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool isOpen() const { return zip_ != nullptr; }
    // An index of 0 is a valid hit; libzip reports a missing name as -1.
    bool has(const char *name) const { return zip_ && zip_name_locate(zip_, name, 0) >= 0; }

    // The member's bytes; false with a message when it is missing, unreadable or too large.
    bool read(const QString &name, QByteArray *bytes, QString *error) const
    {
        const QByteArray n = name.toUtf8();
        const zip_int64_t index = zip_name_locate(zip_, n.constData(), 0);
        if (index < 0) {
            *error = QStringLiteral("The workbook has no %1: it is damaged.").arg(name);
            return false;
        }
        zip_file_t *f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
        if (!f) {
            *error = QStringLiteral("The workbook's %1 cannot be read: %2.")
                         .arg(name, QString::fromUtf8(zip_strerror(zip_)));
            return false;
        }
        // The member is inflated piece by piece and its declared size is not consulted. The buffer
        // grows by one piece before each read and is cut back to what arrived, so it holds at most
        // MaxMember plus one piece.
        constexpr qsizetype Piece = 1024 * 1024;
        bytes->clear();
        bool ok = true;
        for (;;) {
            const qsizetype at = bytes->size();
            // Tested before the next piece is read: a member of exactly 64 MB still passes,
            // because the following read returns 0 and ends the loop, while one more byte is
            // refused on the next turn.
            if (at > MaxMember) {
                bytes->clear();
                zip_fclose(f);
                *error = QStringLiteral(
                             "The workbook's %1 is larger than the %2 MB a sheet can have to be "
                             "imported.")
                             .arg(name)
                             .arg(MaxMember / (1024 * 1024));
                return false;
            }
            bytes->resize(at + Piece);
            const zip_int64_t got = zip_fread(f, bytes->data() + at, zip_uint64_t(Piece));
            // The buffer still has its unread tail here, so *bytes means something only when
            // read() returns true.
            if (got < 0) {
                ok = false;
                break;
            }
            // Also runs when nothing more came, which removes the spare piece added for the last
            // read.
            bytes->resize(at + qsizetype(got));
            if (got == 0)
                break;
        }
        zip_fclose(f);
        if (!ok)
            *error = QStringLiteral("The workbook's %1 cannot be read: it is damaged.").arg(name);
        return ok;
    }

private:
    zip_t *zip_ = nullptr;
};

QString xmlProblem(const QXmlStreamReader &xml, const QString &member)
{
    return QStringLiteral("The workbook's %1 is broken at line %2: %3.")
        .arg(member)
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// A number as the import reads it: plain, with a point, without an exponent where it can.
QString numberText(double v)
{
    // Whole numbers go through qint64, so 42.0 gives "42". The limit keeps the cast in range, and
    // whole doubles of this size convert exactly.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    // Fifteen significant digits hide binary rounding: a stored 0.30000000000000004 gives "0.3".
    // Only very large or very small values get an exponent, such as 1e20 as "1e+20".
    return QLocale::c().toString(v, 'g', 15);
}

// A day count from the workbook's epoch as ISO 8601, with its time when it has one.
QString dateText(const QDate &epoch, double serial)
{
    // A serial far outside any calendar use, or one that is not finite, stays a number; this also
    // keeps the cast to whole days below in range.
    if (!std::isfinite(serial) || serial < -1e6 || serial > 1e7)
        return numberText(serial);
    // Rounding down rather than toward zero keeps the time part from 0 up to a full day for
    // negative serials too: -0.25 is day -1 at 18:00. With the 1899-12-30 epoch, 45000.5 gives
    // "2023-03-15 12:00:00".
    const double days = std::floor(serial);
    const qint64 seconds = qRound64((serial - days) * 86400.0);
    const QDate date = epoch.addDays(qint64(days));
    // Rounding to seconds can reach a full 86400, as with a fraction of 0.999999. That is midnight
    // of the next day; QTime::addSecs would wrap it to midnight of the same day.
    if (seconds == 0 || seconds == 86400)
        return date.addDays(seconds == 86400 ? 1 : 0).toString(Qt::ISODate);
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Collects a sheet's cells row by row, dropping blank rows and trailing blank cells and
// counting every cell against the bound.
class Collector
{
public:
    // Keeps references to the sheet and the message, so both must outlive it. One Collector serves
    // one sheet, since the cell count runs across its rows. For each row the order is startRow,
    // its cells, endRow.
    Collector(Sheet &sheet, QString *error) : sheet_(sheet), error_(error) {}

    void startRow(int number)
    {
        number_ = number;
        cells_ = 0;
        row_.clear();
        typed_.clear();
    }
    bool cell(int column, const QString &text, bool typedNumber, bool typedValue, qint64 repeat = 1)
    {
        // Blank cells are not stored or checked against the column limit. One between two filled
        // cells appears later as padding; one after the last filled cell never reaches the row,
        // which is how trailing blanks vanish.
        if (text.isEmpty())
            return true;
        if (column < 0 || column + repeat > MaxColumns) {
            *error_ =
                QStringLiteral(
                    "Row %1 of the sheet has more than %2 columns; at most %2 can be imported.")
                    .arg(number_)
                    .arg(MaxColumns);
            return false;
        }
        // Counted twice: cells_ for the current row, which endRow needs for repeated rows, and
        // count_ for the whole sheet. Blank padding adds to neither.
        cells_ += repeat;
        if ((count_ += repeat) > MaxCells)
            return tooMany();
        // Fills the gap up to this cell. After a cell in column 0, one in column 3 grows the row
        // to four entries, with columns 1 and 2 empty and marked Blank.
        while (row_.size() < column + repeat) {
            row_.push_back(QString());
            typed_.push_back(Blank);
        }
        for (qint64 i = 0; i < repeat; ++i) {
            row_[int(column + i)] = text;
            typed_[int(column + i)] = typedNumber ? Number : typedValue ? Date : Text;
        }
        return true;
    }
    // Ends the row, kept `repeat` times when it holds anything.
    bool endRow(qint64 repeat = 1)
    {
        // A blank row adds nothing, yet later rows keep their right line, because startRow is told
        // the number instead of counting the kept rows.
        if (row_.isEmpty())
            return true;
        // cell() has already counted the first copy, so only the further ones are added: a row of
        // 3 cells kept 4 times adds 9 to those 3.
        if (cells_ * repeat > MaxCells || (count_ += cells_ * (repeat - 1)) > MaxCells)
            return tooMany();
        for (qint64 r = 0; r < repeat; ++r) {
            // The first row kept is the header. It is looked up for each copy, so when the first
            // row is a repeated one, its second copy already counts as data.
            const bool header = sheet_.rows.empty();
            if (header) {
                for (const Kind k : typed_)
                    sheet_.headerTyped = sheet_.headerTyped || k == Number || k == Date;
            } else {
                // A column starts as true and one Text cell below the header turns it false for
                // good; blanks, numbers and dates leave it alone. A column holding 12, a blank and
                // "n/a" ends as false. Growing the vector keeps what earlier, shorter rows
                // decided.
                if (sheet_.typedNumbers.size() < size_t(typed_.size()))
                    sheet_.typedNumbers.resize(size_t(typed_.size()), true);
                for (int c = 0; c < typed_.size(); ++c)
                    if (typed_.at(c) == Text)
                        sheet_.typedNumbers[size_t(c)] = false;
            }
            // The copies of a repeated row get successive lines: row 5 kept three times is stored
            // as 5, 6 and 7.
            sheet_.rows.push_back({number_ + int(r), row_});
        }
        row_.clear();
        return true;
    }

private:
    // Blank is a kind of its own so that padding does not count as text when the columns are
    // judged in endRow.
    enum Kind { Blank, Text, Number, Date };
    bool tooMany()
    {
        *error_ = QStringLiteral("The sheet holds more than %1 cells; at most %1 can be imported.")
                      .arg(QLocale(QLocale::English).toString(MaxCells));
        return false;
    }
    Sheet &sheet_;
    QString *error_;
    int number_ = 0;
    QStringList row_;
    QVector<Kind> typed_;
    qint64 cells_ = 0;
    qint64 count_ = 0;
};

// ---- Office Open XML ----

// "C12" -> 2 (the column, from 0); -1 without letters.
int columnOfReference(QStringView ref)
{
    // Letters are digits in base 26 running from A = 1 to Z = 26, hence the final minus one. "AB7"
    // gives 1, then 1 * 26 + 2 = 28, so column 27. The limit of three letters keeps the sum small
    // whatever the file says.
    int column = 0, letters = 0;
    for (const QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            column = column * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters ? column - 1 : -1;
}

// Whether a number format shows a date: one of the built-in date formats, or a format of
// its own with day, month or year parts outside quotes and brackets.
bool isDateFormat(int id, const QString &code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
        (id >= 50 && id <= 58))
        return true;
    // Quoted text and bracketed parts are skipped because their letters are not date parts:
    // neither 0.00 "days" nor [Red]0 is a date, while dd.mm.yyyy is. The letter m stands for
    // minutes too, so mm:ss also counts.
    bool quoted = false, bracket = false;
    for (const QChar c : code) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('['))
            bracket = true;
        else if (!quoted && c == QLatin1Char(']'))
            bracket = false;
        else if (!quoted && !bracket &&
                 (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') ||
                  c == QLatin1Char('D') || c == QLatin1Char('M') || c == QLatin1Char('Y')))
            return true;
    }
    return false;
}

// Follows the workbook's own chain: the sheet's name gives a relationship id, the id gives the
// member. The shared strings and styles must be loaded before the sheet, as its cells refer to
// both by index. An empty `wanted` means the first sheet.
bool readXlsx(const Archive &zip, const QString &wanted, Sheet *sheet, QString *error)
{
    QByteArray bytes;
    // The sheets, by name, and the member each is kept in.
    if (!zip.read(QStringLiteral("xl/workbook.xml"), &bytes, error))
        return false;
    // Runs parallel to sheet->names: both are appended for each sheet element, so one index serves
    // both.
    QStringList relIds;
    // The 1900 date system counts a 29 February 1900 that never existed. Starting two days before
    // 1900 makes up for it from March 1900 on: serial 61 gives 1900-03-01.
    QDate epoch(1899, 12, 30);
    {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("sheet")) {
                sheet->names << xml.attributes().value(QStringLiteral("name")).toString();
                relIds << xml.attributes().value(RelNs, QStringLiteral("id")).toString();
            } else if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView d = xml.attributes().value(QStringLiteral("date1904"));
                if (d == QLatin1String("1") || d == QLatin1String("true"))
                    epoch = QDate(1904, 1, 1);
            }
        }
        if (xml.hasError()) {
            *error = xmlProblem(xml, QStringLiteral("workbook"));
            return false;
        }
    }
    if (sheet->names.isEmpty()) {
        *error = QStringLiteral("The workbook holds no sheet.");
        return false;
    }
    const int index = wanted.isEmpty() ? 0 : int(sheet->names.indexOf(wanted));
    if (index < 0) {
        *error = QStringLiteral("The workbook has no sheet \"%1\"; its sheets are: %2.")
                     .arg(wanted, sheet->names.join(QStringLiteral(", ")));
        return false;
    }
    sheet->name = sheet->names.at(index);
    QString member;
    // A failure here does not end the import, as the member's usual name is tried below. The
    // message stays in *error though, so *error counts only when false is returned.
    if (zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &bytes, error)) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QStringLiteral("Id")) == relIds.at(index)) {
                const QString target = xml.attributes().value(QStringLiteral("Target")).toString();
                // A target is either absolute in the package or relative to xl/, and zip names
                // have no leading slash: "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml"
                // both give "xl/worksheets/sheet1.xml".
                member = target.startsWith(QLatin1Char('/')) ? target.mid(1)
                                                             : QStringLiteral("xl/") + target;
            }
        }
    }
    if (member.isEmpty())
        member = QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1);

    // The shared strings and which cell styles show dates.
    QStringList strings;
    if (zip.has("xl/sharedStrings.xml")) {
        if (!zip.read(QStringLiteral("xl/sharedStrings.xml"), &bytes, error))
            return false;
        QXmlStreamReader xml(bytes);
        QString current;
        // A string may be split into several formatted runs, whose texts are joined. The text
        // inside rPh is a pronunciation hint and must stay out of the value.
        bool inString = false, phonetic = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("si")) {
                    inString = true;
                    current.clear();
                } else if (xml.name() == QLatin1String("rPh")) {
                    phonetic = true;
                } else if (inString && !phonetic && xml.name() == QLatin1String("t")) {
                    current += xml.readElementText();
                }
            } else if (t == QXmlStreamReader::EndElement) {
                if (xml.name() == QLatin1String("si")) {
                    // Added even when empty: cells refer to a string by its position, so a skipped
                    // entry would shift all later ones.
                    strings << current;
                    inString = false;
                } else if (xml.name() == QLatin1String("rPh")) {
                    phonetic = false;
                }
            }
        }
        if (xml.hasError()) {
            *error = xmlProblem(xml, QStringLiteral("shared strings"));
            return false;
        }
    }
    // Indexed by the position of an xf within cellXfs, which is what a cell's s attribute holds.
    // xf elements also occur in other lists of the styles, so only those inside cellXfs may be
    // counted.
    QVector<bool> dateStyles;
    if (zip.has("xl/styles.xml")) {
        if (!zip.read(QStringLiteral("xl/styles.xml"), &bytes, error))
            return false;
        QXmlStreamReader xml(bytes);
        QHash<int, QString> codes;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                const QXmlStreamAttributes a = xml.attributes();
                if (xml.name() == QLatin1String("numFmt"))
                    codes.insert(a.value(QStringLiteral("numFmtId")).toInt(),
                                 a.value(QStringLiteral("formatCode")).toString());
                else if (xml.name() == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = a.value(QStringLiteral("numFmtId")).toInt();
                    // A built-in format usually has no numFmt entry; its code is then empty and
                    // the id alone decides.
                    dateStyles.push_back(isDateFormat(id, codes.value(id)));
                }
            } else if (t == QXmlStreamReader::EndElement &&
                       xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    }

    if (!zip.read(member, &bytes, error))
        return false;
    Collector rows(*sheet, error);
    QXmlStreamReader xml(bytes);
    // The reader keeps its own shared copy of the data, so this does not cut its input short.
    bytes.clear();
    int rowNumber = 0;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("row")) {
            bool numbered = false;
            const int r = xml.attributes().value(QStringLiteral("r")).toInt(&numbered);
            // The row number is optional in the file; a row without one follows the row before it.
            rowNumber = numbered ? r : rowNumber + 1;
            nextColumn = 0;
            rows.startRow(rowNumber);
        } else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
            if (!rows.endRow())
                return false;
        } else if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = xml.attributes();
            // Blank cells may be left out of a row, so the reference decides the column: C5 right
            // after A5 goes to column 2. A cell without a usable reference takes the column after
            // the previous cell.
            int column = columnOfReference(a.value(QStringLiteral("r")));
            if (column < 0)
                column = nextColumn;
            nextColumn = column + 1;
            const QString type = a.value(QStringLiteral("t")).toString();
            const int style = a.value(QStringLiteral("s")).toInt();
            QString value, inlineText;
            // The cell's value: <v> (a formula's cached value too), or inline text.
            while (!xml.atEnd()) {
                // Reads on to the cell's end tag, so the outer loop sees only whole cells. The
                // formula itself is passed over. If the XML breaks off inside the cell, the check
                // after the outer loop reports it.
                const QXmlStreamReader::TokenType u = xml.readNext();
                if (u == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                    break;
                if (u != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("t"))
                    inlineText += xml.readElementText();
            }
            QString text;
            bool number = false, date = false;
            if (type == QLatin1String("s")) {
                // An index beyond the list gives an empty text, and the cell then counts as blank.
                text = strings.value(value.toInt());
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else if (type == QLatin1String("b")) {
                text =
                    value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double v = value.toDouble(&ok);
                // A value that is no number is kept as written, for instance an ISO date stored as
                // such.
                if (!ok) {
                    text = value;
                } else if (dateStyles.value(style)) {
                    text = dateText(epoch, v);
                    date = true;
                } else {
                    text = numberText(v);
                    number = true;
                }
            }
            if (!rows.cell(column, text, number, date))
                return false;
        }
    }
    // QXmlStreamReader also reports its end after an error, so only this check tells a complete
    // sheet from a broken one.
    if (xml.hasError()) {
        *error = xmlProblem(xml, QStringLiteral("sheet \"%1\"").arg(sheet->name));
        return false;
    }
    return true;
}

// ---- OpenDocument ----

// The text of a cell's paragraphs, the reader at the cell's start, to its end.
QString odsCellText(QXmlStreamReader &xml)
{
    QString text;
    // The depth counts the cell itself as 1 and the function returns once its end tag is read,
    // leaving the reader ready for the next cell. Characters directly in the cell, such as the
    // indentation between paragraphs, are ignored by asking for a greater depth.
    int paragraphs = 0, depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.namespaceUri() != TextNs)
                continue;
            if (xml.name() == QLatin1String("p")) {
                if (paragraphs++ > 0)
                    text += QLatin1Char('\n');
            } else if (xml.name() == QLatin1String("s")) {
                // OpenDocument writes a run of spaces as one element with a count. A missing count
                // reads as 0 and becomes 1; the upper limit keeps a huge one from inflating the
                // text.
                const int n =
                    qBound(1, xml.attributes().value(TextNs, QStringLiteral("c")).toInt(), 1000);
                text += QString(n, QLatin1Char(' '));
            } else if (xml.name() == QLatin1String("tab")) {
                text += QLatin1Char('\t');
            } else if (xml.name() == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        } else if (t == QXmlStreamReader::Characters && depth > 1) {
            text += xml.text();
        }
    }
    return text;
}

// All sheets are in the one content.xml, so the loop goes on after the chosen table to gather the
// remaining names, which the message for an unknown sheet lists.
bool readOds(const Archive &zip, const QString &wanted, Sheet *sheet, QString *error)
{
    QByteArray bytes;
    if (!zip.read(QStringLiteral("content.xml"), &bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    Collector rows(*sheet, error);
    bool reading = false, done = false;
    int rowNumber = 0, column = 0;
    qint64 rowRepeat = 1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement && xml.namespaceUri() == TableNs) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("table")) {
                const QString name = a.value(TableNs, QStringLiteral("name")).toString();
                sheet->names << name;
                // `done` keeps it to one table: without it an empty `wanted` would match every
                // table, and a second table of the same name would be appended to the first.
                reading = !done && (wanted.isEmpty() || name == wanted);
                if (reading)
                    sheet->name = name;
            } else if (reading && xml.name() == QLatin1String("table-row")) {
                rowRepeat = qMax<qint64>(
                    1, a.value(TableNs, QStringLiteral("number-rows-repeated")).toLongLong());
                // rowNumber holds how many rows have gone by, repeated ones included, so this
                // row's line is one more.
                rows.startRow(rowNumber + 1);
                column = 0;
            } else if (reading && (xml.name() == QLatin1String("table-cell") ||
                                   xml.name() == QLatin1String("covered-table-cell"))) {
                const qint64 repeat = qMax<qint64>(
                    1, a.value(TableNs, QStringLiteral("number-columns-repeated")).toLongLong());
                const QStringView type = a.value(OfficeNs, QStringLiteral("value-type"));
                // Needed even when the text is replaced below, since this call is what moves the
                // reader past the cell.
                const QString shown = odsCellText(xml);
                QString text = shown;
                bool number = false, date = false;
                // The stored value is taken instead of the displayed text, which carries
                // formatting: a cell showing "25%" has the value 0.25 and gives "0.25". Without a
                // readable value the displayed text stays.
                if (type == QLatin1String("float") || type == QLatin1String("currency") ||
                    type == QLatin1String("percentage")) {
                    bool ok = false;
                    const double v = a.value(OfficeNs, QStringLiteral("value")).toDouble(&ok);
                    if (ok) {
                        text = numberText(v);
                        number = true;
                    }
                } else if (type == QLatin1String("date")) {
                    const QString value =
                        a.value(OfficeNs, QStringLiteral("date-value")).toString();
                    const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
                    // The time is kept only when it says something: "2024-03-05T14:30:00" gives
                    // "2024-03-05 14:30:00", while a midnight or unreadable one is cut to its
                    // first ten characters.
                    text = value.size() <= 10 || !when.isValid() || when.time() == QTime(0, 0)
                               ? value.left(10)
                               : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    date = true;
                } else if (type == QLatin1String("boolean")) {
                    text =
                        a.value(OfficeNs, QStringLiteral("boolean-value")) == QLatin1String("true")
                            ? QStringLiteral("TRUE")
                            : QStringLiteral("FALSE");
                }
                // A blank cell repeated to the sheet's edge takes nothing.
                if (!text.isEmpty() && !rows.cell(column, text, number, date, repeat))
                    return false;
                // Stopping one past the limit keeps a large repeat count within an int, and a
                // filled cell after it is still refused by the Collector.
                column = int(qMin<qint64>(column + repeat, MaxColumns + 1));
            }
        } else if (t == QXmlStreamReader::EndElement && xml.namespaceUri() == TableNs) {
            if (reading && xml.name() == QLatin1String("table-row")) {
                if (!rows.endRow(rowRepeat))
                    return false;
                rowNumber = int(qMin<qint64>(rowNumber + rowRepeat, 1 << 30));
            } else if (reading && xml.name() == QLatin1String("table")) {
                reading = false;
                done = true;
            }
        }
    }
    if (xml.hasError()) {
        *error = xmlProblem(xml, QStringLiteral("content"));
        return false;
    }
    if (sheet->names.isEmpty()) {
        *error = QStringLiteral("The workbook holds no sheet.");
        return false;
    }
    // The name is set when a table starts being read, so an empty one here means that none
    // matched.
    if (sheet->name.isEmpty()) {
        *error = QStringLiteral("The workbook has no sheet \"%1\"; its sheets are: %2.")
                     .arg(wanted, sheet->names.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

} // namespace

// Contents come before the name, so an .xlsx renamed to .ods is still read as .xlsx. A file whose
// contents settle nothing keeps the format of its suffix, which lets readSheet explain what is
// wrong with it.
SheetFormat sheetFormatOf(const QString &path, const QByteArray &start)
{
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    // An encrypted workbook is an OLE compound file, not a zip archive.
    if (start.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return suffix == QLatin1String("ods") ? SheetFormat::Ods : SheetFormat::Xlsx;
    if (!start.startsWith("PK\x03\x04")) {
        if (suffix == QLatin1String("xlsx"))
            return SheetFormat::Xlsx;
        if (suffix == QLatin1String("ods"))
            return SheetFormat::Ods;
        return SheetFormat::None;
    }
    const Archive zip(path);
    if (zip.has("xl/workbook.xml"))
        return SheetFormat::Xlsx;
    // An OpenDocument file normally begins with an uncompressed member stating its media type, so
    // the text is found in the raw first bytes. `start` has to be long enough to reach it;
    // content.xml alone would also match other OpenDocument files.
    if (zip.has("content.xml") && start.contains("application/vnd.oasis.opendocument.spreadsheet"))
        return SheetFormat::Ods;
    if (suffix == QLatin1String("xlsx"))
        return SheetFormat::Xlsx;
    if (suffix == QLatin1String("ods"))
        return SheetFormat::Ods;
    return SheetFormat::None;
}

bool readSheet(const QString &path, SheetFormat format, const QString &name, Sheet *sheet,
               QString *error)
{
    *sheet = Sheet();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
        return false;
    }
    // Eight bytes cover the longer of the two signatures tested below.
    const QByteArray start = file.read(8);
    file.close();
    const QString kind = format == SheetFormat::Ods
                             ? QStringLiteral("OpenDocument spreadsheet (.ods)")
                             : QStringLiteral("Excel workbook (.xlsx)");
    if (start.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        *error = QStringLiteral(
            "The workbook is protected by a password (or is an old .xls file): save it "
            "without a password as .xlsx or .ods to import it.");
        return false;
    }
    const Archive zip(path);
    if (!start.startsWith("PK\x03\x04") || !zip.isOpen()) {
        *error = QStringLiteral("The file is not an %1: it is not a zip archive.").arg(kind);
        return false;
    }
    // Any format other than Ods is read as .xlsx, so the caller should have sorted out None
    // before.
    const bool read = format == SheetFormat::Ods ? readOds(zip, name, sheet, error)
                                                 : readXlsx(zip, name, sheet, error);
    if (!read) {
        // Rows gathered before the failure are dropped so that no partial sheet gets imported; the
        // sheet names found so far remain.
        sheet->rows.clear();
        return false;
    }
    return true;
}

} // namespace Exchange
