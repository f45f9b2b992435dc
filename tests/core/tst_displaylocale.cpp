/*
 * Tests how DisplayLocale turns a locale's conventions into a display form, and how Picture shows
 * and reads amounts, whole numbers and dates under such a form. Stored values stay plain text
 * whatever the form: a point for decimals, a day number for dates. Most slots are table driven: a
 * _data slot fills rows and its partner checks one row at a time. The settings tests save choices
 * to Trovel.INI and read them back against a given system locale, so init() removes that file and
 * fixes the clock before a row runs, leaving rows independent of their order.
 */
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/DisplayLocale.h"
#include "core/Picture.h"
#include "core/Settings.h"

#include <QFile>
#include <QLocale>
#include <QtTest>

using Order = DisplayLocale::DateOrder;
// Lets QVariant hold a DisplayLocale, which the test tables need: addColumn<DisplayLocale>() and
// QFETCH move whole forms between a _data slot and its test.
Q_DECLARE_METATYPE(DisplayLocale)

namespace {

// Looks like a space in a failure message but compares unequal to one, so expected texts are
// joined from this constant instead of hiding the character in a literal.
const QChar noBreakSpace(0x00A0);

// Built from an explicit locale, so the rows expect the same text whatever the language settings
// of the machine that runs them.
DisplayLocale german() { return DisplayLocale::of(QLocale(QStringLiteral("de_DE"))); }

// Takes its argument by value: the caller's form keeps its own year setting, so one form can serve
// rows with and without four-digit years.
DisplayLocale withFourDigitYears(DisplayLocale form)
{
    form.fourDigitYears = true;
    return form;
}

// A date as the tables store it: the decimal text of its day number, not a written date. Rows go
// through Clock::dayNumber() so that they don't repeat its counting.
QString day(int y, int m, int d) { return QString::number(Clock::dayNumber(QDate(y, m, d))); }

} // namespace

// QtTest finds the private slots by name. It calls a _data slot first, then runs the slot of the
// same name without the suffix once for each row, with init() before and cleanup() after that row.
class tst_DisplayLocale : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of init(), so the test environment is set up before a settings file is
    // looked up or removed.
    void initTestCase() { TestSupport::isolate(); }
    // Runs before each row, not just once per slot. Choices saved by one test would otherwise
    // change what fromSettings() returns in the next.
    void init()
    {
        // Whatever reads Clock sees this day on every run. Expected dates are written out in the
        // tables, so they must not shift as the real date moves on.
        Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
        QFile::remove(Settings::pathOf(QStringLiteral("Trovel.INI")));
    }
    // Runs even after a failed row, so the date fixed in init() is replaced by a null one before
    // anything else uses Clock.
    void cleanup() { Clock::setFixed(QDateTime()); }

    void formOfLocale_data();
    void formOfLocale();

    void plainLocalesLookAsBefore_data();
    void plainLocalesLookAsBefore();

    void shown_data();
    void shown();

    void typed_data();
    void typed();

    void refused_data();
    void refused();

    void roundTrips_data();
    void roundTrips();

    void storedReadingIgnoresTheForm();

    void choicesSavedOverTheSystem();
    void unreadableChoicesKeepTheSystemForm();

    void conflicts_data();
    void conflicts();
};

