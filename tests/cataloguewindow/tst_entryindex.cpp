// The entry index of the catalogue window on real collection files: display keys, list
// order, the purge on open, category tabs, the letter jump and the switch of sort order.
#include "EntryFixture.h"

#include "catalogue/EntryLists.h"
#include "core/Clock.h"
#include "core/Text.h"

#include <QCheckBox>
#include <QDir>
#include <QtTest>

using EntryFixture::Entry;
using EntryFixture::L;
using CollectionFixture::entriesOf;
using C = CatalogueWindow::Ctl;

// Private slots are the tests; a slot ending in _data feeds the slot of the same name, which runs
// once for each row. A test writes a collection file, opens a window on it, drives the window
// mostly by clicks and then compares the list, the catalogue's state and sometimes the file
// itself. The members below pass the current window and directory from init through the test to
// cleanup.
class TestEntryIndex : public QObject {
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    // Assigned by openOn or by the test itself, and handed to EntryFixture::finish after the test.
    // The sort comparison test opens no window and leaves it alone.
    std::unique_ptr<CatalogueWindow> window;
    QString dir;
    // Raised before each use, so the first directory is index1. Since init runs for each data row,
    // two rows of one test never share a file.
    int serial = 0;

    // Without an argument it names the file that openOn writes; reopenedIndexHoldsOnlyItsFile
    // passes another name to get a second file in the same directory.
    QString path(const QString &name = QStringLiteral("collection.TRV")) const
    {
        return dir + QLatin1Char('/') + name;
    }

    // Opens the window on a new file holding `rows` ("Name|Series|Category").
    void openOn(const QStringList &rows)
    {
        // The file has to be written before the window opens, because opening is what purges the
        // records and builds the index under test.
        QVERIFY(EntryFixture::makeCollection(path(), entriesOf(rows)));
        window = EntryFixture::openWindow(path());
        QVERIFY(window->catalogue().fileIsOpen());
    }

    // The click toggles the order rather than setting it: from name order it goes to series order,
    // and a second call goes back, as sortSwitch relies on. It ends with settle, so callers
    // compare straight away.
    void switchSortOrder()
    {
        QTest::mouseClick(window->widget(C::LISTBYSERIES), Qt::LeftButton);
        EntryFixture::settle();
    }

    // Letters count from 1, so 1 clicks C::A itself and 26 clicks C::A + 25. A caller must stay
    // within 1 to 26, or the sum names some other control.
    void jumpTo(int letter)
    {
        QTest::mouseClick(window->widget(C::A + letter - 1), Qt::LeftButton);
        EntryFixture::settle();
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        // Set once before the first test, so the program's clock reads the same moment throughout
        // the run.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)));
    }

