// The print preview window and its two dialogs, driven with real input on real widgets
// over real page files.
#include "PreviewFixture.h"
#include "TestSupport.h"

#include "reports/Preview.h"
#include "core/Trovel.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using PreviewFixture::makePages;

namespace {
// Gives the whole file, or an empty array when it cannot be opened. A missing file and an empty
// one therefore look alike, so callers compare against content that is not empty: the PDF header
// or "before".
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace
using Ctl = PreviewWindow::Ctl;

namespace {

// Runs the events already queued, in four passes, because handling one event may post another: a
// posted command changes the layout, and that asks for a repaint. It does not wait for work that
// has yet to arrive, so tests that look at drawn pages call waitUntilIdle on the renderer first.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// A started preview over `pages` pages, driven without its own loop.
struct Preview {
    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // goes before the queue it was built over.
    PreviewQueue queue;
    std::unique_ptr<PreviewWindow> w;

    // Calls start() and not run(), so control comes back to the test with the window open. From
    // then on nothing is handled unless the test pumps events, which is what settle() is for.
    explicit Preview(int pages, QSizeF inches = QSizeF(8.5, 11)) : queue(makePages(pages, inches))
    {
        w = std::make_unique<PreviewWindow>(queue);
        w->start();
        // Clicks sent through the window handle need a window that the platform has really put on
        // the screen.
        QVERIFY(QTest::qWaitForWindowExposed(w->frame()));
        settle();
    }
    PreviewWindow *operator->() const { return w.get(); }
    PreviewWindow &operator*() const { return *w; }
    // Pages count from 1 here as in the queue: page(1) is the file that makePages wrote first.
    QString page(int n) const { return queue.at(n).PRINTPREVIEWIMAGE; }
};

// The part of the frame without menu bar, tool bar and status bar. Control positions and the
// window's size in dialog units are measured in it. The cast relies on the frame being a
// QMainWindow.
QWidget *clientOf(Window &w)
{
    return static_cast<QMainWindow *>(w.frame())->centralWidget();
}

// Sizes the window so that its client area is exactly wu x hu dialog units.
bool setClientUnits(Window &w, int wu, int hu)
{
    // Returns false if the size could not be reached exactly, so callers wrap it in QVERIFY: the
    // expected numbers in the layout tests hold for that one size.
    QWidget *frame = w.frame();
    if (frame->isMaximized())
        frame->showNormal();
    QWidget *client = clientOf(w);
    const QSize target = w.toPixels(QSize(wu, hu));
    // The frame can only be sized as a whole, so it is changed by what the client area lacks: a
    // client 10 pixels too wide makes the frame 10 pixels narrower. The layout may answer with
    // another size than asked, hence up to five attempts with the events run in between.
    for (int i = 0; i < 5 && client->size() != target; ++i) {
        frame->resize(frame->size() + target - client->size());
        settle();
    }
    return w.widthUnits() == wu && w.heightUnits() == hu;
}

// The sign of `steps` picks the key: 2 sends Up twice, -1 sends Down once, and 0 sends no key but
// still moves the focus. Callers count on one key press changing the value by one.
void stepSpin(Window &w, int control, int steps)
{
    QWidget *spin = w.widget(control);
    spin->setFocus();
    for (int i = 0; i < qAbs(steps); ++i)
        QTest::keyClick(spin, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    settle();
}

// Selecting everything first makes the typed text replace the old number instead of being added to
// it. With `enter` false the text is left in the editor without Return, so a test can check that
// the next action, such as OK or the close box, still takes it.
void typeIntoSpin(Window &w, int control, const QString &text, bool enter = true)
{
    auto *spin = qobject_cast<QAbstractSpinBox *>(w.widget(control));
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    if (enter)
        QTest::keyClick(spin, Qt::Key_Return);
    settle();
}

// Reads the number the widget holds, not the window's variable. Tests compare both, since either
// could lag behind the other.
int spinValue(Window &w, int control)
{
    return static_cast<QSpinBox *>(w.widget(control))->value();
}

// Works out the steps from the window's present grid, so it can be called in any state. From 1 x 1
// to 2 x 2 it presses Up once in each spin; each press goes through the window's own handling, as
// a user's would.
void setGrid(PreviewWindow &w, int across, int down)
{
    stepSpin(w, Ctl::PAGESACROSS, across - w.PAGESACROSS);
    stepSpin(w, Ctl::PAGESDOWN, down - w.PAGESDOWN);
}

// A click as the user makes it: through the window, onto what lies under the point.
void clickOn(Window &w, int control)
{
    // The click goes to the native window at the target's centre, and Qt finds the widget under
    // it. Sent straight to the widget it would arrive even if something covered it, and a
    // thumbnail's image and its box share one rectangle.
    QWidget *target = w.widget(control);
    QVERIFY(target);
    const QPoint at = target->mapTo(w.frame(), target->rect().center());
    QTest::mouseClick(w.frame()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

// Finds an action anywhere below the frame. The text must match exactly, with the ampersand of its
// mnemonic: "&Print", not "Print". The first match wins, and no match gives nullptr.
QAction *menuAction(Window &w, const QString &text)
{
    const auto actions = w.frame()->findChildren<QAction *>();
    for (QAction *a : actions)
        if (a->text() == text)
            return a;
    return nullptr;
}

// Runs `answer` on the pop-up menu once it is open (waiting up to 30 s, as answerDialog).
void answerPopup(std::function<void(QMenu *)> answer)
{
    // Must be called before the action that opens the menu, because an open menu holds the caller
    // in a loop of its own; the timer fires inside that loop. The lambda keeps copies of `answer`
    // and `tries`, as this function has returned long before the first poll.
    auto *poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, tries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Polls that find no menu are counted: 3000 of them at 10 ms make the 30 s. After the last
        // one the timer stops and `answer` is not called.
        if (!menu && ++*tries < 3000)
            return;
        // Stopped before the answer runs, since the answer may process events and the timer would
        // then fire again and answer twice. The timer is still emitting its signal here, so it is
        // deleted later and not at once.
        poll->stop();
        poll->deleteLater();
        if (menu)
            answer(menu);
    });
    poll->start();
}

// Runs `answer` once the window that `running` finds is open (a modal dialog). A loaded
// machine may take seconds to open it, so the poll waits up to 30 s; an answer that failed
// closes the window, so that a failure never leaves the test waiting in its loop.
template <typename W> void answerDialog(std::function<W *()> running, std::function<void(W &)> answer)
{
    // To be called before the dialog is opened, as with answerPopup. Callers name W themselves,
    // because it cannot be deduced from a lambda passed as a std::function. What an answer
    // captures by reference must live until the dialog has closed.
    auto *poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, running, answer, tries] {
        W *w = running();
        // A window that exists but has not entered its loop yet is not ready for input, so both
        // conditions must hold before the answer runs. When the tries run out with no window
        // found, there is nothing to answer or close.
        if ((!w || !w->isRunning()) && ++*tries < 3000)
            return;
        poll->stop();
        poll->deleteLater();
        if (w) {
            answer(*w);
            // A failed QVERIFY or QCOMPARE returns from the answer alone and skips the click that
            // would have closed the dialog.
            if (QTest::currentTestFailed() && w->isRunning())
                w->postClose();
        }
    });
    poll->start();
}

// True if place k, counted from 1, is visible and holds the given page. Place 3 is control
// FIRSTIMAGE + 2 with its box at FIRSTBOX + 2, and both must be visible. It compares the page's
// file path, so it holds before the page has been drawn.
bool shows(const Preview &p, int k, int page)
{
    PageThumbnail *t = p->thumbnail(k);
    return t && !p->isHidden(Ctl::FIRSTIMAGE + k - 1) && !p->isHidden(Ctl::FIRSTBOX + k - 1)
        && t->page() == p.page(page);
}

// For a place beyond the last page: with 7 pages and a 2 x 2 grid starting at page 5, place 4
// would be page 8. Such a place still exists but is hidden, unlike in zoom mode, where the
// thumbnails are removed altogether.
bool hiddenThumbnail(const Preview &p, int k)
{
    return p->isHidden(Ctl::FIRSTIMAGE + k - 1) && p->isHidden(Ctl::FIRSTBOX + k - 1);
}

// Allows six steps per channel for what scaling and drawing do to a colour. Neighbouring pages are
// 47 degrees of hue apart, a far larger difference, so the tolerance cannot take one for the next.
bool closeColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6
        && qAbs(a.blue() - b.blue()) <= 6;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test itself:
// it supplies the rows for the slot of the same name, which then runs once per row and reads its
// values with QFETCH.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    // Runs before every test and before every data row. The export test expects exactly one file
    // dialog per row, so it depends on each row starting with an empty record.
    void init() { TestSupport::scriptDialogs(); }

