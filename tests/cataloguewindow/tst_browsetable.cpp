// The catalogue window's list as a table, driven as a user drives it on real collection
// files: the filter box (typed into, Ctrl+L and "/" to reach it, Esc to empty it) and the
// counts in the status line, a save and an Add reaching the table as single rows (never a
// reset) with the entry kept selected through a sort, the columns picked from the header's
// menu and kept for the collection, the letters in the sorted column, and the captions a
// collection gives its custom fields.
#include "EntryFixture.h"

#include "core/FieldCaptions.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using CollectionFixture::Entry;
using C = CatalogueWindow::Ctl;

namespace
{

QTableView *tableOf(CatalogueWindow &w)
{
    return qobject_cast<QTableView *>(w.widget(C::TRVLIST));
}

// The names the table shows, top to bottom.
QStringList tableNames(CatalogueWindow &w)
{
    QStringList names;
    QAbstractItemModel *model = tableOf(w)->model();
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->index(r, EntryTable::Name).data().toString();
    return names;
}

// The texts of the status line's zones after the messages' one.
QStringList counts(CatalogueWindow &w)
{
    QStringList texts;
    const QList<QLabel *> zones = w.frame()->findChild<QStatusBar *>()->findChildren<QLabel *>();
    for (int i = 1; i < zones.size(); ++i)
        texts << zones.at(i)->text();
    return texts;
}

// Chooses the item `text` of the table header's menu, as a right click on the header does.
void chooseColumn(CatalogueWindow &w, const QString &text)
{
    QHeaderView *header = tableOf(w)->horizontalHeader();
    bool found = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (a->text() == text) {
                a->trigger();
                found = true;
            }
        menu->close();
    });
    emit header->customContextMenuRequested(QPoint(4, 4));
    EntryFixture::settle();
    QVERIFY2(found, qPrintable(text));
}

} // namespace

class TestBrowseTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<CatalogueWindow> window;
    QString dir;
    int serial = 0;

    QString path() const { return dir + QStringLiteral("/browse.TRV"); }

    void openOn(const QVector<Entry> &entries)
    {
        QVERIFY(EntryFixture::makeCollection(path(), entries));
        window = EntryFixture::openWindow(path());
        QVERIFY(window->catalogue().fileIsOpen());
    }

    static QVector<Entry> fourEntries()
    {
        return {Entry(QStringLiteral("\u00c9dith Piaf"), QStringLiteral("Records"), QString(), 0,
                      QStringLiteral("12.50")),
                Entry(QStringLiteral("K\u00f6ln Cathedral"), QStringLiteral("Postcards"), QString(),
                      0, QStringLiteral("3")),
                Entry(QStringLiteral("Angel"), QStringLiteral("Figures"), QString(), 0,
                      QStringLiteral("40")),
                Entry(QStringLiteral("Bell"), QStringLiteral("Figures"), QString(), 0,
                      QStringLiteral("7"))};
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("browse%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup() { EntryFixture::finish(window); }

    // Each letter typed narrows the rows; the counts follow; Esc shows every row again.
    void filterBoxNarrowsTheRows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        QTest::newRow("accents ignored")
            << QStringLiteral("edith") << QStringList{QStringLiteral("\u00c9dith Piaf")}
            << QStringLiteral("1 of 4 entries");
        QTest::newRow("koln") << QStringLiteral("KOLN")
                              << QStringList{QStringLiteral("K\u00f6ln Cathedral")}
                              << QStringLiteral("1 of 4 entries");
        QTest::newRow("a shown column")
            << QStringLiteral("figures")
            << QStringList{QStringLiteral("Angel"), QStringLiteral("Bell")}
            << QStringLiteral("2 of 4 entries");
        QTest::newRow("nothing") << QStringLiteral("zz") << QStringList()
                                 << QStringLiteral("0 of 4 entries");
    }

    void filterBoxNarrowsTheRows()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        openOn(fourEntries());
        QCOMPARE(counts(*window).value(0), QStringLiteral("4 entries"));
        QCOMPARE(counts(*window).value(1), QStringLiteral("Value: $62.50"));

        // Ctrl+L puts the cursor in the filter box.
        tableOf(*window)->setFocus();
        QTest::keyClick(tableOf(*window), Qt::Key_L, Qt::ControlModifier);
        EntryFixture::settle();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->filterBox()));
        QTest::keyClicks(window->filterBox(), typed);
        EntryFixture::settle();
        QCOMPARE(tableNames(*window), names);
        QCOMPARE(counts(*window).value(0), count);

        // Esc empties it.
        QTest::keyClick(window->filterBox(), Qt::Key_Escape);
        EntryFixture::settle();
        QVERIFY(window->filterBox()->text().isEmpty());
        QCOMPARE(tableNames(*window).size(), 4);
        QCOMPARE(counts(*window).value(0), QStringLiteral("4 entries"));
    }

    // "/" in the table goes to the filter box; in a field it is a character like any other.
    void slashGoesToTheFilterFromTheTableOnly()
    {
        openOn(fourEntries());
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("AC/DC"));
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("AC/DC"));
        EntryFixture::clickRow(*window, 2);
        tableOf(*window)->setFocus();
        QTest::keyClick(tableOf(*window), Qt::Key_Slash);
        EntryFixture::settle();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->filterBox()));
        QVERIFY(window->filterBox()->text().isEmpty());
    }

    // A save under a sort by value moves the entry's row and keeps it selected; an Add
    // adds one row. Neither resets the table.
    void saveAndAddTellTheRows()
    {
        openOn(fourEntries());
        QTableView *table = tableOf(*window);
        table->horizontalHeader()->setSortIndicator(EntryTable::Value, Qt::AscendingOrder);
        EntryFixture::settle();
        QCOMPARE(tableNames(*window),
                 (QStringList{QStringLiteral("K\u00f6ln Cathedral"), QStringLiteral("Bell"),
                              QStringLiteral("\u00c9dith Piaf"), QStringLiteral("Angel")}));
        QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);

        EntryFixture::clickRow(*window, 2); // Bell
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Bell"));
        EntryFixture::typeInto(*window, C::TL_VALUE, QStringLiteral("99"));
        EntryFixture::press(*window, C::SAVE);
        QCOMPARE(tableNames(*window).last(), QStringLiteral("Bell"));
        QCOMPARE(table->currentIndex().row(), 3);
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("Bell"));
        QCOMPARE(counts(*window).value(1), QStringLiteral("Value: $154.50"));

        EntryFixture::press(*window, C::NEW);
        QCOMPARE(table->model()->rowCount(), 5);
        QCOMPARE(resets.count(), 0);
    }

    // The letter buttons go to the first row of the letter in the column sorted by.
    void lettersJumpInTheSortedColumn()
    {
        openOn(fourEntries());
        tableOf(*window)->horizontalHeader()->setSortIndicator(EntryTable::Category,
                                                               Qt::AscendingOrder);
        EntryFixture::settle();
        QTest::mouseClick(window->widget(C::A + ('P' - 'A')), Qt::LeftButton);
        EntryFixture::settle();
        QCOMPARE(window->text(C::TL_NAME), QStringLiteral("K\u00f6ln Cathedral"));
    }

    // A column picked from the header's menu is shown, filtered and kept for the collection.
    void columnsPickedAreKept()
    {
        QVector<Entry> entries = fourEntries();
        openOn(entries);
        QHeaderView *header = tableOf(*window)->horizontalHeader();
        QVERIFY(header->isSectionHidden(EntryTable::Artist));
        QVERIFY(!header->isSectionHidden(EntryTable::Category));
        chooseColumn(*window, QStringLiteral("Category"));
        QVERIFY(header->isSectionHidden(EntryTable::Category));
        QTest::keyClicks(window->filterBox(), QStringLiteral("figures"));
        EntryFixture::settle();
        QVERIFY(tableNames(*window).isEmpty()); // a hidden column is not searched
        window->filterBox()->clear();
        chooseColumn(*window, QStringLiteral("Artist"));
        QVERIFY(!header->isSectionHidden(EntryTable::Artist));

        EntryFixture::finish(window);
        window = EntryFixture::openWindow(path());
        header = tableOf(*window)->horizontalHeader();
        QVERIFY(!header->isSectionHidden(EntryTable::Artist));
        QVERIFY(header->isSectionHidden(EntryTable::Category));
    }

    // A collection's own captions of its custom fields label their fields and columns.
    void captionsOfTheCollection()
    {
        QVERIFY(EntryFixture::makeCollection(path(), fourEntries()));
        {
            TrovelRecord buffer;
            KeyedFile file(trovelDeclaration(), buffer);
            file.setName(path());
            file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
            FieldCaptions captions;
            captions.own[1] = QStringLiteral("Mint mark");
            QVERIFY(captions.write(file, buffer));
            file.close();
        }
        window = EntryFixture::openWindow(path());
        QCOMPARE(window->text(C::CUS2), QStringLiteral("Mint mark:"));
        QCOMPARE(window->text(C::CUS1), QStringLiteral("Stock #:"));
        QCOMPARE(
            tableOf(*window)->model()->headerData(EntryTable::Custom1, Qt::Horizontal).toString(),
            QStringLiteral("Mint mark"));
    }
};

QTEST_MAIN(TestBrowseTable)
#include "tst_browsetable.moc"
