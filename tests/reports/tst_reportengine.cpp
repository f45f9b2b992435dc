// The report engine on its own: bands, pagination, growing text blocks, page images.
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "print/Fonts.h"
#include "print/ReportEngine.h"
#include "print/ReportPage.h"
#include "reports/PagePrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtTest>

using namespace ReportTest;

namespace {

// A small page: body of `bodyHeight` from y 2000; header "Head", footer "Page #" and the
// page number; a detail band with a rule, the field `value` and "End" at its foot.
ReportStructure smallStructure(int bodyHeight, int bandHeight, const QString &value)
{
    // All positions are in thousandths of an inch, so 8500 by 11000 is a Letter page. Positions
    // inside a header, footer or band are relative to its own `at`; the tests add the body's left
    // edge, 1000, to get page positions.
    ReportStructure s;
    s.pageSize = QSize(8500, 11000);
    s.body = {1000, 2000, 6000, bodyHeight};
    s.header.at = {1000, 600, 6000, 800};
    s.header.controls = {ReportControl::text({0, 100, -1, -1}, QStringLiteral("Head"))};
    s.footer.at = {1000, 10005, 6000, 167};
    s.footer.controls = {
        ReportControl::text({5177, 21, -1, -1}, QStringLiteral("Page #")),
        ReportControl::pageNumber({5552, 10, 375, 208}, QStringLiteral("s5")).right(),
    };
    ReportBand band;
    // This is the number the tests pass to print(); a number that no band carries prints nothing.
    band.number = -1;
    band.at = {0, 0, 6000, bandHeight};
    // The order matters: blockStructure inserts its block at index 2, between the field and "End".
    // "End" sits 100 above the band's foot, at 200 in a band of 300, so finding it on a page shows
    // that the band's last line got there.
    band.controls = {
        ReportControl::rule({10, 10, 5979, 0}, 10),
        ReportControl::field({63, 73, 2417, 208}, value, QStringLiteral("s45")),
        ReportControl::text({63, bandHeight - 100, -1, -1}, QStringLiteral("End")),
    };
    s.details.push_back(band);
    return s;
}

// The same with a growing text block showing `block` below the field.
ReportStructure blockStructure(int bodyHeight, int bandHeight, const QString &value,
                               const QString &block)
{
    ReportStructure s = smallStructure(bodyHeight, bandHeight, value);
    auto &controls = s.details[0].controls;
    // The block takes 300 to 352 of the band. In the bands of 500 used here "End" stands at 400,
    // below the block, so it has to move down when the block grows.
    controls.insert(controls.begin() + 2, ReportControl::textBlock({208, 300, 3000, 52}, block));
    return s;
}

// The two lists run in parallel: pages[i] holds the bytes of the file names[i], in the order the
// pages were finished.
struct Printed {
    QStringList names;
    std::vector<QByteArray> pages;
};

// Call this before the first print(), or pages finished earlier are missed. The sink keeps a
// reference to `printed`, which must therefore live as long as pages can still be finished. The
// bytes are read inside the sink because close() deletes the page files.
void collect(Report &report, Printed &printed)
{
    report.setPageSink([&printed](const QString &name) {
        printed.names << name;
        printed.pages.push_back(readFile(name));
    });
}

// Measures text in the page's own units, so the result compares directly with a control's width.
// 39370 dots per metre is 1000 dots per inch; a 9 point font is then 9 / 72 * 1000 = 125 units
// high. The one-pixel image only lends the metrics its resolution, and nothing is drawn on it.
double advanceOf(const QString &text, int points, bool italic)
{
    QFont font(resolvedFamily(QStringLiteral("Arial")));
    font.setPointSizeF(points);
    font.setItalic(italic);
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(39370);
    device.setDotsPerMeterY(39370);
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

} // namespace

// Qt Test runs each private slot as a test of its own, except initTestCase, which runs once before
// them, and the slots ending in _data, which supply the rows for the test of the same name. Each
// test builds its own Report, so none depends on what another printed.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    void everyPageHasHeaderAndNumberedFooter();
    void bandThatDoesNotFitMovesWhole();
    void growingBlockPushesTheBandDown_data();
    void growingBlockPushesTheBandDown();
    void blockTallerThanAPageContinues();
    void fieldsShowThroughPicturesAndCut();
    void pageImagesArePrivateNamedAndRemoved();
    void markupInValuesStaysText();
    void nothingPrintsBeforeOpenOrForUnknownBand();
    void pagesReadBackAsWritten();
    void damagedPageFilesAreRefused_data();
    void damagedPageFilesAreRefused();
    void foldersOfEndedProgramsAreRemoved();
};

