#pragma once
// Dates and amounts as other programs write them, and how a column's form is decided from
// every value it holds. A date such as 07/09/2009 can be day or month first, an amount such
// as 1,250 can have a decimal comma or a thousands comma: the file's other values settle it
// where they can (23/04/2023 is day first, 1.250,00 has a decimal comma); where nothing in
// the file settles it, the caller asks (the window) or refuses (the command line).
#include <QString>
#include <QStringList>
#include <QVector>

namespace Exchange
{

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// "month/day/year", "day/month/year", "year-month-day": as the dialog offers them.
QStringList dateOrderNames();
// "mdy", "dmy" or "ymd" (the command line's names); false for anything else.
bool dateOrderOf(const QString &shortName, DateOrder *order);

// A date in the given order, with a two- or four-digit year, or in ISO 8601 (2024-12-25);
// read as a typed date is. Blank text is no date.
bool readDate(const QString &text, DateOrder order, QString *stored, QString *reason);

// The mark between an amount's units and its cents; the other of point and comma, a blank
// (of any width) or an apostrophe groups the thousands.
enum class DecimalMark { Point, Comma };

// "decimal point", "decimal comma", for messages and the dialog.
QString decimalMarkName(DecimalMark mark);

// An amount as spreadsheets and shops write it: a currency sign or code before or after
// ("€12.50", "12,50 €", "CHF 12.50", "12.50 EUR", "US$3"), negative by a sign or in
// parentheses ("(3.00)"), thousands grouped. *stored is the plain amount ("1250.00"), empty
// for blank text.
bool readAmount(const QString &text, DecimalMark mark, QString *stored, QString *reason);

// A value of a column that two forms read differently, with its line.
struct TwoWayValue {
    int line = 0;
    QString value;
};

// What a column's values say about their form: how many of them only one date order reads
// (or only one decimal mark), how many both read differently, the first two of those.
struct ColumnForms {
    int values = 0; // that are not blank
    int dayFirst = 0, monthFirst = 0, eitherDate = 0;
    int decimalPoint = 0, decimalComma = 0, eitherAmount = 0;
    QVector<TwoWayValue> twoWayDates, twoWayAmounts;

    // Adds one value of the column, found on that line.
    void add(const QString &value, int line);
};

// A decision from the forms of one or more columns: the form, and whether the file settled
// it. When it did not, `form` is the caller's fallback and `examples` the values it would
// read differently.
struct DateDecision {
    DateOrder order = DateOrder::MonthDayYear;
    bool settled = true;
    QVector<TwoWayValue> examples;
};
struct AmountDecision {
    DecimalMark mark = DecimalMark::Point;
    bool settled = true;
    QVector<TwoWayValue> examples;
};

// The order of the dates of these columns taken together: the one that reads all of them
// (or, when no order reads them all, the one that reads most); `fallback` when every date
// reads the same either way or the file cannot tell.
DateDecision decideDateOrder(const QVector<const ColumnForms *> &columns, DateOrder fallback);
// The decimal mark of one column, likewise.
AmountDecision decideDecimalMark(const ColumnForms &column, DecimalMark fallback);

// "7 September 2009" or "9 July 2009": an undecided date read in one order.
QString dateReadAs(const QString &value, DateOrder order);
// "Line 3: 07/09/2009 is 7 September 2009 as day/month/year, 9 July 2009 as
// month/day/year.": an undecided date read both ways, for a question.
QString dateBothWays(const TwoWayValue &date);
// "1250.00" or "1.25": an undecided amount read with one mark.
QString amountReadAs(const QString &value, DecimalMark mark);

} // namespace Exchange
