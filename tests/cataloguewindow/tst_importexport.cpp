// File > Import... and File > Export (CSV, spreadsheet) in the catalogue window, on real
// files, with the user's answers scripted.
#include "EntryFixture.h"
#include "PhotoFiles.h"

#include "cataloguewindow/PhotoPanel.h"
#include "core/Backups.h"
#include "core/Clock.h"
#include "core/Photos.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

using namespace EntryFixture;
using C = CatalogueWindow::Ctl;

namespace {

// Returns the path so that a call can be handed directly to a scripted answer, or a null string if
// the file could not be opened or was written short. Existing content is replaced.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails without
// a separate check.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Joins the titles and texts of all messages shown, so that a failed check prints what the program
// told the user.
QString messageTexts(const ScriptedDialogs &d)
{
    QStringList out;
    for (const ScriptedDialogs::Shown &s : d.messages)
        out << s.box.title + QStringLiteral(": ") + s.box.text;
    return out.join(QStringLiteral("\n---\n"));
}

} // namespace

// Each test queues the user's answers in the scripted dialogs first, then triggers the menu item
// with choose, which runs the whole command. Afterwards it compares what the dialogs recorded, the
// rows in the window and the bytes on disk. An answer has to be queued before choose, since nobody
// is there to give it later.
class ImportExportTest : public QObject {
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    // Made by init and taken down by cleanup, so no window outlives its test.
    std::unique_ptr<CatalogueWindow> window;
    QString dir;
    // Counts the runs of init, so every test and data row works in a folder of its own and finds
    // no files of an earlier one.
    int serial = 0;

    QString path(const QString &name) const { return dir + QLatin1Char('/') + name; }

    // Chooses an item of the File menu, or of its Export submenu, as the user does.
    void choose(const QString &item)
    {
        // Items are found by their full text, including the ampersand and the dots. A renamed item
        // therefore ends in the failure at the bottom instead of being silently skipped.
        for (QMenuBar *bar : window->frame()->findChildren<QMenuBar *>())
            for (QAction *menu : bar->actions())
                if (menu->menu() && menu->text() == QStringLiteral("&File"))
                    for (QAction *a : menu->menu()->actions()) {
                        // For the Export submenu its items are searched; any other item is wrapped
                        // in a list of one, so that a single loop serves both.
                        const QList<QAction *> inner =
                            a->menu() && a->text() == QStringLiteral("&Export")
                                ? a->menu()->actions()
                                : QList<QAction *>{a};
                        for (QAction *chosen : inner)
                            if (chosen->text() == item) {
                                // The command runs to its end in here, its scripted dialogs
                                // included.
                                chosen->trigger();
                                settle();
                                return;
                            }
                    }
        QFAIL(qPrintable(QStringLiteral("no File menu item ") + item));
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        // Fixed once for all tests, so whatever takes its time from Clock does not depend on the
        // day the tests run.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)));
    }

