// The text orders: names as people expect them, amounts and dates as numbers, series
// numbers by their number; the quick paths agree with the sort key, and the key of a text
// stays the same from one version of the program (and of Qt) to the next.
#include "core/Collation.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <algorithm>

namespace {

// Comparisons and memcmp() promise only the sign of their result, not its size, so both sides are
// brought to -1, 0 or 1 before they are held against each other.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The reference the faster comparisons are measured against: the sort keys compared as unsigned
// bytes over their common length. When that much is equal the shorter key goes first, as it would
// in a plain byte-ordered index.
int keyOrder(const QString &a, const QString &b, bool noCase)
{
    const QByteArray x = Collation::sortKey(a, noCase);
    const QByteArray y = Collation::sortKey(b, noCase);
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    return c != 0 ? sign(c) : (x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1));
}

// The sort is stable, so texts the order calls equal stay as they came in. With input from
// shuffled(), an order that wrongly reports a tie can therefore show up as a wrong sequence
// instead of passing unnoticed.
QStringList sortedBy(QStringList texts, int (*order)(QStringView, QStringView))
{
    std::stable_sort(texts.begin(), texts.end(), [order](const QString &a, const QString &b) { return order(a, b) < 0; });
    return texts;
}

// A fixed rearrangement, the same in each run: five texts 1 2 3 4 5 are reversed to 5 4 3 2 1 and
// then rotated to 3 2 1 5 4.
QStringList shuffled(QStringList texts)
{
    std::reverse(texts.begin(), texts.end());
    // Two texts are only reversed: rotating them by one as well would put them back in the
    // expected order, and the sort would have nothing to do.
    if (texts.size() > 2)
        std::rotate(texts.begin(), texts.begin() + texts.size() / 2, texts.end());
    return texts;
}

// Decodes UTF-8 bytes. Where a literal in the tables is split after an escape, as in "\x8C"
// "ajov", the split is needed: a hex escape takes in every hex digit that follows, so the "a"
// would become part of the number.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without the
// ending runs once for each row, fetching the columns by their names. Renaming one of a pair, or a
// column in one place only, breaks the link.
class tst_Collation : public QObject {
    Q_OBJECT
private slots:
    void textOrder_data();
    void textOrder();
    void quickPathsAgreeWithTheKey();
    void primaryPrefixOrders();
    void initialLetter_data();
    void initialLetter();
    void numbers_data();
    void numbers();
    void numbered_data();
    void numbered();
    void keysStayTheSame_data();
    void keysStayTheSame();
    void codePointsOfEarlierFiles_data();
    void codePointsOfEarlierFiles();
    void searchIgnoresCaseAndAccents_data();
    void searchIgnoresCaseAndAccents();
    void searchMapsBackToTheText();
};

// Each row: texts in the order expected, case counting.
void tst_Collation::textOrder_data()
{
    QTest::addColumn<QStringList>("expected");
    // Case decides only when the letters are the same throughout: "ANGEL" comes before "Angela"
    // because the extra letter outweighs any capital.
    QTest::newRow("case second to the letter")
        << QStringList{u("angel"), u("Angel"), u("ANGEL"), u("Angela"), u("bell"), u("Winter Maiden")};
    QTest::newRow("accents second to the letter")
        << QStringList{u("Angel"), u("\xC3\x84ngel"), u("Anna"), u("\xC4\x8C" "ajov\xC3\xA1"), u("Cup"),
                       u("\xC3\x89l\xC3\xA9phant"), u("Elf"), u("Zebra"), u("\xC5\xBB\xC3\xB3\xC5\x82w")};
    // The accent weighs more than the case. Were case looked at first, the small accented letter
    // would land between "e" and "E".
    QTest::newRow("plain, then accented, then capital accented")
        << QStringList{u("e"), u("E"), u("\xC3\xA9"), u("\xC3\x89"), u("f")};
    QTest::newRow("a typed accent is the accented letter")
        << QStringList{u("e\xCC\x81t\xC3\xA9"), u("\xC3\xA9t\xC3\xA9" "s")};
    QTest::newRow("digits before letters, signs and blanks before digits")
        << QStringList{u(" Blank first"), u("#1 Fan"), u("(Boxed)"), u("1 Up"), u("2 Owls"), u("9 Lives"),
                       u("A Team")};
    QTest::newRow("words before longer words")
        << QStringList{u("Angel"), u("Angel Wings"), u("Angela"), u("Angelic")};
    // A letter with a stroke sorts as its base letter, so the third-last group follows r before s:
    // "\xC3\x98re" stands before "Oslo". The sharp s counts as two letters and falls between
    // "Strasse" and "Stray".
    QTest::newRow("letters without accents of their own")
        << QStringList{u("Lodz"), u("\xC5\x81\xC3\xB3" "d\xC5\xBA"), u("Lotus"), u("\xC3\x98re"), u("Oslo"),
                       u("Ostrich"), u("Strasse"), u("Stra\xC3\x9F" "e"), u("Stray")};
    QTest::newRow("compatibility forms beside their letters")
        << QStringList{u("A2"), u("A\xC2\xB2"), u("A3"), u("fig"), u("\xEF\xAC\x81g"), u("film")};
    QTest::newRow("other scripts after Latin, by code point")
        << QStringList{u("Zoo"), u("\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"), u("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"),
                       u("\xE4\xB8\x9C\xE4\xBA\xAC"), u("\xE5\x8C\x97\xE4\xBA\xAC"), u("\xE6\x9D\xB1\xE4\xBA\xAC")};
    // The blank in "Owl (Night)" sorts before the digit in "owl1", although the capital and the
    // small letter differ: case is not reached while the characters themselves decide.
    QTest::newRow("equal names and trailing blanks")
        << QStringList{u("Owl"), u("Owl"), u("Owl (Night)"), u("owl1")};
}

