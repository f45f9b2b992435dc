/*
 * Plans, checks and runs an import whose rows come from a CSV file, a workbook sheet or a Tellico
 * collection. planImport opens the file, puts it behind a RowSource, reads each row once to learn
 * the forms of its values, and proposes a mapping from columns to fields. checkImport and
 * runImport both send the rows through convert, the first without an entry to fill, so that what
 * the check accepts is judged by the same rules as what is added. ParallelRows feeds them,
 * rewinding the plan's source and handing back converted batches in file order. runImport adds the
 * records first, then their photos, and commits once at the end.
 */
#include "Import.h"

#include "Collection.h"
#include "Csv.h"
#include "ImportPhotos.h"
#include "InOrder.h"
#include "SheetReader.h"
#include "Tellico.h"

#include "core/Clock.h"
#include "core/DisplayKeys.h"
#include "core/DisplayLocale.h"
#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QFileInfo>
#include <QLocale>

#include <vector>

namespace Exchange {

namespace {

constexpr int SampleRows = 5;

// Both sources keep one contract: after rewind() the next row is the first one below the header,
// so callers never see the header as data.
class CsvSource : public RowSource {
public:
    CsvReader reader;
    bool next(CsvRow &row) override { return reader.next(row); }
    void rewind() override
    {
        // The header is read and dropped. Its problem needs no test here, because planImport
        // refuses a file whose header cannot be read before it hands out the source.
        reader.rewind();
        CsvRow header;
        reader.next(header);
    }
    int progress() const override { return reader.progress(); }
};

// The rows of a workbook's sheet below its header row, as long as the header: a value
// beyond the named columns makes its row one that cannot be read.
class SheetSource : public RowSource
{
public:
    Sheet sheet;
    int columns = 0;
    // Index of the next row to hand out. Row 0 is the header, hence the start at 1 here and in
    // rewind().
    size_t at = 1;
    bool next(CsvRow &row) override
    {
        if (at >= sheet.rows.size())
            return false;
        const SheetRow &r = sheet.rows[at++];
        row.line = r.number;
        row.problem.clear();
        row.fields = r.cells;
        // Set to the header's count whatever the row's own length, so a short row passes the
        // column count test in convert; the resize below fills its missing cells with empty
        // strings.
        row.columns = columns;
        // Blank cells beyond the header are dropped silently by the resize; only a cell with text
        // in it makes the row unreadable, and the first such cell is the one named.
        for (int c = columns; c < row.fields.size(); ++c)
            if (!row.fields.at(c).trimmed().isEmpty()) {
                row.problem =
                    QStringLiteral("a value in column %1, which the header row does not name")
                        .arg(columnLetters(c));
                break;
            }
        row.fields.resize(columns);
        return true;
    }
    void rewind() override { at = 1; }
    int progress() const override
    {
        // Rows handed out against rows below the header: with 201 rows and at == 51 this is 50 *
        // 1000 / 200 = 250. A sheet with nothing below the header counts as finished, which also
        // avoids dividing by zero.
        return sheet.rows.size() <= 1 ? 1000 : int((at - 1) * 1000 / (sheet.rows.size() - 1));
    }

