// The layout as declared, and the enlarged one for windows wider than 429 dialog units.
#include "CatalogueFixture.h"

#include <QtTest>

#include <algorithm>

using C = CatalogueWindow::Ctl;

namespace {

// Both rectangles are in the units that CatalogueWindow::position() returns, so they can be
// compared without conversion.
struct Place {
    int number;
    QRect declared;  // -1: the natural size, not compared
    QRect enlarged;
};

// Every control the enlarged layout moves, with both places.
std::vector<Place> places()
{
    // The enlarged places are roughly 1.55 times the declared ones: the sheet goes from 418 to 647
    // wide. They are written out because the rounding is not uniform: 9 becomes 13, though 9 x
    // 1.55 is nearly 14, while 246 becomes 381.
    std::vector<Place> p = {
        {C::SHEET, {3, 3, 418, 249}, {4, 4, 647, 385}},
        {C::TRVLIST, {9, 21, 175, 193}, {13, 32, 271, 299}},
        {C::PANELUSE, {187, 57, 230, 158}, {289, 88, 356, 244}},
        {C::BEGIN, {190, 64, -1, 12}, {294, 99, -1, 18}},
        {C::TL_NAME, {246, 62, 150, 12}, {381, 96, 232, 18}},
        {C::CATE, {190, 81, -1, 12}, {294, 125, -1, 18}},
        {C::TL_CATEGORY, {246, 79, 100, 12}, {381, 122, 155, 18}},
        {C::S1, {190, 98, -1, 12}, {294, 151, -1, 18}},
        {C::TL_SERIES, {246, 96, 70, 12}, {381, 148, 108, 18}},
        {C::REV, {324, 98, -1, 12}, {502, 151, -1, 18}},
        {C::TL_SERIESNUM, {361, 96, 50, 12}, {559, 148, 77, 18}},
        {C::S2, {190, 115, -1, 12}, {294, 178, -1, 18}},
        {C::TL_MANUF, {246, 113, 70, 12}, {381, 175, 108, 18}},
        {C::LEN, {324, 115, -1, 12}, {502, 178, -1, 18}},
        {C::TL_CONDITION, {361, 113, 50, 12}, {559, 175, 77, 18}},
        {C::S3, {190, 132, -1, 12}, {294, 204, -1, 18}},
        {C::TL_ARTIST, {246, 130, 70, 12}, {381, 201, 108, 18}},
        {C::VAL, {324, 132, -1, 12}, {502, 204, -1, 18}},
        {C::TL_VALUE, {361, 130, 50, 12}, {559, 201, 77, 18}},
        {C::LOC, {190, 149, -1, 12}, {294, 230, -1, 18}},
        {C::TL_YEAR, {246, 147, 70, 12}, {381, 227, 108, 18}},
        {C::DATE, {324, 149, -1, 12}, {502, 230, -1, 18}},
        {C::TL_LOCATION, {361, 147, 50, 12}, {559, 227, 77, 18}},
        {C::COND, {190, 166, -1, 12}, {294, 257, -1, 18}},
        {C::TL_PURDATE, {246, 164, 70, 12}, {381, 254, 108, 18}},
        {C::CUS1, {324, 166, -1, 12}, {502, 257, -1, 18}},
        {C::TL_CUSTOM1, {361, 164, 50, 12}, {559, 254, 77, 18}},
        {C::PRO, {190, 183, -1, 12}, {294, 283, -1, 18}},
        {C::TL_PURFROM, {246, 181, 70, 12}, {381, 280, 108, 18}},
        {C::CUS2, {324, 183, -1, 12}, {502, 283, -1, 18}},
        {C::TL_CUSTOM2, {361, 181, 50, 12}, {559, 280, 77, 18}},
        {C::DIR, {190, 199, -1, 12}, {294, 310, -1, 18}},
        {C::TL_PURPRICE, {246, 198, 70, 12}, {381, 306, 108, 18}},
        {C::RATE, {324, 200, -1, 12}, {502, 310, -1, 18}},
        {C::TL_CUSTOM3, {361, 198, 50, 12}, {559, 306, 77, 18}},
        {C::LISTBYSERIES, {60, 217, -1, -1}, {93, 336, -1, -1}},
    };
    // The letters keep their size of 13 and only move apart, by 20 units and now and then 21, so
    // their places are listed, not computed.
    const int letterX[] = {29, 49, 69, 89, 110, 130, 150, 170, 190, 210, 230, 251, 271,
                           291, 311, 331, 351, 372, 392, 412, 432, 452, 472, 492, 513, 533};
    // Relies on the 26 letter controls having consecutive numbers from C::A. The declared letters
    // touch: A starts at 9, B at 22 and Z at 334.
    for (int k = 0; k < 26; ++k)
        p.push_back({C::A + k, {9 + 13 * k, 235, 13, 13}, {letterX[k], 364, 13, 13}});
    // The buttons also stay 25 wide. Declared, they stand edge to edge; enlarged, steps of 38 or
    // 39 leave gaps of 13 or 14 between them.
    const int buttonX[] = {317, 355, 394, 433, 472, 510, 549, 588};
    for (int k = 0; k < 8; ++k)
        p.push_back({C::NEW + k, {205 + 25 * k, 20, 25, 25}, {buttonX[k], 34, 25, 25}});
    // The declared steps are 25 except for the last two, 24 and 23, so a formula like that of the
    // buttons would not fit.
    const int captionDeclared[] = {207, 232, 257, 282, 307, 332, 356, 379};
    const int captionX[] = {320, 359, 398, 437, 475, 514, 553, 587};
    for (int k = 0; k < 8; ++k)
        p.push_back({C::ADDPIC + k, {captionDeclared[k], 47, -1, -1}, {captionX[k], 69, -1, -1}});
    return p;
}

// Gives failure messages the order x, y, width, height, the same as in the table.
QString describe(const QRect &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestResolution : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("enlarged");
        // 429 is the last width that keeps the declared layout and 430 the first that enlarges it.
        // 1200 expects the same places as 430, since the enlarged layout is fixed and does not
        // grow further.
        QTest::newRow("narrow") << 300 << false;
        QTest::newRow("exactly 429") << 429 << false;
        QTest::newRow("430") << 430 << true;
        QTest::newRow("very wide") << 1200 << true;
    }

