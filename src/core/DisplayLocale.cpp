/*
 * Derives a display form from a system locale, lays the user's saved choices over it and writes
 * back only the differences. of() is the common base: fromSettings() starts from it and save()
 * compares against it, so both need the same system locale for the choices to survive a round
 * trip. conflict() decides whether a combined form may be used at all. The form in use is one
 * shared object behind a mutex, which shown() and setShown() copy out and in.
 */
#include "DisplayLocale.h"

#include "Settings.h"

#include <QLocale>
#include <QMutex>

namespace {

const QString iniFile = QStringLiteral("Trovel.INI");
const QString section = QStringLiteral("Display");

namespace Key {
const QString currencySymbol = QStringLiteral("CurrencySymbol");
const QString symbolAfter = QStringLiteral("SymbolAfter");
const QString symbolSpaced = QStringLiteral("SymbolSpaced");
const QString decimalPoint = QStringLiteral("DecimalPoint");
const QString groupSeparator = QStringLiteral("ThousandsSeparator");
const QString dateOrder = QStringLiteral("DateOrder");
const QString dateSeparator = QStringLiteral("DateSeparator");
const QString fourDigitYears = QStringLiteral("FourDigitYears");
} // namespace Key

// Guards the form in shownForm(); take it before touching that reference, and hand out copies
// only.
QMutex shownLock;
DisplayLocale &shownForm()
{
    static DisplayLocale form;
    return form;
}

// A blank of any kind between digits (fr_FR's narrow no-break space, sv_SE's no-break
// space) is shown as a no-break space, so that an amount never breaks across lines.
QChar groupingOf(const QString &separator)
{
    // No separator becomes a null QChar, which stands for digits without grouping.
    if (separator.isEmpty())
        return QChar();
    const QChar c = separator.at(0);
    return c.isSpace() ? QChar(0x00A0) : c;
}

// These words are what the settings file holds, and fromSettings() matches them exactly: changing
// one makes orders saved earlier unreadable.
QString orderName(DisplayLocale::DateOrder order)
{
    switch (order) {
    case DisplayLocale::DateOrder::DayMonthYear:
        return QStringLiteral("dmy");
    case DisplayLocale::DateOrder::YearMonthDay:
        return QStringLiteral("ymd");
    case DisplayLocale::DateOrder::MonthDayYear:
        break;
    }
    return QStringLiteral("mdy");
}

// A saved character: one character, or "none" for no thousands separator.
bool savedChar(const QString &text, bool noneAllowed, QChar *c)
{
    // On false, *c keeps its value, so the caller's default stands. An empty text, as from a
    // missing key, fails the size test below.
    if (noneAllowed && text == QLatin1String("none")) {
        *c = QChar();
        return true;
    }
    if (text.size() != 1)
        return false;
    *c = text.at(0);
    return true;
}

// Accepts exactly "0" or "1"; for other text, the empty one included, *flag stays as it was.
bool savedFlag(const QString &text, bool *flag)
{
    if (text != QLatin1String("0") && text != QLatin1String("1"))
        return false;
    *flag = text == QLatin1String("1");
    return true;
}

QString flagText(bool flag) { return flag ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

bool DisplayLocale::operator==(const DisplayLocale &o) const
{
    return currencySymbol == o.currencySymbol && symbolAfter == o.symbolAfter
        && symbolSpaced == o.symbolSpaced && decimalPoint == o.decimalPoint
        && groupSeparator == o.groupSeparator && dateOrder == o.dateOrder
        && dateSeparator == o.dateSeparator && fourDigitYears == o.fourDigitYears;
}

// Starts from the plain form and replaces only the parts for which the locale gives something
// usable, so each part left out keeps its plain value.
DisplayLocale DisplayLocale::of(const QLocale &locale)
{
    DisplayLocale form;
    if (locale.language() == QLocale::C)
        return form;

    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (!symbol.isEmpty()) {
        form.currencySymbol = symbol;
        // The symbol's place is read off a formatted amount. In "1.250,00 €" the symbol is at 9,
        // so it comes after, and the character beside it, at 8, is a blank: spaced. In "$1,250.00"
        // it is at 0 and its neighbour at 1 is a digit: before, not spaced.
        const QString sample = locale.toCurrencyString(1250.0);
        const int at = sample.indexOf(symbol);
        if (at >= 0) {
            form.symbolAfter = at > 0;
            const int beside = form.symbolAfter ? at - 1 : at + int(symbol.size());
            form.symbolSpaced = beside >= 0 && beside < sample.size() && sample.at(beside).isSpace();
        }
    }
    const QString point = locale.decimalPoint();
    const QChar group = groupingOf(locale.groupSeparator());
    // Both separators are taken or neither. Taking one alone could clash with the plain form's
    // other one, such as a decimal comma beside the plain thousands comma.
    if (point.size() == 1 && point.at(0) != group && !point.at(0).isDigit()) {
        form.decimalPoint = point.at(0);
        form.groupSeparator = group;
    }

    // The order and separator of the locale's short date ("dd.MM.yy", "yyyy-MM-dd").
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const int d = pattern.indexOf(QLatin1Char('d'));
    const int m = pattern.indexOf(QLatin1Char('M'));
    const int y = pattern.indexOf(QLatin1Char('y'));
    if (d >= 0 && m >= 0 && y >= 0) {
        // "dd.MM.yy" has d at 0, M at 3 and y at 6, which gives day, month, year; the scan below
        // then stops at the point at 2. When neither test holds, the plain month, day, year stays.
        if (y < d && y < m)
            form.dateOrder = DateOrder::YearMonthDay;
        else if (d < m)
            form.dateOrder = DateOrder::DayMonthYear;
        // Begins at the first field, so that punctuation ahead of it is not taken for the
        // separator; quotes are passed over because they only mark literal text in a pattern.
        for (int i = qMin(d, qMin(m, y)); i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\'')) {
                form.dateSeparator = c;
                break;
            }
        }
        form.fourDigitYears = pattern.contains(QLatin1String("yyyy"));
    }
    return form;
}