// Expected forms for real locales, chosen to differ in symbol place, spacing, separators, date
// order and year length. Their values rest on the locale data that Qt supplies.
void tst_DisplayLocale::formOfLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("after");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<QString>("separators"); // decimal point, then thousands
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("dateSeparator");
    QTest::addColumn<bool>("fourDigits");
    // The symbol is decoded as UTF-8 because € and £ lie outside ASCII. The order travels as an
    // int, so the enum needs no metatype of its own.
    auto row = [](const char *locale, const char *symbol, bool after, bool spaced, QString separators,
                  Order order, const char *dateSeparator, bool fourDigits) {
        QTest::newRow(locale) << QString::fromLatin1(locale) << QString::fromUtf8(symbol) << after << spaced
                              << separators << int(order) << QString::fromLatin1(dateSeparator) << fourDigits;
    };
    // C and en_US give the same values, which plainLocalesLookAsBefore() relies on when it expects
    // both to equal DisplayLocale::plain().
    row("C", "$", false, false, QStringLiteral(".,"), Order::MonthDayYear, "/", false);
    row("en_US", "$", false, false, QStringLiteral(".,"), Order::MonthDayYear, "/", false);
    row("de_DE", "€", true, true, QStringLiteral(",."), Order::DayMonthYear, ".", false);
    row("en_GB", "£", false, false, QStringLiteral(".,"), Order::DayMonthYear, "/", true);
    // The narrow no-break space between thousands is shown as a no-break space.
    row("fr_FR", "€", true, true, QStringLiteral(",") + noBreakSpace, Order::DayMonthYear, "/", true);
    row("sv_SE", "kr", true, true, QStringLiteral(",") + noBreakSpace, Order::YearMonthDay, "-", true);
    // The one row with a symbol that stands before the amount and is still set off by a space, so
    // "before" and "unspaced" cannot be treated as one choice.
    row("pt_BR", "R$", false, true, QStringLiteral(",."), Order::DayMonthYear, "/", true);
}

void tst_DisplayLocale::formOfLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, symbol);
    QFETCH(bool, after);
    QFETCH(bool, spaced);
    QFETCH(QString, separators);
    QFETCH(int, order);
    QFETCH(QString, dateSeparator);
    QFETCH(bool, fourDigits);
    const DisplayLocale form = DisplayLocale::of(QLocale(locale));
    QCOMPARE(form.currencySymbol, symbol);
    QCOMPARE(form.symbolAfter, after);
    QCOMPARE(form.symbolSpaced, spaced);
    // Joined in the order of the table's column, decimal point first. Were the two swapped, German
    // ",." would come out as ".," and fail.
    QCOMPARE(QString(form.decimalPoint) + form.groupSeparator, separators);
    QCOMPARE(int(form.dateOrder), order);
    QCOMPARE(QString(form.dateSeparator), dateSeparator);
    QCOMPARE(form.fourDigitYears, fourDigits);
    // A form taken from a system locale must pass the same check as a user's choices. French and
    // Swedish show that a blank between thousands is no conflict.
    QVERIFY(form.conflict().isEmpty());
}

void tst_DisplayLocale::plainLocalesLookAsBefore_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << QStringLiteral("C");
    QTest::newRow("en_US") << QStringLiteral("en_US");
}

// Under C and en_US every picture shows and reads exactly what the plain form does.
void tst_DisplayLocale::plainLocalesLookAsBefore()
{
    QFETCH(QString, locale);
    const DisplayLocale form = DisplayLocale::of(QLocale(locale));
    QVERIFY(form == DisplayLocale::plain());
    const QStringList specs{QStringLiteral("N$9.2B"), QStringLiteral("N$15.2"), QStringLiteral("n5"),
                            QStringLiteral("d1"), QStringLiteral("N3")};
    // Covers an empty value, zero, a fraction, a value with several thousands groups, dates inside
    // and outside the two-digit year window, and text that is no number. Every value meets every
    // spec, so mismatched pairs such as text under a date picture are compared too.
    const QStringList values{QString(), QStringLiteral("0"), QStringLiteral("5"),
                             QStringLiteral("-1234.5"), QStringLiteral("1234567"), day(2019, 3, 15),
                             day(1850, 1, 1), QStringLiteral("about 5")};
    for (const QString &spec : specs) {
        const Picture plain(spec), localized(spec, form);
        QCOMPARE(localized.inputWidth(), plain.inputWidth());
        for (const QString &v : values) {
            QCOMPARE(localized.format(v), plain.format(v));
            QString a, b, whyA, whyB;
            // Both pictures read the same text, the one the plain picture shows. A refusal is as
            // good as a success here, provided both agree on the result, the output and the
            // reason.
            QCOMPARE(localized.parse(plain.format(v), &a, &whyA), plain.parse(plain.format(v), &b, &whyB));
            QCOMPARE(a, b);
            QCOMPARE(whyA, whyB);
        }
    }
}