    void sevenPagesTwoByTwoForwardAndBack();
    void jumpToLastOfFivePages();
    void singleThumbnailStepsByOnePage();
    void thumbnailsFitTheCell_data();
    void thumbnailsFitTheCell();
    void realPageShapesKeepTheirShape();
    void thumbnailsShowTheirPages();
    void pagesDrawnOnceShowAtOnce();
    void clickThumbnailZoomsAndClickPageReturns();
    void zoomChoicesFromTheMenu_data();
    void zoomChoicesFromTheMenu();
    void zoomInAndOutStepThroughTheChoices();
    void zoomModeStepsByOnePageAndStopsAtTheEnds();
    void resizingRecomputes();
    void popupMarksTheCurrentChoice_data();
    void popupMarksTheCurrentChoice();
    void popupReappliesOrDoesNothing_data();
    void popupReappliesOrDoesNothing();
    void gridSpinReturnsToThumbnails();
    void outOfRangeSpinValuesAreClamped_data();
    void outOfRangeSpinValuesAreClamped();
    void singlePageDisablesPagingControls();
    void changeDisplayDialog_data();
    void changeDisplayDialog();
    void jumpDialogAnswers_data();
    void jumpDialogAnswers();
    void jumpDialogRefusesPagesOutsideTheReport_data();
    void jumpDialogRefusesPagesOutsideTheReport();
    void globalResponse_data();
    void globalResponse();
    void unreadablePageImages();
    void runsFromAnotherWindowsHandler();
    void exportPdfFromTheMenu_data();
    void exportPdfFromTheMenu();
    void zoomedPageStandsOutFromTheBackground();
    void acrossTwoOnTheLastPageShowsTwoPages();
};

// Seven pages in a grid of four make two blocks, 1-4 and 5-7. Next and Previous move by a whole
// block, 1 + 4 = 5 and back, and each is disabled where its block would lie outside the report.
void TestPreview::sevenPagesTwoByTwoForwardAndBack()
{
    Preview p(7);
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 7"));
    // The page spin tells its range in the first zone of the status bar.
    QApplication::setActiveWindow(p->frame());
    // The text appears when the spin gets the focus, and Qt gives keyboard focus only within the
    // active window, so the frame has to be activated first.
    p->widget(Ctl::CURRENTPAGE)->setFocus();
    settle();
    const auto zones = static_cast<QMainWindow *>(p->frame())->statusBar()->findChildren<QLabel *>();
    QVERIFY(!zones.isEmpty());
    QCOMPARE(zones.front()->text(), QStringLiteral("Enter a page number from 1 to 7"));
    setGrid(*p, 2, 2);
    QCOMPARE(p->THUMBNAILSPRESENT, 4);
    for (int k = 1; k <= 4; ++k)
        QVERIFY2(shows(p, k, k), qPrintable(QString::number(k)));
    QCOMPARE(p->pageText(), QStringLiteral("Pages 1-4 of 7"));
    QCOMPARE(p->zoomText(), QStringLiteral("No Zoom"));
    QVERIFY(!p->isEnabled(Ctl::PREVIOUS));
    QVERIFY(p->isEnabled(Ctl::NEXT));

    QTest::keyClick(p->frame(), Qt::Key_PageDown); // posts Next
    settle();
    QCOMPARE(p->CURRENTPAGE, 5);
    QVERIFY(shows(p, 1, 5) && shows(p, 2, 6) && shows(p, 3, 7));
    QVERIFY(hiddenThumbnail(p, 4));
    QCOMPARE(p->pageText(), QStringLiteral("Pages 5-7 of 7"));
    QVERIFY(!p->isEnabled(Ctl::NEXT));
    QVERIFY(p->isEnabled(Ctl::PREVIOUS));
    // The spin must follow a page change that did not come from itself; otherwise its next step
    // would start from an old number.
    QCOMPARE(spinValue(*p, Ctl::CURRENTPAGE), 5);

    // Next past the last block is refused.
    p->post(Event::Accepted, Ctl::NEXT);
    // Posted although the button is disabled: the command's handler has to refuse it too, not just
    // the button.
    settle();
    QCOMPARE(p->CURRENTPAGE, 5);

    QTest::keyClick(p->frame(), Qt::Key_PageUp);
    settle();
    QCOMPARE(p->CURRENTPAGE, 1);
    for (int k = 1; k <= 4; ++k)
        QVERIFY(shows(p, k, k));
    QCOMPARE(p->pageText(), QStringLiteral("Pages 1-4 of 7"));
    QVERIFY(!p->isEnabled(Ctl::PREVIOUS));
    QVERIFY(p->isEnabled(Ctl::NEXT));

    // Previous at the start stays on page 1.
    p->post(Event::Accepted, Ctl::PREVIOUS);
    settle();
    QCOMPARE(p->CURRENTPAGE, 1);
}

void TestPreview::jumpToLastOfFivePages()
{
    Preview p(5);
    setGrid(*p, 2, 2);
    // Put in place before the menu item is triggered, because the trigger leads into the dialog's
    // own loop and the test gets no turn until the dialog closes.
    answerDialog<JumpWindow>(&innermostRunning<JumpWindow>, [](JumpWindow &j) {
        QCOMPARE(j.frame()->windowTitle(), QStringLiteral("Jump to a Report Page"));
        QCOMPARE(j.rangeHigh(JumpWindow::Ctl::JUMPPAGE), 5);
        // No Enter here, so the 5 is still uncommitted text when OK is clicked and the click has
        // to take it in.
        typeIntoSpin(j, JumpWindow::Ctl::JUMPPAGE, QStringLiteral("5"), false);
        QTest::mouseClick(j.widget(JumpWindow::Ctl::OKBUTTON), Qt::LeftButton);
    });
    QAction *jump = menuAction(*p, QStringLiteral("&Jump to a page"));
    QVERIFY(jump);
    jump->trigger();
    settle();
    QCOMPARE(p->CURRENTPAGE, 5);
    QVERIFY(shows(p, 1, 5));
    // Page 5 takes the first place; places 2 to 4 would be pages 6 to 8, which the report does not
    // have. With one page visible the text is in the singular.
    for (int k = 2; k <= 4; ++k)
        QVERIFY(hiddenThumbnail(p, k));
    QCOMPARE(p->pageText(), QStringLiteral("Page 5 of 5"));
    QVERIFY(!p->isEnabled(Ctl::NEXT));
    QVERIFY(p->isEnabled(Ctl::PREVIOUS));
}

// With one thumbnail the block is one page, so Next and Previous move by one.
void TestPreview::singleThumbnailStepsByOnePage()
{
    Preview p(7);
    QCOMPARE(p->THUMBNAILSPRESENT, 1);
    // Both commands wait in the queue and are handled in turn by one settle(): 1 to 2, then 2 to
    // 3. The second must start from the page the first one reached.
    p->post(Event::Accepted, Ctl::NEXT);
    p->post(Event::Accepted, Ctl::NEXT);
    settle();
    QCOMPARE(p->CURRENTPAGE, 3);
    QVERIFY(shows(p, 1, 3));
    QCOMPARE(p->pageText(), QStringLiteral("Page 3 of 7"));
    p->post(Event::Accepted, Ctl::PREVIOUS);
    settle();
    QCOMPARE(p->CURRENTPAGE, 2);
    QCOMPARE(p->pageText(), QStringLiteral("Page 2 of 7"));

    // One page before the end Next still leads to the last page; on the last it is
    // disabled and refused.
    typeIntoSpin(*p, Ctl::CURRENTPAGE, QStringLiteral("6"));
    // From page 6 the next block starts at 6 + 1 = 7, which is still in the report, so Next has to
    // be enabled.
    QVERIFY(p->isEnabled(Ctl::NEXT));
    p->post(Event::Accepted, Ctl::NEXT);
    settle();
    QCOMPARE(p->CURRENTPAGE, 7);
    QCOMPARE(p->pageText(), QStringLiteral("Page 7 of 7"));
    QVERIFY(!p->isEnabled(Ctl::NEXT));
    p->post(Event::Accepted, Ctl::NEXT);
    settle();
    QCOMPARE(p->CURRENTPAGE, 7);
}

