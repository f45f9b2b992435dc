#pragma once
// Bringing entries in from a CSV file or a Tellico collection. An import is planned (the
// file read, its columns matched to fields), checked (every row converted, the ones that
// cannot be read listed with their line and reason) and then run: the good rows added in
// one transaction, so that a failure, a crash or a Cancel leaves the file as it was. A
// column of photo files brings each entry's photo in the same transaction.
#include "ExchangeFields.h"
#include "ValueForms.h"

#include "core/Photos.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class KeyedFile;
struct TrovelRecord;

namespace Exchange {

struct CsvRow;

// More columns than any spreadsheet of a collection has; a file with more is refused
// rather than held.
constexpr int MaxColumns = 1024;

// Where the rows come from: a CSV file or the entries of a Tellico collection.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool next(CsvRow &row) = 0;
    virtual void rewind() = 0;
    virtual int progress() const = 0; // 0 to 1000
    // The image file a photo cell names when the source knows it (a Tellico collection's
    // images); empty for a name relative to the imported file's folder. Called on several
    // threads at once.
    virtual QString photoFile(const QString &cell) const
    {
        Q_UNUSED(cell);
        return QString();
    }
};

// Makes the photo to store from an image file, or says in words why it cannot; `name` is
// how its messages name the file. Decoding images needs Qt Gui, which the exchange does
// without: the window and the command line give PhotoImage::fromFile. It is called on
// several threads at once.
using PhotoReader = std::function<PreparedPhoto(const QString &path, const QString &name)>;

// How the columns of a file are read: a value that can be kept and offered again for a file
// with the same header row.
struct ImportMapping {
    QVector<int> targets; // per column: index into exchangeFields(), photoTarget()
                          // for the photo files, otherColumnsTarget() for a
                          // "Column: value" line in the description, -1 skipped
    DateOrder dateOrder = DateOrder::MonthDayYear;
    QVector<DecimalMark> decimalMarks; // per column, for the amounts it holds

    bool operator==(const ImportMapping &o) const
    {
        return targets == o.targets && dateOrder == o.dateOrder && decimalMarks == o.decimalMarks;
    }
};

struct ImportPlan {
    QString path;
    QString format;                 // "CSV", "Tellico", "Excel" or "OpenDocument"
    QStringList sheets;             // of a workbook: every sheet, in order
    QString sheet;                  // of a workbook: the one read
    QString encoding;               // of a CSV file
    QChar separator;                // of a CSV file
    QStringList columns;            // the names the file gives its columns
    QVector<QStringList> sample;    // the first rows, as the dialog shows them
    ImportMapping mapping;          // proposed by planImport, changed by the caller
    QVector<ColumnForms> forms;     // per column: what its values say of their form
    int rows = 0;                   // records after the header, readable or not
    QVector<int> imageColumns;      // columns the file declares as images (Tellico's); the
                                    // first becomes the photo when photos can be read
    std::shared_ptr<RowSource> source;
    PhotoReader readPhoto;          // without one, no column goes to the photo
};

struct RowProblem {
    int line = 0;                   // of the file (a Tellico entry: its number)
    QString reason;
};

struct ImportCheck {
    // Problems kept to name; beyond them they are only counted.
    static constexpr int KeptProblems = 1000;
    int good = 0;                   // rows that will be imported
    QVector<RowProblem> problems;   // rows that cannot be read, the first KeptProblems
    qint64 problemCount = 0;        // all of them
};

// Reads the file to plan its import: columns, their proposed fields, the date order and
// the decimal marks that its values settle (else the user's own), the rows. False, with a message,
// for a file that cannot be imported at all. With `readPhoto`, a CSV column named Photo goes to the
// entries' photos: each cell names an image file, relative to the CSV's folder unless the name is
// absolute, and a blank cell means no photo.
// A workbook (.xlsx, .ods) gives the rows of its sheet `sheet`, the first when empty; its
// typed numbers and dates come in as such, without a decimal mark or a date order to decide.
bool planImport(const QString &path, ImportPlan *plan, QString *error,
                PhotoReader readPhoto = nullptr, const QString &sheet = QString());

// Converts every row as the import will, and lists what it finds.
ImportCheck checkImport(const ImportPlan &plan);

// The date order of the columns that go to dates and stamps, and whether the file settled it.
DateDecision dateDecision(const ImportPlan &plan);
// The decimal mark of a column's amounts, and whether the file settled it.
AmountDecision amountDecision(const ImportPlan &plan, int column);
// Whether any column going to a date or an amount holds a value.
bool hasDates(const ImportPlan &plan);

// The column's name with the field it goes to, for messages: "Kaufpreis (Purchase Price)",
// or the caption alone when the column bears it.
QString columnAndField(const ImportPlan &plan, int column);

// One row as the entry it becomes (keys and stamps made); false with the reason when it
// cannot be read: text longer than its field is refused, never cut.
bool convertRow(const ImportPlan &plan, const CsvRow &row, TrovelRecord &entry, QString *reason);

enum class ImportEnd { Done, Cancelled, Failed };

// Adds every row that can be read to `file` (open for writing, `buffer` the record it
// writes from) in one transaction, with the photos its cells name. `progress` gets 0 to
// 1000 and returns false to cancel; a cancel or a failure rolls everything back. *added
// counts the entries added. A photo that cannot be read leaves its entry without one (the
// entry is added and counted all the same) and is listed in *photoProblems with its line.
ImportEnd runImport(const ImportPlan &plan, KeyedFile &file, TrovelRecord &buffer,
                    const std::function<bool(int)> &progress, int *added, QString *error,
                    QVector<RowProblem> *photoProblems = nullptr);

// A count for a message, its thousands grouped: "9,999,990".
QString countText(qint64 count);

// "3 photos could not be read; their entries were imported without them", for a message.
QString photosNotRead(int count);

} // namespace Exchange
