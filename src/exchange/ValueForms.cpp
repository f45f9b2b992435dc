/*
 * Reads dates and amounts written in many ways by reducing each to one plain form that a Picture
 * then parses into its stored text. ColumnForms::add goes over a column's values first and counts
 * which date order or decimal mark each one speaks for. decideDateOrder and decideDecimalMark turn
 * those counts into a choice, and readDate and readAmount take that choice to convert the values.
 * The ...ReadAs functions run the same readers to show how an undecided value would come out.
 */
#include "ValueForms.h"

#include "core/Clock.h"
#include "core/Picture.h"

#include <QDate>
#include <QLocale>

namespace Exchange
{

namespace
{

const Picture &datePicture()
{
    static const Picture p(QStringLiteral("d1"));
    return p;
}

// The picture an amount is typed under in the window; it reads the plain form this file
// turns every other form into.
const Picture &amountPicture()
{
    static const Picture p(QStringLiteral("N$9.2B"));
    return p;
}

bool isDateSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace();
}

// Text split at every run of the characters a date separates its parts with.
QStringList dateParts(const QString &text)
{
    // Empty parts are dropped, so "23. 04. 2023" gives 23, 04 and 2023 although a point and a
    // blank stand between them.
    QStringList parts;
    QString part;
    for (const QChar c : text) {
        if (isDateSeparator(c)) {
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

bool asciiDigit(QChar c)
{
    // QChar::isDigit also accepts the digits of other scripts; here only 0 to 9 count.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The first two numbers of a date of three numbers (the year last), for telling its
// order; false for anything else (ISO dates, text, a date and time's time).
bool leadingParts(const QString &value, int *first, int *second)
{
    // A time is cut off only when a colon follows the first blank: "07/09/2009 14:30" becomes
    // "07/09/2009", while "7. 9. 2009" keeps its blanks and still splits into three parts.
    QString date = value.trimmed();
    const qsizetype time = date.indexOf(QLatin1Char(' '));
    if (time > 0 && date.indexOf(QLatin1Char(':'), time) > 0)
        date.truncate(time);
    const QStringList parts = dateParts(date);
    // The length limit turns away year-first dates ("2024-12-25") and grouped amounts
    // ("1.250.000"), whose first or second part is longer than two digits.
    if (parts.size() != 3 || parts.at(0).size() > 2 || parts.at(1).size() > 2)
        return false;
    for (const QString &p : parts)
        for (const QChar c : p)
            if (!asciiDigit(c))
                return false;
    *first = parts.at(0).toInt();
    *second = parts.at(1).toInt();
    return true;
}

bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0x2009) || c == QChar(0x202F) || c == QChar(0x00A0);
}
bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}
bool isMinus(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2212) || c == QChar(0x2013);
}

// Currencies written in letters ("kr", "zł", "Fr."), besides three-letter codes and signs.
bool isCurrencyWord(const QString &word)
{
    // Any three capitals pass, with no list of codes behind them. The words below are matched with
    // their case and their point as written.
    if (word.size() == 3 && word.at(0).isUpper() && word.at(1).isUpper() && word.at(2).isUpper())
        return true; // ISO 4217: EUR, CHF, GBP ...
    static const QStringList words = {
        QStringLiteral("kr"),  QStringLiteral("Kr"),  QStringLiteral("kr."), QStringLiteral("Kr."),
        QStringLiteral("zł"),  QStringLiteral("Kč"),  QStringLiteral("Ft"),  QStringLiteral("Fr"),
        QStringLiteral("Fr."), QStringLiteral("fr."), QStringLiteral("Rs"),  QStringLiteral("Rs."),
        QStringLiteral("lei"), QStringLiteral("DM"),  QStringLiteral("R"),   QStringLiteral("Br"),
    };
    return words.contains(word);
}

// The digits and separators of an amount, its currency and sign taken off; false (with
// the reason) when something else is left.
bool amountDigits(const QString &text, QString *digits, bool *negative, QString *reason)
{
    // Works inwards from both ends of the text and leaves the middle in *digits. Parentheses make
    // the amount negative and come off first, so "(3.00)" goes on as "3.00".
    QString t = text.trimmed();
    *negative = false;
    if (t.size() >= 2 && t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        *negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    // Both loops share these flags, so an amount has at most one sign and one currency, whichever
    // side they are on. In "-3-" the second minus stays in the text and the last check refuses it.
    bool currency = false, sign = false;
    auto takeSign = [&](QChar c) {
        if (sign || !(isMinus(c) || c == QLatin1Char('+')))
            return false;
        // A plus inside parentheses does not undo them: "(+3)" stays negative.
        sign = true;
        *negative = *negative || c != QLatin1Char('+');
        return true;
    };
    // Before the digits: blanks, a sign, a currency sign or word (a word may run into a
    // sign: "US$", "R$").
    qsizetype from = 0;
    // A point or comma ends this loop as a digit does, so that ".50" keeps its decimal mark.
    while (from < t.size() && !asciiDigit(t.at(from)) && t.at(from) != QLatin1Char('.') &&
           t.at(from) != QLatin1Char(',')) {
        const QChar c = t.at(from);
        if (isBlank(c) || takeSign(c)) {
            ++from;
            continue;
        }
        if (currency)
            break;
        if (c.category() == QChar::Symbol_Currency) {
            currency = true;
            ++from;
            continue;
        }
        // Points count as part of the word so that "Fr." is taken whole.
        qsizetype end = from;
        while (end < t.size() && (t.at(end).isLetter() || t.at(end) == QLatin1Char('.')))
            ++end;
        const QString word = t.mid(from, end - from);
        // For "US$3" the word is "US" and the sign after it is a currency symbol, so reading goes
        // on at the 3.
        if (end < t.size() && t.at(end).category() == QChar::Symbol_Currency && word.size() <= 3) {
            currency = true;
            from = end + 1;
        } else if (!word.isEmpty() && isCurrencyWord(word)) {
            currency = true;
            from = end;
        } else {
            break;
        }
    }
    // After them, likewise: "12,50 €", "12.50 EUR", "3.00-".
    qsizetype to = t.size();
    while (to > from && !asciiDigit(t.at(to - 1))) {
        const QChar c = t.at(to - 1);
        if (isBlank(c) || takeSign(c)) {
            --to;
            continue;
        }
        if (currency)
            break;
        if (c.category() == QChar::Symbol_Currency) {
            currency = true;
            --to;
            continue;
        }
        // The word is collected backwards here, until a character that is neither a letter nor a
        // point: in "12.50 EUR" it stops at the blank.
        qsizetype start = to;
        while (start > from && (t.at(start - 1).isLetter() || t.at(start - 1) == QLatin1Char('.')))
            --start;
        const QString word = t.mid(start, to - start);
        if (!word.isEmpty() && isCurrencyWord(word)) {
            currency = true;
            to = start;
        } else {
            break;
        }
    }
    *digits = t.mid(from, to - from);
    if (digits->isEmpty()) {
        *reason = QStringLiteral("Not a valid amount");
        return false;
    }
    // Blanks and apostrophes within the number are let through, as they may group thousands;
    // readAmount judges where they stand.
    for (const QChar c : *digits)
        if (!asciiDigit(c) && c != QLatin1Char('.') && c != QLatin1Char(',') && !isBlank(c) &&
            !isApostrophe(c)) {
            *reason = QStringLiteral("Not a valid amount");
            return false;
        }
    return true;
}

} // namespace

QStringList dateOrderNames()
{
    // The names must stay in the sequence of the DateOrder values, because readDate picks one with
    // int(order).
    return {QStringLiteral("month/day/year"), QStringLiteral("day/month/year"),
            QStringLiteral("year-month-day")};
}

bool dateOrderOf(const QString &shortName, DateOrder *order)
{
    // Case and surrounding blanks do not matter. *order is left as it was when the name is
    // unknown.
    const QString n = shortName.trimmed().toLower();
    if (n == QLatin1String("mdy"))
        *order = DateOrder::MonthDayYear;
    else if (n == QLatin1String("dmy"))
        *order = DateOrder::DayMonthYear;
    else if (n == QLatin1String("ymd"))
        *order = DateOrder::YearMonthDay;
    else
        return false;
    return true;
}

bool readDate(const QString &text, DateOrder order, QString *stored, QString *reason)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *stored = QString();
        return true;
    }
    QStringList parts = dateParts(t);
    // ISO 8601 (the year first, in four digits) reads in every order.
    const bool yearFirst =
        order == DateOrder::YearMonthDay || (parts.size() == 3 && parts.first().size() == 4);
    // This check must come before the parts are rearranged, which reads indexes 0 to 2.
    if (parts.size() != 3) {
        *reason = QStringLiteral("Not a valid date: use %1").arg(dateOrderNames().at(int(order)));
        return false;
    }
    // Both branches bring the parts to month, day, year: "2024-12-25" becomes 12, 25, 2024, and
    // "23/04/2023" read day first becomes 04, 23, 2023.
    if (yearFirst)
        parts = QStringList{parts.at(1), parts.at(2), parts.at(0)};
    else if (order == DateOrder::DayMonthYear)
        parts = QStringList{parts.at(1), parts.at(0), parts.at(2)};
    // The typed form month/day/year, read as typing reads it.
    if (datePicture().parse(parts.join(QLatin1Char('/')), stored, reason))
        return true;
    // The picture words its message for month/day/year, so the order the caller asked for is put
    // in its place. A message without that phrase stays as it is.
    reason->replace(QStringLiteral("use month/day/year"),
                    QStringLiteral("use ") + dateOrderNames().at(int(order)));
    return false;
}