    // "A", "Z", "AA": a column as spreadsheets name it.
    static QString columnLetters(int column)
    {
        QString letters;
        // Base 26 without a zero digit, so 1 is taken off before each remainder and division.
        // Column 27 starts as c = 28: 27 % 26 = 1 gives "B", then c = 27 / 26 = 1 gives "A" in
        // front, making "AB".
        for (int c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(QLatin1Char('A').unicode() + (c - 1) % 26));
        return letters;
    }
};

// The number of up to `most` digits at text[*at], moving *at past them; -1 without one.
int digitsAt(const QString &text, int *at, int most)
{
    int value = 0, n = 0;
    // isDigit() also accepts the digits of other scripts, for which subtracting '0' would give
    // nonsense; the test against 128 keeps to ASCII.
    while (*at < text.size() && n < most && text.at(*at).isDigit() && text.at(*at).unicode() < 128) {
        value = value * 10 + (text.at(*at).unicode() - '0');
        ++*at;
        ++n;
    }
    return n > 0 ? value : -1;
}

// "13:45:10.25" (seconds and hundredths optional) as a clock value; false when it is not.
bool readClock(const QString &text, qint32 *clock)
{
    // `at` walks through the text, and the final test that it reached the end is what refuses
    // anything left over, such as "13:45 h". A -1 from digitsAt marks a missing part and is caught
    // by the same test.
    int at = 0;
    const int h = digitsAt(text, &at, 2);
    if (h < 0 || at >= text.size() || text.at(at++) != QLatin1Char(':'))
        return false;
    const int mi = digitsAt(text, &at, 2);
    int s = 0, hundredths = 0;
    if (at < text.size() && text.at(at) == QLatin1Char(':')) {
        ++at;
        s = digitsAt(text, &at, 2);
        if (at < text.size() && (text.at(at) == QLatin1Char('.') || text.at(at) == QLatin1Char(','))) {
            ++at;
            const int from = at;
            hundredths = digitsAt(text, &at, 2);
            // A single digit is tenths: "10.5" means 50 hundredths, while "10.05" means 5.
            if (hundredths >= 0 && at - from == 1)
                hundredths *= 10;
            digitsAt(text, &at, 9); // finer fractions are dropped
        }
    }
    // The hour and minute are required, and 23:59:59 is the last second accepted. The value is
    // then built with one added: "13:45:10.25" gives 49510 seconds, so 4951025 + 1 = 4951026.
    // Midnight becomes 1, which leaves 0 to mean no time.
    if (mi < 0 || s < 0 || hundredths < 0 || at != text.size() || h > 23 || mi > 59 || s > 59)
        return false;
    *clock = ((h * 60 + mi) * 60 + s) * 100 + hundredths + 1;
    return true;
}

// A created or changed stamp: an ISO 8601 date, or date and time.
bool readStamp(const QString &text, DateOrder order, qint32 *day, qint32 *clock, QString *reason)
{
    QString date = text.trimmed(), time;
    qsizetype t = date.indexOf(QLatin1Char('T'));
    // A "T" is looked for first and a blank only without one, so both "2019-03-15T14:30" and
    // "2019-03-15 14:30" are split into date and time.
    if (t < 0)
        t = date.indexOf(QLatin1Char(' '));
    if (t > 0) {
        time = date.mid(t + 1).trimmed();
        date.truncate(t);
    }
    QString stored;
    if (!readDate(date, order, &stored, reason))
        return false;
    *day = stored.toInt();
    *clock = 0;
    if (!time.isEmpty() && !readClock(time, clock)) {
        *reason = QStringLiteral("Not a valid time: use hours:minutes:seconds");
        return false;
    }
    return true;
}

// Asked only after sheetFormatOf has found no workbook, since a workbook is a zip archive as well
// and would match the first test. Otherwise the "tc" suffix or a mark in the first bytes of the
// file decides.
bool isTellico(const QString &path, const QByteArray &start)
{
    if (start.startsWith("PK\x03\x04"))
        return true;
    if (QFileInfo(path).suffix().compare(QStringLiteral("tc"), Qt::CaseInsensitive) == 0)
        return true;
    return start.contains("<tellico") || start.contains("DOCTYPE tellico");
}

} // namespace

namespace
{

// The fallback where the file does not settle a form: the user's own.
DateOrder usersDateOrder()
{
    switch (DisplayLocale::shown().dateOrder) {
    case DisplayLocale::DateOrder::MonthDayYear:
        return DateOrder::MonthDayYear;
    case DisplayLocale::DateOrder::DayMonthYear:
    case DisplayLocale::DateOrder::YearMonthDay: // such dates are day first where not ISO
        break;
    }
    return DateOrder::DayMonthYear;
}

// Any decimal sign other than a comma counts as a point.
DecimalMark usersDecimalMark()
{
    return DisplayLocale::shown().decimalPoint == QLatin1Char(',') ? DecimalMark::Comma
                                                                   : DecimalMark::Point;
}

// Negative targets (skipped columns) and those from photoTarget() upwards are no index into
// exchangeFields(); they give Other, so callers may pass any target without testing it first.
FieldKind kindOfTarget(int target)
{
    return target >= 0 && target < photoTarget() ? exchangeFields().at(target).kind
                                                 : FieldKind::Other;
}

} // namespace

// All columns going to dates or stamps are judged together, as the mapping holds one date order
// for the whole file. The result follows the current targets, so it must be asked again when the
// caller changes the mapping.
DateDecision dateDecision(const ImportPlan &plan)
{
    QVector<const ColumnForms *> columns;
    for (int c = 0; c < plan.mapping.targets.size() && c < plan.forms.size(); ++c) {
        const FieldKind kind = kindOfTarget(plan.mapping.targets.at(c));
        if (kind == FieldKind::Date || kind == FieldKind::Stamp)
            columns.push_back(&plan.forms.at(c));
    }
    return decideDateOrder(columns, usersDateOrder());
}

// Each column is judged by itself, unlike the date order, so one file may hold amounts in both
// styles. A column out of range gives the default decision.
AmountDecision amountDecision(const ImportPlan &plan, int column)
{
    if (column < 0 || column >= plan.forms.size())
        return AmountDecision();
    return decideDecimalMark(plan.forms.at(column), usersDecimalMark());
}

// A column mapped to a date whose cells are all blank does not count.
bool hasDates(const ImportPlan &plan)
{
    for (int c = 0; c < plan.mapping.targets.size() && c < plan.forms.size(); ++c) {
        const FieldKind kind = kindOfTarget(plan.mapping.targets.at(c));
        if ((kind == FieldKind::Date || kind == FieldKind::Stamp) && plan.forms.at(c).values > 0)
            return true;
    }
    return false;
}

// A column "Kaufpreis" going to a field captioned "Purchase Price" gives both names; one that
// matches its caption after normalising gives the caption alone. A skipped column gives its own
// name. A column going to the description lines shows both names in every case, so the message
// tells that its value is only a part of that field.
QString columnAndField(const ImportPlan &plan, int column)
{
    const QString name = plan.columns.value(column);
    const int t = plan.mapping.targets.value(column, -1);
    QString field;
    if (t >= 0 && t < photoTarget())
        field = exchangeFields().at(t).caption;
    else if (t == photoTarget())
        field = photoCaption();
    else if (t == otherColumnsTarget())
        field = exchangeFields().at(descriptionField()).caption;
    if (field.isEmpty() ||
        (t != otherColumnsTarget() && normalisedName(field) == normalisedName(name)))
        return field.isEmpty() ? name : field;
    return QStringLiteral("%1 (%2)").arg(name, field);
}

// Starts by clearing *plan, so `path` and `sheet`, which are references, must not be strings
// inside that same plan. On false the plan may be partly filled and is not to be used.
bool planImport(const QString &path, ImportPlan *plan, QString *error, PhotoReader readPhoto,
                const QString &sheet)
{
    *plan = ImportPlan();
    plan->path = path;
    plan->readPhoto = std::move(readPhoto);
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The file cannot be read: %1.").arg(probe.errorString());
        return false;
    }
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("This is a folder, not a file.");
        return false;
    }
    const QByteArray start = probe.read(4096);
    probe.close();

    // Stays null unless the file is a workbook; the code further down uses it to tell typed sheets
    // from the other sources.
    std::shared_ptr<SheetSource> workbook;
    if (const SheetFormat format = sheetFormatOf(path, start); format != SheetFormat::None) {
        workbook = std::make_shared<SheetSource>();
        if (!readSheet(path, format, sheet, &workbook->sheet, error))
            return false;
        const Sheet &s = workbook->sheet;
        plan->format =
            format == SheetFormat::Ods ? QStringLiteral("OpenDocument") : QStringLiteral("Excel");
        plan->sheets = s.names;
        plan->sheet = s.name;
        if (s.rows.empty()) {
            *error = QStringLiteral("The sheet \"%1\" is empty.").arg(s.name);
            return false;
        }
        if (s.headerTyped) {
            *error = QStringLiteral(
                         "The first row of the sheet \"%1\" holds numbers or dates where the names "
                         "of its columns belong: the sheet needs a header row.")
                         .arg(s.name);
            return false;
        }
        plan->columns = s.rows.front().cells;
        // A column without a header still needs a name for messages and for its line in the
        // description: a blank third header becomes "Column C".
        for (int c = 0; c < plan->columns.size(); ++c)
            if (plan->columns.at(c).trimmed().isEmpty())
                plan->columns[c] = QStringLiteral("Column %1").arg(SheetSource::columnLetters(c));
        workbook->columns = int(plan->columns.size());
        plan->encoding = QStringLiteral("sheet \"%1\"").arg(s.name);
        plan->source = workbook;
    } else if (!start.isEmpty() && isTellico(path, start)) {
        if (!readTellico(path, plan, error))
            return false;
    } else {
        auto csv = std::make_shared<CsvSource>();
        if (!csv->reader.open(path, error))
            return false;
        CsvRow header;
        csv->reader.next(header);
        if (!header.problem.isEmpty()) {
            *error = QStringLiteral("The header row (line %1) cannot be read: %2.").arg(header.line).arg(header.problem);
            return false;
        }
        plan->format = QStringLiteral("CSV");
        plan->encoding = csv->reader.encodingName();
        plan->separator = QLatin1Char(csv->reader.separator());
        plan->columns = header.fields;
        plan->source = csv;
    }
    if (plan->columns.size() > MaxColumns) {
        *error = QStringLiteral("The header row has %1 columns; at most %2 can be imported.")
                     .arg(plan->columns.size())
                     .arg(MaxColumns);
        return false;
    }

    // Every row once: how many there are, the first ones for the dialog, and what each
    // column's values say of their form.
    plan->forms.resize(plan->columns.size());
    // The CSV reader already stands past its header and a workbook at its first row; rewinding
    // puts every kind of source at the same place.
    plan->source->rewind();
    for (CsvRow row; plan->source->next(row);) {
        ++plan->rows;
        // A row that cannot be read is counted but kept out of the sample and the forms, so its
        // misplaced values cannot sway the date order or a decimal mark.
        if (!row.problem.isEmpty())
            continue;
        if (plan->sample.size() < SampleRows)
            plan->sample.push_back(row.fields);
        for (int c = 0; c < row.fields.size() && c < plan->forms.size(); ++c)
            plan->forms[c].add(row.fields.at(c), row.line);
    }
    if (plan->rows == 0) {
        *error =
            plan->format == QLatin1String("CSV")
                ? QStringLiteral("The file holds a header row but no entries below it.")
            : workbook
                ? QStringLiteral("The sheet \"%1\" holds a header row but no entries below it.")
                      .arg(plan->sheet)
                : QStringLiteral("The collection holds no entries.");
        return false;
    }
    // A column of typed numbers has no decimal mark to decide.
    if (workbook)
        for (int c = 0; c < plan->forms.size(); ++c)
            if (workbook->sheet.typedNumbers.size() > size_t(c) &&
                workbook->sheet.typedNumbers[size_t(c)]) {
                // All the column's amounts are counted as written with a point: 3 with a point, 2
                // with a comma and 5 that could be either become 10, 0 and 0. At least 1 is kept
                // so that the point has evidence even in a column where none was counted. This
                // must come before the decimal marks are decided below.
                ColumnForms &f = plan->forms[c];
                f.decimalPoint = qMax(1, f.decimalPoint + f.decimalComma + f.eitherAmount);
                f.decimalComma = f.eitherAmount = 0;
                f.twoWayAmounts.clear();
            }
    // Each field takes the first column that matches it; the photos, the first column of a
    // CSV file named for them or a Tellico collection's first image field. A column
    // that matches no field, or a field already taken, goes into the description when it
    // holds anything.
    ImportMapping &m = plan->mapping;
    // One target is pushed for each column, skipped ones included, because targets, forms and
    // columns share the same index.
    for (int c = 0; c < plan->columns.size(); ++c) {
        const QString &column = plan->columns.at(c);
        int t = matchColumn(column);
        const bool image = plan->imageColumns.contains(c);
        if (t < 0 && plan->readPhoto &&
            (image ? c == plan->imageColumns.first()
                   : plan->format == QLatin1String("CSV") && namesPhotos(column)))
            t = photoTarget();
        // An image's name means nothing as text.
        if (image && t != photoTarget()) {
            m.targets.push_back(-1);
            continue;
        }
        // With two columns matching the same field, the first keeps it and the second becomes a
        // description line, or -1 if it holds no value. A second photo column is skipped, as file
        // names are of no use in the description.
        if (t < 0 || m.targets.contains(t))
            t = t == photoTarget() || plan->forms.at(c).values == 0 ? -1 : otherColumnsTarget();
        m.targets.push_back(t);
    }
    // Both decisions read the targets, so they can only be made once every column has one.
    m.dateOrder = dateDecision(*plan).order;
    for (int c = 0; c < plan->columns.size(); ++c)
        m.decimalMarks.push_back(amountDecision(*plan, c).mark);
    return true;
}