void TestReportEngine::everyPageHasHeaderAndNumberedFooter()
{
    const QString entry = QStringLiteral("Entry");
    Report report(smallStructure(1000, 300, entry));
    QVERIFY(report.open());
    Printed printed;
    collect(report, printed);
    // Three bands of 300 fill 900 of the 1000 high body and a fourth would need 1200, so seven
    // bands split 3, 3 and 1. pageCount() counts finished pages only, which is why it says 2 until
    // endPage() closes the last one.
    for (int i = 0; i < 7; ++i)
        report.print(-1);
    QCOMPARE(report.pageCount(), 2); // the third page is still being filled
    report.endPage();
    QCOMPARE(report.pageCount(), 3);
    QCOMPARE(printed.pages.size(), size_t(3));
    for (int page = 0; page < 3; ++page) {
        const auto texts = textsOf(printed.pages[size_t(page)]);
        QVERIFY(findText(texts, QStringLiteral("Head")));
        QVERIFY(findText(texts, QStringLiteral("Page #")));
        const PageText *number = findText(texts, QString::number(page + 1));
        QVERIFY2(number, qPrintable(QStringLiteral("page %1 lacks its number").arg(page + 1)));
        // A right-aligned text reports its right edge as x, hence left edge plus width: 1000 +
        // 5552 + 375 = 6927.
        QVERIFY(number->right);
        QCOMPARE(number->x, 1000.0 + 5552 + 375);
        QCOMPARE(textList(printed.pages[size_t(page)]).count(QStringLiteral("Entry")),
                 page < 2 ? 3 : 1);
    }
    // Ending the page again adds nothing.
    report.endPage();
    QCOMPARE(report.pageCount(), 3);
}

void TestReportEngine::bandThatDoesNotFitMovesWhole()
{
    // Bands of 400 in a body of 1000: two fit, the third starts the next page at the top.
    QString shown;
    // The structure is built while `shown` is still empty, yet each print() must show its current
    // value. The field follows the caller's variable and does not keep the text it had at the
    // start, so that variable has to outlive the printing.
    Report r2(smallStructure(1000, 400, shown));
    QVERIFY(r2.open());
    Printed p2;
    collect(r2, p2);
    for (int i = 1; i <= 3; ++i) {
        shown = QStringLiteral("Band %1").arg(i);
        r2.print(-1);
    }
    r2.endPage();
    QCOMPARE(p2.pages.size(), size_t(2));
    const auto first = textsOf(p2.pages[0]);
    const auto second = textsOf(p2.pages[1]);
    QVERIFY(findText(first, QStringLiteral("Band 1")));
    QVERIFY(findText(first, QStringLiteral("Band 2")));
    QVERIFY(!findText(first, QStringLiteral("Band 3")));
    const PageText *b1 = findText(first, QStringLiteral("Band 1"));
    const PageText *b3 = findText(second, QStringLiteral("Band 3"));
    QVERIFY(b3);
    QCOMPARE(b3->y, b1->y); // both at the top of the body
    // The band moved whole: its last line went with it.
    QCOMPARE(textList(p2.pages[0]).count(QStringLiteral("End")), 2);
    QCOMPARE(textList(p2.pages[1]).count(QStringLiteral("End")), 1);
}

