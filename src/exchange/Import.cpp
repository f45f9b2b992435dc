/*
 * Brings a CSV file or a Tellico collection into a collection in steps that share one ImportPlan.
 * planImport recognises the format, counts the rows and proposes a field for each column and a
 * date order; checkImport converts each row only to see whether it can be; runImport converts them
 * again and adds them in one transaction. Both passes go through convert, so under the same plan
 * the run leaves out the rows the check reports. Entries are stored before their photos, because a
 * photo needs its record's position, and a cancel or failure up to the commit takes back both.
 */
#include "Import.h"

#include "Collection.h"
#include "Csv.h"
#include "ImportPhotos.h"
#include "InOrder.h"
#include "Tellico.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "core/DisplayKeys.h"
#include "core/Trovel.h"

#include <QFileInfo>

#include <vector>

namespace Exchange {

namespace {

// The date order is guessed from these rows too. A row that cannot be read does not use up one of
// the five.
constexpr int SampleRows = 5;

class CsvSource : public RowSource {
public:
    CsvReader reader;
    bool next(CsvRow &row) override { return reader.next(row); }
    // The header record is read and dropped again, so that the next row is the first entry.
    void rewind() override
    {
        reader.rewind();
        CsvRow header;
        reader.next(header);
    }
    int progress() const override { return reader.progress(); }
};

// The picture an amount is typed under in the window.
const Picture &amountPicture()
{
    // The converting threads share this one; the language builds a function's static once, even
    // when several threads arrive together.
    static const Picture p(QStringLiteral("N$9.2B"));
    return p;
}

const Picture &datePicture()
{
    static const Picture p(QStringLiteral("d1"));
    return p;
}

// Text split at every run of the characters a date separates its parts with.
QStringList dateParts(const QString &text)
{
    // Empty parts are dropped, so " 5. 3. 2024" gives 5, 3 and 2024 although a point and a blank
    // stand side by side.
    QStringList parts;
    QString part;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace()) {
            if (!part.isEmpty())
                parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

// The number of up to `most` digits at text[*at], moving *at past them; -1 without one.
int digitsAt(const QString &text, int *at, int most)
{
    int value = 0, n = 0;
    // isDigit alone also accepts the digits of other scripts, for which taking away '0' would give
    // a wrong value. Callers ask for nine digits at most, which an int can hold.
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
    int at = 0;
    const int h = digitsAt(text, &at, 2);
    if (h < 0 || at >= text.size() || text.at(at++) != QLatin1Char(':'))
        return false;
    const int mi = digitsAt(text, &at, 2);
    int s = 0, hundredths = 0;
    // Without a second colon the seconds stay 0, so "13:45" is a whole time.
    if (at < text.size() && text.at(at) == QLatin1Char(':')) {
        ++at;
        s = digitsAt(text, &at, 2);
        if (at < text.size() && (text.at(at) == QLatin1Char('.') || text.at(at) == QLatin1Char(','))) {
            ++at;
            const int from = at;
            hundredths = digitsAt(text, &at, 2);
            // A single digit is tenths: ".5" is 50 hundredths, while ".05" is 5.
            if (hundredths >= 0 && at - from == 1)
                hundredths *= 10;
            digitsAt(text, &at, 9); // finer fractions are dropped
        }
    }
    // Missing digits arrive here as -1. Text left over, such as "PM" or a time zone, is refused
    // rather than ignored. The value stored below counts hundredths from midnight plus 1:
    // 13:45:10.25 gives 4951026 and midnight gives 1, leaving 0 for "no time".
    if (mi < 0 || s < 0 || hundredths < 0 || at != text.size() || h > 23 || mi > 59 || s > 59)
        return false;
    *clock = ((h * 60 + mi) * 60 + s) * 100 + hundredths + 1;
    return true;
}

// A created or changed stamp: an ISO 8601 date, or date and time.
bool readStamp(const QString &text, DateOrder order, qint32 *day, qint32 *clock, QString *reason)
{
    QString date = text.trimmed(), time;
    // "2024-03-05T13:45" and "2024-03-05 13:45" split alike; the T is looked for first.
    qsizetype t = date.indexOf(QLatin1Char('T'));
    if (t < 0)
        t = date.indexOf(QLatin1Char(' '));
    if (t > 0) {
        time = date.mid(t + 1).trimmed();
        date.truncate(t);
    }
    QString stored;
    // readDate would take a blank date and so give day 0; convert keeps blank values away from
    // here.
    if (!readDate(date, order, &stored, reason))
        return false;
    *day = stored.toInt();
    *clock = 0;
    // A date alone keeps clock 0, which export writes back as a date without a time.
    if (!time.isEmpty() && !readClock(time, clock)) {
        *reason = QStringLiteral("Not a valid time: use hours:minutes:seconds");
        return false;
    }
    return true;
}

// The date order under which most dates of the first rows can be read; month first when
// no order reads more of them than it.
DateOrder guessDateOrder(const ImportPlan &plan)
{
    const DateOrder orders[] = {DateOrder::MonthDayYear, DateOrder::DayMonthYear, DateOrder::YearMonthDay};
    DateOrder best = DateOrder::MonthDayYear;
    int bestRead = 0;
    for (const DateOrder order : orders) {
        int read = 0;
        QString stored, reason;
        for (const QStringList &row : plan.sample)
            for (int c = 0; c < row.size() && c < plan.targets.size(); ++c) {
                const int t = plan.targets.at(c);
                // The bound keeps the photo target out of the table lookup. Stamps have no say in
                // the guess, only plain dates.
                if (t >= 0 && t < photoTarget() && exchangeFields().at(t).kind == FieldKind::Date
                    && !row.at(c).trimmed().isEmpty()
                    && readDate(row.at(c), order, &stored, &reason))
                    ++read;
            }
        // Only a higher count wins, so ties stay with the order tried earlier. Of "05/03/2024" and
        // "25/03/2024", month first reads one and day first both, so day first is chosen. ISO
        // dates read in each order and decide nothing.
        if (read > bestRead) {
            best = order;
            bestRead = read;
        }
    }
    return best;
}

bool isTellico(const QString &path, const QByteArray &start)
{
    // The signature of a zip archive. Any zip file is taken for a collection here and left to
    // readTellico to accept or refuse.
    if (start.startsWith("PK\x03\x04"))
        return true;
    if (QFileInfo(path).suffix().compare(QStringLiteral("tc"), Qt::CaseInsensitive) == 0)
        return true;
    // The caller passes at most the first 4096 bytes, so the mark has to stand near the start.
    return start.contains("<tellico") || start.contains("DOCTYPE tellico");
}

} // namespace

QStringList dateOrderNames()
{
    // readDate picks from this list by the number of the order, so the names must stay in the
    // order of the enum's values.
    return {QStringLiteral("month/day/year"), QStringLiteral("day/month/year"), QStringLiteral("year-month-day")};
}

bool dateOrderOf(const QString &shortName, DateOrder *order)
{
    const QString n = shortName.trimmed().toLower();
    if (n == QLatin1String("mdy"))
        *order = DateOrder::MonthDayYear;
    else if (n == QLatin1String("dmy"))
        *order = DateOrder::DayMonthYear;
    else if (n == QLatin1String("ymd"))
        *order = DateOrder::YearMonthDay;
    else
        return false;
    // An unknown name returns above and leaves *order as it was.
    return true;
}

bool readDate(const QString &text, DateOrder order, QString *stored, QString *reason)
{
    const QString t = text.trimmed();
    // A blank date is no error: *stored comes back empty, and convert takes that as no value.
    if (t.isEmpty()) {
        *stored = QString();
        return true;
    }
    QStringList parts = dateParts(t);
    // ISO 8601 (the year first, in four digits) reads in every order.
    const bool yearFirst = order == DateOrder::YearMonthDay || (parts.size() == 3 && parts.first().size() == 4);
    if (parts.size() != 3) {
        *reason = QStringLiteral("Not a valid date: use %1").arg(dateOrderNames().at(int(order)));
        return false;
    }
    // Only the order of the parts changes here: "2024-03-05", or "5.3.2024" with the day first,
    // becomes month 3, day 5, year 2024. Whether such a day exists is for the picture to judge.
    if (yearFirst)
        parts = QStringList{parts.at(1), parts.at(2), parts.at(0)};
    else if (order == DateOrder::DayMonthYear)
        parts = QStringList{parts.at(1), parts.at(0), parts.at(2)};
    // The typed form month/day/year, read as typing reads it.
    if (datePicture().parse(parts.join(QLatin1Char('/')), stored, reason))
        return true;
    // The picture's message names the form it was given, which need not be the one the user chose.
    reason->replace(QStringLiteral("use month/day/year"), QStringLiteral("use ") + dateOrderNames().at(int(order)));
    return false;
}

bool planImport(const QString &path, ImportPlan *plan, QString *error, PhotoReader readPhoto)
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