    void init()
    {
        dialogs = &TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("case%1").arg(++serial));
        QDir().mkpath(dir);
        // The one entry of the starting collection. A list of just "Zebra" is how the tests
        // recognise that an import changed nothing.
        Entry zebra;
        zebra.name = QStringLiteral("Zebra");
        zebra.category = QStringLiteral("Toys");
        QVERIFY(makeCollection(path(QStringLiteral("c.TRV")), {zebra}));
        window = openWindow(path(QStringLiteral("c.TRV")));
        QCOMPARE(shownRows(*window), L({"Zebra"}));
    }

    void cleanup() { finish(window); }

    // The mapping shown, a column skipped in it; the entry being edited saved first; the
    // list, tabs and categories show the new entries; Undo starts afresh; the old version
    // of the saved entry is purged as an open purges it, and the file is not copied again.
    void importThroughTheMenu()
    {
        // Copies still being made are finished before they are counted, here and again after the
        // import, so the two numbers can be compared.
        Backups::finishCopies();
        const size_t backupsBefore = Backups::of(path(QStringLiteral("c.TRV"))).size();
        // Typed but not saved. "Zebra Two" in the list afterwards shows that the import saved it
        // first.
        typeInto(*window, C::TL_NAME, QStringLiteral("Zebra Two"));
        // The 25 in the first date cannot be a month, which settles day/month/year for the whole
        // file, including 01/02/2003. Clock has no category, so no tab is expected for it.
        const QString csv = writeFile(path(QStringLiteral("in.csv")),
                                      "Name;Category;Condition;Purchase Date\n"
                                      "Angel;Figurines;Mint;25/12/1999\n"
                                      "Bear;Toys;Good;\n"
                                      "Clock;;Poor;01/02/2003\n");
        dialogs->fileAnswers.push_back(csv);
        // Called with the mapping as the user would see it. Each element of chosen belongs to a
        // column of the file and is an index into choices, with 0 for a skipped column; returning
        // true accepts the mapping.
        dialogs->mappingAnswers.push_back([](ColumnMapping &m) {
            m.chosen[2] = 0; // Condition: skip
            return true;
        });
        choose(QStringLiteral("&Import..."));

        QCOMPARE(dialogs->fileDialogs.back().title, QStringLiteral("Import"));
        QCOMPARE(dialogs->mappings.size(), size_t(1));
        const ColumnMapping &shown = dialogs->mappings.front();
        QVERIFY2(shown.summary.contains(QStringLiteral("3 rows will be imported")), qPrintable(shown.summary));
        QVERIFY2(shown.summary.contains(QStringLiteral("separated by semicolons")), qPrintable(shown.summary));
        QCOMPARE(shown.choices.at(shown.chosen.at(0)), QStringLiteral("Name"));
        QCOMPARE(shown.choices.at(shown.chosen.at(3)), QStringLiteral("Purchase Date"));
        QCOMPARE(shown.dateOrders.at(shown.dateOrder), QStringLiteral("day/month/year"));
        QCOMPARE(shown.sample.size(), 3);
        QVERIFY2(dialogs->messages.empty(), qPrintable(messageTexts(*dialogs)));

        QCOMPARE(shownRows(*window), L({"Angel", "Bear", "Clock", "Zebra Two"}));
        QCOMPARE(tabTexts(*window), L({"ALL", "Figurines", "Toys"}));
        // Off, although saving "Zebra Two" had just given Undo something to take back.
        QVERIFY(!window->isEnabled(C::UNDO));
        Backups::finishCopies();
        QCOMPARE(Backups::of(path(QStringLiteral("c.TRV"))).size(), backupsBefore);
        const QVector<Stored> records = readAll(path(QStringLiteral("c.TRV")));
        // Makes sure the checks inside the loop really ran; without it a file lacking Angel would
        // pass.
        bool sawAngel = false;
        for (const Stored &r : records) {
            // Saving the edit replaced an older version of Zebra. No record marked deleted may be
            // left, so that version has to be gone from the file.
            QVERIFY2(r.record.DELETED == 0, qPrintable(r.record.NAME));
            if (r.record.NAME == QStringLiteral("Angel") && r.record.DELETED == 0) {
                sawAngel = true;
                QCOMPARE(r.record.CONDITION, QString());
                // A date is stored as the text of its day number, so the expected value is worked
                // out from 25 December 1999 and not from the typed form.
                QCOMPARE(r.record.PURDATE, QString::number(Clock::dayNumber(QDate(1999, 12, 25))));
            }
        }
        QVERIFY(sawAngel);
    }

    void rowsThatCannotBeRead_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("import the others") << int(Button::Yes) << L({"Angel", "Clock", "Zebra"});
        QTest::newRow("import nothing") << int(Button::No) << L({"Zebra"});
    }

    void rowsThatCannotBeRead()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        // The bytes of the whole file, so that answering No can be shown to have changed nothing
        // at all.
        const QByteArray before = readFile(path(QStringLiteral("c.TRV")));
        dialogs->fileAnswers.push_back(
            writeFile(path(QStringLiteral("in.csv")),
                      "Name,Value,Note\nAngel,5,a\n,6,b\nBear,lots,c\nClock,7,d\n"));
        dialogs->mappingAnswers.push_back([](ColumnMapping &m) {
            m.chosen[2] = 0; // Note: skip
            // The file contains no dates, so this affects no row. It is a choice that must still
            // be there when the columns are shown again.
            m.dateOrder = 2;
            return true;
        });
        // No goes back to the columns with every choice as it was; Cancel there ends it.
        ColumnMapping again;
        // Used only when the answer is No; with Yes the mapping is shown once and this one is left
        // over. It keeps a copy of what it was given and cancels.
        dialogs->mappingAnswers.push_back([&again](ColumnMapping &m) {
            again = m;
            return false;
        });
        dialogs->messageAnswers.push_back(answer);
        choose(QStringLiteral("&Import..."));
        QCOMPARE(dialogs->mappings.size(), size_t(answer == Button::No ? 2 : 1));
        if (answer == Button::No) {
            QCOMPARE(again.chosen.at(2), 0);
            QCOMPARE(again.dateOrder, 2);
            // The column the test did not touch must still have its own match as well, not just
            // the two choices that were changed.
            QCOMPARE(again.chosen.at(1), int(again.choices.indexOf(QStringLiteral("Value"))));
        }
        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &asked = dialogs->messages.front().box;
        QCOMPARE(asked.buttons, Button::Yes | Button::No);
        QVERIFY2(asked.text.startsWith(QStringLiteral("2 rows cannot be read:\n\nLine 3: no name\n"
                                                      "Line 4: Value: Not a valid amount (\"lots\")\n")),
                 qPrintable(asked.text));
        QVERIFY(asked.text.contains(QStringLiteral("Import the other 2 rows?")));
        QCOMPARE(shownRows(*window), rows);
        if (answer == Button::No)
            QCOMPARE(readFile(path(QStringLiteral("c.TRV"))), before);
    }

    // Dates that nothing in the file settles are asked about with two rows read both ways,
    // the user's own order preselected; a file that settles them is not asked about.
    void undecidedDatesAreAsked_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("order");
        // Days and months are all 12 or below, and the last row has no date, so nothing decides
        // the order. The user's locale then does: month first for English, day first for German.
        const QByteArray either = "Name,Purchase Date\nAngel,07/09/2009\nBear,03/04/2010\nClock,\n";
        const QString asked =
            QStringLiteral("Dates such as 07/09/2009 could be read either way:\n"
                           "Line 2: 07/09/2009 is 7 September 2009 as day/month/year, 9 July 2009 "
                           "as month/day/year.\n"
                           "Line 3: 03/04/2010 is 3 April 2010 as day/month/year, 4 March 2010 as "
                           "month/day/year.");
        QTest::newRow("English") << either << false << asked << QStringLiteral("month/day/year");
        QTest::newRow("German") << either << true << asked << QStringLiteral("day/month/year");
        // 14 cannot be a month, so the second row settles the order for the first one too. No
        // question is expected, and the English month/day/year does not apply.
        QTest::newRow("settled") << QByteArray(
                                        "Name,Purchase Date\nAngel,07/09/2009\nBear,14/01/2021\n")
                                 << false << QString() << QStringLiteral("day/month/year");
    }

    void undecidedDatesAreAsked()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, german);
        QFETCH(QString, question);
        QFETCH(QString, order);
        const DisplayLocale before = DisplayLocale::shown();
        if (german)
            DisplayLocale::setShown(DisplayLocale::of(QLocale(QStringLiteral("de_DE"))));
        dialogs->fileAnswers.push_back(writeFile(path(QStringLiteral("dates.csv")), csv));
        // Cancelled at once, as the question and the preselected order are already in the mapping.
        // Nothing may have been imported afterwards.
        dialogs->mappingAnswers.push_back([](ColumnMapping &) { return false; });
        choose(QStringLiteral("&Import..."));
        // Put back before the first comparison: a failed one leaves the function, and the tests
        // that follow would run with the German locale.
        DisplayLocale::setShown(before);
        QCOMPARE(dialogs->mappings.size(), size_t(1));
        const ColumnMapping &shown = dialogs->mappings.front();
        QCOMPARE(shown.dateQuestion, question);
        QCOMPARE(shown.dateOrders.at(shown.dateOrder), order);
        QCOMPARE(shownRows(*window), L({"Zebra"}));
    }

    // A workbook of several sheets asks which one, the first preselected by its place.
    void workbookSheetIsChosen()
    {
        dialogs->fileAnswers.push_back(
            QFINDTESTDATA(QStringLiteral("../data/spreadsheets/sammlung.xlsx")));
        // Choices count from 0, so this takes the second sheet, "Münzen". Its columns and its one
        // coin below show that the answer was followed and the first sheet was not simply read.
        dialogs->choiceAnswers.push_back(1);
        dialogs->mappingAnswers.push_back([](ColumnMapping &) { return true; });
        choose(QStringLiteral("&Import..."));
        QCOMPARE(dialogs->choices.size(), size_t(1));
        QCOMPARE(dialogs->choices.front().items,
                 (QStringList{QStringLiteral("Figuren"), QString::fromUtf8("Münzen")}));
        QCOMPARE(dialogs->mappings.size(), size_t(1));
        QCOMPARE(
            dialogs->mappings.front().columns,
            (QStringList{QStringLiteral("Titel"), QStringLiteral("Jahr"), QStringLiteral("Wert")}));
        QVERIFY2(dialogs->mappings.front().summary.contains(
                     QString::fromUtf8("(Excel, sheet \"Münzen\")")),
                 qPrintable(dialogs->mappings.front().summary));
        QCOMPARE(shownRows(*window), L({"2 Euro Gedenkmünze", "Zebra"}));
        QCOMPARE(namesIn(path(QStringLiteral("c.TRV"))).size(),
                 3); // the header record, Zebra and the coin
    }

    // Cancel in the progress window, or a file that cannot be imported: the collection
    // stays as it was.
    void cancelAndRefusal()
    {
        QByteArray csv = "Name\n";
        for (int i = 0; i < 3000; ++i)
            csv += "Entry " + QByteArray::number(i) + "\n";
        dialogs->fileAnswers.push_back(writeFile(path(QStringLiteral("many.csv")), csv));
        dialogs->mappingAnswers.push_back([](ColumnMapping &) { return true; });
        // Makes the scripted progress window answer Cancel. That the window appeared at all is
        // checked by its title below.
        dialogs->cancelProgressAt = 0;
        choose(QStringLiteral("&Import..."));
        QCOMPARE(dialogs->progressTitles, L({"Import"}));
        QVERIFY2(dialogs->messages.empty(), qPrintable(messageTexts(*dialogs)));
        QCOMPARE(shownRows(*window), L({"Zebra"}));
        // Counted in the file, not just in the list, so that rows written before the cancel would
        // be noticed.
        QCOMPARE(namesIn(path(QStringLiteral("c.TRV"))).size(), 2); // the header record and Zebra

        dialogs->fileAnswers.push_back(writeFile(path(QStringLiteral("empty.csv")), QByteArray()));
        // No mapping answer is queued this time, as an empty file has to be refused before its
        // columns are shown. The single message is also the first, since the cancelled import gave
        // none.
        choose(QStringLiteral("&Import..."));
        QCOMPARE(captions(*dialogs), L({"Can't Import"}));
        QVERIFY(dialogs->messages.front().box.text.contains(QStringLiteral("The file is empty")));
        QVERIFY(dialogs->messages.front().box.text.contains(QStringLiteral("left as it is")));
        QCOMPARE(shownRows(*window), L({"Zebra"}));
    }

    // The column chosen for the photo in the mapping brings each entry's photo, which the
    // window shows at once; a photo that cannot be read is told after the import, its
    // entry imported without it.
    void importWithPhotos()
    {
        const QByteArray png = PhotoFiles::encoded(PhotoFiles::gradient(30, 20), "png");
        // Placed beside the CSV file, which names it without a folder, so the name has to be
        // looked up from there.
        writeFile(path(QStringLiteral("angel.png")), png);
        dialogs->fileAnswers.push_back(writeFile(path(QStringLiteral("in.csv")),
                                                 "Name,Bild,Photo\nAngel,angel.png,x.png\nBear,missing.png,x.png\n"));
        ColumnMapping shown;
        dialogs->mappingAnswers.push_back([&](ColumnMapping &m) {
            // Copied before the changes below, to compare what the program proposed by itself.
            shown = m;
            m.chosen[1] = int(m.choices.indexOf(QStringLiteral("Photo")));
            m.chosen[2] = 0; // skip
            return true;
        });
        choose(QStringLiteral("&Import..."));
        // The photo's choice, then the description's lines for a column that matches nothing.
        const int photo = int(shown.choices.indexOf(QStringLiteral("Photo")));
        QCOMPARE(shown.choices.mid(photo),
                 (QStringList{QStringLiteral("Photo"),
                              QStringLiteral("Description as \"Column: value\"")}));
        // Name is matched by its heading, and so is Photo. "Bild" matches nothing and falls to the
        // choice after the photo, a line in the description, until the test makes it the photo
        // column.
        QCOMPARE(shown.chosen, (QVector<int>{1, photo + 1, photo}));

        QCOMPARE(captions(*dialogs), L({"Import"}));
        QCOMPARE(dialogs->messages.front().box.icon, MessageIcon::Exclamation);
        QCOMPARE(dialogs->messages.front().box.text,
                 QStringLiteral("2 entries were imported.\n\n1 photo could not be read; its entry was imported without "
                                "it:\n\nLine 3: Photo: missing.png could not be opened: No such file or directory."));
        QCOMPARE(shownRows(*window), L({"Angel", "Bear", "Zebra"}));
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        settle();
        // Angel is the first row and the entry shown after the import, so its photo has to be on
        // the panel without any further selection.
        const PhotoPanel *panel = window->frame()->findChild<PhotoPanel *>();
        QVERIFY(panel && panel->showsPhoto());
        // Position 1 is the header record and is left out. Angel's stored photo must equal the
        // file byte for byte, and Bear, whose photo was missing, must have none.
        for (const Stored &r : readAll(path(QStringLiteral("c.TRV"))))
            if (r.record.NAME != QLatin1String("Zebra") && r.position > 1)
                QCOMPARE(Photos(TROVEL::file()).read(r.position).image,
                         r.record.NAME == QLatin1String("Angel") ? png : QByteArray());
    }

    // An existing file is replaced only once the user says so.
    void exportAsksBeforeReplacing()
    {
        const QString out = writeFile(path(QStringLiteral("out.csv")), "keep me");
        dialogs->fileAnswers.push_back(out);
        dialogs->messageAnswers.push_back(Button::No);
        choose(QStringLiteral("&Export CSV..."));
        QCOMPARE(dialogs->fileDialogs.back().title, QStringLiteral("Export CSV"));
        // The file dialog is told not to ask about replacing, as the program asks in its own
        // message; otherwise the user would be asked twice.
        QVERIFY(!dialogs->fileDialogs.back().asksBeforeReplacing);
        QCOMPARE(captions(*dialogs), L({"Export CSV"}));
        QVERIFY(dialogs->messages.back().box.text.contains(QStringLiteral("already exists")));
        QCOMPARE(readFile(out), QByteArray("keep me"));

        // Without an extension this name matches no file. The question must be asked about the
        // completed name, out.csv, which does exist.
        dialogs->fileAnswers.push_back(path(QStringLiteral("out"))); // the extension is added
        dialogs->messageAnswers.push_back(Button::Yes);
        choose(QStringLiteral("&Export CSV..."));
        QVERIFY(readFile(out).startsWith("Name,Category,"));
        // Rows end in carriage return and line feed, and Zebra follows the heading row as the
        // collection's one entry.
        QVERIFY(readFile(out).contains("\r\nZebra,Toys,"));
        QVERIFY2(dialogs->messages.back().box.text.startsWith(QStringLiteral("1 entries were exported")),
                 qPrintable(messageTexts(*dialogs)));
    }

    // A typed cell that a spreadsheet would run is written as typed, unless the user ticks
    // the export's protection, offered unticked.
    void exportProtectsFormulasWhenAsked_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QByteArray>("row");
        // The name contains quotes, so CSV wraps the cell in quotes and doubles those inside. With
        // protection an apostrophe goes before the equals sign, inside the wrapping quotes.
        QTest::newRow("as typed") << false
                                  << QByteArray("\r\n\"=HYPERLINK(\"\"http://x.io\"\")\",Toys,");
        QTest::newRow("protected")
            << true << QByteArray("\r\n\"'=HYPERLINK(\"\"http://x.io\"\")\",Toys,");
    }

    void exportProtectsFormulasWhenAsked()
    {
        QFETCH(bool, ticked);
        QFETCH(QByteArray, row);
        // Typed and not saved by the test, yet expected in the exported row, so the export has to
        // include the edit in progress.
        typeInto(*window, C::TL_NAME, QStringLiteral("=HYPERLINK(\"http://x.io\")"));
        const QString out = path(QStringLiteral("out.csv"));
        dialogs->fileAnswers.push_back(out);
        // One tick for each option the file dialog offers, in the order of its options.
        dialogs->fileOptionAnswers.push_back({ticked});
        choose(QStringLiteral("&Export CSV..."));
        const QVector<FileDialogOption> offered = dialogs->fileDialogs.back().options;
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.front().text, QStringLiteral("Protect against spreadsheet formulas"));
        QVERIFY(!offered.front().checked);
        QVERIFY2(readFile(out).contains(row), readFile(out).constData());
    }

    // File > Export > Spreadsheet (.xlsx)...: the name gets its extension, the file is a
    // spreadsheet's, and an existing file is replaced only once the user says so.
    void exportSpreadsheet()
    {
        dialogs->fileAnswers.push_back(path(QStringLiteral("sheet")));
        choose(QStringLiteral("&Spreadsheet (.xlsx)..."));
        QCOMPARE(dialogs->fileDialogs.back().title, QStringLiteral("Export Spreadsheet"));
        // The suggested name is that of the collection, c.TRV, with the new extension, in the same
        // folder.
        QCOMPARE(dialogs->fileDialogs.back().startPath, path(QStringLiteral("c.xlsx")));
        const QString out = path(QStringLiteral("sheet.xlsx"));
        // An .xlsx file is a ZIP archive, and these four bytes are how one begins. A CSV file that
        // merely had the extension would fail here.
        QVERIFY(readFile(out).startsWith("PK\x03\x04"));
        QCOMPARE(captions(*dialogs), L({"Export Spreadsheet"}));
        QVERIFY2(
            dialogs->messages.back().box.text.startsWith(QStringLiteral("1 entries were exported")),
            qPrintable(messageTexts(*dialogs)));

        writeFile(out, "keep me");
        dialogs->fileAnswers.push_back(out);
        dialogs->messageAnswers.push_back(Button::No);
        choose(QStringLiteral("&Spreadsheet (.xlsx)..."));
        QVERIFY(dialogs->messages.back().box.text.contains(QStringLiteral("already exists")));
        QCOMPARE(readFile(out), QByteArray("keep me"));

        QVERIFY(QDir().mkpath(path(QStringLiteral("folder.xlsx"))));
        dialogs->fileAnswers.push_back(path(QStringLiteral("folder.xlsx")));
        // Even with Yes ready as an answer, a folder that bears the chosen name is not replaced;
        // the export ends with an error.
        dialogs->messageAnswers.push_back(Button::Yes);
        choose(QStringLiteral("&Spreadsheet (.xlsx)..."));
        QCOMPARE(dialogs->messages.back().box.title, QStringLiteral("Can't Export"));
        QVERIFY2(dialogs->messages.back().box.text.contains(QStringLiteral("it is a folder")),
                 qPrintable(messageTexts(*dialogs)));
    }

    // File > Export > Web Catalogue...: a folder named in the dialog, the purchase prices
    // offered unticked; a catalogue written before is replaced once the user says so, a
    // folder of the user's never.
    void exportWebCatalogue()
    {
        const QString web = path(QStringLiteral("web"));
        dialogs->fileAnswers.push_back(web);
        choose(QStringLiteral("&Web Catalogue..."));
        const FileDialog &asked = dialogs->fileDialogs.back();
        QCOMPARE(asked.title, QStringLiteral("Web Catalogue"));
        QCOMPARE(asked.startPath, path(QStringLiteral("c catalogue")));
        QCOMPARE(asked.options.size(), 1);
        QCOMPARE(asked.options.front().text, QStringLiteral("Include purchase prices"));
        QVERIFY(!asked.options.front().checked);
        // The heading of the page is the collection's file name without its extension, here c.
        QVERIFY(readFile(web + QStringLiteral("/index.html")).contains("<h1>c</h1>"));
        QCOMPARE(captions(*dialogs), L({"Web Catalogue"}));
        QVERIFY2(
            dialogs->messages.back().box.text.startsWith(QStringLiteral("1 entries were exported")),
            qPrintable(messageTexts(*dialogs)));

        // A page that belongs to no entry. It tells the two answers apart: after No it is still
        // there, and after Yes it is gone, so the old catalogue is removed as a whole and not just
        // written over.
        writeFile(web + QStringLiteral("/entries/999.html"), "gone since");
        dialogs->fileAnswers.push_back(web);
        dialogs->messageAnswers.push_back(Button::No);
        choose(QStringLiteral("&Web Catalogue..."));
        QVERIFY(dialogs->messages.back().box.text.contains(
            QStringLiteral("already holds a web catalogue")));
        QVERIFY(QFileInfo::exists(web + QStringLiteral("/entries/999.html")));
        dialogs->fileAnswers.push_back(web);
        dialogs->messageAnswers.push_back(Button::Yes);
        choose(QStringLiteral("&Web Catalogue..."));
        QVERIFY(!QFileInfo::exists(web + QStringLiteral("/entries/999.html")));
        QVERIFY(QFileInfo::exists(web + QStringLiteral("/index.html")));

        const QString mine = path(QStringLiteral("mine"));
        QVERIFY(QDir().mkpath(mine));
        // A file of the user's own makes this folder something other than a catalogue. No message
        // answer is queued, because the export has to refuse without offering to replace it, and
        // the note must be the only file there afterwards.
        writeFile(mine + QStringLiteral("/notes.txt"), "mine");
        dialogs->fileAnswers.push_back(mine);
        choose(QStringLiteral("&Web Catalogue..."));
        QCOMPARE(dialogs->messages.back().box.title, QStringLiteral("Can't Export"));
        QVERIFY(
            dialogs->messages.back().box.text.contains(QStringLiteral("is not a web catalogue")));
        QCOMPARE(QDir(mine).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
    }
};

QTEST_MAIN(ImportExportTest)
#include "tst_importexport.moc"