DisplayLocale DisplayLocale::shown()
{
    QMutexLocker lock(&shownLock);
    return shownForm();
}

void DisplayLocale::setShown(const DisplayLocale &form)
{
    QMutexLocker lock(&shownLock);
    shownForm() = form;
}

DisplayLocale DisplayLocale::fromSettings(const QLocale &system)
{
    const DisplayLocale base = of(system);
    DisplayLocale form = base;
    auto saved = [](const QString &key) { return Settings::get(section, key, QString(), iniFile); };
    // A value that cannot be read (a hand-edited file) leaves the system's choice.
    const QString symbol = saved(Key::currencySymbol);
    // An empty symbol is a valid choice, meaning none is shown, so has() is needed to tell it from
    // a key that was never saved.
    if (Settings::has(section, Key::currencySymbol, iniFile))
        form.currencySymbol = symbol;
    savedFlag(saved(Key::symbolAfter), &form.symbolAfter);
    savedFlag(saved(Key::symbolSpaced), &form.symbolSpaced);
    savedChar(saved(Key::decimalPoint), false, &form.decimalPoint);
    savedChar(saved(Key::groupSeparator), true, &form.groupSeparator);
    const QString order = saved(Key::dateOrder);
    for (DateOrder o : {DateOrder::MonthDayYear, DateOrder::DayMonthYear, DateOrder::YearMonthDay})
        if (order == orderName(o))
            form.dateOrder = o;
    savedChar(saved(Key::dateSeparator), false, &form.dateSeparator);
    savedFlag(saved(Key::fourDigitYears), &form.fourDigitYears);
    // Values that are each readable may still clash, for instance a saved decimal comma on a
    // system that groups with commas. Then all the saved choices are dropped together, not just
    // the clashing one.
    return form.conflict().isEmpty() ? form : base;
}

