#pragma once
// The collection at a glance: how many entries, what they are worth, where the value lies,
// how the collection grew and what is lent out. Computed in one scan of the collection
// file over its live entries only: a record marked deleted (an entry removed, or the
// version a save replaced) and the header record (the file's first record) never count,
// nor does a record without a name, which the catalogue never lists. Needs Qt Core only,
// so that the window, the report and a headless caller share it.
//
// Amounts are counted in cents. A value or purchase price that is blank is no value; one
// that is not a number is counted as no value too, and counted apart so that the summary
// can say so. Dates are day numbers; a purchase date or lending date that is not one is
// no date.
#include <QString>
#include <QStringList>

#include <vector>

class KeyedFile;
class QDate;

// A stored value or purchase price as the summary and the reports count it: blank is no
// amount; text that is not a number is no amount either, and is told apart.
namespace StoredAmount
{
enum class Reading { Blank, NotANumber, Number };
// Puts the amount in cents into *cents when it is one.
Reading read(const QString &stored, qint64 *cents);
} // namespace StoredAmount

struct CategoryFigures {
    QString category;            // the stored category; empty for entries without one
    qint64 entries = 0;
    qint64 valued = 0;           // entries with a value
    qint64 valueCents = 0;
};

struct YearFigures {
    int year = 0;                // year of purchase
    qint64 entries = 0;
    qint64 priced = 0;           // entries with a purchase price
    qint64 purchaseCents = 0;
};

struct ValuableEntry {
    qint64 position = 0;         // record position: the catalogue shows the entry by it
    QString name;
    QString series;
    QString category;
    qint64 valueCents = 0;
};

struct LoanEntry {
    qint64 position = 0;
    QString name;
    QString series;
    QString lentTo;
    QString dateLent;            // as stored: a day number, or text that is none
    qint32 dayLent = 0;          // the day number, 0 when there is no date
};

struct CollectionSummary {
    qint64 entries = 0;
    qint64 valued = 0;               // entries with a value
    qint64 valueCents = 0;           // total value
    qint64 priced = 0;               // entries with a purchase price
    qint64 purchaseCents = 0;        // total purchase price
    qint64 gainEntries = 0;          // entries with both a value and a purchase price
    qint64 gainCents = 0;            // their values minus their purchase prices
    qint64 valueNotNumber = 0;       // values that are not numbers (counted as none)
    qint64 priceNotNumber = 0;       // purchase prices that are not numbers
    qint64 lent = 0;                 // entries lent to someone
    qint64 given = 0;                // entries given to someone
    qint64 undatedPurchases = 0;     // entries without a purchase date
    qint64 purchaseDateNotDate = 0;  // ... of them, a purchase date that is not a date

    std::vector<CategoryFigures> categories; // largest value first, then most entries,
                                             // then by name
    std::vector<YearFigures> years;          // the years that have purchases, in order
    std::vector<ValuableEntry> mostValuable; // at most ten: largest value first, equal
                                             // values by name, then oldest entry first
    std::vector<LoanEntry> loans;            // lent entries, longest lent first; those
                                             // without a date last, by name

    static constexpr int mostValuableCount = 10;

    // Reads the open collection file: one scan, the record buffer and reading position
    // left as they were. Leaves the error state of the read (0 when every record was read).
    static CollectionSummary of(KeyedFile &file);

    // The totals as the window and the report show them: a label and its figure per line.
    struct Figure {
        QString label;
        QString shown;
    };
    std::vector<Figure> figures() const;

    // Sentences about what the figures leave out: amounts that are not numbers, entries
    // without a purchase date. Empty when there is nothing to say.
    QStringList remarks() const;
};

namespace SummaryText {
// An amount in cents as the window and the report show it: "$1,234.50", "-$12.00".
QString amount(qint64 cents);
// A whole number with thousands separators: "12,345".
QString count(qint64 n);
// A stored date through the date picture (month/day/year); blank, or no date, stays blank.
QString date(const QString &stored);
// A date written out in the display form's order of day, month and year, with the month
// named in the locale's language: "January 3, 2027", "3. Januar 2027".
QString longDate(const QDate &date);
// The name of a category row; "(No Category)" for entries without one.
QString category(const QString &stored);
// "Name (Series)" as the catalogue lists an entry in a series.
QString entryName(const QString &name, const QString &series);

// The categories as a chart shows them: by value (those with a value only) or by entries,
// largest first; past the first `shown`, the rest summed into one row named "N other
// categories" (a single one left over keeps its own name).
std::vector<CategoryFigures> chartedCategories(const CollectionSummary &summary, bool byValue,
                                               int shown);

// The ticks of a chart's axis from `low` to `high`: round numbers (1, 2 or 5 times a power
// of ten apart), at most `most` steps, the first at or below `low` (0 when `low` is 0), the
// last at or above `high`.
std::vector<double> roundTicks(double low, double high, int most = 6);
// A whole amount as an axis labels it: "$1,000", "1.000 €".
QString axisAmount(double amount);
// How many years apart the year axis labels its years so that at most `most` labels show:
// 1, 2, 5, 10, 20, 50 ...
int yearLabelStep(int years, int most = 12);

// The parts of the summary that chart or list something.
enum class Part { ValueByCategory, EntriesByCategory, PurchasesByYear, MostValuable, Loans };
// The sentence that stands in place of a part with nothing to show; empty when it has.
QString whyEmpty(const CollectionSummary &summary, Part part);
}
