// The collection summary from the catalogue window: F9 opens it over the open collection,
// and an entry double-clicked in it is shown in the catalogue, on the ALL tab when the
// tab shown does not hold it; edits of the entry shown are kept.
#include "CatalogueFixture.h"
#include "SummaryFixture.h"

#include "summarywindow/SummaryWindow.h"
#include "windows/DetailWindows.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

// Drives a real catalogue window over a temporary collection file and checks what the summary does
// to it. Each data row names a starting tab and a row to double-click; catalogueOn() writes the
// file and brings the window up on that tab. The click is queued before F9 is sent, and the
// results are then read from the global TL, the catalogue's lists and the file on disk.
class TestSummaryCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        setSplashEnabled(false);
    }
    // Runs after each data row too, so every row starts with no collection left open.
    void cleanup() { SummaryFixture::closeFile(); }

    void doubleClickShowsTheEntry_data();
    void doubleClickShowsTheEntry();
    void withoutAFileNothingOpens();
};

namespace {

// Opens the catalogue on the hand-worked collection with the tab `tab` shown.
std::unique_ptr<CatalogueWindow> catalogueOn(const QString &fileName, const QString &tab)
{
    SummaryFixture::writeFile(fileName, SummaryFixture::handFixture());
    // Closed again so that the window opens the file itself, by the name put in the settings.
    SummaryFixture::closeFile();
    Fixture::nameInSettings(TestSupport::tempPath(fileName));
    auto w = Fixture::startWindow();
    if (!tab.isEmpty()) {
        // Tab numbers are tried upwards from the one after ALL until the first that does not
        // exist. An empty or unmatched name selects nothing and leaves the tab the window started
        // on.
        for (int number = CatalogueWindow::Ctl::ALL + 1; w->catalogue().tabExists(number); ++number)
            if (w->catalogue().tabText(number).trimmed() == tab) {
                w->selectTab(number);
                w->dispatch(Event::NewSelection, CatalogueWindow::Ctl::SHEET);
            }
    }
    return w;
}

} // namespace

void TestSummaryCommands::doubleClickShowsTheEntry_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("topTenRow");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tabAfter");
    // Rows count from 0: row 1 is Angel, which Figurines holds, so the tab stays; row 0 is Doll,
    // which Plush does not hold, so ALL comes up.
    QTest::newRow("on the tab shown") << "Figurines" << 1 << "Angel" << "Figurines";
    QTest::newRow("from another tab to ALL") << "Plush" << 0 << "Doll" << "ALL";
    QTest::newRow("on ALL") << "" << 3 << "Fox" << "ALL";
}

void TestSummaryCommands::doubleClickShowsTheEntry()
{
    QFETCH(QString, tab);
    QFETCH(int, topTenRow);
    QFETCH(QString, shown);
    QFETCH(QString, tabAfter);
    auto w = catalogueOn(QStringLiteral("commands.TRV"), tab);

    // An edit of the entry shown, not yet saved: leaving it for the chosen one saves it.
    const QString editedName = TL.NAME;
    auto *series = qobject_cast<QLineEdit *>(w->widget(CatalogueWindow::Ctl::TL_SERIES));
    QVERIFY(series);
    series->setFocus();
    w->dispatch(Event::Selected, CatalogueWindow::Ctl::TL_SERIES);
    TL.SERIES = QStringLiteral("Edited");

    SummaryFixture::whenRunning<SummaryWindow>([topTenRow](SummaryWindow &s) {
        auto *view = qobject_cast<QTableView *>(s.part(SummaryWindow::Ctl::MOSTVALUABLE));
        QVERIFY(view);
        // visualRect() answers in viewport coordinates, so the clicks go to the viewport and not
        // to the view.
        const QRect cell = view->visualRect(view->model()->index(topTenRow, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    });
    QTest::keyClick(w->frame(), Qt::Key_F9);
    Fixture::settle();

    // Nothing above closes the summary, so the double-click itself must have ended it.
    QVERIFY(!innermostRunning<SummaryWindow>());
    QCOMPARE(TL.NAME, shown);
    QCOMPARE(w->catalogue().tabText(w->catalogue().CURRENTTAB).trimmed(), tabAfter);
    // The list's current row and the form must point at the same record.
    QCOMPARE(w->catalogue().lists().ACTQUEUE().at(w->listRow()).POINTER, w->catalogue().shownEntry().CURRENTPOINTER());
    // When the chosen entry is the one already shown, it is never left, so no save is expected.
    // Otherwise the file is read while the window is still open, which shows that the save did not
    // wait for closing.
    if (editedName != shown) {
        bool edited = false;
        for (const TrovelRecord &r : Fixture::readAll(TestSupport::tempPath(QStringLiteral("commands.TRV"))))
            edited = edited || (r.NAME == editedName && r.SERIES == QStringLiteral("Edited") && r.DELETED == 0);
        QVERIFY2(edited, qPrintable(editedName));
    }
    Fixture::finish(w);
}

void TestSummaryCommands::withoutAFileNothingOpens()
{
    Fixture::nameInSettings(TestSupport::tempPath(QStringLiteral("missing/none.TRV")));
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs(); // Create a New File cancelled
    auto w = Fixture::startWindow();
    QVERIFY(!w->catalogue().fileIsOpen());
    // Runs only if a summary opens, which fails the test.
    SummaryFixture::whenRunning<SummaryWindow>([](SummaryWindow &s) {
        QFAIL("the summary opened without a file");
        s.postClose();
    });
    w->dispatch(Event::Accepted, CatalogueWindow::Ctl::COLLECTIONSUMMARY);
    Fixture::settle();
    // Checked first because back() on an empty container is undefined.
    QVERIFY(!dialogs.messages.empty());
    QVERIFY(dialogs.messages.back().box.text.startsWith(QStringLiteral("No collection file is open")));
    Fixture::finish(w);
}

QTEST_MAIN(TestSummaryCommands)
#include "tst_summarycommands.moc"
