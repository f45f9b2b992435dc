// The Preferences dialog with real widgets: it shows the form it is given, gives back what
// the user chose, says at once why clashing choices cannot be taken, and brings back the
// system's form.
#include "TestSupport.h"

#include "ui/PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

// Lets a QVariant carry the type, which the data column and QFETCH below need; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(DisplayLocale)

namespace {

DisplayLocale ofLocale(const char *name) { return DisplayLocale::of(QLocale(QString::fromLatin1(name))); }

// Picks an entry by its visible text, so the tests also fix the wording of the choices. A failed
// check returns from this helper only, and the calling test goes on.
void choose(QComboBox *choice, const QString &text)
{
    const int at = choice->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    choice->setCurrentIndex(at);
}

} // namespace

class tst_PreferencesDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    void showsAndGivesBackTheForm_data()
    {
        QTest::addColumn<DisplayLocale>("form");
        // A mixture set by hand, starting from the plain form, so that the dialog cannot pass by
        // recognising a known locale.
        DisplayLocale custom = DisplayLocale::plain();
        custom.currencySymbol = QStringLiteral("CHF");
        custom.symbolAfter = true;
        custom.symbolSpaced = true;
        custom.groupSeparator = QChar(0x2019);
        custom.dateOrder = DisplayLocale::DateOrder::YearMonthDay;
        custom.dateSeparator = QLatin1Char('-');
        custom.fourDigitYears = true;
        // The empty ends of two settings: no currency symbol at all, and a null character for no
        // thousands separator.
        DisplayLocale bare = ofLocale("de_DE");
        bare.currencySymbol.clear();
        bare.groupSeparator = QChar();
        QTest::newRow("plain") << DisplayLocale::plain();
        QTest::newRow("de_DE") << ofLocale("de_DE");
        QTest::newRow("fr_FR, blank thousands") << ofLocale("fr_FR");
        QTest::newRow("sv_SE") << ofLocale("sv_SE");
        QTest::newRow("pt_BR, spaced symbol before") << ofLocale("pt_BR");
        QTest::newRow("chosen by hand") << custom;
        QTest::newRow("no symbol, no grouping") << bare;
    }

    void showsAndGivesBackTheForm()
    {
        QFETCH(DisplayLocale, form);
        // The system's form is plain for each row, so a dialog that showed the system's form
        // instead of the given one would fail on the rows that differ from it.
        PreferencesDialog dialog(form, DisplayLocale::plain());
        QCOMPARE(dialog.symbolField()->text(), form.currencySymbol);
        // Nothing is touched between opening and reading back, so each setting must survive the
        // way into the widgets and out again.
        QVERIFY(dialog.form() == form);
        QVERIFY(dialog.okButton()->isEnabled());
        QVERIFY(dialog.problem().isEmpty());
    }

    void choicesShowAtOnceAndClashesAreSaid()
    {
        // The given form and the system's form differ, so the system button at the end has
        // something visible to change.
        PreferencesDialog dialog(DisplayLocale::plain(), ofLocale("de_DE"));
        QCOMPARE(dialog.example(), QStringLiteral("Example: $1,250.00 on 3/15/19"));

        // The plain form already groups with a comma, so this step makes the clash on purpose. The
        // point chosen next for the thousands ends it, and OK becomes available again without
        // further action.
        choose(dialog.decimalChoice(), QStringLiteral(", (comma)"));
        QCOMPARE(dialog.problem(), QStringLiteral("The decimal separator and the thousands separator must differ."));
        QVERIFY(!dialog.okButton()->isEnabled());
        choose(dialog.thousandsChoice(), QStringLiteral(". (point)"));
        QVERIFY(dialog.problem().isEmpty());
        QVERIFY(dialog.okButton()->isEnabled());

        // One digit is enough to refuse the whole symbol, although the letter before it would
        // pass.
        dialog.symbolField()->setText(QStringLiteral("E1"));
        QCOMPARE(dialog.problem(), QStringLiteral("The currency symbol cannot hold digits, signs, blanks or the separators."));
        QVERIFY(!dialog.okButton()->isEnabled());
        dialog.symbolField()->setText(QStringLiteral("€"));
        choose(dialog.placementChoice(), QStringLiteral("After the amount, with a space"));
        choose(dialog.dateOrderChoice(), QStringLiteral("Day, month, year"));
        choose(dialog.dateSeparatorChoice(), QStringLiteral(". (point)"));
        dialog.fourDigitYearsCheck()->setChecked(true);
        // The same amount and date as in the first example, now written with the choices made one
        // by one above.
        QCOMPARE(dialog.example(), QStringLiteral("Example: 1.250,00 € on 15.03.2019"));

        // The hand-made choices match the German form except for the year, which that form writes
        // with two digits, as the last example shows.
        DisplayLocale expected = ofLocale("de_DE");
        expected.fourDigitYears = true;
        QVERIFY(dialog.form() == expected);

        // The system's form comes back whole.
        dialog.systemButton()->click();
        // Comparing the whole form shows that the four-digit year chosen by hand is undone too,
        // and not only the separators and the symbol.
        QVERIFY(dialog.form() == ofLocale("de_DE"));
        QCOMPARE(dialog.example(), QStringLiteral("Example: 1.250,00 € on 15.03.19"));
    }
};

QTEST_MAIN(tst_PreferencesDialog)
#include "tst_preferencesdialog.moc"