    // An empty file goes to the CSV reader, whose open refuses it with a reason.
    if (!start.isEmpty() && isTellico(path, start)) {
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
        CsvRow row;
        // Once the sample is full, rows are counted without being decoded, which spares work on a
        // large file. Rows with a problem are counted too, so this can be more than the entries
        // that get imported.
        while (csv->reader.next(row, plan->sample.size() < SampleRows)) {
            ++plan->rows;
            if (plan->sample.size() < SampleRows && row.problem.isEmpty())
                plan->sample.push_back(row.fields);
        }
        plan->source = csv;
    }

    if (plan->rows == 0) {
        *error = plan->format == QLatin1String("CSV")
            ? QStringLiteral("The file holds a header row but no entries below it.")
            : QStringLiteral("The collection holds no entries.");
        return false;
    }
    // Each field takes the first column that matches it; the photos, the first column of a
    // CSV file named for them (a Tellico collection keeps its images elsewhere).
    for (const QString &column : plan->columns) {
        // With the columns "Price" and "Cost", both names of the purchase price, the first gets
        // the field and the second -1, which leaves it out of the import.
        int t = matchColumn(column);
        if (t < 0 && plan->readPhoto && plan->format == QLatin1String("CSV") && namesPhotos(column))
            t = photoTarget();
        if (t >= 0 && plan->targets.contains(t))
            t = -1;
        // One target for each column, even when it is -1: convert uses the same index for targets
        // and for the row's fields.
        plan->targets.push_back(t);
    }
    // The guess needs the targets, since they tell which columns hold dates.
    plan->dateOrder = guessDateOrder(*plan);
    return true;
}

namespace {

struct Moment {
    qint32 day = 0;
    qint32 clock = 0;
};

// One moment for the whole import: the stamp of every entry that brings none.
Moment importMoment()
{
    // The day and the time come from one reading of the clock, so they agree even around midnight.
    const QDateTime moment = Clock::current();
    return {Clock::dayNumber(moment.date()), Clock::clockValue(moment.time())};
}

// The row converted into *entry; with no entry, only whether it can be. A column whose
// value is blank leaves its field to any other column of that field.
bool convert(const ImportPlan &plan, const CsvRow &row, const Moment &now, TrovelRecord *entry, QString *reason,
             bool *cut)
{
    *cut = false;
    // Such a row's fields must not be used, so this comes before any look at them.
    if (!row.problem.isEmpty()) {
        *reason = row.problem;
        return false;
    }
    // This also keeps the access by column below within the row. A stray separator would otherwise
    // shift each later value into the wrong field.
    if (row.fields.size() != plan.columns.size()) {
        *reason = QStringLiteral("%1 columns where the header has %2").arg(row.fields.size()).arg(plan.columns.size());
        return false;
    }
    // The caller's entry may hold an earlier row's values, which would show through wherever this
    // row is blank.
    if (entry)
        entry->clear();
    const QVector<ExchangeField> &fields = exchangeFields();
    const FileDecl &decl = trovelDeclaration();
    const int name = fields.at(nameField()).field;
    // Both stamps are of one kind; the table's last field is the changed one, and a stamp in any
    // other field counts as created.
    bool named = false, created = false, changed = false;
    for (int c = 0; c < plan.targets.size(); ++c) {
        const int t = plan.targets.at(c);
        if (t < 0 || t == photoTarget())
            continue;
        const ExchangeField &f = fields.at(t);
        const QString &value = row.fields.at(c);
        // Gives a message of the form: Value: the reason ("the text").
        auto refuse = [&](const QString &why) {
            *reason = f.caption + QStringLiteral(": ") + why + QStringLiteral(" (\"") + value.trimmed() + QStringLiteral("\")");
            return false;
        };
        QString stored, why;
        switch (f.kind) {
        case FieldKind::Text: {
            // Trailing blanks go, as typing drops them.
            int length = int(value.size());
            while (length > 0 && value.at(length - 1) == QLatin1Char(' '))
                --length;
            if (length == 0)
                break;
            // Only noted here, to be reported; the value is still passed on at its full length.
            if (length > decl.fields.at(f.field).width)
                *cut = true;
            named = named || f.field == name;
            if (entry)
                entry->setText(f.field, length == value.size() ? value : value.left(length));
            break;
        }
        case FieldKind::Amount:
            if (!amountPicture().parse(value, &stored, &why))
                return refuse(why);
            // Blank text parses to nothing and must not overwrite what another column has set.
            if (entry && !stored.isEmpty())
                entry->setText(f.field, stored);
            break;
        case FieldKind::Date:
            if (!readDate(value, plan.dateOrder, &stored, &why))
                return refuse(why);
            if (entry && !stored.isEmpty())
                entry->setText(f.field, stored);
            break;
        case FieldKind::Stamp: {
            // A blank stamp counts as none, so the defaults further down apply.
            if (value.trimmed().isEmpty())
                break;
            qint32 day = 0, clock = 0;
            if (!readStamp(value, plan.dateOrder, &day, &clock, &why))
                return refuse(why);
            // The time field follows the date field in the declaration.
            if (entry) {
                entry->setNumber(f.field, day);
                entry->setNumber(f.field + 1, clock);
            }
            (f.field == fields.last().field ? changed : created) = true;
            break;
        }
        }
    }
    // Known only after the last column, since the name may stand in any of them.
    if (!named) {
        *reason = QStringLiteral("no name");
        return false;
    }
    // Whatever can refuse a row lies above this line, so a check without an entry gives the same
    // answer as a real conversion.
    if (!entry)
        return true;
    if (!created) {
        entry->CREATEDDATE = now.day;
        entry->CREATEDTIME = now.clock;
    }
    // Has to follow the created stamp, given or filled in, because the changed one is taken from
    // it.
    if (!changed)
        entry->changedFromCreated();
    entry->DELETED = 0;
    // Done last, when the fields have their final values.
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

    // The source is kept by reference and has to outlive this object. It is rewound while the
    // reading function is being made, before that function can be called, so each pass starts at
    // the first entry even though planning has read to the end.
    ParallelRows(RowSource &source, Convert convert)
        : batches_(
              MaxThreads,
              [&source = rewound(source)](RowsRead &read) {
                  read.count = 0;
                  // A batch may end short: 1200 rows come as 512, 512 and 176, and the next read
                  // finds none and ends the work. Rows past count are not part of the batch.
                  while (read.count < BatchRows && source.next(read.rows[read.count]))
                      ++read.count;
                  read.progress = source.progress();
                  return read.count > 0;
              },
              [convert = std::move(convert)](RowsRead &read, Batch &batch) {
                  batch.progress = read.progress;
                  // This runs on several threads at once, so convert may write to its own batch
                  // only. Within the batch the rows keep their order.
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
    QVector<RowProblem> problems;
    QVector<int> cutLines;
};

struct ConvertedRows {
    int progress = 0;
    std::vector<TrovelRecord> entries;
    std::vector<PhotoCell> photos; // with a photo column: one for each entry
};

} // namespace

bool convertRow(const ImportPlan &plan, const CsvRow &row, TrovelRecord &entry, QString *reason, bool *cut)
{
    // The clock is read anew at each call, whereas runImport takes one moment for all its rows.
    return convert(plan, row, importMoment(), &entry, reason, cut);
}

ImportCheck checkImport(const ImportPlan &plan)
{
    ImportCheck check;
    ParallelRows<CheckedRows> rows(*plan.source, [&plan](const CsvRow &row, CheckedRows &batch) {
        QString reason;
        bool cut = false;
        // With no entry to fill, no stamp is stored, so an empty moment will do.
        if (!convert(plan, row, Moment(), nullptr, &reason, &cut)) {
            batch.problems.push_back({row.line, reason});
            return;
        }
        ++batch.good;
        if (cut)
            batch.cutLines.push_back(row.line);
    });
    // Batches arrive in file order, so the joined problems and cut lines are in file order too.
    for (CheckedRows batch; rows.next(batch);) {
        check.good += batch.good;
        check.problems += batch.problems;
        check.cutLines += batch.cutLines;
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
    file.begin(1);
    // Nothing has been added yet, so there is nothing to roll back.
    if (Errors::code() != Errors::NoError) {
        *error = QStringLiteral("The file cannot be changed now: ") + storeError();
        return ImportEnd::Failed;
    }
    bool cancelled = false;
    // The photo column, when the caller can read photos; the records go in first, then
    // their photos, which take far longer: they get the most of the progress.
    const int photoColumn = plan.readPhoto ? int(plan.targets.indexOf(photoTarget())) : -1;
    // In thousandths: with a photo column the rows take the first 250 and the photos the other
    // 750.
    const int rowsShare = photoColumn >= 0 ? 250 : 1000;
    std::vector<PhotoCell> photoCells;
    {
        // Taken before the conversion starts, so the threads share one value. The block ends the
        // parallel reading before the photos are stored.
        const Moment now = importMoment();
        ParallelRows<ConvertedRows> rows(*plan.source, [&plan, now, photoColumn](const CsvRow &row, ConvertedRows &batch) {
            QString reason;
            bool cut = false;
            TrovelRecord entry;
            // Rows that cannot be converted are left out without a word; checkImport is where they
            // are reported.
            if (convert(plan, row, now, &entry, &reason, &cut)) {
                // Entry and photo cell are added together, so one index serves both lists.
                batch.entries.push_back(std::move(entry));
                if (photoColumn >= 0)
                    batch.photos.push_back({0, row.line, row.fields.at(photoColumn).trimmed()});
            }
        });
        ConvertedRows batch;
        size_t next = 0;
        PhotoCell pending; // of the record handed over last, which has its position now
        file.bulkAdd([&]() {
            // A record's position is known only after it has been stored, which is at the
            // following call: the second call notes the photo of the first record. This stands
            // before the test for the end, so that the last record's photo is noted as well.
            if (!pending.cell.isEmpty()) {
                pending.position = file.position();
                photoCells.push_back(std::move(pending));
            }
            pending = PhotoCell();
            // True at the first call too, when both are 0, so the first batch is loaded here.
            if (next == batch.entries.size()) {
                // Asked once for each batch, not for each record. With a share of 250, a batch at
                // 400 reports 100.
                if (progress && !progress(batch.progress * rowsShare / 1000)) {
                    cancelled = true;
                    return KeyedFile::BulkStop;
                }
                next = 0;
                // A batch whose rows were all refused is empty and is passed over; it does not
                // mean the end.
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
        // The progress for one photo: 300 photos share 750, so each is worth 2.5, and after 100 of
        // them the progress is 500.
        const double share = double(1000 - rowsShare) / double(photoCells.size());
        const PhotosEnd photos = storePhotos(
            file, plan.path, photoCells, plan.readPhoto,
            [&](size_t done) { return !progress || progress(rowsShare + int(double(done) * share)); }, photoProblems);
        cancelled = photos == PhotosEnd::Cancelled;
        photosFailed = photos == PhotosEnd::Failed;
    }
    const Errors::Saved written = Errors::save();
    // A cancel sets no error, so it is tested on its own.
    if (cancelled || written.code != Errors::NoError) {
        // The message is made before the rollback, which may change what Errors holds. A cancel
        // gives no message.
        if (!cancelled)
            *error = (photosFailed ? QStringLiteral("The photos cannot be added: ")
                                   : QStringLiteral("The entries cannot be added: "))
                + storeError();
        file.rollback();
        *added = 0;
        // With the entries taken back, a report on their photos would point at nothing.
        if (photoProblems)
            photoProblems->clear();
        return cancelled ? ImportEnd::Cancelled : ImportEnd::Failed;
    }
    file.commit();
    if (Errors::code() != Errors::NoError) {
        *error = QStringLiteral("The entries cannot be saved: ") + storeError();
        // A failed commit is undone like a failed addition, and the count goes back to 0.
        file.rollback();
        *added = 0;
        if (photoProblems)
            photoProblems->clear();
        return ImportEnd::Failed;
    }
    file.releaseCache();
    // The answer is ignored: the entries are saved, and it is too late to cancel.
    if (progress)
        progress(1000);
    return ImportEnd::Done;
}

QString photosNotRead(int count)
{
    return count == 1 ? QStringLiteral("1 photo could not be read; its entry was imported without it")
                      : QStringLiteral("%1 photos could not be read; their entries were imported without them").arg(count);
}

QString lineList(const QVector<int> &lines, int shown)
{
    QStringList named;
    for (int i = 0; i < lines.size() && i < shown; ++i)
        named << QString::number(lines.at(i));
    QString text = named.join(QStringLiteral(", "));
    if (lines.size() > shown)
        text += QStringLiteral(" and %1 more").arg(lines.size() - shown);
    return text;
}

} // namespace Exchange
