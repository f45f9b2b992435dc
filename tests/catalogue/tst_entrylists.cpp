// The entry lists without a window, on real collection files: reading them with the purge,
// keeping ALLQUEUE sorted as single entries change (checked against the lists read anew
// from the file), finding rows, the tab's list and the categories.
#include "EntryFixture.h"

#include "catalogue/EntryLists.h"
#include "core/DisplayKeys.h"

#include <QDir>
#include <QtTest>

using EntryFixture::Entry;

namespace {

// The fixture's rows, where a name "-Name" marks the entry deleted.
QVector<Entry> entriesOf(const QStringList &rows)
{
    QVector<Entry> out = CollectionFixture::entriesOf(rows);
    for (Entry &e : out) {
        if (e.name.startsWith(QLatin1Char('-'))) {
            e.name = e.name.mid(1);
            e.deleted = 1;
        }
    }
    return out;
}

QStringList namesOf(const Queue<IndexRow> &list)
{
    QStringList names;
    for (const IndexRow &row : list.rows())
        names << row.NAME;
    return names;
}

QList<qint64> positionsOf(const Queue<IndexRow> &list)
{
    QList<qint64> positions;
    for (const IndexRow &row : list.rows())
        positions << row.POINTER;
    return positions;
}

// The record positions of the live entries, in record order (the header left out).
QList<qint64> livePositions(const QString &path)
{
    QList<qint64> out;
    const QVector<EntryFixture::Stored> all = EntryFixture::readAll(path);
    for (int i = 1; i < all.size(); ++i)
        if (!all[i].record.DELETED)
            out << all[i].position;
    return out;
}

} // namespace

class TestEntryLists : public QObject {
    Q_OBJECT

    QString dir;
    int serial = 0;

    QString path() const { return dir + QStringLiteral("/lists.TRV"); }

    // A file of `rows` open as the program opens it.
    void openOn(const QStringList &rows)
    {
        QVERIFY(EntryFixture::makeCollection(path(), entriesOf(rows)));
        KeyedFile &file = TROVEL::file();
        file.setName(path());
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
    }

    // The lists read anew from the file as it is now, in the same order.
    QList<qint64> freshOrder(bool bySeries)
    {
        EntryLists fresh;
        fresh.build(TROVEL::file(), bySeries, false);
        return positionsOf(fresh.ALLQUEUE());
    }