    void layoutByWidth()
    {
        // The width is passed as a number and the window is not resized, so the result does not
        // depend on the screen.
        QFETCH(int, width);
        QFETCH(bool, enlarged);
        ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
        CatalogueWindow window;
        window.open();
        // Taken before the layout is applied, because the group is not in the table and can only
        // be compared with itself.
        const QRect groupBefore = window.position(C::LETTER);

        QCOMPARE(window.applyWideLayoutIfWide(width), enlarged);

        for (const Place &p : places()) {
            // For TL_NAME, width 429 expects (246, 62, 150, 12) and width 430 expects (381, 96,
            // 232, 18).
            const QRect want = enlarged ? p.enlarged : p.declared;
            const QRect got = window.position(p.number);
            const QString where = QStringLiteral("control %1: %2, expected %3")
                                      .arg(p.number).arg(describe(got), describe(want));
            QVERIFY2(got.x() == want.x() && got.y() == want.y(), qPrintable(where));
            // Width and height are tested separately because a prompt leaves only its width open,
            // while a picture caption leaves both.
            if (want.width() >= 0)
                QVERIFY2(got.width() == want.width(), qPrintable(where));
            if (want.height() >= 0)
                QVERIFY2(got.height() == want.height(), qPrintable(where));
        }
        // The letter group itself stays; only its buttons move.
        QCOMPARE(window.position(C::LETTER), groupBefore);

        // The switch to the enlarged layout is announced by exactly one sound; keeping the
        // declared one is silent.
        QCOMPARE(dialogs.sounds.size(), size_t(enlarged ? 1 : 0));
        if (enlarged)
            QCOMPARE(dialogs.sounds.front(), Sound::Exclamation);
    }

    // Prompts keep their natural width when they move.
    void promptsKeepTheirWidth()
    {
        TestSupport::scriptDialogs();
        CatalogueWindow window;
        window.open();
        // The table marks prompt widths as -1 and so cannot catch a change; this test compares one
        // prompt with itself.
        const int before = window.position(C::PRO).width();
        window.applyWideLayoutIfWide(430);
        QCOMPARE(window.position(C::PRO).width(), before);
    }

    // Start-up decides from the window's own width, once: resizing afterwards changes
    // nothing.
    void startUpDecidesOnce()
    {
        ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
        // Cleared before the window exists, so that settings kept from an earlier run cannot
        // influence start-up.
        Fixture::clearSettings();
        CatalogueWindow window;
        window.open();
        window.startUp();
        Fixture::settle();
        // Judged on the width the window has once maximized, which start-up waits for.
        const bool wide = window.widthUnits() > 429;
        // Only the exclamation is counted, so other sounds made during start-up do not matter.
        // Either outcome is accepted, but sound and sheet must agree with the measured width.
        QCOMPARE(std::count(dialogs.sounds.begin(), dialogs.sounds.end(), Sound::Exclamation), wide ? 1 : 0);
        const QRect sheet = window.position(C::SHEET);
        QCOMPARE(sheet, wide ? QRect(4, 4, 647, 385) : QRect(3, 3, 418, 249));
        // Halving can take a wide window below the limit, for example from 800 units to 400, and
        // the enlarged places must still stay.
        window.frame()->resize(window.frame()->size() / 2);
        Fixture::settle();
        QCOMPARE(window.position(C::SHEET), sheet);
        // The collection file is reached through TROVEL and is not a member of this local window,
        // so one opened by start-up is closed here.
        if (TROVEL::file().isOpen())
            TROVEL::file().close();
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestResolution)
#include "tst_resolution.moc"
