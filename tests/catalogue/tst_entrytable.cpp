// The entry table over real collection files: each kind of column sorts in its order, the
// filter finds words whatever their case and accents in the shown columns only, and the
// rows follow single changes of the lists (a save, an undo, a delete, an Add) as rows
// inserted, removed and moved, never as a reset, under Qt's model tester.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "catalogue/EntryLists.h"
#include "catalogue/EntryTable.h"
#include "core/DisplayKeys.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace
{

using Fields = QMap<QString, QString>;

const EntryTable::Column AllColumns[] = {
    EntryTable::Category,      EntryTable::Series,   EntryTable::SeriesNumber,
    EntryTable::Manufacturer,  EntryTable::Artist,   EntryTable::Condition,
    EntryTable::Value,         EntryTable::YearMade, EntryTable::PurchaseDate,
    EntryTable::PurchasePrice, EntryTable::Location, EntryTable::PurchasedFrom,
    EntryTable::StockNumber,   EntryTable::Custom1,  EntryTable::Custom2,
    EntryTable::LentTo};

// Four entries whose fields order differently in each column.
const QVector<Fields> fourEntries = {
    {{u"NAME"_s, QStringLiteral("\u00c9dith Piaf \u2013 La Vie en Rose")},
     {u"CATEGORY"_s, u"Records"_s},
     {u"VALUE"_s, u"12.50"_s},
     {u"PURDATE"_s, u"80000"_s},
     {u"YEAR"_s, u"1946"_s},
     {u"SERIESNUM"_s, u"10"_s},
     {u"MANUF"_s, QStringLiteral("Path\u00e9")}},
    {{u"NAME"_s, QStringLiteral("K\u00f6ln Cathedral")},
     {u"CATEGORY"_s, u"Postcards"_s},
     {u"VALUE"_s, u"9"_s},
     {u"PURDATE"_s, u"79000"_s},
     {u"YEAR"_s, u"1880s"_s},
     {u"SERIESNUM"_s, u"2a"_s},
     {u"MANUF"_s, u"ansichtskarten"_s}},
    {{u"NAME"_s, u"angel"_s},
     {u"CATEGORY"_s, u"records"_s},
     {u"VALUE"_s, u"100"_s},
     {u"YEAR"_s, u"1880"_s},
     {u"SERIESNUM"_s, u"2"_s},
     {u"MANUF"_s, u"Zeta"_s},
     {u"CUSTOM2"_s, u"gold leaf"_s}},
    {{u"NAME"_s, u"Bell"_s},
     {u"PURDATE"_s, u"81000"_s},
     {u"MANUF"_s, QStringLiteral("\u00c9mile")}},
};

const QString edith = QStringLiteral("\u00c9dith Piaf \u2013 La Vie en Rose");
const QString koln = QStringLiteral("K\u00f6ln Cathedral");

// The record buffer as the fields give it, with its display keys.
void fill(const Fields &fields)
{
    TL.clear();
    const FileDecl &decl = trovelDeclaration();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        TL.setText(decl.fieldIndex(QLatin1String(it.key().toLatin1())), it.value());
    buildDisplayKeys(TL);
}

QStringList namesOf(const EntryTable &table)
{
    QStringList names;
    for (int r = 0; r < table.rowCount(); ++r)
        names << table.data(table.index(r, EntryTable::Name)).toString();
    return names;
}

} // namespace

class TestEntryTable : public QObject
{
    Q_OBJECT

    QString dir;
    int serial = 0;

    QString path() const { return dir + QStringLiteral("/table.TRV"); }

    // A file holding `entries`, open as the program opens it; the lists read from it.
    void openOn(const QVector<Fields> &entries, EntryLists &lists)
    {
        QVERIFY(CollectionFixture::makeCollection(path()));
        KeyedFile &file = TROVEL::file();
        file.setName(path());
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        for (const Fields &fields : entries) {
            fill(fields);
            file.add();
            QCOMPARE(Errors::code(), 0);
        }
        lists.build(file, false, true);
        lists.makeActive(EntryLists::List::All, ShownKey::NameKey);
    }

    // A save as the editing commands make it: the version at `position` marked deleted and
    // the changed one added, its row moved in the lists. Returns the new position.
    qint64 save(EntryLists &lists, qint64 position, const Fields &changes)
    {
        KeyedFile &file = TROVEL::file();
        file.get(position);
        const TrovelRecord old = TL;
        TL.DELETED = 1;
        file.put();
        TL = old;
        TL.DELETED = 0;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            TL.setText(trovelDeclaration().fieldIndex(QLatin1String(it.key().toLatin1())),
                       it.value());
        buildDisplayKeys(TL);
        file.add();
        const qint64 added = file.position();
        lists.replaceIndexedRow(position, old, added);
        return added;
    }