void tst_Collation::textOrder()
{
    QFETCH(QStringList, expected);
    // Sorting proves the sequence; the loops below also check each pair in both directions, which
    // a sort alone need not compare.
    QCOMPARE(sortedBy(shuffled(expected), &Collation::compare), expected);
    // Every pair agrees with the sort key, either way round, with and without case, on
    // UTF-16 and UTF-8; only equal texts are equal.
    for (const QString &a : expected) {
        for (const QString &b : expected) {
            const QByteArray x = a.toUtf8();
            const QByteArray y = b.toUtf8();
            QCOMPARE(sign(Collation::compare(a, b)), keyOrder(a, b, false));
            QCOMPARE(sign(Collation::compareNoCase(a, b)), keyOrder(a, b, true));
            QCOMPARE(sign(Collation::compareUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()), false)),
                     keyOrder(a, b, false));
            QCOMPARE(sign(Collation::compareUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()), true)),
                     keyOrder(a, b, true));
            // With case counting, compare() may return 0 for identical texts only, so differences
            // of case or accent in these rows must always give an order.
            QCOMPARE(Collation::compare(a, b) == 0, a == b);
        }
    }
    // Two names that differ only in case are equal without case.
    QCOMPARE(Collation::compareNoCase(u("Angel"), u("ANGEL")), 0);
    // Trailing blanks do not count here either, so two blanks after the name leave the two equal.
    QCOMPARE(Collation::compareNoCase(u("Angel  "), u("angel")), 0);
    // Ignoring case does not ignore accents: the plain name still comes before the accented one.
    QVERIFY(Collation::compareNoCase(u("Angel"), u("\xC3\x84ngel")) < 0);
}

// Random texts, alike over long stretches, with accents that follow ASCII letters and
// characters beyond the basic plane: the quick paths give the sort key's order.
void tst_Collation::quickPathsAgreeWithTheKey()
{
    // The combining accent is a piece of its own, so it can land after any ASCII letter and change
    // the weight of a character that a quick path may already have passed. The long last piece
    // puts differences far into the text.
    const QStringList pieces = {u("a"), u("A"), u("b"), u("e"), u("E"), u(" "), u("1"), u("-"), u("\xCC\x81"),
                                u("\xC3\xA9"), u("\xC3\x89"), u("\xC3\x9F"), u("ss"), u("\xF0\x9F\x98\x80"),
                                u("\xE6\x9D\xB1"), u("Catalogue of ")};
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(12);
    auto text = [&] {
        // The shared beginning makes every pair run equal for a while before it can differ; up to
        // five pieces follow, since bounded(6) gives 0 to 5.
        QString t = u("Same start ");
        const int n = int(random.bounded(6));
        for (int i = 0; i < n; ++i)
            t += pieces.at(int(random.bounded(pieces.size())));
        return t;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString a = text();
        // About one round in four compares a text with itself plus one blank, a pair that
        // independent random texts would seldom produce.
        const QString b = random.bounded(4) == 0 ? a + u(" ") : text();
        const QByteArray x = a.toUtf8();
        const QByteArray y = b.toUtf8();
        for (bool noCase : {false, true}) {
            const int expected = keyOrder(a, b, noCase);
            const int quick = noCase ? Collation::compareNoCase(a, b) : Collation::compare(a, b);
            const int utf8 = Collation::compareUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()), noCase);
            // A plain condition builds the message only on a mismatch, which matters over 20000
            // rounds with two modes each. QFAIL leaves the function, so the first bad pair is the
            // one reported.
            if (sign(quick) != expected || sign(utf8) != expected)
                QFAIL(qPrintable(QStringLiteral("'%1' against '%2', no case %3: key %4, quick %5, UTF-8 %6")
                                     .arg(a, b).arg(noCase).arg(expected).arg(quick).arg(utf8)));
        }
    }
}