// `paragraphs` counts the paragraphs that have text: the empty one made by "\n\n" is left out, so
// the last row gives 3. That row mixes "\n\n" and "\r\n" to check that the pair "\r\n" counts as a
// single break.
void TestReportEngine::growingBlockPushesTheBandDown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("none") << QString() << 0;
    QTest::newRow("one short line") << QStringLiteral("A small tin soldier.") << 1;
    QTest::newRow("several paragraphs")
        << QStringLiteral("Bought at the spring fair from a dealer who had kept it in its "
                          "original box for many years, with the receipt.\n\n"
                          "The paint is worn on the left arm; the base carries the maker's "
                          "mark and the year of casting.\r\nA second figure of the same "
                          "series is still missing from the collection and is wanted.")
        << 3;
}

void TestReportEngine::growingBlockPushesTheBandDown()
{
    QFETCH(QString, text);
    QFETCH(int, paragraphs);
    const QString entry = QStringLiteral("Entry");
    // A body of 8000 holds both grown bands on one page, so the distances measured below are never
    // broken by a page change.
    Report report(blockStructure(8000, 500, entry, text));
    QVERIFY(report.open());
    Printed printed;
    collect(report, printed);
    report.print(-1);
    report.print(-1);
    report.endPage();
    QCOMPARE(printed.pages.size(), size_t(1));
    const auto texts = textsOf(printed.pages[0]);

    // The block's lines: everything that is neither the header, footer nor a fixed field.
    QStringList lines;
    std::vector<double> ys;
    std::vector<double> ends;
    // Block lines are known by their x alone: 1000 for the body plus 208 for the block. The field
    // and "End" both start at 1063. `lines` and `ys` are filled together, so an index into one
    // fits the other.
    for (const PageText &t : texts) {
        if (t.text == QLatin1String("End"))
            ends.push_back(t.y);
        else if (t.x == 1000 + 208)
            lines << t.text, ys.push_back(t.y);
    }
    QCOMPARE(ends.size(), size_t(2));
    // Every word printed once per band, in order, and no line wider than the block.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Both bands print the same text, so the lines must divide evenly, and the first half belongs
    // to the first band.
    QCOMPARE(lines.size() % 2, 0);
    const QStringList firstBand = lines.mid(0, lines.size() / 2);
    QCOMPARE(firstBand.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts), words);
    // The 1 unit of slack allows for rounding in the measured width.
    for (const QString &line : firstBand)
        QVERIFY2(advanceOf(line, 9, false) <= 3000 + 1, qPrintable(line));
    // More lines than paragraphs means that at least one paragraph was wrapped, so the width check
    // above had real line breaks to judge.
    if (paragraphs > 1)
        QVERIFY(firstBand.size() > paragraphs);

    // The second band starts below the grown first one: the grown height is the declared
    // 500 plus what the lines need beyond the block's own 52.
    const double growth = ends[1] - ends[0] - 500;
    // Both bands grow alike, so the distance from one "End" to the next is the whole height of a
    // band, and taking off 500 leaves the growth. An empty block must add nothing. The return is
    // needed because `ys` is then empty and ys.back() below would be invalid.
    if (text.isEmpty()) {
        QCOMPARE(growth, 0.0);
        return;
    }
    QVERIFY(ends[1] > ys.back());
    // The spacing can only be measured between two lines, so with a single line the growth check
    // is skipped. With, say, 6 lines, one blank line and a spacing of 140, the expected growth is
    // 7 * 140 - 52 = 928. The tolerance of one unit per line absorbs rounding that adds up.
    const double lineSpacing = firstBand.size() > 1 ? ys[1] - ys[0] : 0;
    const int blankLines = paragraphs > 1 ? 1 : 0; // "\n\n" leaves one empty line
    if (firstBand.size() > 1)
        QVERIFY(qAbs(growth - ((firstBand.size() + blankLines) * lineSpacing - 52)) <= firstBand.size());
    if (paragraphs > 1) {
        // Each paragraph starts a line; the empty line between the first two takes its
        // line too, the break of "\r\n" does not.
        const int endFirst = int(firstBand.indexOf(QRegularExpression(QStringLiteral(".*receipt\\.$"))));
        // indexOf() with a regular expression has to match the whole string, so the leading ".*"
        // is needed to find a line by its ending.
        const int endSecond = int(firstBand.indexOf(QRegularExpression(QStringLiteral(".*casting\\.$"))));
        // Both lines must be found, and in this order, before their indexes are used: -1 would
        // make the lookups below read the wrong line.
        QVERIFY(endFirst >= 0 && endSecond > endFirst);
        QVERIFY(firstBand[endFirst + 1].startsWith(QLatin1String("The paint")));
        QVERIFY(firstBand[endSecond + 1].startsWith(QLatin1String("A second")));
        QVERIFY(qAbs(ys[size_t(endFirst + 1)] - ys[size_t(endFirst)] - 2 * lineSpacing) <= 1.5);
        QVERIFY(qAbs(ys[size_t(endSecond + 1)] - ys[size_t(endSecond)] - lineSpacing) <= 1.5);
    }
}