// Exact texts, padding included. The width in a spec pads but does not cut: under "N$9.2B" the
// value 5 becomes "   5,00 €", nine characters with three leading blanks, while 1250 becomes
// "1.250,00 €", ten characters shown whole.
void tst_DisplayLocale::shown_data()
{
    QTest::addColumn<DisplayLocale>("form");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    auto row = [](const char *name, const DisplayLocale &form, const char *spec, const QString &stored,
                  const QString &shown) {
        QTest::newRow(name) << form << QString::fromLatin1(spec) << stored << shown;
    };
    const DisplayLocale de = german();
    row("de amount", de, "N$9.2B", QStringLiteral("1250"), QStringLiteral("1.250,00 €"));
    row("de small amount", de, "N$9.2B", QStringLiteral("5"), QStringLiteral("   5,00 €"));
    row("de negative", de, "N$9.2B", QStringLiteral("-1234.5"), QStringLiteral("-1.234,50 €"));
    // Zero turns into nine blanks rather than "0,00 €", so the field keeps its width.
    row("de zero blank", de, "N$9.2B", QStringLiteral("0"), QStringLiteral("         "));
    row("de whole", de, "n5", QStringLiteral("12345"), QStringLiteral("12.345"));
    row("de date", de, "d1", day(2019, 3, 15), QStringLiteral("15.03.19"));
    row("de early date", de, "d1", day(2003, 1, 5), QStringLiteral("05.01.03"));
    // The year 1850 is written in full although this form uses two digits. Shortened to "50" it
    // could not be told from 1950 or 2050.
    row("de date outside the window", de, "d1", day(1850, 1, 1), QStringLiteral("01.01.1850"));
    // An empty date keeps its separators, with blanks where the digits would stand. The blanks
    // follow the year length and order: eight characters here, ten with four-digit years, and four
    // leading blanks in the Swedish form, where the year comes first.
    row("de no date", de, "d1", QString(), QStringLiteral("  .  .  "));
    row("de text as it is", de, "N$9.2B", QStringLiteral("about 5"), QStringLiteral("about 5"));
    row("de four-digit years", withFourDigitYears(de), "d1", day(2019, 3, 15), QStringLiteral("15.03.2019"));
    row("de four-digit no date", withFourDigitYears(de), "d1", QString(), QStringLiteral("  .  .    "));
    // The plain form pads a one-digit month with a blank, " 3/15/2019", where the German and
    // British rows pad with a zero, as in "05.01.03".
    row("plain four-digit years", withFourDigitYears(DisplayLocale::plain()), "d1", day(2019, 3, 15),
        QStringLiteral(" 3/15/2019"));
    // A year 2119 must never read like 2019: the two-digit window still holds.
    row("plain far year", DisplayLocale::plain(), "d1", day(2119, 3, 15), QStringLiteral(" 3/15/2119"));

    const DisplayLocale fr = DisplayLocale::of(QLocale(QStringLiteral("fr_FR")));
    row("fr amount", fr, "N$9.2B", QStringLiteral("1250"), QStringLiteral("1") + noBreakSpace + QStringLiteral("250,00 €"));
    const DisplayLocale sv = DisplayLocale::of(QLocale(QStringLiteral("sv_SE")));
    row("sv date", sv, "d1", day(2019, 3, 15), QStringLiteral("2019-03-15"));
    row("sv no date", sv, "d1", QString(), QStringLiteral("    -  -  "));
    const DisplayLocale gb = DisplayLocale::of(QLocale(QStringLiteral("en_GB")));
    row("gb amount", gb, "N$9.2B", QStringLiteral("1250"), QStringLiteral("£1,250.00"));
    row("gb date", gb, "d1", day(2019, 3, 5), QStringLiteral("05/03/2019"));
    // A null QChar means no grouping and an empty symbol means none is shown. The ten characters
    // of "1234567.00" are then padded with five blanks to the fifteen of the spec.
    DisplayLocale ungrouped = DisplayLocale::plain();
    ungrouped.groupSeparator = QChar();
    ungrouped.currencySymbol.clear();
    row("no grouping, no symbol", ungrouped, "N$15.2", QStringLiteral("1234567"), QStringLiteral("     1234567.00"));
}