// The promise of a prefix is one-sided: if two prefixes differ, their byte order must be that of
// compare(); if they are equal, they say nothing and the full texts must be compared. The two
// "Angelic figure" texts, for instance, share their first 26 characters.
void tst_Collation::primaryPrefixOrders()
{
    const QStringList texts = {u("Angel"), u("angel  "), u("\xC3\x84ngel"), u("Angelic figure of the year"),
                               u("Angelic figure of the year 2"), u("1 Up"), u(" (Owl)"), u("\xE6\x9D\xB1"), u("Zo\xC3\xAB"),
                               u("~x"), u("\xE2\x82\xAC 5"), u("\xEF\xBC\x81"), u("!"), u("9"), u("\xD9\xA3"),
                               u("\xC3\x86sop"), u("Aesop"), u("\xF0\x9F\x98\x80")};
    for (const QString &a : texts) {
        for (const QString &b : texts) {
            // The sizes run from a single byte to the whole buffer. All `size` bytes are compared
            // below and the buffers start uninitialised, so primaryPrefix() has to fill them to
            // the end even for a short text.
            for (int size : {1, 3, 8, 32}) {
                uchar p[32];
                uchar q[32];
                const QByteArray x = a.toUtf8();
                const QByteArray y = b.toUtf8();
                Collation::primaryPrefix(x.constData(), int(x.size()), p, size);
                Collation::primaryPrefix(y.constData(), int(y.size()), q, size);
                const int c = sign(std::memcmp(p, q, size_t(size)));
                if (c != 0)
                    QCOMPARE(sign(Collation::compare(a, b)), c);
            }
        }
    }
}

// The numbers rise in the same sequence as the text order: -2 for a blank or no text, -1 for a
// sign, 0 for a digit, 1 to 26 for A to Z, 27 for another script.
void tst_Collation::initialLetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("letter");
    QTest::newRow("capital") << u("Angel") << 1;
    QTest::newRow("small") << u("angel") << 1;
    QTest::newRow("accented capital") << u("\xC3\x84ngel") << 1;
    QTest::newRow("accented small") << u("\xC3\xA9l\xC3\xA9phant") << 5;
    QTest::newRow("caron") << u("\xC4\x8C" "ajov\xC3\xA1") << 3;
    QTest::newRow("dot above") << u("\xC5\xBB\xC3\xB3\xC5\x82w") << 26;
    QTest::newRow("typed accent") << u("e\xCC\x81t\xC3\xA9") << 5;
    QTest::newRow("stroke") << u("\xC5\x81\xC3\xB3" "d\xC5\xBA") << 12;
    QTest::newRow("digit") << u("1 Up") << 0;
    QTest::newRow("sign") << u("(Boxed)") << -1;
    // A leading blank is not skipped: going on to the bracket would give -1.
    QTest::newRow("blank") << u(" (Owl)") << -2;
    QTest::newRow("empty") << QString() << -2;
    QTest::newRow("other script") << u("\xE6\x9D\xB1\xE4\xBA\xAC") << 27;
}

void tst_Collation::initialLetter()
{
    QFETCH(QString, text);
    QFETCH(int, letter);
    QCOMPARE(Collation::initialLetter(text), letter);
}