    // A save as the editing commands make it: the version at `position` marked deleted,
    // the edited version added; returns the new position, `old` the version replaced.
    qint64 save(qint64 position, const QString &name, const QString &series, TrovelRecord &old)
    {
        KeyedFile &file = TROVEL::file();
        file.get(position);
        old = TL;
        TL.DELETED = 1;
        file.put();
        TL = old;
        TL.NAME = name;
        TL.SERIES = series;
        TL.DELETED = 0;
        buildDisplayKeys(TL);
        file.add();
        return Errors::code() == 0 ? file.position() : 0;
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        dir = TestSupport::tempPath(QStringLiteral("lists%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup()
    {
        if (TROVEL::file().isOpen())
            TROVEL::file().close();
    }

    // ---- reading ----

    // Live entries in the order asked for; records marked deleted or without a name
    // leave the file; categories once each, sorted, cut to 24 characters.
    void buildReadsLiveEntriesInOrder_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("bySeries");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("categories");

        const QStringList rows = {QStringLiteral("Bell|Heirloom|Ornaments|10"),
                                  QStringLiteral("-Angel|Heirloom|Plates|1"),
                                  QStringLiteral("   |Heirloom|Plates|3"),
                                  QStringLiteral("angel|Heirloom|Christmas Ornaments Collection|2"),
                                  QStringLiteral("Crown|Ardent|Ornaments|"),
                                  QStringLiteral("Bell|Heirloom|Ornaments|9")};
        const QStringList categories = {QStringLiteral("Christmas Ornaments Coll"), QStringLiteral("Ornaments")};
        QTest::newRow("by name, equal names in record order")
            << rows << false
            << QStringList({QStringLiteral("angel"), QStringLiteral("Bell"), QStringLiteral("Bell"), QStringLiteral("Crown")})
            << categories;
        QTest::newRow("by series, numbers as numbers")
            << rows << true
            << QStringList({QStringLiteral("Crown"), QStringLiteral("angel"), QStringLiteral("Bell"), QStringLiteral("Bell")})
            << categories;
    }
    void buildReadsLiveEntriesInOrder()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, bySeries);
        QFETCH(QStringList, names);
        QFETCH(QStringList, categories);
        openOn(rows);

        EntryLists lists;
        const Errors::Saved error = lists.build(TROVEL::file(), bySeries, true);
        QCOMPARE(error.code, 0);
        QCOMPARE(lists.bySeries(), bySeries);
        QCOMPARE(namesOf(lists.ALLQUEUE()), names);
        QStringList read;
        for (const CategoryRow &row : lists.CATEGORYQUEUE().rows())
            read << row.CATEGORY;
        QCOMPARE(read, categories);
        QCOMPARE(lists.categoryNumber(QStringLiteral("Ornaments")), 2);
        if (!bySeries)
            QVERIFY(lists.ALLQUEUE().at(2).POINTER < lists.ALLQUEUE().at(3).POINTER);
        else
            QVERIFY(lists.ALLQUEUE().at(3).POINTER > lists.ALLQUEUE().at(4).POINTER); // 9 before 10

        // The purge removed the deleted and the nameless record from the file.
        QCOMPARE(EntryFixture::namesIn(path()).size(), 1 + 4);
        QCOMPARE(positionsOf(lists.ALLQUEUE()).size(), livePositions(path()).size());
    }

    // Read without categories, the rows still carry the categories known before.
    void buildWithoutCategoriesKeepsThem()
    {
        openOn({QStringLiteral("Bell||Plates"), QStringLiteral("Angel||Bowls")});
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        QCOMPARE(lists.categoryCount(), 2);
        lists.build(TROVEL::file(), false, false);
        QCOMPARE(lists.categoryCount(), 2);
        lists.clearCategories();
        lists.build(TROVEL::file(), false, false);
        QCOMPARE(lists.categoryCount(), 0);
        QCOMPARE(lists.ALLQUEUE().at(1).CATEGORY, QStringLiteral("Bowls"));
    }

    // ---- one entry changed ----

    // After a save the list stands as a list read anew from the file would, whichever
    // way the entry moves; rows that Add appended stay last.
    void replacedRowTakesItsSortedPlace_data()
    {
        QTest::addColumn<bool>("bySeries");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("series");
        QTest::newRow("forward") << false << QStringLiteral("Angel") << QStringLiteral("Drum") << QString();
        QTest::newRow("backward") << false << QStringLiteral("Eagle") << QStringLiteral("Acorn") << QString();
        QTest::newRow("in place") << false << QStringLiteral("Crown") << QStringLiteral("Crown") << QStringLiteral("Ardent");
        QTest::newRow("among equals") << false << QStringLiteral("Eagle") << QStringLiteral("Bell") << QString();
        QTest::newRow("to the end") << false << QStringLiteral("Angel") << QStringLiteral("Zither") << QString();
        QTest::newRow("series forward") << true << QStringLiteral("Angel") << QStringLiteral("Angel") << QStringLiteral("Zeta");
        QTest::newRow("series backward") << true << QStringLiteral("Eagle") << QStringLiteral("Eagle") << QStringLiteral("Alpha");
    }
    void replacedRowTakesItsSortedPlace()
    {
        QFETCH(bool, bySeries);
        QFETCH(QString, from);
        QFETCH(QString, name);
        QFETCH(QString, series);
        openOn({QStringLiteral("Bell|Heirloom"), QStringLiteral("Eagle|Heirloom"), QStringLiteral("Angel|Heirloom"),
                QStringLiteral("Crown|Ardent"), QStringLiteral("Bell|Heirloom")});
        EntryLists lists;
        lists.build(TROVEL::file(), bySeries, true);
        lists.appendPending(9999); // a pending row of Add, never on file

        qint64 position = 0;
        for (const IndexRow &row : lists.ALLQUEUE().rows())
            if (row.NAME == from)
                position = row.POINTER;
        QVERIFY(position != 0);
        TrovelRecord old;
        const qint64 added = save(position, name, series, old);
        QVERIFY(added != 0);
        const int row = lists.replaceIndexedRow(position, old, added);

        QList<qint64> expected = freshOrder(bySeries);
        QCOMPARE(lists.ALLQUEUE().at(row).POINTER, added);
        expected << 9999;
        QCOMPARE(positionsOf(lists.ALLQUEUE()), expected);
    }