void TestReportEngine::blockTallerThanAPageContinues()
{
    // Numbering the words makes each one unique, so a word lost, repeated or moved at a page break
    // shows up in the comparison at the end.
    QStringList words;
    for (int i = 1; i <= 1500; ++i)
        words << QStringLiteral("w%1").arg(i);
    const QString block = words.join(QLatin1Char(' '));
    const QString entry = QStringLiteral("Entry");
    // The block needs far more than the 3000 high body, so moving the band to a fresh page cannot
    // make it fit; its lines have to be divided between pages.
    Report report(blockStructure(3000, 500, entry, block));
    QVERIFY(report.open());
    Printed printed;
    collect(report, printed);
    report.print(-1);
    report.print(-1);
    report.endPage();
    QVERIFY(printed.pages.size() >= 4);
    QStringList all;
    for (const QByteArray &page : printed.pages) {
        const auto texts = textsOf(page);
        QVERIFY(findText(texts, QStringLiteral("Head")));
        QVERIFY(findText(texts, QStringLiteral("Page #")));
        for (const PageText &t : texts) {
            if (t.x == 1000 + 208) {
                all << t.text;
                // Inside the body area: its text starts below the top and ends above the bottom.
                QVERIFY(t.y > 2000 && t.y < 2000 + 3000);
            }
        }
    }
    // Both bands' blocks, whole and in order, across the pages.
    const QStringList printedWords = all.join(QLatin1Char(' ')).split(QLatin1Char(' '));
    QCOMPARE(printedWords, words + words);
    // The last page holds the foot of the second band only; the first band ended on an earlier
    // page.
    QCOMPARE(textList(printed.pages.back()).count(QStringLiteral("End")), 1);
}