QString decimalMarkName(DecimalMark mark)
{
    return mark == DecimalMark::Comma ? QStringLiteral("decimal comma")
                                      : QStringLiteral("decimal point");
}

bool readAmount(const QString &text, DecimalMark mark, QString *stored, QString *reason)
{
    if (text.trimmed().isEmpty()) {
        *stored = QString();
        return true;
    }
    QString digits;
    bool negative = false;
    if (!amountDigits(text, &digits, &negative, reason))
        return false;
    const QChar decimal = mark == DecimalMark::Comma ? QLatin1Char(',') : QLatin1Char('.');
    // The split is at the first decimal mark, so a second one, or a thousands separator after it,
    // lands in the fraction and is refused there. With a decimal point, "1.250,00" has the
    // fraction "250,00" and fails at the comma.
    const qsizetype at = digits.indexOf(decimal);
    QString whole = at < 0 ? digits : digits.left(at);
    const QString fraction = at < 0 ? QString() : digits.mid(at + 1);
    for (const QChar c : fraction)
        if (!asciiDigit(c)) {
            *reason = QStringLiteral("Not a valid amount: misplaced \"%1\"").arg(c);
            return false;
        }
    // Thousands: one kind of separator, groups of three after the first.
    QChar group;
    QString plain;
    int run = 0;
    bool grouped = false;
    // run counts the digits since the last separator. With a decimal comma, "1.250.000" has runs
    // of 1, 3 and 3 and gives 1250000.
    for (const QChar c : whole) {
        if (asciiDigit(c)) {
            plain += c;
            ++run;
            continue;
        }
        // Blanks of different widths count as one kind, and so do the two apostrophes; otherwise
        // the separator must be the same character throughout.
        const bool sameKind = group.isNull() || c == group || (isBlank(c) && isBlank(group)) ||
                              (isApostrophe(c) && isApostrophe(group));
        // The first group has one to three digits and each later one exactly three.
        if (!sameKind || run == 0 || (grouped ? run != 3 : run > 3)) {
            *reason = QStringLiteral("Not a valid amount: misplaced \"%1\"").arg(c);
            return false;
        }
        group = c;
        grouped = true;
        run = 0;
    }
    // The loop checks a group only when a separator follows it, so the last is checked here: with
    // a decimal comma, "12.50" ends in a run of 2 and is refused.
    if (grouped && run != 3) {
        *reason = QStringLiteral("Not a valid amount: misplaced \"%1\"").arg(group);
        return false;
    }
    // "(1.250,00)" read with a decimal comma arrives here as "-1250.00". The picture has the last
    // word on whether the amount is accepted.
    const QString typed = (negative ? QStringLiteral("-") : QString()) + plain +
                          (at < 0 ? QString() : QStringLiteral(".") + fraction);
    return amountPicture().parse(typed, stored, reason);
}