namespace {

// The default of zeros serves the check, which writes no entry and so never uses the moment.
struct Moment {
    qint32 day = 0;
    qint32 clock = 0;
};

// One moment for the whole import: the stamp of every entry that brings none.
Moment importMoment()
{
    // The clock is read once for both parts; two readings around midnight could pair one day with
    // the time of the other.
    const QDateTime moment = Clock::current();
    return {Clock::dayNumber(moment.date()), Clock::clockValue(moment.time())};
}

// The row converted into *entry; with no entry, only whether it can be. A column whose
// value is blank leaves its field to any other column of that field. Text longer than its
// field is refused with the reason, never cut.
bool convert(const ImportPlan &plan, const CsvRow &row, const Moment &now, TrovelRecord *entry,
             QString *reason)
{
    if (!row.problem.isEmpty()) {
        *reason = row.problem;
        return false;
    }
    // Besides telling of a broken row, this is what lets the loop below take row.fields.at(c) by
    // column number. A mapping changed by the caller must not hold more targets than the file has
    // columns.
    if (row.columns != plan.columns.size()) {
        *reason = QStringLiteral("%1 columns where the header has %2")
                      .arg(row.columns)
                      .arg(plan.columns.size());
        return false;
    }
    if (entry)
        entry->clear();
    const QVector<ExchangeField> &fields = exchangeFields();
    const FileDecl &decl = trovelDeclaration();
    const ImportMapping &m = plan.mapping;
    const int name = fields.at(nameField()).field;
    const int description = fields.at(descriptionField()).field;
    bool named = false, created = false, changed = false;
    QString otherLines; // "Column: value" lines for the description
    int descriptionColumn = -1;
    for (int c = 0; c < m.targets.size(); ++c) {
        const int t = m.targets.at(c);
        if (t < 0 || t == photoTarget())
            continue;
        const QString &value = row.fields.at(c);
        // Names the column and quotes the value, cut to 60 characters, and returns false so that a
        // case can leave with one statement.
        auto refuse = [&](const QString &why) {
            *reason = columnAndField(plan, c) + QStringLiteral(": ") + why +
                      QStringLiteral(" (\"") + value.trimmed().left(60) + QStringLiteral("\")");
            return false;
        };
        if (t == otherColumnsTarget()) {
            const QString kept = value.trimmed();
            if (!kept.isEmpty()) {
                if (!otherLines.isEmpty())
                    otherLines += QLatin1Char('\n');
                otherLines += plan.columns.at(c).trimmed() + QStringLiteral(": ") + kept;
            }
            continue;
        }
        const ExchangeField &f = fields.at(t);
        QString stored, why;
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Other: {
            // Trailing blanks go, as typing drops them.
            int length = int(value.size());
            // Only blanks at the end are dropped, and before the width test: 42 characters ending
            // in two blanks fit a field of 40. A value of nothing but blanks leaves the field
            // alone, and as a name it does not count as one.
            while (length > 0 && value.at(length - 1) == QLatin1Char(' '))
                --length;
            if (length == 0)
                break;
            const int width = decl.fields.at(f.field).width;
            if (length > width) {
                *reason = columnAndField(plan, c) +
                          QStringLiteral(": too long: %1 characters where the field holds %2")
                              .arg(length)
                              .arg(width);
                return false;
            }
            named = named || f.field == name;
            // Remembered so that the other columns' lines can be put after this text instead of
            // replacing it.
            if (f.field == description)
                descriptionColumn = c;
            if (entry)
                entry->setText(f.field, length == value.size() ? value : value.left(length));
            break;
        }
        case FieldKind::Amount:
            if (!readAmount(value, m.decimalMarks.value(c), &stored, &why))
                return refuse(why);
            // A blank amount is accepted but not written, so it cannot wipe a value that another
            // column gave the same field.
            if (entry && !stored.isEmpty())
                entry->setText(f.field, stored);
            break;
        case FieldKind::Date:
            if (!readDate(value, m.dateOrder, &stored, &why))
                return refuse(why);
            if (entry && !stored.isEmpty())
                entry->setText(f.field, stored);
            break;
        case FieldKind::Stamp: {
            if (value.trimmed().isEmpty())
                break;
            qint32 day = 0, clock = 0;
            if (!readStamp(value, m.dateOrder, &day, &clock, &why))
                return refuse(why);
            // The time field follows the date field in the declaration.
            if (entry) {
                // A stamp with only a date stores clock 0, no time, rather than midnight.
                entry->setNumber(f.field, day);
                entry->setNumber(f.field + 1, clock);
            }
            (f.field == fields.last().field ? changed : created) = true;
            break;
        }
        }
    }
    // Tested after the loop because the name may stand in any column; an earlier refusal is
    // therefore reported before a missing name.
    if (!named) {
        *reason = QStringLiteral("no name");
        return false;
    }
    if (!otherLines.isEmpty()) {
        // The description's own text first, then the other columns' lines.
        const QString own =
            descriptionColumn >= 0 ? row.fields.at(descriptionColumn).trimmed() : QString();
        // A description "Signed" with a column Colour holding "red" becomes "Signed", then
        // "Colour: red" on the next line. This joined text replaces the one set in the loop, and
        // its width is tested again since two parts that fit alone may not fit together.
        const QString text = own.isEmpty() ? otherLines : own + QLatin1Char('\n') + otherLines;
        const int width = decl.fields.at(description).width;
        if (text.size() > width) {
            *reason = fields.at(descriptionField()).caption +
                      QStringLiteral(
                          ": too long with the other columns' lines: %1 characters where the field "
                          "holds %2")
                          .arg(text.size())
                          .arg(width);
            return false;
        }
        if (entry)
            entry->setText(description, text);
    }
    // Every reason to refuse a row lies above this point, so the check and the import agree. Below
    // it, only the entry is completed.
    if (!entry)
        return true;
    if (!created) {
        entry->CREATEDDATE = now.day;
        entry->CREATEDTIME = now.clock;
    }
    // Comes after the created stamp is settled, whether from the row or from `now`, because it is
    // the basis of the changed one.
    if (!changed)
        entry->changedFromCreated();
    entry->DELETED = 0;
    // Last, once the fields the keys are built from have their final values.
    buildDisplayKeys(*entry);
    return true;
}