// Texts in the order expected.
void tst_Collation::numbers_data()
{
    QTest::addColumn<QStringList>("expected");
    // As text "100" would come before "25", and "1100" before "180"; by value they come after.
    QTest::newRow("amounts by value")
        << QStringList{u("5"), u("25"), u("95"), u("95.50"), u("100"), u("110"), u("180"), u("1100"), u("1150.00"),
                       u("1250")};
    // The minus sign counts, so -12.5 is below -2, and ".5" without a leading digit is read as a
    // half, between 0.05 and 5.25.
    QTest::newRow("decimals")
        << QStringList{u("-12.5"), u("-2"), u("0"), u("0.05"), u(".5"), u("5.25"), u("5.5"), u("5.75"), u("10")};
    // Equal values must not compare as 0. If they did, the stable sort would keep the shuffled
    // 0.00, 0, -0 and the row would fail. As text, "-" comes before "0", and "0.00" before "00"
    // because the point precedes the digit.
    QTest::newRow("the same value, then as text") << QStringList{u("-0"), u("0"), u("0.00"), u("00"), u("5"), u("5.0")};
    QTest::newRow("day numbers") << QStringList{u("4"), u("9999"), u("10000"), u("75000"), u("80321")};
    // "about 5" and "Circa 10" contain numbers but are not numbers as a whole, so they sort as
    // text.
    QTest::newRow("text after numbers, in text order")
        << QStringList{u("12"), u("about 5"), u("Circa 10"), u("n/a")};
}

void tst_Collation::numbers()
{
    QFETCH(QStringList, expected);
    QCOMPARE(sortedBy(shuffled(expected), &Collation::compareNumbers), expected);
    for (const QString &a : expected)
        for (const QString &b : expected) {
            const QByteArray x = a.toUtf8();
            const QByteArray y = b.toUtf8();
            // The sort key plays no part in this order, so the UTF-8 form is held against the
            // UTF-16 one, whose order the sort above has just proved.
            QCOMPARE(sign(Collation::compareNumbersUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()))),
                     sign(Collation::compareNumbers(a, b)));
        }
}

void tst_Collation::numbered_data()
{
    QTest::addColumn<QStringList>("expected");
    // The leading number goes by value and the rest as text: "02c" has the value 2 and its "c"
    // puts it after "2B", yet before "10". "II" is plain text, not a Roman number, and so follows
    // "A".
    QTest::newRow("series numbers")
        << QStringList{u("1"), u("2"), u("2a"), u("2B"), u("02c"), u("10"), u("A"), u("II"), QString()};
    // "c. 1900" does not begin with a digit, so it follows all the years, even 2001.
    QTest::newRow("years") << QStringList{u("800"), u("1950"), u("1950s"), u("1985"), u("2001"), u("c. 1900")};
    // Text of blanks alone counts as empty and goes last, the opposite of textOrder, where a
    // leading blank sorts first.
    QTest::newRow("blank last") << QStringList{u("1"), u("x"), u("   ")};
}

void tst_Collation::numbered()
{
    QFETCH(QStringList, expected);
    QCOMPARE(sortedBy(shuffled(expected), &Collation::compareNumbered), expected);
    for (const QString &a : expected)
        for (const QString &b : expected) {
            const QByteArray x = a.toUtf8();
            const QByteArray y = b.toUtf8();
            QCOMPARE(sign(Collation::compareNumberedUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()))),
                     sign(Collation::compareNumbered(a, b)));
        }
}

// A file's keys are kept in this order: a change of any weight would leave the keys of
// files out of order. So the keys are fixed here, byte for byte.
void tst_Collation::keysStayTheSame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noCase");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("letters, case")
        << u("Ab ") << false << QByteArray::fromHex("80000080000100010100020100000041000062");
    QTest::newRow("digit and sign, no case") << u("1-") << true << QByteArray::fromHex("60000140002d000101");
    QTest::newRow("accent") << u("\xC3\xA9") << true << QByteArray::fromHex("8000040020030101");
    QTest::newRow("stroke") << u("\xC3\x98") << true << QByteArray::fromHex("80000e0020033801");
    QTest::newRow("CJK") << u("\xE6\x9D\xB1") << true << QByteArray::fromHex("a067710001");
    // U+1FAE8 came with Unicode 15: it weighs by its code point alone, as in every later Qt.
    QTest::newRow("a character after Unicode 14") << u("\xF0\x9F\xAB\xA8") << true
                                                  << QByteArray::fromHex("a1fae80001");
}