void TestPreview::thumbnailsFitTheCell_data()
{
    // The numbers are dialog units. Each grid keeps one unit free at both edges and three between
    // cells, so n cells lose 3n - 1 units: 2 for one, 5 for two, 29 for ten. Every division
    // truncates.
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("clientHeight");
    // Height divided by width, so 2.0 is a page twice as high as wide.
    QTest::addColumn<double>("pageRatio");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The top left corners of the first and the last place. Together they fix both the centring
    // and the gaps of the whole grid.
    QTest::addColumn<QPoint>("firstAt");
    QTest::addColumn<QPoint>("lastAt");

    // 2 x 2 in 400 x 300: cells of (400 - 5) / 2 = 197 by (300 - 5) / 2 = 147; the grid is
    // centred, the room the pages' shape leaves shared on both sides.
    QTest::newRow("page taller than the cell")
        << 2 << 2 << 400 << 300 << 2.0 << 73 << 147 << QPoint(125, 1) << QPoint(201, 151);
    // The cell's width decides: 197 wide gives 197 * 0.5 = 98 high. The two rows take 2 * 98 + 3 =
    // 199 of the 300 units, so the grid starts at (300 - 199) / 2 = 50 and the second row at 50 +
    // 98 + 3 = 151.
    QTest::newRow("page wider than the cell")
        << 2 << 2 << 400 << 300 << 0.5 << 197 << 98 << QPoint(1, 50) << QPoint(201, 151);
    // 1 x 1 in 402 x 202: one cell of 400 by 200, the page's own shape.
    QTest::newRow("equal ratios") << 1 << 1 << 402 << 202 << 0.5 << 400 << 200 << QPoint(1, 1)
                                  << QPoint(1, 1);
    // 1 x 1 in 600 x 300: a letter page as high as the window, in its middle.
    QTest::newRow("one page in a wide window")
        << 1 << 1 << 600 << 300 << 11.0 / 8.5 << 230 << 298 << QPoint(185, 1) << QPoint(185, 1);
    // 10 x 10: cells of (400 - 29) / 10 = 37 by (300 - 29) / 10 = 27, letter paper.
    QTest::newRow("10 x 10 letter")
        << 10 << 10 << 400 << 300 << 11.0 / 8.5 << 20 << 27 << QPoint(86, 1) << QPoint(293, 271);
}

void TestPreview::thumbnailsFitTheCell()
{
    QFETCH(int, across);
    QFETCH(int, down);
    QFETCH(int, clientWidth);
    QFETCH(int, clientHeight);
    QFETCH(double, pageRatio);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, firstAt);
    QFETCH(QPoint, lastAt);

    // The largest grid has 10 x 10 = 100 places, so 200 pages fill every place in every row of the
    // table.
    Preview p(200);
    setGrid(*p, across, down);
    QVERIFY(setClientUnits(*p, clientWidth, clientHeight));
    // The ratio is set by hand, so the row's numbers do not depend on the shape of the page files.
    // CHANGEDISPLAY then lays the grid out again with it.
    p->IMAGEASPECTRATIO = pageRatio;
    p->CHANGEDISPLAY();
    QCOMPARE(p->THUMBNAILWIDTH, width);
    QCOMPARE(p->THUMBNAILHEIGHT, height);

    const int last = across * down;
    // Image and box must cover the same rectangle. The last place of a 10 x 10 grid is control
    // FIRSTIMAGE + 99.
    QCOMPARE(p->position(Ctl::FIRSTIMAGE + last - 1), QRect(lastAt, QSize(width, height)));
    QCOMPARE(p->position(Ctl::FIRSTBOX + last - 1), QRect(lastAt, QSize(width, height)));
    QCOMPARE(p->position(Ctl::FIRSTIMAGE), QRect(firstAt, QSize(width, height)));
    // Placed in the client area below the tool bar, at their size in pixels.
    QWidget *first = p->widget(Ctl::FIRSTIMAGE);
    QCOMPARE(first->parentWidget(), clientOf(*p));
    QCOMPARE(first->geometry(),
             QRect(p->toPixels(firstAt.x(), firstAt.y()), p->toPixels(QSize(width, height))));
}

void TestPreview::realPageShapesKeepTheirShape()
{
    // A narrow, tall page fills the cell's height; a wide, low one fills its width.
    for (const QSizeF inches : {QSizeF(3, 11), QSizeF(11, 3)}) {
        // Unlike in thumbnailsFitTheCell, the ratio here is the one the window read from the page
        // files, so this covers the way from the file to the layout.
        Preview p(4, inches);
        setGrid(*p, 2, 2);
        QVERIFY(setClientUnits(*p, 400, 300));
        p->CHANGEDISPLAY();
        const bool tall = inches.height() > inches.width();
        if (tall) {
            // The cells are those of the 2 x 2 rows above, 197 by 147. A tall page uses up the
            // height and leaves width over; a wide page does the opposite.
            QCOMPARE(p->THUMBNAILHEIGHT, 147);
            QVERIFY(p->THUMBNAILWIDTH < 197);
        } else {
            QCOMPARE(p->THUMBNAILWIDTH, 197);
            QVERIFY(p->THUMBNAILHEIGHT < 147);
        }
        // The thumbnail has the page's shape, within the unit that truncation takes off.
        const double off = tall ? p->THUMBNAILHEIGHT / p->IMAGEASPECTRATIO - p->THUMBNAILWIDTH
                                : p->THUMBNAILWIDTH * p->IMAGEASPECTRATIO - p->THUMBNAILHEIGHT;
        // `off` is the fraction lost by cutting the shorter side to whole units. An exact 73.5
        // stored as 73 gives 0.5. Below 0 the side would have been rounded up, and from 1 on the
        // thumbnail would not have the page's shape.
        QVERIFY2(off >= 0 && off < 1, qPrintable(QString::number(off)));
    }
}

void TestPreview::thumbnailsShowTheirPages()
{
    Preview p(7);
    setGrid(*p, 2, 2);
    // Moves to the second block first, so place k shows page 4 + k and a thumbnail left over from
    // the first block would have the wrong colour.
    p->post(Event::Accepted, Ctl::NEXT);
    settle();
    // Once the renderer is idle the finished pages still have to reach the widgets, hence the
    // second settle() before the pixels are read.
    QVERIFY(p->renderer().waitUntilIdle(20000));
    settle();
    for (int k = 1; k <= 3; ++k) {
        QVERIFY(p->thumbnail(k)->isDrawn());
        const QImage shot = p->widget(Ctl::FIRSTIMAGE + k - 1)->grab().toImage();
        // Four fifths down the middle lies below the page number, which starts at a third of the
        // height and is about a third of the page's width high. The pixel there is the page's own
        // colour.
        const QColor seen = shot.pixelColor(shot.width() / 2, shot.height() * 4 / 5);
        QVERIFY2(closeColour(seen, PreviewFixture::pageColour(4 + k)),
                 qPrintable(QStringLiteral("thumbnail %1 shows %2").arg(k).arg(seen.name())));
    }
}

void TestPreview::pagesDrawnOnceShowAtOnce()
{
    Preview p(30);
    setGrid(*p, 3, 3);
    QVERIFY(p->renderer().waitUntilIdle(20000));
    // Taken with pages 1-9 drawn and the renderer idle. Moving back and forth may add pages drawn
    // ahead but must not drop any, so the later count is compared with >=.
    const int drawn = p->renderer().cachedCount();
    // The next block was drawn ahead, and the first one is kept: back and forth needs no
    // drawing at all.
    for (int step = 0; step < 2; ++step) {
        // dispatch handles the command before it returns, and no events run between it and the
        // check. A page that still had to be drawn would be found undrawn here.
        p->dispatch(Event::Accepted, step == 0 ? Ctl::NEXT : Ctl::PREVIOUS);
        for (int k = 1; k <= 9; ++k)
            QVERIFY2(p->thumbnail(k)->isDrawn(), qPrintable(QString::number(k)));
    }
    QVERIFY(p->renderer().waitUntilIdle(20000));
    QVERIFY(p->renderer().cachedCount() >= drawn);
}