bool DisplayLocale::save(const QLocale &system) const
{
    const DisplayLocale base = of(system);
    bool ok = true;
    auto keep = [&ok](const QString &key, bool differs, const QString &value) {
        // The call stands before "&& ok" so that the remaining keys are still written or removed
        // after one has failed.
        ok = (differs ? Settings::put(section, key, value, iniFile)
                      : Settings::remove(section, key, iniFile))
            && ok;
    };
    keep(Key::currencySymbol, currencySymbol != base.currencySymbol, currencySymbol);
    keep(Key::symbolAfter, symbolAfter != base.symbolAfter, flagText(symbolAfter));
    keep(Key::symbolSpaced, symbolSpaced != base.symbolSpaced, flagText(symbolSpaced));
    keep(Key::decimalPoint, decimalPoint != base.decimalPoint, QString(decimalPoint));
    // A null separator needs a word of its own, since savedChar() rejects an empty text and the
    // system's separator would come back.
    keep(Key::groupSeparator, groupSeparator != base.groupSeparator,
         groupSeparator.isNull() ? QStringLiteral("none") : QString(groupSeparator));
    keep(Key::dateOrder, dateOrder != base.dateOrder, orderName(dateOrder));
    keep(Key::dateSeparator, dateSeparator != base.dateSeparator, QString(dateSeparator));
    keep(Key::fourDigitYears, fourDigitYears != base.fourDigitYears, flagText(fourDigitYears));
    return ok;
}

// The sign goes in front of everything: "1,250.00" negative becomes "-$1,250.00" in the plain
// form. The number must come without a sign and already carry this form's separators.
QString DisplayLocale::withSymbol(const QString &number, bool negative) const
{
    QString shown = number;
    if (!currencySymbol.isEmpty()) {
        const QString blank = symbolSpaced ? QStringLiteral(" ") : QString();
        shown = symbolAfter ? shown + blank + currencySymbol : currencySymbol + blank + shown;
    }
    return negative ? QLatin1Char('-') + shown : shown;
}

QString DisplayLocale::dateOrderWords() const
{
    QStringList words;
    switch (dateOrder) {
    case DateOrder::MonthDayYear:
        words = {QStringLiteral("month"), QStringLiteral("day"), QStringLiteral("year")};
        break;
    case DateOrder::DayMonthYear:
        words = {QStringLiteral("day"), QStringLiteral("month"), QStringLiteral("year")};
        break;
    case DateOrder::YearMonthDay:
        words = {QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day")};
        break;
    }
    return words.join(dateSeparator);
}

// Returns the first rule broken. The decimal point is tested for null first, so the equality test
// after it cannot match two nulls.
QString DisplayLocale::conflict() const
{
    auto isSign = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('+') || c == QChar(0x2212); };
    if (decimalPoint.isNull() || decimalPoint.isDigit() || decimalPoint.isSpace() || isSign(decimalPoint))
        return QStringLiteral("The decimal separator cannot be a digit, a sign or a blank.");
    if (decimalPoint == groupSeparator)
        return QStringLiteral("The decimal separator and the thousands separator must differ.");
    // Null and blanks pass here: null turns grouping off, and groupingOf() itself produces a
    // no-break space.
    if (!groupSeparator.isNull() && (groupSeparator.isDigit() || isSign(groupSeparator)))
        return QStringLiteral("The thousands separator cannot be a digit or a sign.");
    if (currencySymbol.size() > 5)
        return QStringLiteral("The currency symbol can have at most 5 characters.");
    for (QChar c : currencySymbol)
        if (c.isDigit() || isSign(c) || c.isSpace() || c == decimalPoint || c == groupSeparator)
            return QStringLiteral("The currency symbol cannot hold digits, signs, blanks or the separators.");
    // Signs are allowed, unlike in the amount's separators, because dates such as 2019-03-15 use
    // them.
    if (dateSeparator.isNull() || dateSeparator.isLetterOrNumber() || dateSeparator.isSpace())
        return QStringLiteral("The date separator cannot be a letter, a digit or a blank.");
    return QString();
}