void tst_DisplayLocale::shown()
{
    QFETCH(DisplayLocale, form);
    QFETCH(QString, spec);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(Picture(spec, form).format(stored), shown);
}

// Typing is more lenient than showing: the symbol may stand on either side, with or without its
// space, and missing decimals are filled in, so "1250,5€" is stored as "1250.50". What comes out
// is plain stored text in every form.
void tst_DisplayLocale::typed_data()
{
    QTest::addColumn<DisplayLocale>("form");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    auto row = [](const char *name, const DisplayLocale &form, const char *spec, const QString &typed,
                  const QString &stored) {
        QTest::newRow(name) << form << QString::fromLatin1(spec) << typed << stored;
    };
    const DisplayLocale de = german();
    row("de grouped", de, "N$9.2B", QStringLiteral("1.250,00"), QStringLiteral("1250.00"));
    row("de with symbol after", de, "N$9.2B", QStringLiteral("1.250,00 €"), QStringLiteral("1250.00"));
    row("de symbol after unspaced", de, "N$9.2B", QStringLiteral("1250,5€"), QStringLiteral("1250.50"));
    row("de symbol before", de, "N$9.2B", QStringLiteral("€ 12"), QStringLiteral("12.00"));
    row("de negative", de, "N$9.2B", QStringLiteral("-3,5 €"), QStringLiteral("-3.50"));
    row("de whole", de, "n5", QStringLiteral("12.345"), QStringLiteral("12345"));
    row("de date four digits", de, "d1", QStringLiteral("15.03.2019"), day(2019, 3, 15));
    row("de date short", de, "d1", QStringLiteral("15.3.19"), day(2019, 3, 15));
    // Slashes are accepted although the form shows points, but day, month and year are still taken
    // in the form's order.
    row("de date with slashes", de, "d1", QStringLiteral("15/03/2019"), day(2019, 3, 15));
    // Without separators the digits are split by the form's order: 15, 03, 19 here, and 2019, 03,
    // 15 in the Swedish row.
    row("de date digits only", de, "d1", QStringLiteral("150319"), day(2019, 3, 15));
    // The text shown for an empty date is read back as no date, not refused, so leaving an empty
    // field untouched keeps it empty.
    row("de no date", de, "d1", QStringLiteral("  .  .  "), QString());
    const DisplayLocale fr = DisplayLocale::of(QLocale(QStringLiteral("fr_FR")));
    // A user types an ordinary space where the form shows a no-break space. Both must be taken as
    // the thousands separator, and the next row covers the other one.
    row("fr typed with a space", fr, "N$9.2B", QStringLiteral("1 250,00 €"), QStringLiteral("1250.00"));
    row("fr as shown", fr, "N$9.2B", QStringLiteral("1") + noBreakSpace + QStringLiteral("250,00"),
        QStringLiteral("1250.00"));
    const DisplayLocale sv = DisplayLocale::of(QLocale(QStringLiteral("sv_SE")));
    row("sv date", sv, "d1", QStringLiteral("2019-03-15"), day(2019, 3, 15));
    row("sv date digits only", sv, "d1", QStringLiteral("20190315"), day(2019, 3, 15));
    row("sv symbol", sv, "N$9.2B", QStringLiteral("12,50 kr"), QStringLiteral("12.50"));
    const DisplayLocale pt = DisplayLocale::of(QLocale(QStringLiteral("pt_BR")));
    row("pt symbol of two characters", pt, "N$9.2B", QStringLiteral("R$ 1.250,00"), QStringLiteral("1250.00"));
}