void TestPreview::clickThumbnailZoomsAndClickPageReturns()
{
    Preview p(7);
    setGrid(*p, 2, 2);
    p->post(Event::Accepted, Ctl::NEXT);
    settle();
    QCOMPARE(p->CURRENTPAGE, 5);

    // The block starts at page 5, so its third place is page 7.
    clickOn(*p, Ctl::FIRSTIMAGE + 2); // the third thumbnail
    QCOMPARE(p->CURRENTPAGE, 7);
    // The flags are quint8, so the expected values are cast to the same type for QCOMPARE.
    QCOMPARE(p->ZOOMPAGEWIDTH, quint8(1));
    QCOMPARE(p->ZOOMNOZOOM, quint8(0));
    QCOMPARE(p->ZOOMPRESENT, quint8(1));
    // Zooming removes the thumbnails and does not merely hide them, so their controls must no
    // longer exist.
    QCOMPARE(p->THUMBNAILSPRESENT, 0);
    QVERIFY(!p->exists(Ctl::FIRSTIMAGE) && !p->exists(Ctl::FIRSTBOX));
    QVERIFY(p->exists(Ctl::ZOOMPAGE) && !p->isHidden(Ctl::ZOOMPAGE));
    QCOMPARE(p->pageText(), QStringLiteral("Page 7 of 7"));
    QCOMPARE(p->zoomText(), QStringLiteral("Zoom (Page Width)"));
    QVERIFY(p->isChecked(Ctl::ZOOMPAGEWIDTH) && !p->isChecked(Ctl::ZOOMNOZOOM));
    // Page width means the client's width over the page's width, both in dialog units. The same
    // division on the same values gives the same double, so an exact comparison holds.
    QCOMPARE(p->ZOOMMODIFIER, double(p->widthUnits()) / p->IMAGEWIDTH);
    auto *view = qobject_cast<QScrollArea *>(p->widget(Ctl::ZOOMPAGE));
    QVERIFY(view);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The page's width is cut to whole dialog units before it becomes pixels, so it may miss the
    // client's width by up to one unit.
    QVERIFY(qAbs(view->widget()->width() - clientOf(*p)->width()) <= p->toPixels(1, 0).x());

    clickOn(*p, Ctl::ZOOMPAGE);
    QCOMPARE(p->ZOOMNOZOOM, quint8(1));
    QCOMPARE(p->ZOOMPRESENT, quint8(0));
    QVERIFY(!p->exists(Ctl::ZOOMPAGE));
    // The page clicked on stays the current one, and the grid now starts there: page 7 is in place
    // 1, not back in place 3 of the block that began at page 5.
    QCOMPARE(p->CURRENTPAGE, 7);
    QCOMPARE(p->THUMBNAILSPRESENT, 4);
    QVERIFY(shows(p, 1, 7));
    for (int k = 2; k <= 4; ++k)
        QVERIFY(hiddenThumbnail(p, k));
    QCOMPARE(p->pageText(), QStringLiteral("Page 7 of 7"));
    QCOMPARE(p->zoomText(), QStringLiteral("No Zoom"));
}

// Page Width is left out, because its modifier depends on the window's size. It is covered by
// clickThumbnailZoomsAndClickPageReturns and resizingRecomputes.
void TestPreview::zoomChoicesFromTheMenu_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("control");
    QTest::addColumn<double>("modifier");
    QTest::addColumn<QString>("zoomText");

    QTest::newRow("50") << QStringLiteral("&50 Percent") << int(Ctl::ZOOM50) << 0.5 << QStringLiteral("Zoom (50%)");
    QTest::newRow("75") << QStringLiteral("&75 Percent") << int(Ctl::ZOOM75) << 0.75 << QStringLiteral("Zoom (75%)");
    QTest::newRow("100") << QStringLiteral("&100 Percent") << int(Ctl::ZOOM100) << 1.0 << QStringLiteral("Zoom (100%)");
    QTest::newRow("200") << QStringLiteral("&200 Percent") << int(Ctl::ZOOM200) << 2.0 << QStringLiteral("Zoom (200%)");
    QTest::newRow("300") << QStringLiteral("&300 Percent") << int(Ctl::ZOOM300) << 3.0 << QStringLiteral("Zoom (300%)");
}

void TestPreview::zoomChoicesFromTheMenu()
{
    QFETCH(QString, item);
    QFETCH(int, control);
    QFETCH(double, modifier);
    QFETCH(QString, zoomText);

    Preview p(3);
    QAction *action = menuAction(*p, item);
    QVERIFY(action);
    action->trigger();
    settle();
    QCOMPARE(p->ZOOMMODIFIER, modifier);
    QCOMPARE(p->zoomText(), zoomText);
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 3"));
    // Walks all zoom choices by number and relies on the controls from ZOOMNOZOOM to ZOOM300 being
    // consecutive. Exactly the chosen one may be checked.
    for (int c = Ctl::ZOOMNOZOOM; c <= Ctl::ZOOM300; ++c)
        QCOMPARE(p->isChecked(c), c == control);
    auto *view = qobject_cast<QScrollArea *>(p->widget(Ctl::ZOOMPAGE));
    QVERIFY(view);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Cut to whole dialog units first and turned into pixels after that. The other order could
    // give a size some pixels off.
    const QSize units(int(p->IMAGEWIDTH * modifier), int(p->IMAGEHEIGHT * modifier));
    QCOMPARE(view->widget()->size(), p->toPixels(units));

    // "No Zoom" from the menu goes back to the thumbnails.
    menuAction(*p, QStringLiteral("No &Zoom"))->trigger();
    settle();
    QCOMPARE(p->ZOOMPRESENT, quint8(0));
    QCOMPARE(p->THUMBNAILSPRESENT, 1);
    QVERIFY(p->isChecked(Ctl::ZOOMNOZOOM) && !p->isChecked(control));
}

