// The catalogue without a window, on real collection files: opening one, leaving an edited
// entry, Add, Copy, Delete and their undo, a save the file refuses, tabs, the sort order
// and find, each checked against what the file then holds and what the view is told.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "catalogue/Catalogue.h"
#include "core/Clock.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CollectionFixture::Entry;
using CollectionFixture::L;
using CollectionFixture::Stored;

namespace
{

// Bell and Cup are figurines, Apple a toy; the series order differs from the name order.
QVector<Entry> threeEntries()
{
    return {Entry(QStringLiteral("Bell"), QStringLiteral("Figurines"), QStringLiteral("A-Series")),
            Entry(QStringLiteral("Apple"), QStringLiteral("Toys"), QStringLiteral("C-Series")),
            Entry(QStringLiteral("Cup"), QStringLiteral("Figurines"), QStringLiteral("B-Series"))};
}

// The names of the file's live entries, sorted (the record order is the store's).
QStringList liveNames(const QString &path)
{
    QStringList out;
    const QVector<Stored> all = CollectionFixture::readAll(path);
    for (int i = 1; i < all.size(); ++i)
        if (!all[i].record.DELETED)
            out << all[i].record.NAME;
    out.sort();
    return out;
}

int deletedCount(const QString &path)
{
    int n = 0;
    const QVector<Stored> all = CollectionFixture::readAll(path);
    for (int i = 1; i < all.size(); ++i)
        n += all[i].record.DELETED ? 1 : 0;
    return n;
}

// The names the active list shows, in order.
QStringList rowNames(const Catalogue &c)
{
    QStringList out;
    for (const IndexRow &row : c.lists().ACTQUEUE().rows())
        out << row.NAME;
    return out;
}

// The names of the entries the find tab lists, sorted (its rows carry display keys only).
QStringList foundNames(const Catalogue &c, const QString &path)
{
    QStringList out;
    for (const IndexRow &row : c.lists().ACTQUEUE().rows())
        out << CollectionFixture::recordAt(path, row.POINTER).record.NAME;
    out.sort();
    return out;
}

QStringList tabTexts(const Catalogue &c)
{
    QStringList out;
    for (int number : c.tabNumbers())
        out << c.tabText(number);
    return out;
}

// The row of the active list naming `name`, 0 for none.
int rowOf(const Catalogue &c, const QString &name)
{
    return int(rowNames(c).indexOf(name)) + 1;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<Catalogue> catalogue;
    QString dir;
    int serial = 0;

    QString path() const { return dir + QStringLiteral("/collection.TRV"); }

    void openOn(const QVector<Entry> &entries)
    {
        QVERIFY(CollectionFixture::makeCollection(path(), entries));
        catalogue = std::make_unique<Catalogue>();
        catalogue->openAtStart(path());
        CollectionFixture::settle();
        QVERIFY(catalogue->fileIsOpen());
    }

    void choose(const QString &name)
    {
        const int row = rowOf(*catalogue, name);
        QVERIFY2(row > 0, qPrintable(name));
        catalogue->chooseRow(row);
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
        dialogs = &TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("catalogue%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup()
    {
        catalogue.reset();
        CollectionFixture::allowWrites(path());
    }

    // The open lists the entries by name, makes a tab per category and shows the first
    // entry, telling the view each step.
    void openShowsTheFirstEntry()
    {
        QVERIFY(CollectionFixture::makeCollection(path(), threeEntries()));
        catalogue = std::make_unique<Catalogue>();
        QSignalSpy created(catalogue.get(), &Catalogue::tabCreated);
        QSignalSpy shown(catalogue.get(), &Catalogue::entryShown);
        QSignalSpy named(catalogue.get(), &Catalogue::fileNamed);
        catalogue->openAtStart(path());
        CollectionFixture::settle();

        QVERIFY(catalogue->fileIsOpen());
        QCOMPARE(rowNames(*catalogue), L({"Apple", "Bell", "Cup"}));
        QCOMPARE(catalogue->selectedRow(), 1);
        QCOMPARE(catalogue->entry().NAME, QStringLiteral("Apple"));
        QCOMPARE(tabTexts(*catalogue), L({"ALL", "Figurines", "Toys"}));
        QCOMPARE(created.count(), 2);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(named.value(0).value(0).toString(), path());
        QVERIFY(!catalogue->isEnabled(Catalogue::Command::Undo));
        QVERIFY(dialogs->messages.empty());
    }

    // A file that is not there is not told (Create a New File is asked for instead); one
    // that is not a collection is told. Neither leaves rows or an entry to save over.
    void fileThatDoesNotOpen_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<bool>("told");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a collection") << QByteArray("plain text, no database") << true;
    }

    void fileThatDoesNotOpen()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, told);
        if (!content.isEmpty()) {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        catalogue = std::make_unique<Catalogue>();
        QSignalSpy wanted(catalogue.get(), &Catalogue::newFileWanted);
        catalogue->openAtStart(path());
        CollectionFixture::settle();

        QVERIFY(!catalogue->fileIsOpen());
        QCOMPARE(catalogue->lists().ACTQUEUE().count(), 0);
        QCOMPARE(catalogue->selectedRow(), 0);
        QVERIFY(catalogue->entry().NAME.trimmed().isEmpty());
        QCOMPARE(wanted.count(), 1);
        QCOMPARE(!dialogs->messages.empty(), told);
        // A command without a file tells why it does nothing.
        const size_t before = dialogs->messages.size();
        QVERIFY(!catalogue->requireFile());
        QCOMPARE(dialogs->messages.size(), before + 1);
    }

    // Leaving an entry that was entered saves it as a new version, the old one marked
    // deleted; its row takes its sorted place; Undo brings the old version back.
    void leavingAnEnteredEntry_data()
    {
        QTest::addColumn<QString>("newName"); // empty: the name is kept
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::newRow("renamed, moves")
            << QStringLiteral("Zebra") << QString() << L({"Bell", "Cup", "Zebra"});
        QTest::newRow("another field")
            << QString() << QStringLiteral("Acme") << L({"Apple", "Bell", "Cup"});
        QTest::newRow("entered only") << QString() << QString() << L({"Apple", "Bell", "Cup"});
    }

    void leavingAnEnteredEntry()
    {
        QFETCH(QString, newName);
        QFETCH(QString, manufacturer);
        QFETCH(QStringList, rowsAfter);
        openOn(threeEntries());
        QCOMPARE(catalogue->entry().NAME, QStringLiteral("Apple"));
        catalogue->fieldEntered();
        QVERIFY(catalogue->isEnabled(Catalogue::Command::Save));
        if (!newName.isEmpty())
            catalogue->entry().NAME = newName;
        if (!manufacturer.isEmpty())
            catalogue->entry().MANUF = manufacturer;

        choose(QStringLiteral("Cup"));

        QCOMPARE(catalogue->entry().NAME, QStringLiteral("Cup"));
        QCOMPARE(rowNames(*catalogue), rowsAfter);
        QCOMPARE(rowNames(*catalogue).at(catalogue->selectedRow() - 1), QStringLiteral("Cup"));
        const QString stored = newName.isEmpty() ? QStringLiteral("Apple") : newName;
        QStringList live = L({"Bell", "Cup"}) << stored;
        live.sort();
        QCOMPARE(liveNames(path()), live);
        QCOMPARE(deletedCount(path()), 1);
        QCOMPARE(catalogue->undoHistory().count(), 1);
        QVERIFY(catalogue->isEnabled(Catalogue::Command::Undo));

        catalogue->undo();
        QCOMPARE(liveNames(path()), L({"Apple", "Bell", "Cup"}));
        QCOMPARE(rowNames(*catalogue), L({"Apple", "Bell", "Cup"}));
        QVERIFY(catalogue->undoHistory().isEmpty());
        QVERIFY(!catalogue->isEnabled(Catalogue::Command::Undo));
    }

    // Add, Copy and Delete change the file and the list; Undo takes each back.
    void commandAndItsUndo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("liveAfter");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::newRow("add") << QStringLiteral("add") << L({"Apple", "Bell", "Cup", "Drum"})
                             << L({"Apple", "Bell", "Cup", "Drum"});
        QTest::newRow("copy") << QStringLiteral("copy") << L({"Apple", "Bell", "Bell", "Cup"})
                              << L({"Apple", "Bell", "Bell", "Cup"});
        QTest::newRow("delete") << QStringLiteral("delete") << L({"Apple", "Cup"})
                                << L({"Apple", "Cup"});
    }