void tst_DisplayLocale::typed()
{
    QFETCH(DisplayLocale, form);
    QFETCH(QString, spec);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QString out, reason;
    QVERIFY2(Picture(spec, form).parse(typed, &out, &reason), qPrintable(reason));
    QCOMPARE(out, stored);
}

// Inputs that belong to another locale or break the form's rules, with the exact message for each.
// The messages name the form's own order, day.month.year or year-month-day.
void tst_DisplayLocale::refused_data()
{
    QTest::addColumn<DisplayLocale>("form");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    auto row = [](const char *name, const DisplayLocale &form, const char *spec, const char *typed,
                  const char *reason) {
        QTest::newRow(name) << form << QString::fromLatin1(spec) << QString::fromUtf8(typed)
                            << QString::fromUtf8(reason);
    };
    const DisplayLocale de = german();
    // A point is a thousands separator here: "1250.00" is never read as 1250.
    row("de point as decimal", de, "N$9.2B", "1250.00", "Not a valid amount: misplaced \".\"");
    row("de two decimal commas", de, "N$9.2B", "1,2,3", "Not a valid amount");
    row("de another currency", de, "N$9.2B", "$12", "Not a valid amount");
    // The comma is the decimal point here, so "1,255" has three decimals. It is refused rather
    // than rounded or taken as 1255.
    row("de too many decimals", de, "N$9.2B", "1,255", "Not a valid amount: at most 2 decimals");
    // Read day first, this is day 3 of month 15. The parts are not swapped to make a valid date
    // out of it.
    row("de month first", de, "d1", "03.15.2019", "Not a valid date: month must be 1 to 12");
    row("de incomplete date", de, "d1", "15.03", "Not a valid date: use day.month.year");
    const DisplayLocale sv = DisplayLocale::of(QLocale(QStringLiteral("sv_SE")));
    row("sv day first", sv, "d1", "15-03-2019", "Not a valid date: use year-month-day");
}

void tst_DisplayLocale::refused()
{
    QFETCH(DisplayLocale, form);
    QFETCH(QString, spec);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    // The marker text shows that a refused parse leaves the caller's output alone, so a caller can
    // keep its old value.
    QString out = QStringLiteral("untouched"), why;
    QVERIFY(!Picture(spec, form).parse(typed, &out, &why));
    QCOMPARE(why, reason);
    QCOMPARE(out, QStringLiteral("untouched"));
}

void tst_DisplayLocale::roundTrips_data()
{
    // What a field shows in any form reads back as the same stored value.
    QTest::addColumn<DisplayLocale>("form");
    // A form built by hand, combining a three-letter symbol after the amount with U+2019 between
    // thousands, so the round trip does not depend on locale data alone.
    DisplayLocale after = DisplayLocale::plain();
    after.symbolAfter = true;
    after.currencySymbol = QStringLiteral("CHF");
    after.symbolSpaced = true;
    after.groupSeparator = QChar(0x2019);
    DisplayLocale ungrouped = german();
    ungrouped.groupSeparator = QChar();
    QTest::newRow("de") << german();
    QTest::newRow("de four-digit years") << withFourDigitYears(german());
    QTest::newRow("fr") << DisplayLocale::of(QLocale(QStringLiteral("fr_FR")));
    QTest::newRow("sv") << DisplayLocale::of(QLocale(QStringLiteral("sv_SE")));
    QTest::newRow("symbol after, apostrophes") << after;
    QTest::newRow("no grouping") << ungrouped;
}