// Rows read a batch at a time and converted on a few threads of their own; the caller
// takes the converted batches in the order of the file. One thread at a time reads the
// source.
template <typename Batch>
class ParallelRows {
public:
    using Convert = std::function<void(const CsvRow &row, Batch &batch)>;

    ParallelRows(RowSource &source, Convert convert)
        : batches_(
              MaxThreads,
              [&source = rewound(source)](RowsRead &read) {
                  read.count = 0;
                  // A short last batch is still handed on; the end is told by the call after it,
                  // which reads nothing. 1000 rows give 512, 488, then 0, so a source must go on
                  // returning false once it is exhausted.
                  while (read.count < BatchRows && source.next(read.rows[read.count]))
                      ++read.count;
                  // Taken with the rows while this thread has the source; the converting threads
                  // only copy the number along.
                  read.progress = source.progress();
                  return read.count > 0;
              },
              [convert = std::move(convert)](RowsRead &read, Batch &batch) {
                  batch.progress = read.progress;
                  for (size_t i = 0; i < read.count; ++i)
                      convert(read.rows[i], batch);
              })
    {
    }

    // The next batch in file order; false once every row has been handed over.
    bool next(Batch &batch) { return batches_.next(batch); }

private:
    static constexpr size_t BatchRows = 512;
    static constexpr unsigned MaxThreads = 3;