void TestReportEngine::fieldsShowThroughPicturesAndCut()
{
    const QString amount = QStringLiteral("1234.5");
    const QString zero = QStringLiteral("0");
    const QString longName(45, QLatin1Char('W'));
    // The date is handed over as a day number in text form, and the picture "d1" turns it into
    // 12/25/03.
    const QString date = QString::number(Clock::dayNumber(QDate(2003, 12, 25)));
    const QString x = QStringLiteral("x");
    ReportStructure s = smallStructure(8000, 500, x);
    // This replaces all the controls of the small structure, so the "x" passed above is never
    // printed. The same 45 letters go into two fields: one 1000 wide, which cuts by width, and one
    // of natural size, which cuts by its picture.
    s.details[0].controls = {
        ReportControl::field({4844, 250, 1094, 208}, amount, QStringLiteral("N$9.2B")).right(),
        ReportControl::field({4844, 450, 1094, 208}, zero, QStringLiteral("N$9.2B")).right(),
        ReportControl::field({63, 73, 1000, 208}, longName, QStringLiteral("s45")),
        ReportControl::field({63, 300, -1, -1}, longName, QStringLiteral("s18")),
        ReportControl::field({2000, 300, 1000, 208}, date, QStringLiteral("d1")),
    };
    Report report(s);
    QVERIFY(report.open());
    Printed printed;
    collect(report, printed);
    report.print(-1);
    report.endPage();
    const auto texts = textsOf(printed.pages[0]);
    const PageText *money = findText(texts, QStringLiteral("$1,234.50"));
    QVERIFY(money);
    QVERIFY(money->right);
    QCOMPARE(money->x, 1000.0 + 4844 + 1094);
    QVERIFY(findText(texts, QStringLiteral("12/25/03")));
    // A zero amount prints nothing.
    for (const PageText &t : texts)
        QVERIFY(!t.text.startsWith(QLatin1Char('$')) || t.text == QLatin1String("$1,234.50"));
    // Cut at the control's edge; a natural-size field shows its picture's characters.
    int cut = -1, natural = -1;
    // The two W fields are told apart by height: the fixed one covers 73 to 281 in the band, the
    // natural one starts at 300, so page position 2300 separates them. Starting from -1 makes a
    // field that was not found fail the checks below.
    for (const PageText &t : texts) {
        if (t.text.startsWith(QLatin1Char('W')) && t.y < 2000 + 300)
            cut = int(t.text.size());
        else if (t.text.startsWith(QLatin1Char('W')))
            natural = int(t.text.size());
    }
    QVERIFY(cut > 0 && cut < 45);
    // Together these two checks say that the cut is the longest that fits: `cut` letters stay
    // within the 1000 units and one more would not, with 1 unit of slack for rounding on either
    // side.
    QVERIFY(advanceOf(QString(cut, QLatin1Char('W')), 9, false) <= 1000 + 1);
    QVERIFY(advanceOf(QString(cut + 1, QLatin1Char('W')), 9, false) > 1000 - 1);
    // The picture "s18" allows 18 characters, so 18 of the 45 remain.
    QCOMPARE(natural, 18);
}

void TestReportEngine::pageImagesArePrivateNamedAndRemoved()
{
    const QString entry = QStringLiteral("Entry");
    Report report(smallStructure(1000, 300, entry));
    QVERIFY(report.open());
    Printed printed;
    collect(report, printed);
    // Three bands fill the first page and the fourth starts another, which gives two files to
    // compare.
    for (int i = 0; i < 4; ++i)
        report.print(-1);
    report.endPage();
    QCOMPARE(printed.names.size(), 2);
    const QString folder = report.folder();
    QVERIFY(folder.startsWith(QDir::tempPath()));
    // Masking out the owner's bits leaves the group and other rights, and none of them may be set.
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther
                                                | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    for (const QString &name : printed.names) {
        QVERIFY(name.size() <= 80);
        QVERIFY(QFileInfo(name).isAbsolute());
        QCOMPARE(QFileInfo(name).absolutePath(), folder);
        ReportPage page;
        QString error;
        QVERIFY2(readReportPage(name, page, error), qPrintable(error));
        // 8.5 by 11 inches.
        QCOMPARE(page.size, QSize(8500, 11000));
        // Comparing the ratio of the sides keeps the check independent of the resolution
        // naturalPixels() chooses.
        QCOMPARE(double(naturalPixels(page).height()) / naturalPixels(page).width(), 11.0 / 8.5);
    }
    QVERIFY(printed.names[0] != printed.names[1]);
    // Closing the report takes away its page files and then leaves no folder either, so anything
    // needed from a page must be read before this.
    report.close();
    for (const QString &name : printed.names)
        QVERIFY(!QFile::exists(name));
    QVERIFY(!QFileInfo::exists(folder));

    // Each report has its own folder.
    Report a(smallStructure(1000, 300, entry));
    Report b(smallStructure(1000, 300, entry));
    QVERIFY(a.open() && b.open());
    QVERIFY(a.folder() != b.folder());
}