    void commandAndItsUndo()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, liveAfter);
        QFETCH(QStringList, rowsAfter);
        openOn(threeEntries());
        choose(QStringLiteral("Bell"));
        QSignalSpy focus(catalogue.get(), &Catalogue::focusWanted);

        if (command == QLatin1String("add")) {
            catalogue->addEntry();
            QVERIFY(catalogue->shownEntry().PENDINGADD() != 0);
            QVERIFY(!catalogue->isEnabled(Catalogue::Command::AddCopyButtons));
            QCOMPARE(focus.value(0).value(0).value<Catalogue::Focus>(), Catalogue::Focus::Name);
            catalogue->entry().NAME = QStringLiteral("Drum");
            QVERIFY(catalogue->saveEntry());
        } else if (command == QLatin1String("copy")) {
            catalogue->copyEntry();
            QCOMPARE(catalogue->entry().NAME, QStringLiteral("Bell"));
            QVERIFY(catalogue->saveEntry());
        } else {
            catalogue->deleteEntry();
            // The row now at the deleted one's place is shown.
            QCOMPARE(catalogue->entry().NAME, QStringLiteral("Cup"));
        }
        QCOMPARE(liveNames(path()), liveAfter);
        QCOMPARE(rowNames(*catalogue), rowsAfter);
        QVERIFY(catalogue->shownEntry().PENDINGADD() == 0);
        QVERIFY(catalogue->isEnabled(Catalogue::Command::AddCopyButtons));

        while (!catalogue->undoHistory().isEmpty())
            catalogue->undo();
        QCOMPARE(liveNames(path()), L({"Apple", "Bell", "Cup"}));
        QCOMPARE(rowNames(*catalogue), L({"Apple", "Bell", "Cup"}));
    }

    // A save the file refuses changes nothing stored, keeps what was typed and tells why;
    // the entry is not left, so nothing typed is lost.
    void refusedSaveKeepsWhatWasTyped()
    {
        openOn(threeEntries());
        QVERIFY(CollectionFixture::refuseRewrites(path()));
        QVERIFY(CollectionFixture::refuseAdds(path()));
        catalogue->fieldEntered();
        catalogue->entry().MANUF = QStringLiteral("typed");

        QVERIFY(!catalogue->saveEntry());
        QVERIFY(!catalogue->keepShownEntry(Catalogue::SaveWhen::Entered));
        QVERIFY(CollectionFixture::allowWrites(path())); // the file opens beside it again
        QCOMPARE(catalogue->entry().NAME, QStringLiteral("Apple"));
        QCOMPARE(catalogue->entry().MANUF, QStringLiteral("typed"));
        QCOMPARE(catalogue->shownEntry().RECORDCHANGED(), quint8(1));
        QCOMPARE(int(dialogs->messages.size()), 2);
        QCOMPARE(liveNames(path()), L({"Apple", "Bell", "Cup"}));
        QCOMPARE(deletedCount(path()), 0);
        QVERIFY(catalogue->undoHistory().isEmpty());

        // Once the file takes writes again, the same entry saves.
        QVERIFY(catalogue->saveEntry());
        QCOMPARE(liveNames(path()), L({"Apple", "Bell", "Cup"}));
        QCOMPARE(deletedCount(path()), 1);
        QCOMPARE(catalogue->undoHistory().count(), 1);
    }

    // A category tab lists its entries; leaving it for ALL keeps the entry shown; the sort
    // order switch lists ALL by series.
    void tabsAndSortOrder()
    {
        openOn(threeEntries());
        catalogue->chooseTab(2);
        QCOMPARE(catalogue->CURRENTTEXT, QStringLiteral("Figurines"));
        QCOMPARE(rowNames(*catalogue), L({"Bell", "Cup"}));
        QCOMPARE(catalogue->entry().NAME, QStringLiteral("Bell"));
        QCOMPARE(catalogue->sheetValue(), 2);

        choose(QStringLiteral("Cup"));
        catalogue->chooseTab(1);
        QCOMPARE(catalogue->CURRENTTEXT, QStringLiteral("ALL"));
        QCOMPARE(rowNames(*catalogue), L({"Apple", "Bell", "Cup"}));

        catalogue->LISTBYSERIES = 1;
        catalogue->sortOrderChosen();
        QCOMPARE(rowNames(*catalogue), L({"Bell", "Cup", "Apple"}));
        QCOMPARE(catalogue->lists().ACTSHOWS(), ShownKey::SeriesKey);
        QCOMPARE(liveNames(path()), L({"Apple", "Bell", "Cup"}));
        QCOMPARE(deletedCount(path()), 0);
    }

    // Find lists what it found on a tab of its own and holds Undo while that tab shows;
    // another tab ends it and gives Undo back. Nothing found leaves no tab.
    void findTab_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("under no case") << QStringLiteral("cup") << true << L({"Cup"});
        QTest::newRow("in another field")
            << QStringLiteral("Figurines") << false << L({"Bell", "Cup"});
        QTest::newRow("case counts") << QStringLiteral("cup") << false << QStringList();
    }

    void findTab()
    {
        QFETCH(QString, text);
        QFETCH(bool, ignoreCase);
        QFETCH(QStringList, found);
        openOn(threeEntries());
        catalogue->deleteEntry(); // something to undo
        QVERIFY(catalogue->isEnabled(Catalogue::Command::Undo));
        const QStringList before = rowNames(*catalogue);

        catalogue->FINDSTRING = text;
        catalogue->IGNORECASE = ignoreCase ? 1 : 0;
        catalogue->findEntries();
        CollectionFixture::settle();
        if (found.isEmpty()) {
            QCOMPARE(catalogue->PENDINGFIND, qint16(0));
            QCOMPARE(rowNames(*catalogue), before);
            QVERIFY(!dialogs->messages.empty());
            QVERIFY(catalogue->isEnabled(Catalogue::Command::Undo));
            return;
        }
        const qint16 tab = catalogue->PENDINGFIND;
        QVERIFY(tab != 0);
        QVERIFY(catalogue->tabExists(tab));
        QCOMPARE(catalogue->CURRENTTAB, tab);
        QCOMPARE(foundNames(*catalogue, path()), found);
        QVERIFY(!catalogue->isEnabled(Catalogue::Command::Undo));

        catalogue->chooseTab(1);
        QCOMPARE(catalogue->PENDINGFIND, qint16(0));
        QVERIFY(!catalogue->tabExists(tab));
        QCOMPARE(catalogue->CURRENTTEXT, QStringLiteral("ALL"));
        QVERIFY(catalogue->isEnabled(Catalogue::Command::Undo));
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