void ColumnForms::add(const QString &value, int line)
{
    if (value.trimmed().isEmpty())
        return;
    ++values;
    int first = 0, second = 0;
    // Dates are tried first and leave the function here. Otherwise "07.09.2009" would go on as an
    // amount, where its two points would count for a decimal comma.
    if (leadingParts(value, &first, &second)) {
        // 23/04 counts as day first, 04/23 as month first and 07/09 as either. 05/05 counts for
        // nothing, since both orders read it alike, and neither does a pair that fits no order,
        // such as 13/13.
        if (first > 12 && second >= 1 && second <= 12)
            ++dayFirst;
        else if (second > 12 && first >= 1 && first <= 12)
            ++monthFirst;
        else if (first != second && first >= 1 && second >= 1 && first <= 12 && second <= 12) {
            ++eitherDate;
            if (twoWayDates.size() < 2)
                twoWayDates.push_back({line, value.trimmed()});
        }
        return;
    }
    QString digits, reason;
    bool negative = false;
    if (!amountDigits(value, &digits, &negative, &reason))
        return;
    const qsizetype point = digits.lastIndexOf(QLatin1Char('.')),
                    comma = digits.lastIndexOf(QLatin1Char(','));
    // When both marks occur, the later one is the decimal mark: "1.250,00" counts for the comma.
    if (point >= 0 && comma >= 0) {
        ++(point > comma ? decimalPoint : decimalComma);
        return;
    }
    // At most one of the two was found, so the larger index is its place; -1 means neither, and a
    // number such as 1250 says nothing about the mark.
    const qsizetype at = qMax(point, comma);
    if (at < 0)
        return;
    const QChar mark = digits.at(at);
    const bool isPoint = mark == QLatin1Char('.');
    // A decimal mark can occur only once, so "1.250.000" speaks for the other mark.
    if (digits.count(mark) > 1) {
        ++(isPoint ? decimalComma : decimalPoint); // it groups thousands
        return;
    }
    // A single mark can group thousands only with exactly three digits after it and one to three
    // digits before it that are not all zeros or already grouped. So "12.50", "0.125", "1250.125"
    // and "1 250.125" count for a decimal point, while "1,250" could be either.
    const QString before = digits.left(at);
    bool beforeOnlyZero = true;
    for (const QChar c : before)
        beforeOnlyZero = beforeOnlyZero && (c == QLatin1Char('0'));
    const bool spaced = before.contains(QLatin1Char(' ')) || before.contains(QChar(0x2009)) ||
                        before.contains(QChar(0x202F)) || before.contains(QChar(0x00A0)) ||
                        before.contains(QLatin1Char('\'')) || before.contains(QChar(0x2019));
    if (digits.size() - at - 1 != 3 || beforeOnlyZero || spaced || before.size() > 3) {
        ++(isPoint ? decimalPoint : decimalComma);
        return;
    }
    ++eitherAmount;
    if (twoWayAmounts.size() < 2)
        twoWayAmounts.push_back({line, value.trimmed()});
}