void TestReportEngine::markupInValuesStaysText()
{
    // The same text goes through a field and through a growing block. Its markup characters must
    // come out as typed, and the tab as a single space.
    const QString tricky = QStringLiteral("Tom & Jerry <b>\"1\"</b>\tend");
    Report report(blockStructure(8000, 500, tricky, tricky));
    QVERIFY(report.open());
    Printed printed;
    collect(report, printed);
    report.print(-1);
    report.endPage();
    ReportPage page;
    QString error;
    // Reading the file back shows that "&", "<" and quotes in a value do not spoil the page file
    // itself.
    QVERIFY2(readReportPage(printed.names[0], page, error), qPrintable(error));
    const QStringList texts = textList(printed.pages[0]);
    QVERIFY2(texts.contains(QStringLiteral("Tom & Jerry <b>\"1\"</b> end")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Tom & Jerry <b>\"1\"</b> end")));
}

void TestReportEngine::nothingPrintsBeforeOpenOrForUnknownBand()
{
    const QString entry = QStringLiteral("Entry");
    Report report(smallStructure(1000, 300, entry));
    Printed printed;
    collect(report, printed);
    // Both calls are ignored without an open report, and they leave nothing behind that would
    // count as a page after open().
    report.print(-1); // not open
    report.endPage();
    QCOMPARE(report.pageCount(), 0);
    QVERIFY(report.open());
    // A band that does not exist must not start a page either; otherwise endPage() would finish
    // one holding only the header and footer.
    report.print(-7); // no such band
    report.endPage();
    QCOMPARE(report.pageCount(), 0);
    QVERIFY(printed.names.isEmpty());
}

// A page with one of everything, as the engine writes them.
ReportPage samplePage()
{
    // damagedPageFilesAreRefused_data works out byte positions from this page: the font must stay
    // the only one and keep its name, and the text must stay the first item. Change the two
    // together.
    ReportPage page;
    page.size = QSize(8500, 11000);
    PageItem text;
    text.kind = PageItem::Text;
    // fontIndex() enters the font in the page's table and returns its place there; items refer to
    // fonts by that number.
    text.font = page.fontIndex(PageFont{QStringLiteral("Liberation Sans"), 9, true, false, QColor(128, 0, 0)});
    text.x = 7000;
    text.y = 1200;
    text.w = 812.5;
    text.anchorEnd = true;
    // Greek, Chinese and markup characters show whether text survives the trip through the file
    // unchanged.
    text.text = QStringLiteral("Αμφορέας & <Co> 青");
    page.items.push_back(text);
    PageItem box;
    box.kind = PageItem::Rect;
    box.x = 1010;
    box.y = 1521;
    box.w = 5979;
    box.h = 448;
    box.stroke = Qt::black;
    box.fill = QColor(255, 255, 128);
    box.lineWidth = 10;
    page.items.push_back(box);
    PageItem line;
    line.kind = PageItem::Line;
    line.x = 1010;
    line.y = 2010;
    line.w = 5979;
    line.stroke = Qt::black;
    line.lineWidth = 3;
    page.items.push_back(line);
    return page;
}

void TestReportEngine::pagesReadBackAsWritten()
{
    const ReportPage page = samplePage();
    const QString file = TestSupport::tempPath(QStringLiteral("sample.page"));
    QString error;
    QVERIFY2(writeReportPage(page, file, error), qPrintable(error));
    ReportPage back;
    QVERIFY2(readReportPage(file, back, error), qPrintable(error));
    QCOMPARE(back.size, page.size);
    QCOMPARE(back.fonts.size(), size_t(1));
    QVERIFY(back.fonts[0] == page.fonts[0]);
    QCOMPARE(back.items.size(), page.items.size());
    // Each item is compared field by field, so values an item left at their defaults, such as the
    // line's text, have to come back as well.
    for (size_t i = 0; i < page.items.size(); ++i) {
        const PageItem &a = page.items[i], &b = back.items[i];
        QCOMPARE(b.kind, a.kind);
        QCOMPARE(b.text, a.text);
        QCOMPARE(QRectF(b.x, b.y, b.w, b.h), QRectF(a.x, a.y, a.w, a.h));
        QCOMPARE(b.anchorEnd, a.anchorEnd);
        QCOMPARE(b.stroke, a.stroke);
        QCOMPARE(b.fill, a.fill);
        QCOMPARE(b.lineWidth, a.lineWidth);
    }
    // Drawn: the box's yellow where nothing covers it, white where nothing is.
    QImage image(QSize(850, 1100), QImage::Format_RGB32);
    QPainter painter(&image);
    // The page is drawn at ten units per pixel. Pixel (300, 175) is page position (3000, 1750),
    // inside the box that spans 1010 to 6989 and 1521 to 1969. Pixel (50, 50) lies clear of every
    // item. The image starts with undefined contents, so its white must come from
    // paintReportPage().
    paintReportPage(painter, back, QRectF(0, 0, 850, 1100));
    painter.end();
    QCOMPARE(image.pixelColor(300, 175), QColor(255, 255, 128));
    QCOMPARE(image.pixelColor(50, 50), QColor(Qt::white));
}

