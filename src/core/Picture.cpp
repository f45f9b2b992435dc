#include "Picture.h"

#include "Clock.h"
#include "Text.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// Seventeen digits at most, so that sign, digits and point stay within a STRING(20) field.
constexpr qint64 maxAmount = 99999999999999999LL;
constexpr qint64 maxWhole = 2147483647LL; // a LONG

const DisplayLocale &plainForm()
{
    static const DisplayLocale plain = DisplayLocale::plain();
    return plain;
}

// What a date field shows for no date: "  /  /  ", blanks between the form's separators.
QString noDateShown(const DisplayLocale &form)
{
    const QString two(2, QLatin1Char(' '));
    const QString year = form.fourDigitYears ? QString(4, QLatin1Char(' ')) : two;
    const QString sep(form.dateSeparator);
    return form.dateOrder == DisplayLocale::DateOrder::YearMonthDay
        ? year + sep + two + sep + two
        : two + sep + two + sep + year;
}

qint64 power10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// The runs of text between a date's separators (a slash, a hyphen, a dot, ASCII white
// space), empty runs passed over.
QStringList datePartsOf(const QString &text)
{
    QStringList parts;
    qsizetype from = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text.at(i).unicode() : u' ';
        const bool separator = c == u'/' || c == u'-' || c == u'.' || c == u' ' || (c >= u'\t' && c <= u'\r');
        if (!separator && from < 0)
            from = i;
        else if (separator && from >= 0) {
            parts << text.mid(from, i - from);
            from = -1;
        }
    }
    return parts;
}

// True when the text holds nothing but blanks and the given separators.
bool onlyBlanksAnd(const QString &text, const QString &separators)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && !separators.contains(c))
            return false;
    return true;
}

QString leftPadded(const QString &s, int width)
{
    return s.size() >= width ? s : QString(width - s.size(), QLatin1Char(' ')) + s;
}

// "1234567" -> "1,234,567" with "," as the separator; a null separator groups nothing.
QString grouped(const QString &digits, QChar separator)
{
    if (separator.isNull())
        return digits;
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

enum class NumberResult { Ok, Blank, NotANumber, BadSeparator, TooManyDecimals, TooLarge };

// Reads a decimal number as an integer count of 10^-decimals: an optional sign and (when
// allowed) the form's currency symbol in either order, digits with correctly placed
// thousands separators, the decimal separator and decimals, all as `form` writes them; a
// form that puts its symbol after the digits takes it there too. Strict reading (of typed
// text) refuses digits beyond `decimals` that are not zeros; lenient reading (of stored
// text, in the plain form) rounds them half away from zero.
NumberResult readNumber(const QString &text, int decimals, const DisplayLocale &form,
                        bool symbolAllowed, bool strict, qint64 limit, qint64 *scaled)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return NumberResult::Blank;
    const QString &symbol = form.currencySymbol;
    const bool symbolRead = symbolAllowed && !symbol.isEmpty();
    if (symbolRead && form.symbolAfter && t.size() > symbol.size() && t.endsWith(symbol)) {
        t.chop(symbol.size());
        t = t.trimmed();
    }
    // A blank of any kind stands for a blank thousands separator, which is typed as a space.
    const bool blankGroups = form.groupSeparator.isSpace();
    auto isGroup = [&](QChar c) {
        return !form.groupSeparator.isNull() && (c == form.groupSeparator || (blankGroups && c.isSpace()));
    };

    int i = 0;
    bool negative = false, signSeen = false, symbolSeen = false;
    auto skipBlanks = [&] {
        while (i < t.size() && t.at(i).isSpace())
            ++i;
    };
    for (int k = 0; k < 2 && i < t.size(); ++k) {
        const QChar c = t.at(i);
        if (!signSeen && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QChar(0x2212))) {
            signSeen = true;
            negative = c != QLatin1Char('+');
            ++i;
            skipBlanks();
        } else if (!symbolSeen && symbolRead && QStringView(t).mid(i).startsWith(symbol)) {
            symbolSeen = true;
            i += int(symbol.size());
            skipBlanks();
        }
    }

    QString whole, fraction;
    bool point = false, separated = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (isAsciiDigit(c))
            (point ? fraction : whole) += c;
        else if (c == form.decimalPoint && !point)
            point = true;
        else if (isGroup(c) && !point) {
            whole += QLatin1Char(',');
            separated = true;
        } else
            return NumberResult::NotANumber;
    }

    if (separated) {
        const QStringList groups = whole.split(QLatin1Char(','));
        if (groups.first().isEmpty() || groups.first().size() > 3)
            return NumberResult::BadSeparator;
        for (int g = 1; g < groups.size(); ++g)
            if (groups.at(g).size() != 3)
                return NumberResult::BadSeparator;
        whole.remove(QLatin1Char(','));
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return NumberResult::NotANumber;

    bool roundUp = false;
    if (fraction.size() > decimals) {
        const QString extra = fraction.mid(decimals);
        fraction.truncate(decimals);
        if (strict)
            for (QChar c : extra)
                if (c != QLatin1Char('0'))
                    return NumberResult::TooManyDecimals;
        roundUp = extra.at(0) >= QLatin1Char('5');
    }
    fraction = fraction.leftJustified(decimals, QLatin1Char('0'));

    int lead = 0;
    while (lead < whole.size() - 1 && whole.at(lead) == QLatin1Char('0'))
        ++lead;
    whole = whole.mid(lead);
    if (whole.size() + decimals > 18)
        return NumberResult::TooLarge;

    qint64 value = (whole.isEmpty() ? 0 : whole.toLongLong()) * power10(decimals)
        + (decimals > 0 ? fraction.toLongLong() : 0) + (roundUp ? 1 : 0);
    if (value > limit)
        return NumberResult::TooLarge;
    *scaled = negative ? -value : value;
    return NumberResult::Ok;
}