void tst_DisplayLocale::roundTrips()
{
    QFETCH(DisplayLocale, form);
    // Amounts are listed with both decimals because that is how parse() stores them: "5" would
    // come back as "5.00" and fail the comparison. The amount of 999999999999999.99 would be lost
    // in a double, whose neighbours there lie 0.125 apart, making it 1000000000000000.00.
    const struct {
        const char *spec;
        QStringList stored;
    } cases[] = {
        {"N$9.2B", {QString(), QStringLiteral("5.00"), QStringLiteral("1250.00"), QStringLiteral("-1234.56"),
                    QStringLiteral("999999999999999.99")}},
        {"n5", {QStringLiteral("12345"), QStringLiteral("-2147483647")}},
        {"d1", {QString(), day(2019, 3, 15), day(2003, 1, 5), day(1850, 1, 1), day(2150, 7, 4)}},
    };
    for (const auto &c : cases) {
        const Picture p(QString::fromLatin1(c.spec), form);
        for (const QString &stored : c.stored) {
            // Starts from a marker so that the empty values prove something: parse() has to write
            // the empty result itself.
            QString back = QStringLiteral("untouched"), reason;
            QVERIFY2(p.parse(p.format(stored), &back, &reason), qPrintable(p.format(stored) + QLatin1Char(' ') + reason));
            QCOMPARE(back, stored);
            // An edit field limited to inputWidth() must hold what format() shows. The largest
            // amount in German form, "999.999.999.999.999,99 €", takes 24 characters, far more
            // than the 9 in its spec.
            QVERIFY2(p.format(stored).size() <= p.inputWidth(), qPrintable(p.format(stored)));
        }
    }
}

// Stored text is plain whatever is shown: a German form reads "1250.50" as 1250.50, and
// the value of a stored amount is the same under every form.
void tst_DisplayLocale::storedReadingIgnoresTheForm()
{
    // Read by the German form's typing rules, "1250.50" would be refused for its misplaced point.
    // format() and value() therefore have to take stored text as plain.
    const Picture de(QStringLiteral("N$9.2B"), german());
    QCOMPARE(de.format(QStringLiteral("1250.50")), QStringLiteral("1.250,50 €"));
    bool ok = false;
    QCOMPARE(de.value(QStringLiteral("1250.50"), &ok), 1250.5);
    QVERIFY(ok);
    QCOMPARE(de.formatNumber(1250.5), QStringLiteral("1.250,50 €"));
}

void tst_DisplayLocale::choicesSavedOverTheSystem()
{
    const QLocale system(QStringLiteral("de_DE"));
    // With no settings file, which init() has seen to, the system's form comes through unchanged.
    // The later steps build on each other's saved choices, so their order matters.
    QCOMPARE(DisplayLocale::fromSettings(system), german());

    DisplayLocale chosen = german();
    chosen.fourDigitYears = true;
    chosen.groupSeparator = noBreakSpace;
    QVERIFY(chosen.save(system));
    QCOMPARE(DisplayLocale::fromSettings(system), chosen);
    // Only what differs from the system is kept: the rest follows another system.
    DisplayLocale onAnother = DisplayLocale::plain();
    // Only the year length and the thousands separator were saved. Under en_US the symbol, decimal
    // point and date order are therefore American, not the German ones in force when saving.
    onAnother.fourDigitYears = true;
    onAnother.groupSeparator = noBreakSpace;
    QCOMPARE(DisplayLocale::fromSettings(QLocale(QStringLiteral("en_US"))), onAnother);

    // Going back to the system's choices leaves nothing saved.
    QVERIFY(german().save(system));
    QVERIFY(!Settings::has(QStringLiteral("Display"), QStringLiteral("FourDigitYears"), QStringLiteral("Trovel.INI")));
    QVERIFY(!Settings::has(QStringLiteral("Display"), QStringLiteral("ThousandsSeparator"), QStringLiteral("Trovel.INI")));
    QCOMPARE(DisplayLocale::fromSettings(QLocale(QStringLiteral("en_US"))), DisplayLocale::plain());

    // No symbol at all is a choice of its own, not the system's symbol.
    DisplayLocale noSymbol = german();
    // An empty symbol must be saved as a present but empty entry. If it were treated like a
    // missing one, the euro sign would come back.
    noSymbol.currencySymbol.clear();
    QVERIFY(noSymbol.save(system));
    QCOMPARE(DisplayLocale::fromSettings(system).currencySymbol, QString());
}