void TestReportEngine::damagedPageFilesAreRefused_data()
{
    const QByteArray good = pageBytes(samplePage());
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("first bytes");
    QTest::newRow("another kind of file") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
                                          << QStringLiteral("first bytes");
    QByteArray version = good;
    // Only the byte at 8, just past the first eight, changes, so the check of the first bytes
    // still passes and the version is what gets refused.
    version[8] = 9;
    QTest::newRow("another version") << version << QStringLiteral("another version");
    // By the sizes added up below, the font's name starts at byte 24, so a cut at 30 falls inside
    // it. The last case lacks a single byte.
    for (const int cut : {12, 30, int(good.size()) - 1})
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(cut))) << good.left(cut)
                                                                         << QStringLiteral("cut short");
    QTest::newRow("bytes after the end") << good + QByteArray("x") << QStringLiteral("more after");
    // The text's font index, right after the font table and the item count and kind.
    const int fontIndexAt = 8 + 4 + 8 + 2 + 2 + int(QByteArray("Liberation Sans").size()) + 4 + 1 + 4 + 4 + 1;
    // Every row from here starts from a fresh copy of the good bytes, so it has exactly one thing
    // wrong and its message can only come from that. The page has one font, number 0, so 7 points
    // nowhere.
    QByteArray font = good;
    font[fontIndexAt] = 7;
    QTest::newRow("font that is not there") << font << QStringLiteral("font it does not have");
    QByteArray count = good;
    // The sum above comes to 53, which puts the item count at bytes 48 to 51 and the kind at 52.
    // Two bytes of 0xff raise the count from 3 to at least 65535, so reading runs out of bytes
    // before it runs out of items.
    count[fontIndexAt - 5] = char(0xff);
    count[fontIndexAt - 4] = char(0xff);
    QTest::newRow("count beyond the file") << count << QStringLiteral("cut short");
    QByteArray number = good;
    // Four bytes of 0xff form a NaN in a 32-bit float whatever the byte order, so the value reads
    // without trouble and has to be refused for what it is.
    for (int i = 0; i < 4; ++i)
        number[fontIndexAt + 3 + i] = char(0xff); // x: not a number
    QTest::newRow("coordinate not a number") << number << QStringLiteral("impossible numbers");
    QByteArray kind = good;
    kind[fontIndexAt - 1] = 9;
    QTest::newRow("unknown item") << kind << QStringLiteral("other than text");
}

void TestReportEngine::damagedPageFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    const QString file = TestSupport::tempPath(QStringLiteral("damaged.page"));
    {
        // The inner block closes the file, which writes out its buffer, before readReportPage()
        // opens it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ReportPage page;
    QString error;
    QVERIFY(!readReportPage(file, page, error));
    QVERIFY2(error.contains(file) && error.contains(why), qPrintable(error));

    // Neither the printer nor the PDF export takes it, and a PDF already there stays.
    PagePrinter printer;
    // begin() can fail, for instance where there is no printer to use; the printer's part of the
    // test is then skipped and the PDF part still runs.
    if (printer.begin(QStringLiteral("damaged"))) {
        QVERIFY(!printer.printPage(file));
        QVERIFY2(printer.errorString().contains(QLatin1String("could not be read")),
                 qPrintable(printer.errorString()));
    }
    const QString good = TestSupport::tempPath(QStringLiteral("good.page"));
    QVERIFY(writeReportPage(samplePage(), good, error));
    const QString pdf = TestSupport::tempPath(QStringLiteral("kept.pdf"));
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("before");
    }
    // The good page comes first, so the export fails only at its second page, and even then the
    // old PDF must keep its contents. The message names the PDF as well as the reason the page was
    // refused.
    QVERIFY(!exportPdf({good, file}, pdf, QStringLiteral("damaged"), error));
    QVERIFY2(error.contains(pdf) && error.contains(why), qPrintable(error));
    QCOMPARE(readFile(pdf), QByteArray("before"));
}