    // Insert and remove keep the list as the file is read, also when the version given
    // to find the row by no longer matches its keys.
    void insertAndRemoveFollowTheFile()
    {
        openOn({QStringLiteral("Bell"), QStringLiteral("Eagle"), QStringLiteral("Angel")});
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        const QList<qint64> before = positionsOf(lists.ALLQUEUE());

        // A record deleted from the file, found by a version whose keys are stale.
        KeyedFile &file = TROVEL::file();
        file.get(before.at(1)); // Bell
        TrovelRecord stale = TL;
        stale.NAMEKEY = QStringLiteral("Zulu");
        TL.DELETED = 1;
        file.put();
        lists.removeIndexedRow(before.at(1), &stale);
        QCOMPARE(positionsOf(lists.ALLQUEUE()), QList<qint64>({before.at(0), before.at(2)}));

        // The record back: its row comes back at its place.
        file.get(before.at(1));
        TL.DELETED = 0;
        file.put();
        QCOMPARE(lists.insertRow(before.at(1)), 2);
        QCOMPARE(positionsOf(lists.ALLQUEUE()), before);

        // A pending row is removed from among the appended rows.
        lists.appendPending(7777);
        lists.removeIndexedRow(7777, nullptr);
        QCOMPARE(positionsOf(lists.ALLQUEUE()), before);
    }

    // ---- finding rows ----

    void rowOfFindsPositionThenKey_data()
    {
        QTest::addColumn<int>("positionRow"); // 0: a position on no row
        QTest::addColumn<QString>("displayKey");
        QTest::addColumn<int>("near");
        QTest::addColumn<int>("found");
        QTest::newRow("by position") << 3 << QString() << 0 << 3;
        QTest::newRow("by position, near it") << 3 << QString() << 2 << 3;
        QTest::newRow("by position, near elsewhere") << 1 << QString() << 3 << 1;
        QTest::newRow("key when the position is gone") << 0 << QStringLiteral("Crown") << 0 << 3;
        QTest::newRow("nothing") << 0 << QStringLiteral("Drum") << 0 << 0;
        QTest::newRow("blank key") << 0 << QStringLiteral("  ") << 0 << 0;
    }
    void rowOfFindsPositionThenKey()
    {
        QFETCH(int, positionRow);
        QFETCH(QString, displayKey);
        QFETCH(int, near);
        QFETCH(int, found);
        openOn({QStringLiteral("Bell"), QStringLiteral("Crown"), QStringLiteral("Angel")});
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        const qint64 position = positionRow ? lists.ALLQUEUE().at(positionRow).POINTER : 123456;
        QCOMPARE(lists.rowOf(position, displayKey, near), found);
    }

    // The letter buttons: the first row at or after the letter, accented initials under
    // their letter, the last row past the end; appended rows never qualify.
    void letterRow_data()
    {
        QTest::addColumn<int>("letter");
        QTest::addColumn<int>("row");
        QTest::newRow("A") << 1 << 1;
        QTest::newRow("C") << 3 << 2;
        QTest::newRow("E accented") << 5 << 3;
        QTest::newRow("between") << 4 << 3;
        QTest::newRow("past the end") << 26 << 5;
    }
    void letterRow()
    {
        QFETCH(int, letter);
        QFETCH(int, row);
        openOn({QStringLiteral("Angel"), QStringLiteral("Crown"), QString::fromUtf8("\xc3\x89tui"), QStringLiteral("Fern")});
        QCOMPARE(EntryLists().letterRow(1), 0);
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        lists.appendPending(9999);
        QCOMPARE(lists.letterRow(letter), row);
    }