    // Runs before each test and each data row, so the directory is new and holds no file of an
    // earlier row.
    void init()
    {
        dialogs = &TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("index%1").arg(++serial));
        QDir().mkpath(dir);
    }

    // Qt Test calls this even when a comparison has ended the test early, so the window is
    // finished here and not at the end of each test.
    void cleanup() { EntryFixture::finish(window); }

    // ---- display keys ----

    void displayKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("nameKey");
        QTest::addColumn<QString>("seriesKey");

        QTest::newRow("with a series") << QStringLiteral("Angel") << QStringLiteral("Heirloom") << QStringLiteral("Angel (Heirloom)") << QStringLiteral("Heirloom (Angel)");
        // With a blank series the name key loses the brackets altogether, but the series key keeps
        // them after an empty series. Its leading blank is what puts entries without a series
        // first in series order.
        QTest::newRow("blank series") << QStringLiteral("Angel") << QStringLiteral("") << QStringLiteral("Angel") << QStringLiteral(" (Angel)");
        QTest::newRow("series of blanks") << QStringLiteral("Angel") << QStringLiteral("   ") << QStringLiteral("Angel") << QStringLiteral(" (Angel)");
        // Blanks are dropped before the parts are joined; otherwise they would stand inside the
        // key, ahead of the opening bracket or the closing one.
        QTest::newRow("trailing blanks dropped") << QStringLiteral("Angel   ") << QStringLiteral("Heirloom  ") << QStringLiteral("Angel (Heirloom)")
                                                 << QStringLiteral("Heirloom (Angel)");
        QTest::newRow("case as typed") << QStringLiteral("angel") << QStringLiteral("HEIRLOOM") << QStringLiteral("angel (HEIRLOOM)") << QStringLiteral("HEIRLOOM (angel)");
        // The longest name and series a field holds: the keys hold both whole.
        const QString name = QString(255, QLatin1Char('N'));
        const QString series = QString(255, QLatin1Char('S'));
        // Each key is 255 + 2 + 255 + 1 = 513 characters long: both texts, the blank with the
        // opening bracket, and the closing bracket. That is the limit checked at the end of
        // displayKeys.
        QTest::newRow("longest name and series")
            << name << series << name + QStringLiteral(" (") + series + QStringLiteral(")")
            << series + QStringLiteral(" (") + name + QStringLiteral(")");
    }

    void displayKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, series);
        QFETCH(QString, nameKey);
        QFETCH(QString, seriesKey);
        // The file holds no entries because the test only needs a catalogue to call; the texts
        // come from the data row.
        openOn(L({}));
        TL.clear();
        TL.NAME = name;
        TL.SERIES = series;
        // BUILDKEYS takes no arguments: it works on the fields just set and leaves both keys
        // beside them, so the fields must be filled before the call.
        window->catalogue().BUILDKEYS();
        QCOMPARE(TL.NAMEKEY, nameKey);
        QCOMPARE(TL.SERIESKEY, seriesKey);
        QVERIFY(TL.NAMEKEY.size() <= 513 && TL.SERIESKEY.size() <= 513);
    }

    // ---- order ----

    // The list's sort compares as the program's text rule does, pair by pair.
    void sortComparisonFollowsTheTextRule_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // In UTF-16 this character is the pair D834 DD1E. Compared unit by unit it would fall
        // below U+FFFD, although its code point is higher.
        const QString clef = QString::fromUcs4(U"\U0001D11E"); // above U+FFFF: a surrogate pair
        const QString replacement = QString(QChar(0xFFFD));
        QTest::newRow("equal") << QStringLiteral("Angel") << QStringLiteral("Angel");
        QTest::newRow("case") << QStringLiteral("Zebra") << QStringLiteral("apple");
        QTest::newRow("trailing blanks") << QStringLiteral("Angel  ") << QStringLiteral("Angel");
        QTest::newRow("prefix") << QStringLiteral("Angel") << QStringLiteral("Angels");
        // A tab (9) lies below a blank (32). A rule that pads the shorter text with blanks puts
        // the tab text first, while one that ranks a prefix first puts it second, so this pair
        // tells the two apart.
        QTest::newRow("below blank after a prefix") << QStringLiteral("Angel") << QStringLiteral("Angel\t");
        QTest::newRow("blank inside") << QStringLiteral("Angel Bell") << QStringLiteral("Angelica");
        QTest::newRow("leading blank") << QStringLiteral(" (Angel)") << QStringLiteral("(Angel)");
        QTest::newRow("empty and blanks") << QString() << QStringLiteral("   ");
        QTest::newRow("empty and text") << QString() << QStringLiteral("A");
        QTest::newRow("accented") << QStringLiteral("Caf\u00e9") << QStringLiteral("Cafe");
        // The first units, D834 and FFFD, order these one way and the code points order them the
        // other, so a comparison by unit and one by code point give opposite signs.
        QTest::newRow("above U+FFFF against U+FFFD") << QStringLiteral("A") + clef << QStringLiteral("A") + replacement;
        QTest::newRow("above U+FFFF against a letter") << clef << QStringLiteral("z");
        QTest::newRow("above U+FFFF after a prefix") << QStringLiteral("A") << QStringLiteral("A") + clef;
    }

    // No expected order is written down: the two functions only have to agree, so a change to the
    // text rule must be made in both.
    void sortComparisonFollowsTheTextRule()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Two comparison functions may return different sizes for the same order, so only the sign
        // counts: 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1, and 0 stays 0.
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        QCOMPARE(sign(EntryLists::compareKeys(a, b)), sign(compareText(a, b)));
        // The swapped pair catches a comparison that is right in one direction only, for example
        // one that treats the shorter text specially only when it comes first.
        QCOMPARE(sign(EntryLists::compareKeys(b, a)), sign(compareText(b, a)));
    }

    // The expected rows are the keys as the list shows them: name keys when bySeries is false,
    // series keys when it is true.
    void listOrder_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("bySeries");
        QTest::addColumn<QStringList>("rows");

        // Plain character codes would give Angel, Zebra, angel, apple. Here the letters decide
        // first and case only breaks the tie between angel and Angel, small letter first.
        QTest::newRow("case second to the letter")
            << L({"apple", "Zebra", "Angel", "angel"}) << false << L({"angel", "Angel", "apple", "Zebra"});
        // By code all the accented capitals lie above Z and would follow Zebra. Each is sorted as
        // its base letter instead, and the accent counts only when the letters are equal, as for
        // angel and its accented twin.
        QTest::newRow("accents second to the letter")
            << L({"Winter Maiden", "\u017b\u00f3\u0142w", "angel", "\u00c4ngel", "\u00c9l\u00e9phant", "\u010cajov\u00e1",
                  "Spring Maiden", "Zebra"})
            << false
            << L({"angel", "\u00c4ngel", "\u010cajov\u00e1", "\u00c9l\u00e9phant", "Spring Maiden", "Winter Maiden", "Zebra",
                  "\u017b\u00f3\u0142w"});
        // Digits are compared as characters, not as numbers: 10 Lords comes before 2 Owls because
        // 1 is below 2.
        QTest::newRow("digits before letters, signs before digits")
            << L({"Angel", "2 Owls", "10 Lords", "(Boxed)"}) << false << L({"(Boxed)", "10 Lords", "2 Owls", "Angel"});
        QTest::newRow("other scripts after Latin")
            << L({"\u6771\u4eac", "Zebra", "\u5317\u4eac", "\u00c4ngel"}) << false
            << L({"\u00c4ngel", "Zebra", "\u5317\u4eac", "\u6771\u4eac"});
        QTest::newRow("name order with and without series")
            << L({"Bear", "Angel|Heirloom", "Angel"}) << false
            << L({"Angel", "Angel (Heirloom)", "Bear"});
        // A series key without a series begins with a blank, which sorts ahead of letters; among
        // those rows the name decides, so Ant precedes Bear.
        QTest::newRow("series order: no series first")
            << L({"Angel|Heirloom", "Bear", "Cat|Annual", "Ant"}) << true
            << L({" (Ant)", " (Bear)", "Annual (Cat)", "Heirloom (Angel)"});
        // The two long names agree in their first 38 characters. A sort that stopped at 32 would
        // see them as equal and could leave Two ahead of One, as in the file.
        QTest::newRow("long keys alike in their first 32 characters")
            << L({"Zoo", "Christmas Ornaments Collection Number Two", "Christmas Ornaments Collection Number One"})
            << false
            << L({"Christmas Ornaments Collection Number One", "Christmas Ornaments Collection Number Two", "Zoo"});
        // Seventeen characters of two bytes each make 34, so the keys first differ beyond byte 32
        // although they are only a few characters past the middle of a 32-character prefix.
        const QString accented(17, QChar(0x00C4)); // 34 bytes of UTF-8
        QTest::newRow("accented keys alike beyond their first 32 bytes")
            << QStringList{accented + QStringLiteral("|b"), accented + QStringLiteral("|a"), accented} << false
            << QStringList{accented, accented + QStringLiteral(" (a)"), accented + QStringLiteral(" (b)")};
        // The expected order is by code point: E000, FFFD, 1D11E. By UTF-16 units the last would
        // come first, since its leading unit D834 is below E000.
        QTest::newRow("characters above U+FFFF after U+FFFD")
            << L({"A\U0001D11E", "B", "A\uFFFD", "A\uE000"}) << false << L({"A\uE000", "A\uFFFD", "A\U0001D11E", "B"});
        QTest::newRow("series order: case second")
            << L({"One|annual", "Two|Zodiac", "Three|Annual"}) << true
            << L({"annual (One)", "Annual (Three)", "Zodiac (Two)"});
        // The fourth field is the series number. It is not part of the shown key, so the rows look
        // unsorted: 1, 1, 2, 2a, 3, 4, 10, then the entry without a number. The numeric part
        // counts as a number, putting 10 after 4, and equal numbers fall back to the name, so
        // Alpha precedes Spring. The series itself still decides first, so Birds leads despite its
        // 9.
        QTest::newRow("series order: by series number, then name")
            << L({"Summer|Four Seasons||2", "Spring|Four Seasons||1", "Winter|Four Seasons||4", "Autumn|Four Seasons||3",
                  "Encore|Four Seasons||10", "Rain|Four Seasons||2a", "Alpha|Four Seasons||1", "Stand|Four Seasons||",
                  "Owl|Birds||9"})
            << true
            << L({"Birds (Owl)", "Four Seasons (Alpha)", "Four Seasons (Spring)", "Four Seasons (Summer)",
                  "Four Seasons (Rain)", "Four Seasons (Autumn)", "Four Seasons (Winter)", "Four Seasons (Encore)",
                  "Four Seasons (Stand)"});
    }

    void listOrder()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, bySeries);
        QFETCH(QStringList, rows);
        openOn(entries);
        // A newly opened window lists by name, so the click is made only for rows that want series
        // order.
        if (bySeries)
            switchSortOrder();
        QCOMPARE(window->catalogue().LISTBYSERIES, quint8(bySeries ? 1 : 0));
        QCOMPARE(EntryFixture::shownRows(*window), rows);
        // Opening and switching both leave the first row selected, and the sort key held for the
        // shown entry must be the text of that row in the order now in force.
        QCOMPARE(window->listRow(), 1);
        QCOMPARE(window->catalogue().shownEntry().CURRENTSORTKEY(), rows.first());
    }

    // Rows with the same name key keep (name key, name) order, whatever the file order.
    void sameNameKeyOrderedByName()
    {
        // The first entry has the brackets typed into its name and no series; the second gets the
        // same name key by joining name and series. The file holds them in the opposite of the
        // expected order.
        QVector<Entry> entries(2);
        entries[0].name = QStringLiteral("Angel (Heirloom)");
        entries[1].name = QStringLiteral("Angel");
        entries[1].series = QStringLiteral("Heirloom");
        QVERIFY(EntryFixture::makeCollection(path(), entries));
        window = EntryFixture::openWindow(path());
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel (Heirloom)", "Angel (Heirloom)"}));
        // The shown rows are identical, so only the stored names reveal which entry came first:
        // Angel precedes Angel (Heirloom).
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(1).NAME, QStringLiteral("Angel"));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(2).NAME, QStringLiteral("Angel (Heirloom)"));
    }

    // Opening another file makes its index afresh: nothing of the rows before stays in a
    // row, whether they were more, longer, in the other order or of a category.
    void reopenedIndexHoldsOnlyItsFile()
    {
        openOn(L({"A name longer than the next file's names|A long series|Figurines", "Bear|Heirloom|Plates",
                  "Cat||Dolls", "Dog||"}));
        // Series order is switched on so that the next open starts from rows sorted the other way,
        // and must itself return to name order.
        switchSortOrder();
        const QString other = path(QStringLiteral("other.TRV"));
        QVERIFY(EntryFixture::makeCollection(other, entriesOf(L({"Eel|Sea|", "Ant||Toys", "Fox"}))));
        // OPENTROVEL takes its file from TROVELFILE, so the name has to be set before the call.
        // The same window is reused, as leftovers can only show that way.
        window->catalogue().TROVELFILE = other;
        window->catalogue().OPENTROVEL();
        EntryFixture::settle();
        QCOMPARE(window->catalogue().LISTBYSERIES, quint8(0));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().count(), 3);
        struct Expected {
            qint64 position;
            const char *name, *nameKey, *category;
        };
        // The header is record 1, so Eel, Ant and Fox stand at 2, 3 and 4 in file order. Sorting
        // by name gives positions 3, 2, 4.
        const Expected expected[] = {{3, "Ant", "Ant", "Toys"}, {2, "Eel", "Eel (Sea)", ""}, {4, "Fox", "Fox", ""}};
        for (int i = 0; i < 3; ++i) {
            // The index counts its rows from 1, hence i + 1.
            const IndexRow &row = window->catalogue().lists().ALLQUEUE().at(i + 1);
            QCOMPARE(row.POINTER, expected[i].position);
            QCOMPARE(row.NAME, QString::fromUtf8(expected[i].name));
            QCOMPARE(row.NAMEKEY, QString::fromUtf8(expected[i].nameKey));
            QCOMPARE(row.CATEGORY, QString::fromUtf8(expected[i].category));
            // In name order these three fields of a row stay empty or zero. Anything found here
            // would be left from the series listing of the first file.
            QVERIFY(row.SERIESKEY.isEmpty());
            QVERIFY(row.SORTKEY.isEmpty());
            QCOMPARE(row.KEYTYPE, quint8(0));
        }
        QCOMPARE(EntryFixture::shownRows(*window), L({"Ant", "Eel (Sea)", "Fox"}));
        // Only Toys counts: entries without a category add none, and the three categories of the
        // first file must be gone.
        QCOMPARE(window->catalogue().categoryCount(), 1);

        // And back: the longer names come back whole.
        window->catalogue().TROVELFILE = path();
        window->catalogue().OPENTROVEL();
        EntryFixture::settle();
        QCOMPARE(EntryFixture::shownRows(*window),
                 L({"A name longer than the next file's names (A long series)", "Bear (Heirloom)", "Cat", "Dog"}));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(1).NAME, QStringLiteral("A name longer than the next file's names"));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(2).CATEGORY, QStringLiteral("Plates"));
        // Dog has no category, so this row must be empty and not carry one over from another row.
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(4).CATEGORY, QString());
    }

    // ---- the purge on open ----

    void openPurgesDeletedAndNamelessRecords()
    {
        QVector<Entry> entries = entriesOf(L({"Angel", "Gone", "", "Bear", "   ", "Also gone"}));
        // Gone and Also gone are marked deleted; the third and fifth rows are not, and have to go
        // because their names are empty or only blanks. That leaves Angel and Bear of the six.
        entries[1].deleted = 1;
        entries[5].deleted = 1;
        QVERIFY(EntryFixture::makeCollection(path(), entries));
        // Read before the window opens, since opening rewrites what is in the file. The count is
        // 7: the header and six entries.
        const QVector<EntryFixture::Stored> before = EntryFixture::readAll(path());
        QCOMPARE(before.size(), 7);

        window = EntryFixture::openWindow(path());
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bear"}));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(1).POINTER, before[1].position);
        // The header shifts the list by one, so entries[3], Bear, is before[4]. Its position is
        // unchanged: the purge does not renumber the records that stay.
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(2).POINTER, before[4].position);

        // The header record stays first, blank name and all; the rest are gone.
        const QVector<EntryFixture::Stored> after = EntryFixture::readAll(path());
        QCOMPARE(after.size(), 3);
        QCOMPARE(after[0].position, before[0].position);
        QCOMPARE(after[0].record.NAME, QString());
        QCOMPARE(after[1].record.NAME, QStringLiteral("Angel"));
        QCOMPARE(after[2].record.NAME, QStringLiteral("Bear"));
        // The purge happens without a message to the user.
        QVERIFY(dialogs->messages.empty());
    }

    void fileWithOnlyItsHeader()
    {
        openOn(L({}));
        QCOMPARE(window->rowCount(), 0);
        QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL"}));
        // Position 0 stands for no entry shown, which is why the fields are empty and SAVE is
        // disabled.
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), qint64(0));
        QCOMPARE(TL.NAME, QString());
        QCOMPARE(window->text(C::TL_NAME), QString());
        QVERIFY(!window->isEnabled(C::SAVE));
        // The header has a blank name like the records the purge removes, yet it must survive even
        // when nothing else is in the file.
        QCOMPARE(EntryFixture::namesIn(path()), QStringList{QString()});
    }

    // ---- categories and tabs ----

    void categoryTabs()
    {
        openOn(L({"Rocking Horse||Toys", "Angel||Angels", "Plain", "Star||Christmas Ornaments Collection A",
                "Bell||Christmas Ornaments Collection B", "Top||Toys", "Kite||toys"}));
        // Told apart by their first 24 characters, sorted, case second to the letter.
        QCOMPARE(EntryFixture::tabTexts(*window),
                 L({"ALL", "Angels", "Christmas Ornaments Coll", "toys", "Toys"}));
        // ALL is a tab but not a category, so five tabs go with a count of 4. The first 24
        // characters end at Coll, which merges the two Christmas categories into one.
        QCOMPARE(window->catalogue().categoryCount(), 4);
        QCOMPARE(window->catalogue().lists().CATEGORYQUEUE().at(2).CATEGORY, QStringLiteral("Christmas Ornaments Coll"));
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL));
        QCOMPARE(window->rowCount(), 7);

        EntryFixture::clickTab(*window, QStringLiteral("Christmas Ornaments Coll"));
        // A category's tab number is C::ALL plus its place in the sorted category queue, counted
        // from 1; the Christmas category is second.
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL + 2));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("Christmas Ornaments Coll"));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Bell", "Star"}));
        QCOMPARE(window->listRow(), 1);
        QCOMPARE(TL.NAME, QStringLiteral("Bell"));

        EntryFixture::clickTab(*window, QStringLiteral("Toys"));
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL + 4));
        // Kite is missing because its category is toys: case keeps the two apart, here as in the
        // tab row.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Rocking Horse", "Top"}));

        EntryFixture::clickTab(*window, QStringLiteral("ALL"));
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("ALL"));
        // Seven rows include Plain, which has no category and so is reached through ALL alone.
        QCOMPARE(window->rowCount(), 7);
    }

    // A category that sorts before the current tab's: the window stays on its category,
    // which now stands one tab further right.
    void newCategoryBeforeCurrentTab()
    {
        openOn(L({"Car||Toys", "Drum||Toys", "Angel||Angels"}));
        EntryFixture::clickTab(*window, QStringLiteral("Toys"));
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL + 2));
        QCOMPARE(TL.NAME, QStringLiteral("Car"));

        EntryFixture::typeInto(*window, C::TL_CATEGORY, QStringLiteral("Bears"));
        // Saving moves Car out of the tab being shown and creates a tab at the same time, so the
        // list and the tab numbers both change in this one step.
        EntryFixture::press(*window, C::SAVE);

        QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL", "Angels", "Bears", "Toys"}));
        // Toys goes from place 2 to place 3 behind Angels and Bears. Keeping the old number would
        // leave the window on Bears.
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL + 3));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("Toys"));
        QCOMPARE(EntryFixture::currentTabText(*window), QStringLiteral("Toys"));
        // Car has left this category, so the window goes on to the entry that remains.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Drum"}));
        QCOMPARE(TL.NAME, QStringLiteral("Drum"));

        EntryFixture::clickTab(*window, QStringLiteral("Bears"));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Car"}));
    }

    // An emptied category tab does not stay: it goes and the window shows ALL.
    void emptiedCategoryTabIsRemoved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("its last entry deleted") << QStringLiteral("delete");
        QTest::newRow("its last entry moved on its tab") << QStringLiteral("move");
        QTest::newRow("emptied from ALL, then chosen") << QStringLiteral("move from ALL");
    }

    void emptiedCategoryTabIsRemoved()
    {
        QFETCH(QString, how);
        openOn(L({"Car||Toys", "Teddy||Bears", "Angel"}));
        QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL", "Bears", "Toys"}));

        if (how == QLatin1String("move from ALL")) {
            EntryFixture::clickRow(*window, EntryFixture::rowShowing(*window, QStringLiteral("Teddy")));
            EntryFixture::typeInto(*window, C::TL_CATEGORY, QStringLiteral("Toys"));
            EntryFixture::press(*window, C::SAVE);
            // Emptying Bears while ALL is shown does not remove its tab yet; that happens when the
            // tab is chosen, as the next step does.
            QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL", "Bears", "Toys"}));
            EntryFixture::clickTab(*window, QStringLiteral("Bears"));
        } else {
            EntryFixture::clickTab(*window, QStringLiteral("Bears"));
            QCOMPARE(TL.NAME, QStringLiteral("Teddy"));
            if (how == QLatin1String("delete")) {
                EntryFixture::press(*window, C::DELETE);
            } else {
                EntryFixture::typeInto(*window, C::TL_CATEGORY, QStringLiteral("Toys"));
                EntryFixture::press(*window, C::SAVE);
            }
        }

        QCOMPARE(EntryFixture::tabTexts(*window), L({"ALL", "Toys"}));
        QCOMPARE(window->catalogue().categoryCount(), 1);
        QCOMPARE(window->catalogue().CURRENTTAB, qint16(C::ALL));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("ALL"));
        QCOMPARE(EntryFixture::currentTabText(*window), QStringLiteral("ALL"));
        // Compares addresses, not contents: the active queue must be the full queue itself, not
        // another one with equal rows.
        QVERIFY(&window->catalogue().lists().ACTQUEUE() == &window->catalogue().lists().ALLQUEUE());
        // Deleting Teddy leaves two of the three entries, while moving it leaves all three.
        QCOMPARE(window->rowCount(), how == QLatin1String("delete") ? 2 : 3);
        QVERIFY(window->listRow() >= 1);
        // Which row gets selected is left open; it only has to be the one whose entry is shown.
        QCOMPARE(TL.NAME, EntryFixture::selectedText(*window));
        QVERIFY(dialogs->messages.empty());

        // The remaining tab still lists its entries.
        EntryFixture::clickTab(*window, QStringLiteral("Toys"));
        // Toys holds Car alone after a delete, and Car with Teddy after a move.
        QCOMPARE(EntryFixture::shownRows(*window).size(), how == QLatin1String("delete") ? 1 : 2);
    }

    // ---- letters ----

    void letterJump_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("selected");

        const QStringList mixed = L({"Mango", "3 Kings", " Zulu", "Bear", "Zebra", "apple", "[Bracket]"});
        // Sorted: " Zulu", "[Bracket]", "3 Kings", "apple", "Bear", "Mango", "Zebra".
        QTest::newRow("A: blanks, signs and digits never qualify") << mixed << 1 << QStringLiteral("apple");
        QTest::newRow("B: its own initial") << mixed << 2 << QStringLiteral("Bear");
        // No name begins with C, so the jump passes Bear and takes the next higher initial, M.
        QTest::newRow("C: the next initial after") << mixed << 3 << QStringLiteral("Mango");
        QTest::newRow("N") << mixed << 14 << QStringLiteral("Zebra");
        QTest::newRow("Z") << mixed << 26 << QStringLiteral("Zebra");
        // Sorted, the rows are 3 Kings, Apple, Mango. None reaches Z, so the jump falls back to
        // the last row instead of leaving the selection where it was.
        QTest::newRow("Z with nothing at or after it: last row")
            << L({"Apple", "Mango", "3 Kings"}) << 26 << QStringLiteral("Mango");
        QTest::newRow("lower case counts as its capital") << L({"Mango", "zebra"}) << 26 << QStringLiteral("zebra");
        QTest::newRow("initials of other scripts after Z always qualify")
            << L({"Apple", "\u03a9mega"}) << 26 << QStringLiteral("\u03a9mega");
        // The bracket has code 91, just above Z at 90, so a plain comparison of codes would accept
        // it. It sorts before the letters and must not qualify.
        QTest::newRow("signs before A never qualify") << L({"[Bracket]", "Apple"}) << 26 << QStringLiteral("Apple");
        const QStringList accented = L({"Winter Maiden", "angel", "\u00c4ngel", "\u00c9l\u00e9phant", "\u010cajov\u00e1",
                                        "\u017b\u00f3\u0142w", "Spring Maiden"});
        QTest::newRow("E: an accented initial") << accented << 5 << QStringLiteral("\u00c9l\u00e9phant");
        QTest::newRow("Z: an accented initial") << accented << 26 << QStringLiteral("\u017b\u00f3\u0142w");
        QTest::newRow("C: an accented initial") << accented << 3 << QStringLiteral("\u010cajov\u00e1");
        QTest::newRow("A: small and accented side by side") << accented << 1 << QStringLiteral("angel");
        // Sorted, the rows are x with its leading blank, 1st, 2nd; none has a letter as its
        // initial, so even A ends on the last row.
        QTest::newRow("only digits and blanks: last row") << L({"1st", "2nd", " x"}) << 1 << QStringLiteral("2nd");
        const QStringList runs = L({"Avocado", "Apple", "Blueberry", "Banana", "Bilberry", "Cherry", "cranberry",
                                    "apricot", "Date"});
        // Sorted: "Apple", "apricot", "Avocado", "Banana", "Bilberry", "Blueberry", "Cherry",
        // "cranberry", "Date".
        QTest::newRow("runs: first of its run") << runs << 2 << QStringLiteral("Banana");
        // The jump has to pass three names in A, three in B and two in C, with small and capital
        // initials mixed.
        QTest::newRow("runs: past several runs") << runs << 4 << QStringLiteral("Date");
        QTest::newRow("runs: small letters count as capitals, so none at E: last row")
            << runs << 5 << QStringLiteral("Date");
    }

    void letterJump()
    {
        QFETCH(QStringList, names);
        QFETCH(int, letter);
        QFETCH(QString, selected);
        openOn(names);
        jumpTo(letter);
        QCOMPARE(EntryFixture::selectedText(*window), selected);
        // The names have no series, so the row text, the name and the sort key are the same string
        // and one expected value serves for all three.
        QCOMPARE(TL.NAME, selected);
        QCOMPARE(window->catalogue().shownEntry().CURRENTSORTKEY(), selected);
        QVERIFY(dialogs->messages.empty());
    }

    // In series order the rows without a series begin with a blank and are passed over.
    void letterJumpInSeriesOrder()
    {
        openOn(L({"Angel", "Bell|Holly", "Cat|Annual"}));
        switchSortOrder();
        QCOMPARE(EntryFixture::shownRows(*window), L({" (Angel)", "Annual (Cat)", "Holly (Bell)"}));
        // The initial is taken from the key shown, not from the name: A finds Annual (Cat),
        // although an entry named Angel exists.
        jumpTo(1);
        QCOMPARE(EntryFixture::selectedText(*window), QStringLiteral("Annual (Cat)"));
        QCOMPARE(TL.NAME, QStringLiteral("Cat"));
    }

    // Each entry shown moves the letter buttons to its initial; other initials check none.
    void letterFollowsTheShownEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("letter");
        QTest::newRow("capital") << QStringLiteral("Mango") << 13;
        QTest::newRow("small letter") << QStringLiteral("zebra") << 26;
        // The bytes C3 89 and C3 A9 are UTF-8 for the capital and small accented e, so the
        // expected letter is 5, as for a plain E.
        QTest::newRow("accented") << QString::fromUtf8("\xC3\x89l\xC3\xA9phant") << 5;
        QTest::newRow("digit") << QStringLiteral("3 Kings") << 0;
        QTest::newRow("blank") << QStringLiteral(" Zulu") << -2;
    }

    void letterFollowsTheShownEntry()
    {
        QFETCH(QString, name);
        QFETCH(int, letter);
        openOn(QStringList{QStringLiteral("Apple"), name});
        // The digit and blank names sort ahead of Apple, the others after it, so the row is looked
        // up by its text and not by a fixed number.
        EntryFixture::clickRow(*window, EntryFixture::rowShowing(*window, name));
        QCOMPARE(TL.NAME, name);
        QCOMPARE(window->catalogue().LETTER, letter);
        // All 26 buttons are checked, which also proves that the former letter was released. For 0
        // and -2 no i matches, so none may be down.
        for (int i = 1; i <= 26; ++i)
            QCOMPARE(window->isChecked(C::A + i - 1), i == letter);
    }

    // ---- sort order ----

    void sortSwitch()
    {
        openOn(L({"Angel|Heirloom", "Bear", "Cat"}));
        // A deleted entry (with its undo row) and a pending one before the switch.
        EntryFixture::clickRow(*window, EntryFixture::rowShowing(*window, QStringLiteral("Cat")));
        EntryFixture::press(*window, C::DELETE);
        QCOMPARE(window->catalogue().undoHistory().count(), 1);
        EntryFixture::press(*window, C::NEW);
        // While an entry is pending, PENDINGADD is not 0 and NEW is disabled; the switch must
        // bring both back.
        QVERIFY(window->catalogue().shownEntry().PENDINGADD() != 0);
        QVERIFY(!window->isEnabled(C::NEW));
        // Cleared so that the question sound looked for below can only come from the switch.
        dialogs->sounds.clear();

        switchSortOrder();

        QCOMPARE(window->catalogue().LISTBYSERIES, quint8(1));
        QCOMPARE(window->catalogue().shownEntry().PENDINGADD(), qint64(0));
        QCOMPARE(EntryFixture::shownRows(*window), L({" (Bear)", "Heirloom (Angel)"}));
        // The selection returns to the first row of the new order, which is Bear: without a series
        // its key begins with a blank.
        QCOMPARE(window->listRow(), 1);
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QCOMPARE(window->catalogue().shownEntry().CURRENTSORTKEY(), QStringLiteral(" (Bear)"));
        QCOMPARE(window->catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        // The pending entry was dropped and the deleted one purged, so no undo row is left.
        QCOMPARE(EntryFixture::namesIn(path()), L({"", "Angel", "Bear"}));
        QVERIFY(window->catalogue().undoHistory().isEmpty());
        QVERIFY(!window->isEnabled(C::UNDO));
        QVERIFY(!window->isEnabled(C::TRVUNDO));
        QVERIFY(window->isEnabled(C::NEW) && window->isEnabled(C::DUPLICATE));
        QVERIFY(window->isEnabled(C::TRVNEW) && window->isEnabled(C::TRVDUPLICATE));
        QVERIFY(std::find(dialogs->sounds.begin(), dialogs->sounds.end(), Sound::Question) != dialogs->sounds.end());

        switchSortOrder();
        QCOMPARE(window->catalogue().LISTBYSERIES, quint8(0));
        // Cat stays away after switching back, so the purge is lasting and not an effect of the
        // series listing.
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel (Heirloom)", "Bear"}));
    }

    void sortSwitchStaysOnItsCategoryTab()
    {
        openOn(L({"Bell|Holly|Xmas", "Angel||Xmas", "Car||Toys"}));
        EntryFixture::clickTab(*window, QStringLiteral("Xmas"));
        QCOMPARE(EntryFixture::shownRows(*window), L({"Angel", "Bell (Holly)"}));
        // The switch rebuilds the list, but the chosen category must hold: Car stays out and only
        // the keys change their form.
        switchSortOrder();
        QCOMPARE(EntryFixture::currentTabText(*window), QStringLiteral("Xmas"));
        QCOMPARE(window->catalogue().CURRENTTEXT, QStringLiteral("Xmas"));
        QCOMPARE(EntryFixture::shownRows(*window), L({" (Angel)", "Holly (Bell)"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
    }

    // Positions beyond 16 bits name their records exactly, in the list and in undo.
    void positionsBeyondSixteenBits()
    {
        // The last argument places the first entry at 70000. Cut to 16 bits that would be 70000 -
        // 65536 = 4464, a different record.
        QVERIFY(EntryFixture::makeCollection(path(), entriesOf(L({"Angel", "Bear"})), 70000));
        window = EntryFixture::openWindow(path());
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(1).POINTER, qint64(70000));
        QCOMPARE(window->catalogue().lists().ALLQUEUE().at(2).POINTER, qint64(70001));
        EntryFixture::clickRow(*window, 2);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), qint64(70001));
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));

        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Bruin"));
        EntryFixture::press(*window, C::SAVE);
        // A save does not overwrite: the changed entry goes to a new record at 70002, and the old
        // one at 70001 stays in the file, marked deleted. The undo row keeps both positions.
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), qint64(70002));
        QCOMPARE(window->catalogue().undoHistory().at(1).OLDPOINTER, qint64(70001));
        QCOMPARE(window->catalogue().undoHistory().at(1).POINTER, qint64(70002));
        QCOMPARE(EntryFixture::recordAt(path(), 70001).record.DELETED, quint8(1));

        EntryFixture::press(*window, C::UNDO);
        // Undo writes no third copy; it swaps the marks, so 70001 is live again and 70002 is
        // deleted.
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), qint64(70001));
        QCOMPARE(TL.NAME, QStringLiteral("Bear"));
        QCOMPARE(EntryFixture::recordAt(path(), 70001).record.DELETED, quint8(0));
        QCOMPARE(EntryFixture::recordAt(path(), 70002).record.DELETED, quint8(1));
    }
};

// Supplies the main function with the application object that the widgets need, and runs the slots
// in the order they are declared.
QTEST_MAIN(TestEntryIndex)
#include "tst_entryindex.moc"