void TestReportEngine::foldersOfEndedProgramsAreRemoved()
{
    // A copy of the program killed during a report, one still running, and this one.
    const QString script = QStringLiteral("mkdir -m 700 \"$0/trovella-$$-$1\" && echo ready && exec sleep 60");
    // With sh -c, the first argument after the script becomes $0, here the temp folder, and the
    // next one $1, the name's ending. $$ is the shell's process id, and exec lets sleep take over
    // that same id, so the folder's name matches processId(). The word "ready" comes only after
    // mkdir has succeeded, so waiting for output means waiting for the folder.
    QProcess killed, running;
    for (QProcess *p : {&killed, &running}) {
        p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QDir::tempPath(),
                                              p == &killed ? QStringLiteral("Kil1ed") : QStringLiteral("Run1ng")});
        QVERIFY(p->waitForStarted(5000));
        QVERIFY(p->waitForReadyRead(5000));
    }
    const QString killedFolder = QDir::tempPath() + QStringLiteral("/trovella-%1-Kil1ed").arg(killed.processId());
    const QString runningFolder = QDir::tempPath() + QStringLiteral("/trovella-%1-Run1ng").arg(running.processId());
    QVERIFY(QFileInfo(killedFolder).isDir() && QFileInfo(runningFolder).isDir());
    // A file inside makes sure that removal copes with a folder that is not empty.
    QFile page(killedFolder + QStringLiteral("/p1.page"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    killed.kill(); // SIGKILL: nothing of its own gets to tidy up
    // Waiting also collects the ended child; until then its process id would still exist and the
    // program could pass for running.
    QVERIFY(killed.waitForFinished(5000));

    Report mine(smallStructure(1000, 300, QStringLiteral("Entry")));
    QVERIFY(mine.open());
    // A folder of another name, and a link in the form of ours, are not ours to remove.
    const QString other = QDir::tempPath() + QStringLiteral("/trovella-notes");
    QVERIFY(QDir().mkpath(other));
    // The number is higher than any process id Linux gives out, so the name looks like that of an
    // ended program, and only its being a link sets it apart. It points at the other folder, so
    // following it would do harm there too.
    const QString link = QDir::tempPath() + QStringLiteral("/trovella-999999999-Link00");
    QVERIFY(QFile::link(other, link));

    // (Folders that earlier runs left in /tmp may go too.)
    QVERIFY(removeAbandonedPageFolders() >= 1);
    QVERIFY(!QFileInfo::exists(killedFolder));
    QVERIFY(QFileInfo(runningFolder).isDir());
    QVERIFY(QFileInfo(mine.folder()).isDir());
    QVERIFY(QFileInfo(other).isDir());
    // isSymLink() looks at the link itself, so this holds only if the link was left in place.
    QVERIFY(QFileInfo(link).isSymLink());

    // Once this program has ended too, the folder that was just spared must go, which shows that
    // the running process was what protected it.
    running.kill();
    QVERIFY(running.waitForFinished(5000));
    QVERIFY(removeAbandonedPageFolders() >= 1);
    QVERIFY(!QFileInfo::exists(runningFolder));
    QFile::remove(link);
    QDir(other).removeRecursively();
}

// QTEST_MAIN creates the application object that fonts and painting need before the tests run. The
// class with Q_OBJECT is declared in this .cpp file, so the code moc generates for it has to be
// included after it.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