    // ---- the tab's list and the categories ----

    void tabListsACategoryOrFindResults()
    {
        openOn({QStringLiteral("Bell||Plates"), QStringLiteral("Angel||Plates  "), QStringLiteral("Crown||Bowls"),
                QStringLiteral("Drum||")});
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        lists.buildTab(QStringLiteral("Plates"));
        QCOMPARE(namesOf(lists.TABQUEUE()), QStringList({QStringLiteral("Angel"), QStringLiteral("Bell")}));
        lists.buildTab(QString());
        QVERIFY(lists.TABQUEUE().isEmpty()); // entries without a category are on no tab

        // The active list and the field it shows.
        lists.makeActive(EntryLists::List::Tab, ShownKey::SortKey);
        QVERIFY(&lists.ACTQUEUE() == &lists.TABQUEUE());
        QVERIFY(!lists.allIsActive());

        // Find results: a saved entry is listed by its name key, or its series key when
        // the name key is blank, before rows appended at the end.
        lists.setFound({});
        lists.appendPending(9999);
        KeyedFile &file = TROVEL::file();
        const qint64 crown = lists.ALLQUEUE().at(3).POINTER;
        const qint64 angel = lists.ALLQUEUE().at(1).POINTER;
        file.get(crown);
        lists.insertFound(crown);
        file.get(angel);
        TL.NAMEKEY.clear();
        TL.SERIESKEY = QStringLiteral("Zeta (Angel)");
        lists.insertFound(angel);
        QCOMPARE(positionsOf(lists.TABQUEUE()), QList<qint64>({crown, angel, 9999}));
        QCOMPARE(lists.TABQUEUE().at(1).KEYTYPE, quint8(1));
        QCOMPARE(lists.shownKeyOf(lists.TABQUEUE().at(1)), QStringLiteral("Crown"));
        QVERIFY(lists.TABQUEUE().at(1).NAME.isEmpty());
        QCOMPARE(lists.TABQUEUE().at(2).KEYTYPE, quint8(2));
        QCOMPARE(lists.TABQUEUE().at(2).NAME, QStringLiteral("Angel"));
        lists.removeRows(EntryLists::List::Tab, crown);
        QCOMPARE(positionsOf(lists.TABQUEUE()), QList<qint64>({angel, 9999}));
    }

    void categoriesJoinOnceAndLeaveByNumber()
    {
        openOn({QStringLiteral("Bell||Plates")});
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        TL.clear();
        TL.CATEGORY = QStringLiteral("   ");
        QVERIFY(!lists.addCategoryOfRecord());
        TL.CATEGORY = QStringLiteral("Plates  ");
        QVERIFY(!lists.addCategoryOfRecord());
        TL.CATEGORY = QStringLiteral("A category longer than the tab holds");
        QVERIFY(lists.addCategoryOfRecord());
        QCOMPARE(lists.categoryCount(), 2);
        QCOMPARE(lists.CATEGORYQUEUE().at(1).CATEGORY, QStringLiteral("A category longer than t"));
        QCOMPARE(lists.categoryNumber(QStringLiteral("Plates")), 2);
        QCOMPARE(lists.categoryNumber(QStringLiteral("Bowls")), 0);

        QVERIFY(!lists.removeCategory(3));
        QCOMPARE(Errors::code(), int(Errors::EntryNotFound));
        QVERIFY(lists.removeCategory(1));
        QCOMPARE(lists.categoryNumber(QStringLiteral("Plates")), 1);
    }
};

QTEST_MAIN(TestEntryLists)
#include "tst_entrylists.moc"