// Rounds a double to a count of 10^-decimals; false when it cannot be held.
bool scaledOf(double value, int decimals, qint64 *scaled)
{
    if (!std::isfinite(value))
        return false;
    double x = value * static_cast<double>(power10(decimals));
    if (std::fabs(x) > static_cast<double>(maxAmount))
        return false;
    // Sums of amounts carry binary noise (2.675 is 2.67499...); round it off first.
    if (std::fabs(x) < 1e9)
        x = std::round(x * 1e6) / 1e6;
    *scaled = std::llround(x);
    return true;
}

// Plain decimal text of a scaled value: "-1234.50" for -123450 with two decimals.
QString canonicalText(qint64 scaled, int decimals)
{
    QString text = QString::number(scaled < 0 ? -scaled : scaled);
    if (decimals > 0) {
        text = text.rightJustified(decimals + 1, QLatin1Char('0'));
        text.insert(text.size() - decimals, QLatin1Char('.'));
    }
    if (scaled < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

// The first year of the window two-digit years are read in: from 80 years before to 19
// years after the current year.
int firstYearOfWindow();

// A date in the form's order: " 3/15/19", 15.03.19, 2019-03-15. The year has two digits
// where they read back as the same year, four where two would be read as another one (1850,
// or 2150, for a year 2026) and always when the form asks for four. Month first keeps its
// month padded with a blank; the other orders pad day and month with zeros, as they are
// written there.
QString formatDay(qint64 day, const DisplayLocale &form)
{
    if (day < 0 || day > maxWhole)
        return noDateShown(form);
    const QDate date = Clock::dateOfDay(static_cast<qint32>(day));
    if (!date.isValid())
        return noDateShown(form);
    const int first = firstYearOfWindow();
    const bool twoDigits =
        !form.fourDigitYears && date.year() >= first && date.year() < first + 100;
    const QString year = QStringLiteral("%1").arg(twoDigits ? date.year() % 100 : date.year(),
                                                  twoDigits ? 2 : 4, 10, QLatin1Char('0'));
    const QString dayText = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString sep(form.dateSeparator);
    switch (form.dateOrder) {
    case DisplayLocale::DateOrder::DayMonthYear:
        return dayText + sep + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + sep + year;
    case DisplayLocale::DateOrder::YearMonthDay:
        return year + sep + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + sep + dayText;
    case DisplayLocale::DateOrder::MonthDayYear:
        break;
    }
    return QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char(' ')) + sep + dayText + sep + year;
}

// A clock value as hours:minutes, with the seconds and hundredths where it has them, so
// that what is shown reads back as the same value.
QString formatClock(qint64 value)
{
    if (value <= 0 || value > 8640000)
        return QString(5, QLatin1Char(' '));
    const qint64 hundredths = value - 1; // a clock value counts from 1
    const qint64 seconds = hundredths / 100 % 60;
    const qint64 rest = hundredths % 100;
    QString shown = QStringLiteral("%1:%2")
                        .arg(hundredths / 360000, 2, 10, QLatin1Char(' '))
                        .arg(hundredths / 6000 % 60, 2, 10, QLatin1Char('0'));
    if (seconds != 0 || rest != 0)
        shown += QStringLiteral(":%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (rest != 0)
        shown += QStringLiteral(".%1").arg(rest, 2, 10, QLatin1Char('0'));
    return shown;
}

bool reject(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

bool accept(QString *stored, const QString &value)
{
    if (stored)
        *stored = value;
    return true;
}

int firstYearOfWindow()
{
    const QDate today = Clock::dateOfDay(Clock::today());
    return (today.isValid() ? today.year() : Clock::current().date().year()) - 80;
}

} // namespace

Picture::Picture(const QString &spec, const DisplayLocale &form) : spec_(spec), form_(form)
{
    QString s = spec.trimmed();
    if (s.startsWith(QLatin1Char('@')))
        s.remove(0, 1);

    static const QRegularExpression text(QStringLiteral("^[sS](\\d{1,5})$"));
    static const QRegularExpression date(QStringLiteral("^[dD]1$"));
    static const QRegularExpression time(QStringLiteral("^[tT]1$"));
    static const QRegularExpression number(
        QStringLiteral("^[nN](\\$?)-?(\\d{1,2})(?:\\.(\\d))?([bB]?)$"));

    QRegularExpressionMatch m;
    if ((m = text.match(s)).hasMatch()) {
        width_ = m.captured(1).toInt();
        kind_ = width_ > 0 ? Kind::Text : Kind::Invalid;
    } else if (date.match(s).hasMatch()) {
        kind_ = Kind::Date;
        width_ = 8;
    } else if (time.match(s).hasMatch()) {
        kind_ = Kind::Time;
        width_ = 5;
    } else if ((m = number.match(s)).hasMatch()) {
        currency_ = !m.captured(1).isEmpty();
        width_ = m.captured(2).toInt();
        decimals_ = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        blankZero_ = !m.captured(4).isEmpty();
        thousands_ = width_ >= 5;
        if (width_ == 0 || decimals_ > 6)
            kind_ = Kind::Invalid;
        else
            kind_ = (currency_ || decimals_ > 0) ? Kind::Amount : Kind::Whole;
    }
}

int Picture::inputWidth() const
{
    switch (kind_) {
    case Kind::Invalid:
        return 0;
    case Kind::Text:
        return width_;
    case Kind::Date:
        return 10; // mm/dd/yyyy
    case Kind::Time:
        return 11; // hh:mm:ss.cc
    case Kind::Amount:
    case Kind::Whole:
        break;
    }
    // The largest value the picture reads, shown with its symbol and separators, and a sign.
    const qint64 largest = kind_ == Kind::Amount ? maxAmount : maxWhole;
    return qMax(width_, format(canonicalText(largest, decimals_)).trimmed().size() + 1);
}

QString Picture::format(const QString &stored) const
{
    if (kind_ == Kind::Invalid)
        return stored;
    if (kind_ == Kind::Text)
        return fitted(stored, width_);

    qint64 scaled = 0;
    const NumberResult r =
        readNumber(stored, decimals_, plainForm(), currency_, false, maxAmount, &scaled);
    if (r == NumberResult::Blank)
        scaled = 0;
    else if (r != NumberResult::Ok)
        return stored.trimmed(); // not a number: shown as it is rather than hidden

    switch (kind_) {
    case Kind::Date:
        return formatDay(scaled, form_);
    case Kind::Time:
        return formatClock(scaled);
    default:
        break;
    }
    if (r == NumberResult::Blank)
        return QString(width_, QLatin1Char(' '));

    if (scaled == 0 && blankZero_)
        return QString(width_, QLatin1Char(' '));
    const bool negative = scaled < 0;
    const qint64 magnitude = negative ? -scaled : scaled;
    const qint64 unit = power10(decimals_);
    QString shown = QString::number(magnitude / unit);
    if (thousands_)
        shown = grouped(shown, form_.groupSeparator);
    if (decimals_ > 0)
        shown += form_.decimalPoint
            + QStringLiteral("%1").arg(magnitude % unit, decimals_, 10, QLatin1Char('0'));
    if (currency_)
        shown = form_.withSymbol(shown, negative);
    else if (negative)
        shown.prepend(QLatin1Char('-'));
    // A value wider than the picture is shown in full rather than as "#########".
    return leftPadded(shown, width_);
}

QString Picture::formatNumber(double value) const
{
    switch (kind_) {
    case Kind::Invalid:
    case Kind::Text: {
        QString shown;
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
            shown = QString::number(static_cast<qint64>(value));
        else
            shown = QString::number(value, 'g', 15);
        return kind_ == Kind::Text ? fitted(shown, width_) : shown;
    }
    case Kind::Date:
    case Kind::Time: {
        qint64 whole = 0;
        if (!scaledOf(value, 0, &whole))
            whole = 0;
        return kind_ == Kind::Date ? formatDay(whole, form_) : formatClock(whole);
    }
    case Kind::Amount:
    case Kind::Whole:
        break;
    }
    qint64 scaled = 0;
    if (!scaledOf(value, decimals_, &scaled))
        return QString(width_, QLatin1Char('#'));
    return format(canonicalText(scaled, decimals_));
}

bool Picture::parse(const QString &typed, QString *stored, QString *reason) const
{
    switch (kind_) {
    case Kind::Invalid:
        return accept(stored, typed);

    case Kind::Text: {
        const QString text = clipped(typed);
        if (text.size() > width_)
            return reject(reason, QStringLiteral("Too long: at most %1 characters").arg(width_));
        return accept(stored, text);
    }

    case Kind::Date: {
        // What the field shows for no date ("  /  /  ") reads back as no date.
        // The form's own separator is read as the usual ones are.
        QString text = typed;
        text.replace(form_.dateSeparator, QLatin1Char('/'));
        if (onlyBlanksAnd(text, QStringLiteral("/-.")))
            return accept(stored, QString());
        QStringList parts = datePartsOf(text.trimmed());
        // Parts in month, day, year order whatever the form's order.
        const bool yearFirst = form_.dateOrder == DisplayLocale::DateOrder::YearMonthDay;
        if (parts.size() == 1 && allDigits(parts.first())
            && (parts.first().size() == 6 || parts.first().size() == 8)) {
            const QString digits = parts.first(); // mmddyy, ddmmyyyy, yymmdd ...
            const int yearDigits = digits.size() - 4;
            parts = yearFirst
                ? QStringList{digits.left(yearDigits), digits.mid(yearDigits, 2), digits.right(2)}
                : QStringList{digits.mid(0, 2), digits.mid(2, 2), digits.mid(4)};
        }
        const QString form = QStringLiteral("Not a valid date: use ") + form_.dateOrderWords();
        if (parts.size() != 3)
            return reject(reason, form);
        for (const QString &p : parts)
            if (!allDigits(p))
                return reject(reason, form);
        if (yearFirst)
            parts = QStringList{parts.at(1), parts.at(2), parts.at(0)};
        else if (form_.dateOrder == DisplayLocale::DateOrder::DayMonthYear)
            parts.swapItemsAt(0, 1);
        if (parts.at(0).size() > 2 || parts.at(1).size() > 2 || parts.at(2).size() == 3
            || parts.at(2).size() > 4)
            return reject(reason, form);

        const int month = parts.at(0).toInt();
        const int day = parts.at(1).toInt();
        int year = parts.at(2).toInt();
        if (month < 1 || month > 12)
            return reject(reason, QStringLiteral("Not a valid date: month must be 1 to 12"));
        if (parts.at(2).size() <= 2) {
            const int first = firstYearOfWindow();
            year = first + ((year - first % 100) % 100 + 100) % 100;
        }
        if (year < 1801 || year > 9999)
            return reject(reason, QStringLiteral("Not a valid date: year must be 1801 to 9999"));
        const int days = QDate(year, month, 1).daysInMonth();
        if (day < 1 || day > days)
            return reject(reason, QStringLiteral("Not a valid date: day must be 1 to %1").arg(days));
        return accept(stored, QString::number(Clock::dayNumber(QDate(year, month, day))));
    }

    case Kind::Time: {
        if (onlyBlanksAnd(typed, QStringLiteral(":.")))
            return accept(stored, QString());
        static const QRegularExpression separators(QStringLiteral("[:.\\s]+"));
        QStringList parts = typed.trimmed().split(separators, Qt::SkipEmptyParts);
        if (parts.size() == 1 && allDigits(parts.first()) && parts.first().size() >= 3
            && parts.first().size() <= 4) {
            const QString digits = parts.first(); // hmm or hhmm
            parts = QStringList{digits.left(digits.size() - 2), digits.right(2)};
        }
        const QString form = QStringLiteral("Not a valid time: use hours:minutes");
        if (parts.isEmpty() || parts.size() > 4)
            return reject(reason, form);
        for (const QString &p : parts)
            if (!allDigits(p) || p.size() > 2)
                return reject(reason, form);
        const int hour = parts.at(0).toInt();
        const int minute = parts.size() > 1 ? parts.at(1).toInt() : 0;
        const int second = parts.size() > 2 ? parts.at(2).toInt() : 0;
        // Hundredths after the seconds, as a fraction: ".5" is 50.
        const int hundredths = parts.size() > 3
            ? parts.at(3).toInt() * (parts.at(3).size() == 1 ? 10 : 1) : 0;
        if (hour > 23)
            return reject(reason, QStringLiteral("Not a valid time: hour must be 0 to 23"));
        if (minute > 59)
            return reject(reason, QStringLiteral("Not a valid time: minutes must be 0 to 59"));
        if (second > 59)
            return reject(reason, QStringLiteral("Not a valid time: seconds must be 0 to 59"));
        // A typed time counts from 1, so that 0:00 stays a time and not "no time".
        return accept(stored, QString::number(hour * 360000 + minute * 6000 + second * 100
                                              + hundredths + 1));
    }

    case Kind::Amount:
    case Kind::Whole:
        break;
    }

    const bool amount = kind_ == Kind::Amount;
    qint64 scaled = 0;
    switch (readNumber(typed, decimals_, form_, currency_, true, amount ? maxAmount : maxWhole, &scaled)) {
    case NumberResult::Blank:
        return accept(stored, QString());
    case NumberResult::NotANumber:
        return reject(reason, amount ? QStringLiteral("Not a valid amount")
                                     : QStringLiteral("Not a whole number"));
    case NumberResult::BadSeparator: {
        const QString misplaced = QStringLiteral(": misplaced \"%1\"").arg(form_.groupSeparator);
        return reject(reason, (amount ? QStringLiteral("Not a valid amount")
                                      : QStringLiteral("Not a whole number")) + misplaced);
    }
    case NumberResult::TooManyDecimals:
        if (!amount)
            return reject(reason, QStringLiteral("Not a whole number"));
        return reject(reason, decimals_ == 1
                          ? QStringLiteral("Not a valid amount: at most 1 decimal")
                          : QStringLiteral("Not a valid amount: at most %1 decimals").arg(decimals_));
    case NumberResult::TooLarge:
        return reject(reason, amount ? QStringLiteral("Amount too large")
                                     : QStringLiteral("Number too large"));
    case NumberResult::Ok:
        break;
    }
    if (scaled == 0 && blankZero_)
        return accept(stored, QString());
    return accept(stored, canonicalText(scaled, decimals_));
}

double Picture::value(const QString &stored, bool *ok) const
{
    if (ok)
        *ok = false;
    if (kind_ == Kind::Text || kind_ == Kind::Invalid) {
        bool read = false;
        const double v = stored.trimmed().toDouble(&read);
        if (ok)
            *ok = read;
        return read ? v : 0.0;
    }
    qint64 scaled = 0;
    if (readNumber(stored, decimals_, plainForm(), currency_, false, maxAmount, &scaled) != NumberResult::Ok)
        return 0.0;
    if (ok)
        *ok = true;
    return static_cast<double>(scaled) / static_cast<double>(power10(decimals_));
}
