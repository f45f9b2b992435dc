/*
 * Checks the free text functions of core/Text.h against tables of inputs and expected results. Qt
 * Test pairs the slots by name: it calls the _data slot first to fill the table, then runs the
 * slot without the suffix once for each row, where QFETCH reads the columns by name and type. The
 * tables deal mainly with trailing blanks, with characters that take two UTF-16 units, and with
 * the sort order of case and accents. The compare test looks just at the sign of a result, so its
 * size does not matter.
 */
#include "TestSupport.h"

#include "core/Text.h"

#include <QtTest>

namespace {
const QString Grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units

int sign(int v) { return (v > 0) - (v < 0); }
} // namespace

class tst_Text : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    void clipped_data();
    void clipped();
    void fitted_data();
    void fitted();
    void padded_data();
    void padded();
    void isBlank_data();
    void isBlank();
    void compare_data();
    void compare();
};

void tst_Text::clipped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trailing blanks") << QStringLiteral("abc   ") << QStringLiteral("abc");
    QTest::newRow("leading and inner kept") << QStringLiteral(" a b ") << QStringLiteral(" a b");
    QTest::newRow("only blanks") << QStringLiteral("    ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("a tab is not a blank") << QStringLiteral("abc\t") << QStringLiteral("abc\t");
}

void tst_Text::clipped()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading :: reaches the free function; without it the name would mean this slot, which
    // takes no arguments.
    QCOMPARE(::clipped(text), expected);
}

void tst_Text::fitted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cut") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc");
    QTest::newRow("short kept") << QStringLiteral("ab") << 3 << QStringLiteral("ab");
    QTest::newRow("exact") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
    QTest::newRow("zero width") << QStringLiteral("abc") << 0 << QString();
    QTest::newRow("pair kept whole") << (Grin + QStringLiteral("b")) << 2 << Grin;
    // Width 2 would end between the two units of Grin, so the whole pair is dropped and the result
    // is one unit long.
    QTest::newRow("pair never split") << (QStringLiteral("a") + Grin) << 2 << QStringLiteral("a");
}

void tst_Text::fitted()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    const QString out = ::fitted(text, width);
    QCOMPARE(out, expected);
    QVERIFY(out.size() <= width);
    // A high surrogate at the end would be the first half of a cut pair. isEmpty() comes first
    // because back() must not be called on an empty string.
    QVERIFY(out.isEmpty() || !out.back().isHighSurrogate());
}

void tst_Text::padded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << QStringLiteral("ab") << 4 << QStringLiteral("ab  ");
    QTest::newRow("cut") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc");
    QTest::newRow("empty") << QString() << 2 << QStringLiteral("  ");
    QTest::newRow("pair never split") << (QStringLiteral("a") + Grin) << 2 << QStringLiteral("a ");
    QTest::newRow("pair padded") << Grin << 3 << (Grin + QStringLiteral(" "));
}

void tst_Text::padded()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    const QString out = ::padded(text, width);
    QCOMPARE(out, expected);
    // Unlike fitted, the result has to fill the width exactly: "a" and Grin at width 2 leave "a",
    // and a blank stands where the pair did not fit.
    QCOMPARE(out.size(), width);
}

void tst_Text::isBlank_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks") << QStringLiteral("   ") << true;
    QTest::newRow("a letter") << QStringLiteral("  a ") << false;
    QTest::newRow("a tab") << QStringLiteral("\t") << false;
}

void tst_Text::isBlank()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(::isBlank(text), blank);
}

void tst_Text::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("cased");  // sign of compareText
    QTest::addColumn<int>("noCase"); // sign of compareTextNoCase
    auto row = [](const char *name, const QString &a, const QString &b, int cased, int noCase) {
        QTest::newRow(name) << a << b << cased << noCase;
    };
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    row("equal", s("abc"), s("abc"), 0, 0);
    row("trailing blanks carry no weight", s("abc"), s("abc   "), 0, 0);
    row("empty and blanks", QString(), s("   "), 0, 0);
    row("by character", s("abc"), s("abd"), -1, -1);
    row("small before capital", s("A"), s("a"), 1, 0);
    row("letter before case", s("anchor"), s("Bell"), -1, -1);
    row("longer sorts after", s("ab"), s("a"), 1, 1);
    row("padding is a blank", s("a!"), s("a"), 1, 1);       // '!' after ' '
    // A tab (9) is below a blank (32), so a plain comparison against blank padding would give -1;
    // the row expects the longer text to come after.
    row("a sign after the end", s("a\t"), s("a"), 1, 1);
    row("accent second to the letter", s("\xC3\xA9"), s("z"), -1, -1);
    row("accented without case", s("\xC3\xA9"), s("\xC3\x89"), -1, 0);
    // By UTF-16 units Grin would come first, since it starts with 0xD83D, below 0xFFFD.
    row("code point order", Grin, s("\xEF\xBF\xBD"), 1, 1); // U+1F600 after U+FFFD
}

void tst_Text::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, cased);
    QFETCH(int, noCase);
    QCOMPARE(sign(compareText(a, b)), cased);
    // Swapping the arguments has to flip the sign, as a sort or an index needs; 0 stays 0.
    QCOMPARE(sign(compareText(b, a)), -cased);
    QCOMPARE(sign(compareTextNoCase(a, b)), noCase);
    QCOMPARE(sign(compareTextNoCase(b, a)), -noCase);
}

QTEST_GUILESS_MAIN(tst_Text)
#include "tst_text.moc"