DateDecision decideDateOrder(const QVector<const ColumnForms *> &columns, DateOrder fallback)
{
    int dayFirst = 0, monthFirst = 0;
    DateDecision d;
    for (const ColumnForms *c : columns) {
        dayFirst += c->dayFirst;
        monthFirst += c->monthFirst;
        for (const TwoWayValue &v : c->twoWayDates)
            if (d.examples.size() < 2)
                d.examples.push_back(v);
    }
    // A simple majority settles it, even against some values. The examples go, because nothing is
    // left to ask.
    if (dayFirst != monthFirst) {
        d.order = dayFirst > monthFirst ? DateOrder::DayMonthYear : DateOrder::MonthDayYear;
        d.examples.clear();
        return d;
    }
    // The counts are equal here, so testing one for zero tests both. Two columns that contradict
    // each other evenly are unsettled even when there are no examples to show.
    d.order = fallback;
    d.settled = d.examples.isEmpty() && dayFirst == 0;
    return d;
}

AmountDecision decideDecimalMark(const ColumnForms &column, DecimalMark fallback)
{
    AmountDecision d;
    if (column.decimalPoint != column.decimalComma) {
        d.mark =
            column.decimalComma > column.decimalPoint ? DecimalMark::Comma : DecimalMark::Point;
        return d;
    }
    // As with dates, an even split of clear values is unsettled, and the examples may then be
    // empty.
    d.mark = fallback;
    d.examples = column.twoWayAmounts;
    d.settled = d.examples.isEmpty() && column.decimalPoint == 0;
    return d;
}

QString dateReadAs(const QString &value, DateOrder order)
{
    // A value that cannot be read gives the reason in place of a date; a blank one gives an empty
    // text. The C locale keeps the month names English whatever the user's settings.
    QString stored, reason;
    if (!readDate(value, order, &stored, &reason) || stored.isEmpty())
        return reason;
    return QLocale::c().toString(Clock::dateOfDay(stored.toInt()), QStringLiteral("d MMMM yyyy"));
}

QString dateBothWays(const TwoWayValue &date)
{
    // The three texts go in through one arg call, which fills its places in a single pass, so a
    // percent sign in the value is not taken for a place.
    return QStringLiteral("Line %1: %2 is %3 as day/month/year, %4 as month/day/year.")
        .arg(date.line)
        .arg(date.value, dateReadAs(date.value, DateOrder::DayMonthYear),
             dateReadAs(date.value, DateOrder::MonthDayYear));
}

QString amountReadAs(const QString &value, DecimalMark mark)
{
    QString stored, reason;
    return readAmount(value, mark, &stored, &reason) ? stored : reason;
}

} // namespace Exchange