    struct RowsRead {
        // Holds its full size from the start, as the reader fills the rows by index; only the
        // first `count` of them belong to the batch.
        std::vector<CsvRow> rows = std::vector<CsvRow>(BatchRows);
        size_t count = 0;
        int progress = 0;
    };

    static RowSource &rewound(RowSource &source)
    {
        source.rewind();
        return source;
    }

    InOrder<RowsRead, Batch> batches_;
};

struct CheckedRows {
    int progress = 0;
    int good = 0;
    QVector<RowProblem> problems; // the first few of the batch
    int problemCount = 0;
};

// Either `photos` is empty or it runs parallel to `entries`, index for index; rows that were
// refused appear in neither.
struct ConvertedRows {
    int progress = 0;
    std::vector<TrovelRecord> entries;
    std::vector<PhotoCell> photos; // with a photo column: one for each entry
};

} // namespace

bool convertRow(const ImportPlan &plan, const CsvRow &row, TrovelRecord &entry, QString *reason)
{
    // Each call reads the clock anew, so entries converted one by one may differ in their stamps,
    // unlike those of runImport.
    return convert(plan, row, importMoment(), &entry, reason);
}

ImportCheck checkImport(const ImportPlan &plan)
{
    ImportCheck check;
    // The conversion runs on several threads, so it writes only to its own batch; the totals are
    // summed below by the calling thread.
    ParallelRows<CheckedRows> rows(*plan.source, [&plan](const CsvRow &row, CheckedRows &batch) {
        QString reason;
        if (!convert(plan, row, Moment(), nullptr, &reason)) {
            if (batch.problems.size() < ImportCheck::KeptProblems)
                batch.problems.push_back({row.line, reason});
            ++batch.problemCount;
            return;
        }
        ++batch.good;
    });
    for (CheckedRows batch; rows.next(batch);) {
        check.good += batch.good;
        check.problemCount += batch.problemCount;
        // Batches arrive in file order, so the problems kept are the first of the file. The counts
        // go on after the list is full.
        for (int i = 0;
             i < batch.problems.size() && check.problems.size() < ImportCheck::KeptProblems; ++i)
            check.problems.push_back(batch.problems.at(i));
    }
    return check;
}