void tst_DisplayLocale::unreadableChoicesKeepTheSystemForm()
{
    const QString ini = QStringLiteral("Trovel.INI"), display = QStringLiteral("Display");
    const QLocale system(QStringLiteral("en_US"));
    // Values a hand-edited file may hold: each one that cannot be read is left out.
    Settings::put(display, QStringLiteral("DateOrder"), QStringLiteral("day first"), ini);
    Settings::put(display, QStringLiteral("FourDigitYears"), QStringLiteral("yes"), ini);
    Settings::put(display, QStringLiteral("DateSeparator"), QStringLiteral("//"), ini);
    Settings::put(display, QStringLiteral("CurrencySymbol"), QStringLiteral("€"), ini);
    // The three unreadable entries fall back one by one, and the readable euro sign still takes
    // effect: a bad entry does not discard its neighbours.
    DisplayLocale expected = DisplayLocale::plain();
    expected.currencySymbol = QStringLiteral("€");
    QCOMPARE(DisplayLocale::fromSettings(system), expected);
    // Choices that clash (a decimal comma beside the thousands comma) give the system's form.
    Settings::put(display, QStringLiteral("DecimalPoint"), QStringLiteral(","), ini);
    // A clash drops every saved choice, not just the decimal point: the euro sign that was
    // accepted above gives way to the dollar again.
    QCOMPARE(DisplayLocale::fromSettings(system), DisplayLocale::plain());
}

void tst_DisplayLocale::conflicts_data()
{
    QTest::addColumn<DisplayLocale>("form");
    QTest::addColumn<QString>("reason");
    // Each row starts from a fresh plain form and changes one field, so the message can only come
    // from that change. The parameter is auto because every lambda has a type of its own.
    auto row = [](const char *name, auto change, const char *reason) {
        DisplayLocale form = DisplayLocale::plain();
        change(form);
        QTest::newRow(name) << form << QString::fromLatin1(reason);
    };
    // The plain decimal point is already '.', so changing the thousands separator alone makes the
    // two equal.
    row("same separators", [](DisplayLocale &f) { f.groupSeparator = QLatin1Char('.'); },
        "The decimal separator and the thousands separator must differ.");
    row("digit as decimal point", [](DisplayLocale &f) { f.decimalPoint = QLatin1Char('0'); },
        "The decimal separator cannot be a digit, a sign or a blank.");
    row("minus as thousands separator", [](DisplayLocale &f) { f.groupSeparator = QLatin1Char('-'); },
        "The thousands separator cannot be a digit or a sign.");
    row("digit in symbol", [](DisplayLocale &f) { f.currencySymbol = QStringLiteral("U2"); },
        "The currency symbol cannot hold digits, signs, blanks or the separators.");
    // "S." is refused because '.' is this form's decimal point: a reader could not tell where the
    // symbol ends and the amount begins.
    row("separator in symbol", [](DisplayLocale &f) { f.currencySymbol = QStringLiteral("S."); },
        "The currency symbol cannot hold digits, signs, blanks or the separators.");
    // Six characters, one over the limit, and free of digits, signs and separators, so the length
    // rule alone can refuse it.
    row("long symbol", [](DisplayLocale &f) { f.currencySymbol = QStringLiteral("DOLLAR"); },
        "The currency symbol can have at most 5 characters.");
    row("digit as date separator", [](DisplayLocale &f) { f.dateSeparator = QLatin1Char('1'); },
        "The date separator cannot be a letter, a digit or a blank.");
}

void tst_DisplayLocale::conflicts()
{
    QFETCH(DisplayLocale, form);
    QFETCH(QString, reason);
    QCOMPARE(form.conflict(), reason);
}

// Runs the tests under a QCoreApplication, without a display: forms and pictures are checked as
// text, with no widget involved.
QTEST_GUILESS_MAIN(tst_DisplayLocale)
#include "tst_displaylocale.moc"