    qint64 positionOf(const EntryLists &lists, const QString &name)
    {
        for (const IndexRow &row : lists.ALLQUEUE().rows())
            if (row.NAME == name)
                return row.POINTER;
        return 0;
    }

    // The rows a table made afresh over lists read afresh from the file shows.
    QStringList freshRows(const EntryTable &like, bool onTab, const QString &category = QString())
    {
        EntryLists lists;
        lists.build(TROVEL::file(), false, true);
        if (onTab) {
            lists.buildTab(category);
            lists.makeActive(EntryLists::List::Tab, ShownKey::NameKey);
        }
        EntryTable table(lists, TROVEL::file());
        table.setShownColumns(like.shownColumns());
        table.sort(like.sortColumn(), like.sortOrder());
        table.setFilter(like.filter());
        return namesOf(table);
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        dir = TestSupport::tempPath(QStringLiteral("table%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup()
    {
        if (TROVEL::file().isOpen())
            TROVEL::file().close();
    }

    // Each kind of column in its own order: words as people read them, amounts and dates
    // by value, series numbers and years by their number, blanks last; again reversed.
    void sortsEachKindOfColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name") << int(EntryTable::Name)
                              << QStringList{u"angel"_s, u"Bell"_s, edith, koln};
        QTest::newRow("words, accents as their letters")
            << int(EntryTable::Manufacturer) << QStringList{koln, u"Bell"_s, edith, u"angel"_s};
        QTest::newRow("words, small before capital")
            << int(EntryTable::Category) << QStringList{koln, u"angel"_s, edith, u"Bell"_s};
        QTest::newRow("amounts by value")
            << int(EntryTable::Value) << QStringList{koln, edith, u"angel"_s, u"Bell"_s};
        QTest::newRow("dates by day")
            << int(EntryTable::PurchaseDate) << QStringList{koln, edith, u"Bell"_s, u"angel"_s};
        QTest::newRow("series numbers by number")
            << int(EntryTable::SeriesNumber) << QStringList{u"angel"_s, koln, edith, u"Bell"_s};
        QTest::newRow("years by number")
            << int(EntryTable::YearMade) << QStringList{u"angel"_s, koln, edith, u"Bell"_s};
    }

    void sortsEachKindOfColumn()
    {
        QFETCH(int, column);
        QFETCH(QStringList, names);
        EntryLists lists;
        openOn(fourEntries, lists);
        EntryTable table(lists, TROVEL::file());
        QAbstractItemModelTester tester(&table,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.sort(column, Qt::AscendingOrder);
        QCOMPARE(namesOf(table), names);
        table.sort(column, Qt::DescendingOrder);
        std::reverse(names.begin(), names.end());
        QCOMPARE(namesOf(table), names);
    }

    // A row holds the filter when every word lies in one of the shown columns, case and
    // accents set aside; amounts and dates as they are shown.
    void filtersByWordsInShownColumns_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("withCategory");
        QTest::addColumn<QStringList>("names");
        const QStringList all{u"angel"_s, u"Bell"_s, edith, koln};
        QTest::newRow("blank") << QStringLiteral("  ") << false << all;
        QTest::newRow("edith finds \u00c9dith")
            << QStringLiteral("edith") << false << QStringList{edith};
        QTest::newRow("koln finds K\u00f6ln")
            << QStringLiteral("koln") << false << QStringList{koln};
        QTest::newRow("capitals and accents typed")
            << QStringLiteral("K\u00d6LN cath") << false << QStringList{koln};
        QTest::newRow("a word in another shown column")
            << QStringLiteral("pathe") << false << QStringList{edith};
        QTest::newRow("words in different columns")
            << QStringLiteral("piaf PATH\u00c9") << false << QStringList{edith};
        QTest::newRow("one word missing") << QStringLiteral("edith zeta") << false << QStringList();
        QTest::newRow("one letter") << QStringLiteral("e") << false << all;
        QTest::newRow("an amount as shown")
            << QStringLiteral("$100") << false << QStringList{u"angel"_s};
        QTest::newRow("a column not shown") << QStringLiteral("records") << false << QStringList();
        QTest::newRow("the same column shown")
            << QStringLiteral("records") << true << QStringList{u"angel"_s, edith};
        QTest::newRow("not across columns")
            << QStringLiteral("rosepathe") << false << QStringList();
    }

    void filtersByWordsInShownColumns()
    {
        QFETCH(QString, filter);
        QFETCH(bool, withCategory);
        QFETCH(QStringList, names);
        EntryLists lists;
        openOn(fourEntries, lists);
        EntryTable table(lists, TROVEL::file());
        QAbstractItemModelTester tester(&table,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        std::vector<int> shown{EntryTable::Manufacturer, EntryTable::Value};
        if (withCategory)
            shown.push_back(EntryTable::Category);
        table.setShownColumns(shown);
        table.setFilter(filter);
        QCOMPARE(namesOf(table), names);
        QCOMPARE(table.shownCount(), int(names.size()));
        QCOMPARE(table.totalCount(), 4);
        // Narrowing the filter letter by letter ends where the whole filter starts.
        table.setFilter(QString());
        for (int n = 1; n <= filter.size(); ++n)
            table.setFilter(filter.left(n));
        QCOMPARE(namesOf(table), names);
    }

    // The matches of the filter's words in a cell, as characters of its text.
    void marksTheMatchesInTheText()
    {
        EntryLists lists;
        openOn(fourEntries, lists);
        EntryTable table(lists, TROVEL::file());
        table.setFilter(QStringLiteral("EDITH rose"));
        QCOMPARE(namesOf(table), QStringList{edith});
        const QVariantList matches =
            table.data(table.index(0, EntryTable::Name), EntryTable::MatchesRole).toList();
        QCOMPARE(matches, (QVariantList{QPoint(0, 5), QPoint(23, 4)}));
    }

    // Saves, undos, deletes and Add on the lists reach the table as the rows that changed,
    // under a sort and a filter: afterwards the table shows what one made afresh shows.
    void followsSingleChangesWithoutReset_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("filter");
        QTest::newRow("list order") << int(EntryTable::Name) << false << QString();
        QTest::newRow("reversed, filtered") << int(EntryTable::Name) << true << QStringLiteral("e");
        QTest::newRow("by value, filtered")
            << int(EntryTable::Value) << false << QStringLiteral("a");
        QTest::newRow("by manufacturer, reversed")
            << int(EntryTable::Manufacturer) << true << QString();
    }

    void followsSingleChangesWithoutReset()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QString, filter);
        EntryLists lists;
        openOn(fourEntries, lists);
        EntryTable table(lists, TROVEL::file());
        QAbstractItemModelTester tester(&table,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setShownColumns({EntryTable::Value, EntryTable::Manufacturer});
        table.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        table.setFilter(filter);
        QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&table, &QAbstractItemModel::layoutChanged);

        // A save that moves the entry, one that keeps its place, one the filter drops.
        qint64 bell = save(lists, positionOf(lists, u"Bell"_s),
                           {{u"NAME"_s, u"Zither"_s}, {u"VALUE"_s, u"5"_s}});
        QCOMPARE(namesOf(table), freshRows(table, false));
        const qint64 angel = save(lists, positionOf(lists, u"angel"_s), {{u"VALUE"_s, u"101"_s}});
        QCOMPARE(namesOf(table), freshRows(table, false));
        bell = save(lists, bell, {{u"NAME"_s, u"Bell"_s}, {u"MANUF"_s, u"Xylo"_s}});
        QCOMPARE(namesOf(table), freshRows(table, false));

        // A delete, then its undo: the entry comes back as a new record.
        KeyedFile &file = TROVEL::file();
        file.get(angel);
        const TrovelRecord deleted = TL;
        TL.DELETED = 1;
        file.put();
        lists.removeIndexedRow(angel, &deleted);
        QCOMPARE(namesOf(table), freshRows(table, false));
        TL = deleted;
        TL.DELETED = 0;
        file.add();
        lists.insertRow(file.position());
        QCOMPARE(namesOf(table), freshRows(table, false));

        // Add: the pending entry's row comes last in the list's own order.
        fill({{u"NAME"_s, u"Ladle"_s}, {u"VALUE"_s, u"1"_s}, {u"MANUF"_s, u"Eagle Alpha"_s}});
        file.add();
        const qint64 pending = file.position();
        lists.appendPending(pending);
        QCOMPARE(lists.ALLQUEUE().count(), 5);
        QVERIFY(table.tableRow(5) >= 0);
        QCOMPARE(table.data(table.index(table.tableRow(5), EntryTable::Manufacturer)).toString(),
                 QStringLiteral("Eagle Alpha"));
        file.get(pending);
        file.deleteRecord();
        lists.removeIndexedRow(pending, nullptr);
        QCOMPARE(namesOf(table), freshRows(table, false));

        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), 0);
    }

    // A category's list made again after one of its entries changed is told as the rows
    // that left and joined it.
    void categoryTabFollowsItsEntries()
    {
        EntryLists lists;
        openOn(fourEntries, lists);
        lists.buildTab(QStringLiteral("Records"));
        lists.makeActive(EntryLists::List::Tab, ShownKey::NameKey);
        EntryTable table(lists, TROVEL::file());
        QAbstractItemModelTester tester(&table,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setShownColumns({EntryTable::Value});
        table.sort(EntryTable::Value, Qt::DescendingOrder);
        QCOMPARE(namesOf(table), QStringList{edith});
        QSignalSpy resets(&table, &QAbstractItemModel::modelReset);

        save(lists, positionOf(lists, u"Bell"_s),
             {{u"CATEGORY"_s, u"Records"_s}, {u"VALUE"_s, u"50"_s}});
        lists.buildTab(QStringLiteral("Records"));
        QCOMPARE(namesOf(table), (QStringList{u"Bell"_s, edith}));
        save(lists, positionOf(lists, u"angel"_s),
             {{u"CATEGORY"_s, u"Records"_s}, {u"VALUE"_s, u"1"_s}});
        lists.buildTab(QStringLiteral("Records"));
        QCOMPARE(namesOf(table), (QStringList{u"Bell"_s, edith, u"angel"_s}));
        save(lists, positionOf(lists, edith), {{u"VALUE"_s, u"60"_s}});
        lists.buildTab(QStringLiteral("Records"));
        QCOMPARE(namesOf(table), (QStringList{edith, u"Bell"_s, u"angel"_s}));
        save(lists, positionOf(lists, u"Bell"_s), {{u"CATEGORY"_s, u"Plates"_s}});
        lists.buildTab(QStringLiteral("Records"));
        QCOMPARE(namesOf(table), (QStringList{edith, u"angel"_s}));
        QCOMPARE(namesOf(table), freshRows(table, true, QStringLiteral("Records")));
        QCOMPARE(resets.count(), 0);

        // Another category is another list.
        lists.buildTab(QStringLiteral("Plates"));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(namesOf(table), QStringList{u"Bell"_s});
    }

    // The letter buttons go to the first row of the letter in the sorted column, in the
    // direction of the sort; a column of numbers has no letters.
    void lettersFollowTheSortedColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("name");
        QTest::newRow("name, K") << int(EntryTable::Name) << false << 11 << koln;
        QTest::newRow("name, C goes to D") << int(EntryTable::Name) << false << 3 << edith;
        QTest::newRow("manufacturer, E")
            << int(EntryTable::Manufacturer) << false << 5 << u"Bell"_s;
        QTest::newRow("manufacturer reversed, Q goes to P")
            << int(EntryTable::Manufacturer) << true << 17 << edith;
        QTest::newRow("value") << int(EntryTable::Value) << false << 1 << QString();
    }

    void lettersFollowTheSortedColumn()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(int, letter);
        QFETCH(QString, name);
        EntryLists lists;
        openOn(fourEntries, lists);
        EntryTable table(lists, TROVEL::file());
        table.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        const int row = table.letterRow(letter);
        QCOMPARE(row < 0 ? QString() : table.data(table.index(row, EntryTable::Name)).toString(),
                 name);
        if (row >= 0)
            QCOMPARE(table.tableRow(table.listRow(row)), row);
    }

    // Every column reads its field; the custom fields take the collection's captions.
    void columnsShowTheirFields()
    {
        EntryLists lists;
        openOn(fourEntries, lists);
        EntryTable table(lists, TROVEL::file());
        std::vector<int> all(std::begin(AllColumns), std::end(AllColumns));
        table.setShownColumns(all);
        table.sort(EntryTable::Name);
        QCOMPARE(table.data(table.index(0, EntryTable::Custom1)).toString(),
                 QStringLiteral("gold leaf"));
        QCOMPARE(table.data(table.index(0, EntryTable::Value)).toString(),
                 QStringLiteral("$100.00"));
        QCOMPARE(table.data(table.index(0, EntryTable::Category)).toString(),
                 QStringLiteral("records"));
        QVERIFY(!table.data(table.index(1, EntryTable::PurchaseDate)).toString().isEmpty());
        QCOMPARE(table.shownValue(), 121.5);
        QCOMPARE(table.headerData(EntryTable::Custom1, Qt::Horizontal).toString(),
                 QStringLiteral("Custom1"));
        table.setCustomCaptions(QString(), QStringLiteral("Mint mark"), QStringLiteral("  "));
        QCOMPARE(table.headerData(EntryTable::StockNumber, Qt::Horizontal).toString(),
                 QStringLiteral("Stock #"));
        QCOMPARE(table.headerData(EntryTable::Custom1, Qt::Horizontal).toString(),
                 QStringLiteral("Mint mark"));
        QCOMPARE(table.headerData(EntryTable::Custom2, Qt::Horizontal).toString(),
                 QStringLiteral("Custom2"));
    }
};

QTEST_GUILESS_MAIN(TestEntryTable)
#include "tst_entrytable.moc"
