#include "Tellico.h"

#include "Csv.h"
#include "Import.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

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

} // namespace

bool readTellico(const QString &path, ImportPlan *plan, QString *error)
{
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
            return false;
        }
        bytes = file.read(4);
        file.seek(0);
        if (!bytes.startsWith("PK\x03\x04")) {
            if (file.size() > MaxXml) {
                *error = tooLarge();
                return false;
            }
            bytes = file.readAll();
            if (!bytes.contains("<tellico")) {
                *error = QStringLiteral("The file is not a Tellico collection: it is neither a zip "
                                        "archive nor Tellico XML.");
                return false;
            }
        } else if (!unzipCollection(path, &bytes, error)) {
            return false;
        }
    }

    auto source = std::make_shared<TellicoSource>();
    QStringList names;             // the fields' names, as the entries' elements are named
    QHash<QString, int> columnOf;
    QHash<QString, size_t> rowOfEntry; // an entry's id -> its row
    QHash<size_t, Loan> loans;         // a row -> the loan of its entry
    QString borrower;                  // the one whose loans are being read
    bool librarian = false;            // whether a loan has a due date or a note
    bool inCollection = false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("collection")) {
            inCollection = true;
        } else if (inCollection && name == QLatin1String("field")) {
            const QString fieldName = xml.attributes().value(QStringLiteral("name")).toString();
            QString title = xml.attributes().value(QStringLiteral("title")).toString();
            if (fieldName.isEmpty() || fieldName == QLatin1String("_default") || columnOf.contains(fieldName))
                continue;
            if (title.isEmpty())
                title = fieldName;
            // A field that matches by its name but not by its title still finds its field.
            if (matchColumn(title) < 0 && matchColumn(fieldName) >= 0)
                title = fieldName;
            if (names.size() >= MaxColumns) {
                *error =
                    QStringLiteral(
                        "The collection declares more than %1 fields; at most %1 can be imported.")
                        .arg(MaxColumns);
                return false;
            }
            columnOf.insert(fieldName, int(names.size()));
            names << fieldName;
            plan->columns << title;
        } else if (name == QLatin1String("borrower")) {
            borrower = xml.attributes().value(QStringLiteral("name")).toString().trimmed();
        } else if (name == QLatin1String("loan")) {
            const QXmlStreamAttributes a = xml.attributes();
            const auto row = rowOfEntry.constFind(a.value(QStringLiteral("entryRef")).toString());
            Loan loan{borrower, a.value(QStringLiteral("loanDate")).toString().trimmed(),
                      a.value(QStringLiteral("dueDate")).toString().trimmed(),
                      xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed()};
            // An entry lent twice shows its latest loan (ISO dates order as text).
            if (row != rowOfEntry.constEnd() &&
                (!loans.contains(*row) || loans.value(*row).date < loan.date)) {
                librarian = librarian || !loan.librarianText().isEmpty();
                loans.insert(*row, loan);
            }
        } else if (inCollection && name == QLatin1String("entry")) {
            rowOfEntry.insert(xml.attributes().value(QStringLiteral("id")).toString(), source->rows.size());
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
                int c = columnOf.value(element, -1);
                if (c < 0 && element.endsWith(QLatin1Char('s')))
                    c = columnOf.value(element.chopped(1), -1);
                if (c >= 0 && !value.isEmpty())
                    row.values.emplace_back(c, value);
            }
            source->rows.push_back(std::move(row));
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("The collection's XML is broken at line %1: %2.")
                     .arg(xml.lineNumber())
                     .arg(xml.errorString().remove(QRegularExpression(QStringLiteral("\\.+$"))));
        return false;
    }
    if (names.isEmpty() && source->rows.empty()) {
        *error = QStringLiteral("The file is not a Tellico collection: it declares no fields.");
        return false;
    }
    // The loans, kept beside the collection, become two more columns, and a third for the
    // Librarian's text when a loan has a due date or a note.
    if (!loans.isEmpty()) {
        plan->columns << QStringLiteral("Lent To") << QStringLiteral("Date Lent");
        if (librarian)
            plan->columns << QStringLiteral("Librarian");
        const int lentTo = int(names.size());
        for (auto l = loans.cbegin(); l != loans.cend(); ++l) {
            auto &values = source->rows[l.key()].values;
            values.emplace_back(lentTo, l->borrower);
            values.emplace_back(lentTo + 1, l->date);
            if (librarian)
                values.emplace_back(lentTo + 2, l->librarianText());
        }
    }
    source->columns = int(plan->columns.size());
    plan->format = QStringLiteral("Tellico");
    plan->encoding = QStringLiteral("UTF-8");
    plan->source = source;
    return true;
}

} // namespace Exchange