void TestPreview::zoomInAndOutStepThroughTheChoices()
{
    // Ctrl+plus and Ctrl+minus move one choice along the Zoom menu and stop at its ends.
    Preview p(3);
    QAction *in = menuAction(*p, QStringLiteral("Zoom &In"));
    QAction *out = menuAction(*p, QStringLiteral("Zoom &Out"));
    QVERIFY(in && out);
    QCOMPARE(in->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QCOMPARE(out->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // Six steps lead from No Zoom to 300%. The seventh entry repeats 300%, since zooming in at the
    // top end must change nothing.
    const QStringList ins{QStringLiteral("Zoom (Page Width)"), QStringLiteral("Zoom (50%)"),
                          QStringLiteral("Zoom (75%)"),        QStringLiteral("Zoom (100%)"),
                          QStringLiteral("Zoom (200%)"),       QStringLiteral("Zoom (300%)"),
                          QStringLiteral("Zoom (300%)")};
    for (const QString &text : ins) {
        in->trigger();
        settle();
        QCOMPARE(p->zoomText(), text);
    }
    // Six steps back from 300%: 200, 100, 75, 50, Page Width, No Zoom. One more after that must
    // stay at No Zoom.
    for (int i = 0; i < 6; ++i) {
        out->trigger();
        settle();
    }
    QCOMPARE(p->zoomText(), QStringLiteral("No Zoom"));
    QVERIFY(p->isChecked(Ctl::ZOOMNOZOOM));
    out->trigger();
    settle();
    QCOMPARE(p->zoomText(), QStringLiteral("No Zoom"));
}

void TestPreview::zoomModeStepsByOnePageAndStopsAtTheEnds()
{
    Preview p(3);
    // The grid shows two pages, so a step by block would go from 1 to 3. Landing on page 2 proves
    // that the zoom mode steps by one page whatever the grid is.
    setGrid(*p, 2, 1);
    p->dispatch(Event::Accepted, Ctl::ZOOM100);
    QTest::keyClick(p->frame(), Qt::Key_PageDown);
    settle();
    QCOMPARE(p->CURRENTPAGE, 2);
    QCOMPARE(p->pageText(), QStringLiteral("Page 2 of 3"));
    // The first Next goes from 2 to 3 and the second is refused. The three Previous that follow go
    // to 2, to 1, and are then refused.
    p->dispatch(Event::Accepted, Ctl::NEXT);
    p->dispatch(Event::Accepted, Ctl::NEXT);
    QCOMPARE(p->CURRENTPAGE, 3);
    p->dispatch(Event::Accepted, Ctl::PREVIOUS);
    p->dispatch(Event::Accepted, Ctl::PREVIOUS);
    p->dispatch(Event::Accepted, Ctl::PREVIOUS);
    QCOMPARE(p->CURRENTPAGE, 1);
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 3"));
    // Back to thumbnails the grid is built again.
    p->dispatch(Event::Accepted, Ctl::ZOOMNOZOOM);
    // The grid chosen before zooming is kept: 2 across and 1 down again, starting at the current
    // page.
    QCOMPARE(p->THUMBNAILSPRESENT, 2);
    QCOMPARE(p->pageText(), QStringLiteral("Pages 1-2 of 3"));
}

void TestPreview::resizingRecomputes()
{
    PreviewQueue queue = makePages(9);
    PreviewWindow w(queue);
    // This window runs in its own loop, so the test's steps are queued beforehand and start once
    // run() handles events.
    QTimer::singleShot(0, &w, [&w] {
        // The checks are in a lambda of their own because a failed one returns from the function
        // it is in. It then leaves `body` alone, and postClose below is still reached; without
        // that, run() would never come back.
        const auto body = [&w] {
            setGrid(w, 2, 2);
            w.IMAGEASPECTRATIO = 2.0; // a page twice as high as wide, in dialog units
            QVERIFY(setClientUnits(w, 400, 300));
            // The new layout may come some time after the resize, so the value is polled until it
            // matches. The cell is 147 high and the ratio 2, which gives 147 / 2 = 73.
            QTRY_COMPARE(w.THUMBNAILWIDTH, 73); // the resize redisplayed
            QCOMPARE(w.THUMBNAILHEIGHT, 147);
            QVERIFY(setClientUnits(w, 500, 400));
            // Cells of (500 - 5) / 2 = 247 by (400 - 5) / 2 = 197, so the page is 197 high and 197
            // / 2 = 98 wide.
            QTRY_COMPARE(w.THUMBNAILWIDTH, 98);
            QCOMPARE(w.THUMBNAILHEIGHT, 197);
            // The fourth place. Two columns take 2 * 98 + 3 = 199 units, so the grid starts at
            // (500 - 199) / 2 = 150 and the second column at 150 + 98 + 3 = 251. The second row is
            // at 1 + 197 + 3 = 201.
            QCOMPARE(w.position(Ctl::FIRSTIMAGE + 3), QRect(251, 201, 98, 197)); // centred

            // Page width follows the window's width.
            w.dispatch(Event::Accepted, Ctl::ZOOMPAGEWIDTH);
            QCOMPARE(w.ZOOMMODIFIER, 500.0 / w.IMAGEWIDTH);
            QVERIFY(setClientUnits(w, 360, 400));
            QTRY_COMPARE(w.ZOOMMODIFIER, 360.0 / w.IMAGEWIDTH);
            // The zoom view fills the whole client area, without the edge that the thumbnails
            // keep.
            QCOMPARE(w.position(Ctl::ZOOMPAGE), QRect(0, 0, 360, 400));
            auto *view = qobject_cast<QScrollArea *>(w.widget(Ctl::ZOOMPAGE));
            QCOMPARE(view->widget()->width(), w.toPixels(int(w.IMAGEWIDTH * w.ZOOMMODIFIER), 0).x());
        };
        body();
        w.postClose();
    });
    w.run();
}

// In the pop-up's text the entries are separated by "|". A "+" marks the checked entry, a "-" an
// unchecked one, and a "-" by itself is the dividing line.
void TestPreview::popupMarksTheCurrentChoice_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("popup");
    QTest::newRow("no zoom") << int(Ctl::ZOOMNOZOOM) << QStringLiteral("+No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|-300%");
    QTest::newRow("page width") << int(Ctl::ZOOMPAGEWIDTH) << QStringLiteral("-No Zoom|-|+Page Width|-50%|-75%|-100%|-200%|-300%");
    QTest::newRow("50") << int(Ctl::ZOOM50) << QStringLiteral("-No Zoom|-|-Page Width|+50%|-75%|-100%|-200%|-300%");
    QTest::newRow("75") << int(Ctl::ZOOM75) << QStringLiteral("-No Zoom|-|-Page Width|-50%|+75%|-100%|-200%|-300%");
    QTest::newRow("100") << int(Ctl::ZOOM100) << QStringLiteral("-No Zoom|-|-Page Width|-50%|-75%|+100%|-200%|-300%");
    QTest::newRow("200") << int(Ctl::ZOOM200) << QStringLiteral("-No Zoom|-|-Page Width|-50%|-75%|-100%|+200%|-300%");
    QTest::newRow("300") << int(Ctl::ZOOM300) << QStringLiteral("-No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|+300%");
}

void TestPreview::popupMarksTheCurrentChoice()
{
    QFETCH(int, control);
    QFETCH(QString, popup);
    Preview p(2);
    p->dispatch(Event::Accepted, control);
    QStringList checked;
    answerPopup([&checked](QMenu *menu) {
        for (QAction *a : menu->actions())
            if (a->isChecked())
                checked << a->text();
        // Closes the menu without a choice, so the zoom stays as it was and the click that opened
        // the menu can return.
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::mouseClick(p->widget(Ctl::ZOOMBUTTON), Qt::LeftButton);
    settle();
    QCOMPARE(p->POPUPTEXT, popup);
    QCOMPARE(checked.size(), 1);
    // Looks up the one entry with a "+" in the expected text and compares it with the item checked
    // on the screen, so the text and the real menu must agree.
    QCOMPARE(QLatin1Char('+') + checked.front(), popup.split(QLatin1Char('|')).filter(QStringLiteral("+")).front());
}

void TestPreview::popupReappliesOrDoesNothing_data()
{
    QTest::addColumn<bool>("dismiss");
    QTest::newRow("the checked item again") << false;
    QTest::newRow("dismissed") << true;
}

void TestPreview::popupReappliesOrDoesNothing()
{
    QFETCH(bool, dismiss);
    Preview p(6);
    p->dispatch(Event::Accepted, Ctl::ZOOM200);
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 6"));
    // A page changed behind the display's back shows only when the display is redone.
    p->CURRENTPAGE = 4;
    // Return takes the highlighted item, so 200% is highlighted first. It is already the current
    // zoom: choosing it again must redo the display and bring up page 4, while Escape must leave
    // page 1 showing.
    answerPopup([dismiss](QMenu *menu) {
        if (dismiss) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String("200%"))
                menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(p->widget(Ctl::ZOOMBUTTON), Qt::LeftButton);
    settle();
    // Entries are numbered from 1 and the dividing line does not count: No Zoom 1, Page Width 2,
    // 50% 3, 75% 4, 100% 5, 200% 6. A dismissed menu gives 0.
    QCOMPARE(p->POPUPSELECTION, quint8(dismiss ? 0 : 6));
    QCOMPARE(p->ZOOM200, quint8(1));
    QCOMPARE(p->ZOOMMODIFIER, 2.0);
    QCOMPARE(p->pageText(), dismiss ? QStringLiteral("Page 1 of 6") : QStringLiteral("Page 4 of 6"));

    // Another choice from the pop-up switches the zoom.
    answerPopup([](QMenu *menu) {
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String("No Zoom"))
                menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(p->widget(Ctl::ZOOMBUTTON), Qt::LeftButton);
    settle();
    QCOMPARE(p->POPUPSELECTION, quint8(1));
    QCOMPARE(p->ZOOMNOZOOM, quint8(1));
    QCOMPARE(p->THUMBNAILSPRESENT, 1);
}

void TestPreview::gridSpinReturnsToThumbnails()
{
    Preview p(8);
    p->dispatch(Event::Accepted, Ctl::ZOOM75);
    QCOMPARE(p->ZOOMPRESENT, quint8(1));
    // Changing the grid while zoomed leaves the zoom and shows the new grid at once, here 1 across
    // and 2 down.
    stepSpin(*p, Ctl::PAGESDOWN, 1);
    QCOMPARE(p->ZOOMNOZOOM, quint8(1));
    QCOMPARE(p->ZOOM75, quint8(0));
    QCOMPARE(p->ZOOMPRESENT, quint8(0));
    QCOMPARE(p->THUMBNAILSPRESENT, 2);
    QCOMPARE(p->pageText(), QStringLiteral("Pages 1-2 of 8"));
    // The page spin moves the grid's first page.
    stepSpin(*p, Ctl::CURRENTPAGE, 3);
    // 1 + 3 = 4, and the grid starts exactly there. It is not pulled to the start of a block,
    // which would be page 3.
    QCOMPARE(p->CURRENTPAGE, 4);
    QCOMPARE(p->pageText(), QStringLiteral("Pages 4-5 of 8"));
}

void TestPreview::outOfRangeSpinValuesAreClamped_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("pageText");

    QTest::newRow("page above") << int(Ctl::CURRENTPAGE) << QStringLiteral("99") << 7 << QStringLiteral("Page 7 of 7");
    QTest::newRow("page below") << int(Ctl::CURRENTPAGE) << QStringLiteral("0") << 1 << QStringLiteral("Page 1 of 7");
    // The grid is clamped to 10, not to the number of pages. Ten places for seven pages leave
    // three empty, and the text ends at page 7.
    QTest::newRow("across above") << int(Ctl::PAGESACROSS) << QStringLiteral("11") << 10 << QStringLiteral("Pages 1-7 of 7");
    QTest::newRow("across below") << int(Ctl::PAGESACROSS) << QStringLiteral("-3") << 1 << QStringLiteral("Page 1 of 7");
    QTest::newRow("down above") << int(Ctl::PAGESDOWN) << QStringLiteral("25") << 10 << QStringLiteral("Pages 1-7 of 7");
}

void TestPreview::outOfRangeSpinValuesAreClamped()
{
    QFETCH(int, control);
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(QString, pageText);

    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    Preview p(7);
    typeIntoSpin(*p, control, typed);
    // Picks the variable behind the tested control. After a refusal the variable, the spin and the
    // page text must all show the clamped value.
    const qint32 *variable = control == Ctl::CURRENTPAGE ? &p->CURRENTPAGE
        : control == Ctl::PAGESACROSS                    ? &p->PAGESACROSS
                                                         : &p->PAGESDOWN;
    QCOMPARE(*variable, value);
    QCOMPARE(spinValue(*p, control), value);
    QCOMPARE(p->pageText(), pageText);
    QVERIFY(!dialogs.sounds.empty()); // the refusal was heard
    // The window goes on working: the next command is taken.
    p->dispatch(Event::Accepted, Ctl::ZOOM50);
    QCOMPARE(p->ZOOMPRESENT, quint8(1));
}

void TestPreview::singlePageDisablesPagingControls()
{
    Preview p(1);
    // Relies on the controls from CURRENTPAGE to PAGESDOWN being consecutive. It checks both the
    // state the window reports and that of the real widget.
    for (int c = Ctl::CURRENTPAGE; c <= Ctl::PAGESDOWN; ++c) {
        QVERIFY(!p->isEnabled(c));
        QVERIFY(!p->widget(c)->isEnabled());
    }
    QVERIFY(!p->isEnabled(Ctl::VIEWMENU));
    QAction *view = nullptr;
    for (QAction *a : static_cast<QMainWindow *>(p->frame())->menuBar()->actions())
        if (a->text() == QLatin1String("&View"))
            view = a;
    QVERIFY(view && !view->isEnabled());
    // Next and Previous keep their declared states.
    QVERIFY(p->isEnabled(Ctl::NEXT));
    QVERIFY(!p->isEnabled(Ctl::PREVIOUS));
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 1"));
    // Next is still enabled here, so the key does reach the command and its handler has to refuse
    // the move.
    QTest::keyClick(p->frame(), Qt::Key_PageDown);
    QTest::keyClick(p->frame(), Qt::Key_PageUp);
    settle();
    QCOMPARE(p->CURRENTPAGE, 1);
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 1"));
    // The zoom still works on the one page.
    p->dispatch(Event::Accepted, Ctl::ZOOM100);
    QCOMPARE(p->pageText(), QStringLiteral("Page 1 of 1"));
    QCOMPARE(p->zoomText(), QStringLiteral("Zoom (100%)"));
}

// The dialog starts at 1 x 1, so two steps across and one down give 3 x 2. In the typed rows
// "down" is not touched and stays 1. The close box keeps what was entered, just as OK does.
void TestPreview::changeDisplayDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    QTest::newRow("spun, OK") << QStringLiteral("ok") << 3 << 2;
    QTest::newRow("spun, Enter") << QStringLiteral("enter") << 3 << 2;
    QTest::newRow("spun, close box") << QStringLiteral("close") << 3 << 2;
    QTest::newRow("typed, close box") << QStringLiteral("typed") << 4 << 1;
    QTest::newRow("typed beyond the range, close box") << QStringLiteral("beyond") << 10 << 1;
}

void TestPreview::changeDisplayDialog()
{
    QFETCH(QString, how);
    QFETCH(int, across);
    QFETCH(int, down);

    Preview p(12);
    answerDialog<SelectWindow>(&innermostRunning<SelectWindow>, [how](SelectWindow &s) {
        using S = SelectWindow::Ctl;
        QCOMPARE(s.frame()->windowTitle(), QStringLiteral("Change the Report Display"));
        if (how == QLatin1String("typed")) {
            // The number is typed without Enter, so closing the window has to take in the
            // uncommitted text.
            typeIntoSpin(s, S::INPUT_PAGESACROSS, QStringLiteral("4"), false);
            s.frame()->close();
            return;
        }
        if (how == QLatin1String("beyond")) {
            typeIntoSpin(s, S::INPUT_PAGESACROSS, QStringLiteral("12"), true);
            QVERIFY(s.isRunning()); // refused: the nearest size is put in, the dialog stays
            QCOMPARE(s.PAGESACROSS, 10);
            QCOMPARE(spinValue(s, S::INPUT_PAGESACROSS), 10);
            s.frame()->close();
            return;
        }
        stepSpin(s, S::INPUT_PAGESACROSS, 2);
        stepSpin(s, S::INPUT_PAGESDOWN, 1);
        if (how == QLatin1String("ok"))
            QTest::mouseClick(s.widget(S::OK), Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(s.widget(S::INPUT_PAGESDOWN), Qt::Key_Return);
        else
            s.frame()->close();
    });
    p->post(Event::Accepted, Ctl::CHANGEDISPLAY);
    // The dialog opens and runs inside this settle(), which returns once the answer above has
    // closed it.
    settle();
    QVERIFY(!innermostRunning<SelectWindow>());
    QCOMPARE(p->PAGESACROSS, across);
    QCOMPARE(p->PAGESDOWN, down);
    QCOMPARE(p->THUMBNAILSPRESENT, across * down);
    QCOMPARE(spinValue(*p, Ctl::PAGESACROSS), across);
}

// The dialog starts on page 2 and page 6 is typed. OK and Enter return the 6; the other three ways
// out return the page it started on.
void TestPreview::jumpDialogAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("page");
    QTest::newRow("OK") << QStringLiteral("ok") << 6;
    QTest::newRow("Enter") << QStringLiteral("enter") << 6;
    QTest::newRow("Cancel") << QStringLiteral("cancel") << 2;
    QTest::newRow("close box") << QStringLiteral("close") << 2;
    QTest::newRow("Escape") << QStringLiteral("escape") << 2;
}

void TestPreview::jumpDialogAnswers()
{
    QFETCH(QString, how);
    QFETCH(int, page);
    PreviewQueue queue = makePages(1);
    qint32 result = -1;
    answerDialog<JumpWindow>(&innermostRunning<JumpWindow>, [how](JumpWindow &j) {
        using J = JumpWindow::Ctl;
        QCOMPARE(j.JUMPPAGE, 2);
        // For the "enter" row the Return sent here does both: it takes in the number and presses
        // OK. The other rows leave the text uncommitted.
        typeIntoSpin(j, J::JUMPPAGE, QStringLiteral("6"), how == QLatin1String("enter"));
        if (how == QLatin1String("ok"))
            QTest::mouseClick(j.widget(J::OKBUTTON), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(j.widget(J::CANCELBUTTON), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            j.frame()->close();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(j.widget(J::JUMPPAGE), Qt::Key_Escape);
    });
    // Does not return until the dialog is closed, so the answer had to be set up first.
    result = PREVIEW_JUMPTOPAGE(2, 7);
    QCOMPARE(result, page);
}

// `nearest` is what the dialog puts in place of the refused number, and `page` is what the call
// returns in the end. With Cancel or the close box that is the starting page 3, even though the
// dialog showed 7.
void TestPreview::jumpDialogRefusesPagesOutsideTheReport_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("nearest");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("page");
    QTest::newRow("past the end, Cancel") << QStringLiteral("99") << 7 << QStringLiteral("cancel") << 3;
    QTest::newRow("past the end, close box") << QStringLiteral("99") << 7 << QStringLiteral("close") << 3;
    QTest::newRow("past the end, OK") << QStringLiteral("99") << 7 << QStringLiteral("ok") << 7;
    QTest::newRow("before the start, OK") << QStringLiteral("0") << 1 << QStringLiteral("ok") << 1;
}

void TestPreview::jumpDialogRefusesPagesOutsideTheReport()
{
    QFETCH(QString, typed);
    QFETCH(int, nearest);
    QFETCH(QString, then);
    QFETCH(int, page);
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    bool stayed = false;
    int shown = 0;
    answerDialog<JumpWindow>(&innermostRunning<JumpWindow>, [&](JumpWindow &j) {
        using J = JumpWindow::Ctl;
        typeIntoSpin(j, J::JUMPPAGE, typed, true);
        // Read before any button is pressed, since afterwards the dialog would be closed in any
        // case.
        stayed = j.isRunning(); // Enter on a refused number does not press OK
        shown = spinValue(j, J::JUMPPAGE);
        QCOMPARE(j.JUMPPAGE, nearest);
        if (then == QLatin1String("cancel"))
            QTest::mouseClick(j.widget(J::CANCELBUTTON), Qt::LeftButton);
        else if (then == QLatin1String("close"))
            j.frame()->close();
        else
            QTest::mouseClick(j.widget(J::OKBUTTON), Qt::LeftButton);
    });
    QCOMPARE(PREVIEW_JUMPTOPAGE(3, 7), page);
    QVERIFY(stayed);
    QCOMPARE(shown, nearest);
    QVERIFY(!dialogs.sounds.empty());
}

void TestPreview::globalResponse_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<Response>("response");
    QTest::newRow("Print item") << QStringLiteral("printItem") << Response::Completed;
    QTest::newRow("Print button") << QStringLiteral("printButton") << Response::Completed;
    QTest::newRow("Ctrl+P") << QStringLiteral("ctrlP") << Response::Completed;
    QTest::newRow("Exit item") << QStringLiteral("exitItem") << Response::Cancelled;
    QTest::newRow("Exit button") << QStringLiteral("exitButton") << Response::Cancelled;
    QTest::newRow("close box") << QStringLiteral("close") << Response::Cancelled;
    QTest::newRow("Escape") << QStringLiteral("escape") << Response::Cancelled;
}

void TestPreview::globalResponse()
{
    QFETCH(QString, how);
    QFETCH(Response, response);
    PreviewQueue queue = makePages(3);
    // A copy of the rows, so that a change the preview made to the queue would show in the
    // comparison at the end.
    const std::vector<PreviewImage> before = queue.rows();
    // The variable is global and keeps its value from one row to the next. Without this reset a
    // preview that set nothing could pass on the previous row's answer.
    GLOBALRESPONSE = Response::None;
    answerDialog<PreviewWindow>(&innermostRunning<PreviewWindow>, [how](PreviewWindow &w) {
        QCOMPARE(w.frame()->windowTitle(), QStringLiteral("Report Preview"));
        QCOMPARE(w.pageText(), QStringLiteral("Page 1 of 3"));
        if (how == QLatin1String("printItem"))
            menuAction(w, QStringLiteral("&Print"))->trigger();
        else if (how == QLatin1String("printButton"))
            QTest::mouseClick(w.widget(Ctl::PRINTBUTTON), Qt::LeftButton);
        else if (how == QLatin1String("ctrlP")) {
            QCOMPARE(menuAction(w, QStringLiteral("&Print"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
            // The shortcut acts in the active window only; activation is asynchronous.
            w.frame()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.frame()));
            // The key goes where a user's would, to the widget with the focus. If none has it, the
            // frame takes the key.
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : w.frame(), Qt::Key_P, Qt::ControlModifier);
        }
        else if (how == QLatin1String("exitItem"))
            menuAction(w, QStringLiteral("E&xit"))->trigger();
        else if (how == QLatin1String("exitButton"))
            QTest::mouseClick(w.widget(Ctl::EXITBUTTON), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(w.frame(), Qt::Key_Escape);
        else
            w.frame()->close();
    });
    // Returns when the preview has closed, so the answer above has to be waiting by then.
    REPORTPREVIEW(queue);
    QCOMPARE(GLOBALRESPONSE, response);
    QVERIFY(!innermostRunning<PreviewWindow>());
    // The queue and its files are left as they were.
    QCOMPARE(queue.count(), 3);
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(queue.at(n).PRINTPREVIEWIMAGE, before[size_t(n - 1)].PRINTPREVIEWIMAGE);
        QVERIFY(QFile::exists(queue.at(n).PRINTPREVIEWIMAGE));
    }
}

void TestPreview::unreadablePageImages()
{
    // Page 1 is not a picture, page 2 has gone: the preview still opens, sized as letter
    // paper, shows the pages it can and lets the user leave.
    PreviewQueue queue = makePages(3);
    {
        // The block ends before the preview is built, which closes the file and puts the new
        // content on disk before the window reads it.
        QFile broken(queue.at(1).PRINTPREVIEWIMAGE);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
    }
    QVERIFY(QFile::remove(queue.at(2).PRINTPREVIEWIMAGE));
    // Built by hand and not through the Preview helper, which makes its pages and opens the window
    // in one go and leaves no moment to spoil the files.
    PreviewWindow w(queue);
    w.start();
    settle();
    QVERIFY(w.IMAGEWIDTH > 0 && w.IMAGEHEIGHT > 0);
    // Page 1 cannot be read, so the ratio must be that of letter paper, 11 / 8.5, about 1.294. The
    // small tolerance covers sizes kept in whole units.
    QVERIFY(qAbs(w.IMAGEASPECTRATIO - 11.0 / 8.5) < 0.01);
    setGrid(w, 3, 1);
    QCOMPARE(w.THUMBNAILSPRESENT, 3);
    QVERIFY(w.THUMBNAILWIDTH > 0 && w.THUMBNAILHEIGHT > 0);
    QVERIFY(w.renderer().waitUntilIdle(20000));
    settle();
    // Place 2 belongs to the removed file and must be plain grey. Place 3 shows that the two bad
    // pages did not stop the good one from being drawn.
    const QImage lost = w.widget(Ctl::FIRSTIMAGE + 1)->grab().toImage();
    QVERIFY(closeColour(lost.pixelColor(lost.width() / 2, lost.height() / 2), QColor(0xA0, 0xA0, 0xA0)));
    const QImage good = w.widget(Ctl::FIRSTIMAGE + 2)->grab().toImage();
    QVERIFY(closeColour(good.pixelColor(good.width() / 2, good.height() * 4 / 5), PreviewFixture::pageColour(3)));
    w.dispatch(Event::Accepted, Ctl::ZOOMPAGEWIDTH);
    w.dispatch(Event::Accepted, Ctl::NEXT);
    // Zooming onto the removed page must work as well: the page still counts and the text names
    // it.
    QCOMPARE(w.pageText(), QStringLiteral("Page 2 of 3"));
}

// As a report runs it: from an event of its own running window, modal above it.
void TestPreview::runsFromAnotherWindowsHandler()
{
    // Stands in for a report's own window. Its opening event starts the preview, so the preview's
    // loop runs inside this window's handler.
    struct Caller : Window {
        PreviewQueue queue = makePages(9);
        Response response = Response::None;
        static WindowSpec spec()
        {
            WindowSpec s;
            s.title = QStringLiteral("Generating Report");
            s.at = QRect(-1, -1, 142, 59);
            return s;
        }
        Caller() : Window(spec()) {}
        void dispatch(Event event, int) override
        {
            if (event != Event::OpenWindow)
                return;
            // Blocks in the handler until the preview closes. The response is copied right after,
            // and postClose then lets caller.run() return.
            REPORTPREVIEW(queue);
            response = GLOBALRESPONSE;
            postClose();
        }
    } caller;
    int reached = 0;
    answerDialog<PreviewWindow>(&innermostRunning<PreviewWindow>, [&reached](PreviewWindow &w) {
        // With a 2 x 2 grid Page Down leads to 1 + 4 = 5, which shows that the inner window takes
        // input while the outer one is still in its handler.
        setGrid(w, 2, 2);
        QTest::keyClick(w.frame(), Qt::Key_PageDown);
        settle();
        reached = w.CURRENTPAGE;
        QTest::mouseClick(w.widget(Ctl::PRINTBUTTON), Qt::LeftButton);
    });
    caller.run();
    QCOMPARE(reached, 5);
    QCOMPARE(caller.response, Response::Completed);
}

void TestPreview::exportPdfFromTheMenu_data()
{
    QTest::addColumn<QString>("answer");       // typed into the file dialog; "" cancels
    QTest::addColumn<QString>("existing");     // a file already at the PDF's place
    QTest::addColumn<int>("replace");          // the answer to "replace it?", 0: not asked
    QTest::addColumn<QString>("written");      // where the PDF lands, "" nowhere
    QTest::addColumn<QString>("message");      // part of the failure message, "" none
    QTest::newRow("bare name gets .pdf") << QStringLiteral("report") << QStringLiteral("") << 0 << QStringLiteral("report.pdf") << QStringLiteral("");
    QTest::newRow("name with .pdf") << QStringLiteral("given.pdf") << QStringLiteral("") << 0 << QStringLiteral("given.pdf") << QStringLiteral("");
    // The typed name has no ending, while the file in the way is old.pdf. The question therefore
    // has to be asked about the completed name.
    QTest::newRow("replace: yes") << QStringLiteral("old") << QStringLiteral("old.pdf") << int(Button::Yes) << QStringLiteral("old.pdf") << QStringLiteral("");
    QTest::newRow("replace: no") << QStringLiteral("old") << QStringLiteral("old.pdf") << int(Button::No) << QStringLiteral("") << QStringLiteral("");
    QTest::newRow("cancelled") << QStringLiteral("") << QStringLiteral("") << 0 << QStringLiteral("") << QStringLiteral("");
    QTest::newRow("folder that is not there") << QStringLiteral("missing/report.pdf") << QStringLiteral("") << 0 << QStringLiteral("")
                                              << QStringLiteral("could not be exported");
    // `plain` is created as a file, so it cannot serve as the folder of plain/report.pdf.
    QTest::newRow("folder that is a file") << QStringLiteral("plain/report.pdf") << QStringLiteral("plain") << 0 << QStringLiteral("")
                                           << QStringLiteral("could not be exported");
}

void TestPreview::exportPdfFromTheMenu()
{
    QFETCH(QString, answer);
    QFETCH(QString, existing);
    QFETCH(int, replace);
    QFETCH(QString, written);
    QFETCH(QString, message);
    // Each row gets a folder of its own, named after its tag, so no row meets another's files.
    // Spaces become hyphens and colons, which Windows does not allow in file names, are dropped:
    // "replace: yes" gives export-replace-yes.
    const QString folder = TestSupport::tempPath(QStringLiteral("export-%1").arg(QString::fromLatin1(QTest::currentDataTag())).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(':')));
    QVERIFY(QDir().mkpath(folder));
    if (!existing.isEmpty()) {
        QFile f(folder + QLatin1Char('/') + existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("before");
    }
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    // All answers are laid down before the menu item is triggered, because the dialogs take them
    // while the export runs.
    dialogs.fileAnswers.push_back(answer.isEmpty() ? QString() : folder + QLatin1Char('/') + answer);
    if (replace)
        dialogs.messageAnswers.push_back(replace);

    Preview p(3);
    QAction *item = menuAction(*p, QStringLiteral("&Export PDF..."));
    QVERIFY(item);
    item->trigger();
    settle();

    QCOMPARE(dialogs.fileDialogs.size(), size_t(1));
    QCOMPARE(dialogs.fileDialogs[0].kind, FileDialogKind::Save);
    // A row expects either the replace question or the failure message, not both, so there is one
    // message at most. A wrong extra message fails the test as well.
    QCOMPARE(dialogs.messages.size(), size_t(replace || !message.isEmpty() ? 1 : 0));
    if (replace)
        QCOMPARE(dialogs.messages[0].box.icon, MessageIcon::Question);
    if (!message.isEmpty()) {
        const MessageBox &box = dialogs.messages[0].box;
        QCOMPARE(box.title, QStringLiteral("Report Not Exported"));
        QVERIFY2(box.text.contains(message) && box.text.contains(folder), qPrintable(box.text));
    }
    if (!written.isEmpty()) {
        const QByteArray pdf = contentsOf(folder + QLatin1Char('/') + written);
        // A PDF file begins with these bytes, so this also shows that the old content "before" has
        // been replaced.
        QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(20).constData());
    } else if (!existing.isEmpty()) {
        // Nothing was written in this row, so the file that was there must still have its old
        // content.
        QCOMPARE(contentsOf(folder + QLatin1Char('/') + existing), QByteArray("before"));
    }
    // The preview stays open whatever came of it.
    QVERIFY(p->frame()->isVisible());
    QCOMPARE(p->RETURNVALUE, quint8(0));
}

void TestPreview::zoomedPageStandsOutFromTheBackground()
{
    Preview p(2);
    QVERIFY(setClientUnits(*p, 500, 400));
    p->dispatch(Event::Accepted, Ctl::ZOOM50);
    settle();
    QWidget *view = p->widget(Ctl::ZOOMPAGE);
    auto *area = qobject_cast<QScrollArea *>(view);
    QVERIFY(area && area->widget());
    const QSize page = area->widget()->size();
    // The check of the background needs room beside the page. If the page filled the view, the
    // pixel to its right would not exist.
    QVERIFY(page.width() < view->width()); // half the page is narrower than the window
    const QImage shown = view->grab().toImage();
    // The last column of the page at half its height, in the view's coordinates. mapTo takes
    // account of where the view has placed the page. The page's edge is expected in black there.
    const QPoint corner = area->widget()->mapTo(view, QPoint(page.width() - 1, page.height() / 2));
    QVERIFY2(closeColour(shown.pixelColor(corner), Qt::black), qPrintable(shown.pixelColor(corner).name()));
    // Five pixels further right is beyond the page, where the grey background shows.
    const QPoint beside = corner + QPoint(5, 0);
    QVERIFY2(closeColour(shown.pixelColor(beside), QColor(0x80, 0x80, 0x80)),
             qPrintable(shown.pixelColor(beside).name()));
    const QPoint inside = area->widget()->mapTo(view, QPoint(page.width() / 2, page.height() * 4 / 5));
    QVERIFY(closeColour(shown.pixelColor(inside), PreviewFixture::pageColour(1)));
}

void TestPreview::acrossTwoOnTheLastPageShowsTwoPages()
{
    // On the last of two pages, Across 2 shows both, not page 2 beside an empty place.
    Preview p(2);
    typeIntoSpin(*p, Ctl::CURRENTPAGE, QStringLiteral("2"));
    QCOMPARE(p->CURRENTPAGE, 2);
    // Starting at page 2, two places would be pages 2 and 3. The start moves back to 2 - 2 + 1 = 1
    // so that both are filled. A jump does not do this: in jumpToLastOfFivePages the last page
    // stands alone in its grid.
    stepSpin(*p, Ctl::PAGESACROSS, 1);
    QCOMPARE(p->THUMBNAILSPRESENT, 2);
    QVERIFY(shows(p, 1, 1));
    QVERIFY(shows(p, 2, 2));
    QCOMPARE(p->pageText(), QStringLiteral("Pages 1-2 of 2"));

    // Within the report the grid starts where the user is.
    Preview q(5);
    // Here two places from page 2 end at page 3 of 5, so nothing has to move and page 2 stays
    // first.
    typeIntoSpin(*q, Ctl::CURRENTPAGE, QStringLiteral("2"));
    stepSpin(*q, Ctl::PAGESACROSS, 1);
    QVERIFY(shows(q, 1, 2));
    QVERIFY(shows(q, 2, 3));
    QCOMPARE(q->pageText(), QStringLiteral("Pages 2-3 of 5"));
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