void tst_Collation::keysStayTheSame()
{
    QFETCH(QString, text);
    QFETCH(bool, noCase);
    QFETCH(QByteArray, key);
    QCOMPARE(Collation::sortKey(text, noCase).toHex(), key.toHex());
}

// The keys of files written before: code points, blank-padded, upper-cased without case.
void tst_Collation::codePointsOfEarlierFiles_data()
{
    // The two numbers in each row are the expected signs of comparing a with b, first with case
    // and then without.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("cased");
    QTest::addColumn<int>("noCase");
    QTest::newRow("capitals first") << u("Angel") << u("angel") << -1 << 0;
    QTest::newRow("accented after Z") << u("\xC3\x84ngel") << u("Zebra") << 1 << 1;
    // The shorter text is treated as if filled up with blanks, so the tab (9) meets a blank (32)
    // and the longer text comes first, though it begins with the shorter one.
    QTest::newRow("below a blank") << u("a\t") << u("a") << -1 << -1;
    QTest::newRow("trailing blanks") << u("a  ") << u("a") << 0 << 0;
}

void tst_Collation::codePointsOfEarlierFiles()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, cased);
    QFETCH(int, noCase);
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    QCOMPARE(sign(Collation::compareCodePointsUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()), false)),
             cased);
    QCOMPARE(sign(Collation::compareCodePointsUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()), true)),
             noCase);
}

// A search ignoring case and accents finds a word where its search form lies inside the
// text's, and only there.
void tst_Collation::searchIgnoresCaseAndAccents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("found");
    QTest::newRow("accent on the text") << u("Édith Piaf") << u("edith") << true;
    QTest::newRow("umlaut") << u("Köln") << u("koln") << true;
    QTest::newRow("accent typed, none in the text") << u("Edith") << u("édith") << true;
    QTest::newRow("capitals typed") << u("la vie en rose") << u("VIE EN") << true;
    QTest::newRow("sharp s read as ss") << u("Straße") << u("strasse") << true;
    QTest::newRow("ligature taken apart") << u("ﬁne") << u("fin") << true;
    QTest::newRow("stroke letter") << u("Søren") << u("soren") << true;
    QTest::newRow("decomposed accent") << u("Cafe\xcc\x81") << u("café") << true;
    QTest::newRow("full-width digits") << u("No. \xef\xbc\x91\xef\xbc\x92") << u("12") << true;
    QTest::newRow("other letters fold their case") << u("ΑΘΗΝΑ") << u("αθηνα") << true;
    // The hyphen is kept and not turned into a blank, so "c 3" does not lie inside the form of
    // "C-3PO".
    QTest::newRow("signs stay signs") << u("C-3PO") << u("c 3") << false;
    QTest::newRow("a different letter") << u("Kolin") << u("koln") << false;
    // The umlaut is reduced to its base letter and not spelled out as "oe", so the form holds
    // "koln" only.
    QTest::newRow("accents do not become letters") << u("Köln") << u("koeln") << false;
}

void tst_Collation::searchIgnoresCaseAndAccents()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(bool, found);
    // Both sides go through searchForm(), so an accent or capital typed in the word is dropped
    // just as in the text; comparing a raw word would miss "Edith" for "édith".
    QCOMPARE(Collation::searchForm(text).contains(Collation::searchForm(word)), found);
}

// Every unit of the search form names the character of the text it came from, so that a
// match found in the form can be marked in the text.
void tst_Collation::searchMapsBackToTheText()
{
    std::vector<int> at;
    const QString text = u("Große Édith 𝐀");
    const QString form = Collation::searchForm(text, &at);
    QCOMPARE(form, u("grosse edith a"));
    QCOMPARE(int(at.size()), int(form.size()));
    // The sharp s at 3 becomes two units, so 3 appears twice and the form runs one ahead of the
    // text from there. The last letter is a surrogate pair at 12 and 13 that becomes a single "a",
    // which names the first half, 12.
    const std::vector<int> expected = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QCOMPARE(at, expected);
    // The position list is optional, and an empty text gives an empty form.
    QCOMPARE(Collation::searchForm(QString()), QString());
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(tst_Collation)
#include "tst_collation.moc"