ImportEnd runImport(const ImportPlan &plan, KeyedFile &file, TrovelRecord &buffer,
                    const std::function<bool(int)> &progress, int *added, QString *error,
                    QVector<RowProblem> *photoProblems)
{
    *added = 0;
    if (photoProblems)
        photoProblems->clear();
    // The transaction opened here is ended by each path below, by a commit or a rollback.
    file.begin(1);
    if (Errors::code() != Errors::NoError) {
        *error = QStringLiteral("The file cannot be changed now: ") + storeError();
        return ImportEnd::Failed;
    }
    bool cancelled = false;
    // The photo column, when the caller can read photos; the records go in first, then
    // their photos, which take far longer: they get the most of the progress.
    const int photoColumn = plan.readPhoto ? int(plan.mapping.targets.indexOf(photoTarget())) : -1;
    // In thousandths: with photos the records take 0 to 250 and the photos the rest, without them
    // the records take it all.
    const int rowsShare = photoColumn >= 0 ? 250 : 1000;
    std::vector<PhotoCell> photoCells;
    {
        const Moment now = importMoment();
        ParallelRows<ConvertedRows> rows(
            *plan.source, [&plan, now, photoColumn](const CsvRow &row, ConvertedRows &batch) {
                QString reason;
                TrovelRecord entry;
                if (convert(plan, row, now, &entry, &reason)) {
                    batch.entries.push_back(std::move(entry));
                    if (photoColumn >= 0) {
                        const QString cell = row.fields.at(photoColumn).trimmed();
                        // The record has no position yet, so 0 holds its place until bulkAdd has
                        // written it. photoFile is called here on the converting threads.
                        batch.photos.push_back({0, row.line, cell, plan.source->photoFile(cell)});
                    }
                }
            });
        ConvertedRows batch;
        size_t next = 0;
        PhotoCell pending; // of the record handed over last, which has its position now
        file.bulkAdd([&]() {
            // A record's position is known only on the call after the one that supplied it, so the
            // photo waits one call in `pending`. This must stay ahead of every return: the last
            // record's photo is collected on the call that ends or cancels the run.
            if (!pending.cell.isEmpty()) {
                pending.position = file.position();
                photoCells.push_back(std::move(pending));
            }
            pending = PhotoCell();
            // Also true on the very first call, when the batch is still empty. Progress is
            // reported and a cancel noticed only here, between batches.
            if (next == batch.entries.size()) {
                if (progress && !progress(batch.progress * rowsShare / 1000)) {
                    cancelled = true;
                    return KeyedFile::BulkStop;
                }
                next = 0;
                // A batch whose rows were all refused has no entries; it is passed over, as
                // indexing into it below would be out of range.
                do {
                    if (!rows.next(batch))
                        return KeyedFile::BulkEnd;
                } while (batch.entries.empty());
            }
            if (!batch.photos.empty())
                pending = std::move(batch.photos[next]);
            buffer = std::move(batch.entries[next++]);
            ++*added;
            return KeyedFile::BulkRecord;
        });
    }
    bool photosFailed = false;
    if (!cancelled && Errors::code() == Errors::NoError && !photoCells.empty()) {
        // 300 photos share 750 thousandths, 2.5 each, so after 100 of them the progress is 250 +
        // 250 = 500. The share is kept as a fraction because with more than 750 photos a whole
        // number would be 0.
        const double share = double(1000 - rowsShare) / double(photoCells.size());
        const PhotosEnd photos = storePhotos(
            file, plan.path, photoCells, plan.readPhoto,
            [&](size_t done) { return !progress || progress(rowsShare + int(double(done) * share)); }, photoProblems);
        cancelled = photos == PhotosEnd::Cancelled;
        photosFailed = photos == PhotosEnd::Failed;
    }
    // Taken after both the records and the photos, so one test covers either of them failing.
    const Errors::Saved written = Errors::save();
    if (cancelled || written.code != Errors::NoError) {
        if (!cancelled)
            *error = (photosFailed ? QStringLiteral("The photos cannot be added: ")
                                   : QStringLiteral("The entries cannot be added: "))
                + storeError();
        file.rollback();
        *added = 0;
        // After a rollback there are no entries left for these problems to speak of, so the list
        // goes along with the count.
        if (photoProblems)
            photoProblems->clear();
        return cancelled ? ImportEnd::Cancelled : ImportEnd::Failed;
    }
    file.commit();
    if (Errors::code() != Errors::NoError) {
        *error = QStringLiteral("The entries cannot be saved: ") + storeError();
        file.rollback();
        *added = 0;
        if (photoProblems)
            photoProblems->clear();
        return ImportEnd::Failed;
    }
    file.releaseCache();
    // The answer is ignored: the entries are committed and a cancel can no longer take them back.
    if (progress)
        progress(1000);
    return ImportEnd::Done;
}

QString photosNotRead(int count)
{
    return count == 1 ? QStringLiteral("1 photo could not be read; its entry was imported without it")
                      : QStringLiteral("%1 photos could not be read; their entries were imported without them").arg(count);
}

QString countText(qint64 count)
{
    // The locale is fixed, not the user's, so the commas match the English text of the messages
    // around it.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

} // namespace Exchange
