// The program's command line, run as the user runs it: the built program in a process of
// its own, its exit code, its output and what it leaves in files.
#include "PhotoFiles.h"
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Trovel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

// What one run of the program left behind. A code of -1 means that it gave no exit code of its
// own: it crashed, did not start or ran out of time. The tests expect 0, 1, 2 or simply more than
// 0, so such a run fails their check of the code instead of passing for a refusal.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// The program run with the arguments; without a display at all, as a headless command
// runs, unless it is to show its window (offscreen, as every test does).
Outcome runProgram(const QStringList &arguments, bool withoutDisplay = false)
{
    QProcess p;
    if (withoutDisplay) {
        // A copy of the tests' own environment with the three display variables taken out. Without
        // this step the child inherits the environment as it is, including the platform that the
        // tests run under.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
    }
    // The arguments go to the program as a list, with no shell between, so blanks, quotes and a
    // name that ends in a blank arrive exactly as the test wrote them.
    p.start(qEnvironmentVariable("TROVELLA_PROGRAM"), arguments);
    // False after 60 seconds and also when the program could not be started. The second wait
    // collects the killed process before QProcess is destroyed; the empty Outcome returned then
    // carries code -1 and no text.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here.
    // QProcess gathers both streams while it waits, so a long output does not block the child on a
    // full pipe.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

Outcome runHeadless(const QStringList &arguments) { return runProgram(arguments, true); }

// A new collection file with its header record, as Create New File makes it.
void makeCollection(const QString &path)
{
    // The record is the buffer of the file it is handed to: add() writes whatever it holds at that
    // moment. Left at its default values, it becomes the first record, the header, which comes
    // before the entries.
    TrovelRecord record;
    KeyedFile file(trovelDeclaration(), record);
    file.setName(path);
    file.create();
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    file.add();
    QCOMPARE(Errors::code(), 0);
    file.close();
}

} // namespace

// Qt Test calls each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name. The tests share the temporary folder, so those that write files
// keep to a subfolder or a file name of their own; one that reused another's would meet its
// collections and outputs.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Isolation comes first, before a path is asked for or a program started. If the check
        // after it fails, for example because TROVELLA_PROGRAM is not set, Qt Test runs none of
        // the tests.
        TestSupport::isolate();
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("TROVELLA_PROGRAM")));
    }

    void versionIsTheBuildsVersion()
    {
        const Outcome r = runProgram({QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        // The version macro is joined to the text by the preprocessor's rule for adjacent
        // literals, so it has to be defined as a quoted string.
        QCOMPARE(r.out.trimmed(), QStringLiteral("Trovella " TROVELLA_VERSION));
    }

    void helpNamesTheArguments()
    {
        // Run without a display, so the help has to be printed without a window system being
        // needed.
        const Outcome r = runHeadless({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("FILE.TRV")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("--version")));
        QVERIFY(r.out.contains(QStringLiteral("trovella import FILE.TRV IN.csv")));
    }

    void refusedArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // A path inside a folder that this test does not make. The row with two files gives it
        // twice and still expects the complaint about the number of files, so the count has to be
        // judged before the files are looked for.
        const QString missing = TestSupport::tempPath(QStringLiteral("nowhere/none.TRV"));
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")}
                                        << QStringLiteral("Unknown option 'frobnicate'");
        QTest::newRow("missing file") << QStringList{missing} << missing + QStringLiteral(": no such file");
        QTest::newRow("folder") << QStringList{TestSupport::tempDir()}
                                << QStringLiteral("is a folder, not a collection file");
        QTest::newRow("two files") << QStringList{missing, missing}
                                   << QStringLiteral("give one collection file to open, not 2");
    }

    void refusedArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Outcome r = runProgram(arguments);
        // Any positive code will do here, but not -1, so a crash or a timeout does not count as a
        // refusal.
        QVERIFY2(r.code > 0, qPrintable(QString::number(r.code)));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // export and import without a display: exit codes, messages, files left as they were.
    void exportAndImportCommands()
    {
        const QString dir = TestSupport::tempPath(QStringLiteral("commands"));
        QDir().mkpath(dir);
        const QString csv = dir + QStringLiteral("/in.csv");
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // The amount is quoted because it holds a comma. 01/02/2003 is a valid date in either
        // order, so its export as 2003-02-01 further down shows that dmy was obeyed; 25/12/1999
        // alone could not show that.
        in.write("Name,Purchase Date,Value\nAngel,25/12/1999,\"$1,250.00\"\nBear,01/02/2003,\n");
        in.close();
        const QString collection = dir + QStringLiteral("/new.TRV");
        // The collection does not exist yet: import creates it when the name is free, and the
        // later imports in this test add to it.
        Outcome r = runHeadless({QStringLiteral("import"), collection, csv, QStringLiteral("--date-order"),
                                 QStringLiteral("dmy")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Imported 2 entries into %1.").arg(collection));

        const QString out = dir + QStringLiteral("/out.csv");
        r = runHeadless({QStringLiteral("export"), collection, out});
        QCOMPARE(r.code, 0);
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        written.close();
        // The leading line break ties the match to the start of a row and checks for CRLF line
        // ends. Seven commas after Angel put the value in the eighth column, and three more put
        // the purchase date in the eleventh. The amount comes out plain, without the currency sign
        // or the thousands comma, and the date in year-month-day form.
        QVERIFY2(text.contains("\r\nAngel,,,,,,,1250.00,,,1999-12-25,"), text.constData());
        QVERIFY(text.contains("\r\nBear,,,,,,,,,,2003-02-01,"));

        // An output file that exists is replaced only with --force.
        r = runHeadless({QStringLiteral("export"), collection, out});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("already exists; give --force")), qPrintable(r.err));
        r = runHeadless({QStringLiteral("export"), collection, out, QStringLiteral("--force")});
        QCOMPARE(r.code, 0);

        // Rows that cannot be read: nothing imported without --skip-bad-rows.
        QVERIFY(in.open(QIODevice::WriteOnly));
        // Opening with WriteOnly has emptied the file, so these rows replace the first ones.
        in.write("Name,Value\nClock,lots\nDrum,3\n");
        in.close();
        r = runHeadless({QStringLiteral("import"), collection, csv});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(csv + QStringLiteral(":2: Value: Not a valid amount (\"lots\")")), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("nothing was imported")));
        // The same file again: Clock is passed over and Drum goes in, which makes three entries
        // with Angel and Bear. The export further down counts on that total.
        r = runHeadless({QStringLiteral("import"), collection, csv, QStringLiteral("--skip-bad-rows")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Imported 1 entries into %1.").arg(collection));

        // A collection held by a running copy is refused for writing, read all the same.
        TrovelRecord buffer;
        // This test process plays the running copy: it keeps the file open for writing, denying
        // writing to others, while the two commands run in processes of their own. The hold lasts
        // until close(), so both commands have to come before it.
        KeyedFile holder(trovelDeclaration(), buffer);
        holder.setName(collection);
        holder.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        r = runHeadless({QStringLiteral("import"), collection, csv, QStringLiteral("--skip-bad-rows")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("in use by another copy of Trovella")), qPrintable(r.err));
        r = runHeadless({QStringLiteral("export"), collection, out, QStringLiteral("--force")});
        QCOMPARE(r.code, 0);
        holder.close();
        // Still three entries, which also shows that the refused import added nothing.
        QCOMPARE(r.out.trimmed(), QStringLiteral("Exported 3 entries to %1.").arg(out));

        // What cannot be done at all.
        r = runHeadless({QStringLiteral("import"), collection, csv, QStringLiteral("--date-order"), QStringLiteral("dym")});
        // Code 2 stands for a command line that is itself wrong, such as a misspelt order or a
        // missing argument. A well-formed command whose work fails or is refused gives 1.
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("--date-order must be mdy, dmy or ymd")));
        r = runHeadless({QStringLiteral("export"), dir + QStringLiteral("/none.TRV"), dir + QStringLiteral("/x.csv")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no such collection file")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/x.csv")));
        r = runHeadless({QStringLiteral("import"), dir + QStringLiteral("/other.TRV"), dir + QStringLiteral("/none.csv")});
        QCOMPARE(r.code, 1);
        // An input that cannot be read must not leave a new, empty collection behind.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/other.TRV")));
        r = runHeadless({QStringLiteral("export"), collection});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("usage: trovella export")));
    }

    // export chooses the kind of file by its extension; a CSV file keeps every cell as
    // stored unless --protect-formulas is given, which the help names.
    void exportKindsAndFormulas()
    {
        const QString dir = TestSupport::tempPath(QStringLiteral("kinds"));
        QDir().mkpath(dir);
        const QString csv = dir + QStringLiteral("/in.csv");
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // Two cells begin like spreadsheet formulas, one with = and one with +. The value begins
        // with a minus sign but is a plain amount, so it tests that protection leaves numbers
        // alone.
        in.write("Name,Category,Value\n=1+2,\"+cmd|' /C calc'!A0\",-12.50\n");
        in.close();
        const QString collection = dir + QStringLiteral("/c.TRV");
        Outcome r = runHeadless({QStringLiteral("import"), collection, csv});
        QCOMPARE(r.code, 0);
        // Exports the one entry under the given name and returns the bytes of the file. On failure
        // it returns "failed: " and the program's message instead, so that the check in the caller
        // fails and prints the reason. Each call needs a new name, because an existing file is
        // refused without --force.
        const auto exported = [&](const QString &name, const QStringList &options) {
            const QString out = dir + QLatin1Char('/') + name;
            const Outcome e =
                runHeadless(QStringList{QStringLiteral("export"), collection, out} + options);
            QFile f(out);
            return e.code == 0 && e.out.contains(QStringLiteral("Exported 1 entries")) &&
                           f.open(QIODevice::ReadOnly)
                       ? f.readAll()
                       : QByteArray("failed: ") + e.err.toUtf8();
        };
        QByteArray text = exported(QStringLiteral("exact.csv"), {});
        QVERIFY2(text.contains("\r\n=1+2,+cmd|' /C calc'!A0,,,,,,-12.50,"), text.constData());
        text = exported(QStringLiteral("protected.csv"), {QStringLiteral("--protect-formulas")});
        // Protection puts an apostrophe before the two formula-like texts, while -12.50 stays as
        // it was and can still be read as a number.
        QVERIFY2(text.contains("\r\n'=1+2,'+cmd|' /C calc'!A0,,,,,,-12.50,"), text.constData());
        // The extension is in capitals on purpose: the kind of file has to be recognised whatever
        // the case. An XLSX file is a ZIP archive, hence the four bytes checked next.
        text = exported(QStringLiteral("sheet.XLSX"), {});
        QVERIFY2(text.startsWith("PK\x03\x04"), text.left(200).constData());

        // A web catalogue: a folder; one written before is replaced only with --force, a
        // folder of the user's never.
        const QString web = dir + QStringLiteral("/web");
        r = runHeadless({QStringLiteral("export"), collection, web, QStringLiteral("--html")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Exported 1 entries to %1/index.html.").arg(web));
        // The only entry has page 2, not 1, in step with its place in the collection, where the
        // header record comes first.
        QVERIFY(QFileInfo::exists(web + QStringLiteral("/entries/2.html")));
        r = runHeadless({QStringLiteral("export"), collection, web, QStringLiteral("--html")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("already holds a web catalogue; give --force")),
                 qPrintable(r.err));
        r = runHeadless({QStringLiteral("export"), collection, web, QStringLiteral("--html"),
                         QStringLiteral("--force")});
        QCOMPARE(r.code, 0);
        // This folder holds the input and the collection but no catalogue, so even --force must
        // not replace it. The check that the CSV file still exists confirms that the contents were
        // left in place.
        r = runHeadless({QStringLiteral("export"), collection, dir, QStringLiteral("--html"),
                         QStringLiteral("--force")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("is not a web catalogue")), qPrintable(r.err));
        QVERIFY(QFileInfo::exists(csv));

        r = runHeadless({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("--protect-formulas")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("trovella export FILE.TRV OUTDIR --html")));
        QVERIFY(r.out.contains(QStringLiteral("trovella export FILE.TRV OUT.xlsx")));
    }

    // import decides the dates' order and the amounts' decimal mark from the whole file,
    // says what it read them as and where each column went, and refuses rather than guess.
    void importSaysHowItReadTheFile_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("said");    // on stderr
        QTest::addColumn<QString>("description"); // of the first entry, when imported
        // In both dates day and month are at most 12, so nothing in the file settles their order.
        // The amount is different: it holds both marks, and the last one, the comma, has to be the
        // decimal mark.
        const QByteArray either =
            "Name,Purchase Date,Value\nAngel,07/09/2009,\"1.250,00 €\"\nBear,03/04/2010,\n";
        QTest::newRow("either order, refused")
            << either << QStringList() << 1
            << QStringList{QStringLiteral(
                   "dates such as 07/09/2009 could be read either way; give --date-order dmy or "
                   "--date-order mdy")}
            << QString();
        QTest::newRow("either order, given")
            << either << QStringList{QStringLiteral("--date-order"), QStringLiteral("dmy")} << 0
            << QStringList{QStringLiteral("dates read as day/month/year"),
                           QStringLiteral("amounts in column \"Value\" read with a decimal comma"),
                           QStringLiteral("column \"Purchase Date\" goes to Purchase Date")}
            << QString();
        // 23/04/2023 can only be day first, as there is no month 23. It stands in another column
        // than 07/09/2009 and still settles the order for it, so the decision has to be taken over
        // the whole file.
        QTest::newRow("settled by a stamp")
            << QByteArray("Name,Purchase Date,Date Added\nAngel,07/09/2009,23/04/2023 18:02\n")
            << QStringList() << 0
            << QStringList{QStringLiteral("dates read as day/month/year"),
                           QStringLiteral("column \"Date Added\" goes to Created")}
            << QString();
        // One column for each case: Title serves as the name, Description takes its own field,
        // Comments wants the same field and comes too late, Colour matches no field, and Empty has
        // a heading but no cell with text.
        const QByteArray others =
            "Title,Description,Comments,Colour,Empty\nAngel,Porcelain,Chipped,white,\n";
        QTest::newRow("other columns skipped")
            << others << QStringList() << 0
            << QStringList{QStringLiteral(
                               "column \"Comments\" is skipped: its field Description is taken by "
                               "another "
                               "column (give --keep-other-columns to keep it in the description)"),
                           QStringLiteral("column \"Colour\" is skipped: no field matches it"),
                           QStringLiteral("column \"Empty\" is skipped: it holds nothing")}
            << QStringLiteral("Porcelain");
        // The same file with the option: the columns without a field of their own are added below
        // the description, in the order of the file, each as a line that starts with its heading.
        // The empty column adds nothing.
        QTest::newRow("other columns kept")
            << others << QStringList{QStringLiteral("--keep-other-columns")} << 0
            << QStringList{QStringLiteral("column \"Comments\" goes into the description as "
                                          "\"Comments: ...\" lines"),
                           QStringLiteral("column \"Colour\" goes into the description as \"Colour: "
                                          "...\" lines")}
            << QStringLiteral("Porcelain\nComments: Chipped\nColour: white");
        // 1,250 is 1250 when the comma groups thousands and 1.25 when it is the decimal mark. With
        // no other amount in the column to decide between them, the import must stop.
        QTest::newRow("decimal mark open")
            << QByteArray("Name,Value\nAngel,\"1,250\"\n") << QStringList() << 1
            << QStringList{QStringLiteral(
                   "amounts such as 1,250 in column \"Value\" could be read either way; give "
                   "--decimal point or --decimal comma")}
            << QString();
        QTest::newRow("decimal mark given")
            << QByteArray("Name,Value\nAngel,\"1,250\"\n")
            << QStringList{QStringLiteral("--decimal"), QStringLiteral("point")} << 0
            << QStringList{QStringLiteral("amounts in column \"Value\" read with a decimal point")}
            << QString();
        // The amount is unambiguous here, so the refusal can come only from the option's value. It
        // is an error of the command line, hence code 2.
        QTest::newRow("decimal mark misnamed")
            << QByteArray("Name,Value\nAngel,1\n")
            << QStringList{QStringLiteral("--decimal"), QStringLiteral("dot")} << 2
            << QStringList{QStringLiteral("--decimal must be point or comma, not \"dot\"")}
            << QString();
    }

    void importSaysHowItReadTheFile()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QStringList, said);
        QFETCH(QString, description);
        // A folder for each row, named after its tag, so that the collection does not exist before
        // the import. The check that a refused import left none depends on this.
        const QString dir = TestSupport::tempPath(
            QStringLiteral("forms-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        QDir().mkpath(dir);
        const QString input = dir + QStringLiteral("/in.csv");
        QFile in(input);
        QVERIFY(in.open(QIODevice::WriteOnly) && in.write(csv) == csv.size());
        in.close();
        const QString collection = dir + QStringLiteral("/new.TRV");
        const Outcome r =
            runHeadless(QStringList{QStringLiteral("import"), collection, input} + options);
        QVERIFY2(r.code == code, qPrintable(r.err));
        // Each expected line is looked for on its own: neither their order nor further lines on
        // stderr make the test fail.
        for (const QString &line : said)
            QVERIFY2(r.err.contains(QStringLiteral("trovella: ") + line), qPrintable(r.err));
        if (code != 0) {
            QVERIFY(!QFileInfo::exists(collection));
            return;
        }
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        file.setName(collection);
        file.open(KeyedFile::Read | KeyedFile::DenyNone);
        QCOMPARE(Errors::code(), 0);
        // next() reads a record into the buffer that the file was given. The first call yields the
        // header and the second the first entry, so leaving out one of them would compare the
        // header's fields with Angel's.
        file.setToStart();
        file.next(); // the header record
        file.next();
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(buffer.NAME, QStringLiteral("Angel"));
        QCOMPARE(buffer.DESCRIPTION, description);
        file.close();
    }

    // import reads a Photo column without a display: each entry gets the photo its cell
    // names; one that cannot be read is named on stderr, its entry imported without it.
    void importWithPhotos()
    {
        const QString dir = TestSupport::tempPath(QStringLiteral("photos"));
        QDir().mkpath(dir + QStringLiteral("/pictures"));
        // The encoded bytes are kept to be compared with the stored photo at the end.
        const QByteArray jpeg = PhotoFiles::encoded(PhotoFiles::gradient(40, 30), "jpeg");
        QFile image(dir + QStringLiteral("/pictures/angel.jpg"));
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write(jpeg) == jpeg.size());
        image.close();
        const QString csv = dir + QStringLiteral("/in.csv");
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // The three cases of a Photo cell: a picture that exists, one that does not, and none. The
        // paths are relative, and the command is given no working folder, so they have to be found
        // from the folder of the CSV file.
        in.write("Name,Photo\nAngel,pictures/angel.jpg\nBear,pictures/bear.jpg\nClown,\n");
        in.close();
        const QString collection = dir + QStringLiteral("/new.TRV");
        const Outcome r = runHeadless({QStringLiteral("import"), collection, csv});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Imported 3 entries into %1.").arg(collection));
        QVERIFY2(r.err.contains(csv + QStringLiteral(":3: Photo: pictures/bear.jpg could not be opened: No such file "
                                                     "or directory.")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("trovella: 1 photo could not be read; its entry was imported without it")),
                 qPrintable(r.err));
        // The Photo column must not be reported as skipped, as a column without a field would be.
        QVERIFY2(!r.err.contains(QStringLiteral("is skipped")), qPrintable(r.err));

        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        file.setName(collection);
        file.open(KeyedFile::Read | KeyedFile::DenyNone);
        QCOMPARE(Errors::code(), 0);
        QStringList withPhotos;
        Photos photos(file);
        // The positions are those of the records that have a photo, and get() loads each record
        // into the buffer to learn its name. The bytes must equal the original file's, so the
        // import may not encode the picture anew. Bear and Clown must not turn up in the list.
        for (const qint64 position : photos.positions()) {
            file.get(position);
            withPhotos << buffer.NAME;
            QCOMPARE(photos.read(position).image, jpeg);
        }
        file.close();
        QCOMPARE(withPhotos, QStringList{QStringLiteral("Angel")});
    }

    // A report of the Reports menu written as a PDF file, without a display.
    void reportCommand()
    {
        const QString dir = TestSupport::tempPath(QStringLiteral("report"));
        QDir().mkpath(dir);
        QFile in(dir + QStringLiteral("/in.csv"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("Name,Category\nAngel,Figurines\nBear,Toys\n");
        in.close();
        const QString collection = dir + QStringLiteral("/c.TRV");
        QCOMPARE(runHeadless({QStringLiteral("import"), collection, in.fileName()}).code, 0);

        Outcome r = runHeadless({QStringLiteral("--list-reports")});
        QCOMPARE(r.code, 0);
        // The list has one name to a line, and these are the names that --report accepts. value(0)
        // gives an empty string when the list is empty, so the comparison fails cleanly instead of
        // reading past the end.
        const QStringList names = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(names.value(0), QStringLiteral("Print Sorted by Name"));
        QVERIFY(names.contains(QStringLiteral("Print Sorted by Value - Totals")));

        const QString pdf = dir + QStringLiteral("/names.pdf");
        const QStringList report{QStringLiteral("report"), collection, QStringLiteral("--report"),
                                 QStringLiteral("Print Sorted by Name"), QStringLiteral("--pdf"), pdf};
        r = runHeadless(report);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.read(5) == "%PDF-");
        written.close();

        // The identical command again: the PDF file from the first run now stands in the way, and
        // --force is what lets it be replaced.
        r = runHeadless(report);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("already exists; give --force")), qPrintable(r.err));
        r = runHeadless(report + QStringList{QStringLiteral("--force")});
        QCOMPARE(r.code, 0);

        r = runHeadless({QStringLiteral("report"), collection, QStringLiteral("--report"), QStringLiteral("Sorted by Colour"),
                         QStringLiteral("--pdf"), dir + QStringLiteral("/x.pdf")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("There is no report named \"Sorted by Colour\"")), qPrintable(r.err));
        r = runHeadless({QStringLiteral("report"), collection});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("usage: trovella report")));
    }

    // Collections that the commands must not use as they are, or must use exactly as
    // named: a file whose full check finds damage (refused, naming the repair; with --force
    // written with a warning), a name ending in a blank beside the name without it, a FIFO
    // (refused at once, never waited on). "collection" stands for the file made; what each
    // command writes is checked, and the collection's bytes stay as they were.
    void collectionsTheCommandsMustNotMisuse_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The message column may hold several texts separated by a vertical bar, each of which the
        // test looks for by itself. A single expected text therefore must not contain that
        // character.
        const QString refusal = QStringLiteral("is damaged (");
        const QString repair = QStringLiteral("Open it in Trovella and answer Yes to repair it");
        for (const char *command : {"export", "report"}) {
            QTest::addRow("damaged, %s", command)
                << QStringLiteral("damaged") << QString::fromLatin1(command) << false << 1
                << refusal + QLatin1Char('|') + repair;
            QTest::addRow("damaged, %s --force", command)
                << QStringLiteral("damaged") << QString::fromLatin1(command) << true << 0
                << QStringLiteral("warning: ");
            QTest::addRow("trailing blank, %s", command)
                << QStringLiteral("trailing blank") << QString::fromLatin1(command) << false << 1
                << QStringLiteral("no such collection file");
        }
        for (const char *command : {"export", "report", "import"})
            QTest::addRow("FIFO, %s", command)
                << QStringLiteral("FIFO") << QString::fromLatin1(command) << false << 1
                << QStringLiteral("it is a FIFO (a named pipe), not a collection file");
        // Import differs from the two commands that read: a name that no file has is not an error
        // but the name of a new collection, so this row expects success.
        QTest::newRow("trailing blank, import")
            << QStringLiteral("trailing blank") << QStringLiteral("import") << false << 0
            << QStringLiteral("Imported 3 entries into");
    }

    void collectionsTheCommandsMustNotMisuse()
    {
        QFETCH(QString, variant);
        QFETCH(QString, command);
        QFETCH(bool, force);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Counts the rows as they run, which gives each its own folder: misuse-1, misuse-2 and so
        // on. A collection or an output left by an earlier row would change the result of the
        // next.
        static int made = 0;
        const QString dir = TestSupport::tempPath(QStringLiteral("misuse-%1").arg(++made));
        QDir().mkpath(dir);
        const QString csv = dir + QStringLiteral("/in.csv");
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("Name,Category\nAngel,Figurines\nBear,Toys\nClock,Toys\n");
        in.close();
        const QString collection = dir + QStringLiteral("/lead.TRV");
        QCOMPARE(runHeadless({QStringLiteral("import"), collection, csv}).code, 0);
        QString named = collection;
        if (variant == QLatin1String("damaged")) {
            // The header's count of free pages says 3 where there are none: every page
            // reads, and only the full check sees it.
            QFile f(collection);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(36));
            // The length is given because the literal starts with zero bytes: without it,
            // QByteArray would stop at the first one and hold nothing to write. The four bytes are
            // the number 3 with the highest byte first.
            QVERIFY(f.write(QByteArray("\0\0\0\3", 4)) == 4);
            f.close();
        } else if (variant == QLatin1String("trailing blank")) {
            // The file without the blank exists beside this name. A program that trimmed the name
            // would find that one and use the wrong collection.
            named = collection + QLatin1Char(' ');
        } else if (variant == QLatin1String("FIFO")) {
            named = dir + QStringLiteral("/pipe.TRV");
            // Nobody holds the other end of this pipe, so an ordinary open for reading would wait
            // without end. The run would then reach the time limit and give -1 instead of the
            // expected 1.
            QVERIFY(::mkfifo(QFile::encodeName(named).constData(), 0600) == 0);
        }
        QFile original(collection);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Taken after the damage was done, so for the damaged rows the comparison shows that the
        // file was not quietly repaired. In the rows with a blank or a FIFO it is the neighbour of
        // the named file that must stay unchanged.
        const QByteArray before = original.readAll();
        original.close();

        const QString out = dir + (command == QLatin1String("report") ? QStringLiteral("/out.pdf")
                                                                      : QStringLiteral("/out.csv"));
        QStringList arguments{command, named};
        if (command == QLatin1String("export"))
            arguments << out;
        else if (command == QLatin1String("report"))
            arguments << QStringLiteral("--report") << QStringLiteral("Print Sorted by Name")
                      << QStringLiteral("--pdf") << out;
        else
            arguments << csv;
        if (force)
            arguments << QStringLiteral("--force");
        const Outcome r = runHeadless(arguments);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
        // Both streams are searched together, since the rows expect reports of success as well as
        // warnings and refusals.
        for (const QString &part : message.split(QLatin1Char('|')))
            QVERIFY2((r.out + r.err).contains(part), qPrintable(r.out + r.err));
        // An output file may exist only after an export or report that succeeded. Import is not
        // given this path, so nothing may appear there.
        QCOMPARE(QFileInfo::exists(out), code == 0 && command != QLatin1String("import"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY2(original.readAll() == before, "the collection was changed");
        original.close();
        if (variant == QLatin1String("trailing blank") && command == QLatin1String("import")) {
            // The entries went into the file of the name given, a new one.
            TrovelRecord record;
            KeyedFile file(trovelDeclaration(), record);
            file.setPath(named);
            file.open(KeyedFile::Read | KeyedFile::DenyNone);
            QCOMPARE(Errors::code(), 0);
            // Four records are the header and the three entries imported, so nothing from the
            // neighbouring collection came along.
            QCOMPARE(file.records(), qint64(4));
        }
    }

    // The file named is opened in the window and remembered for the next start.
    void fileNamedIsOpenedAndRemembered()
    {
        const QString path = TestSupport::tempPath(QStringLiteral("named.TRV"));
        makeCollection(path);
        const QString ini = TestSupport::tempPath(QStringLiteral("config/Trovel.INI"));
        // Settings from an earlier start must go first, or the wait below could end on a value
        // that this run did not write.
        QFile::remove(ini);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // The program starts in the temporary folder and is given a bare file name, while the
        // comparison at the end asks for the full path. The name therefore has to be made absolute
        // before it is remembered.
        p.setWorkingDirectory(TestSupport::tempDir());
        p.start(qEnvironmentVariable("TROVELLA_PROGRAM"), {QStringLiteral("named.TRV")});
        QVERIFY(p.waitForStarted());
        QString remembered;
        // Looks every 100 milliseconds, for up to 30 seconds, with a new QSettings object each
        // time so that what the other process has written is seen. If nothing comes, the text
        // stays empty and the comparison below fails.
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && remembered.isEmpty();) {
            QTest::qWait(100);
            remembered = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("CurrentFile/TrovelFile")).toString();
        }
        // The window would stay open, so the program is ended by force and gets no chance to save
        // on leaving. The file has to be remembered when it is opened, not at exit.
        p.kill();
        p.waitForFinished();
        QCOMPARE(remembered, path);
    }
};

// The test process itself needs no window, so it runs with a QCoreApplication; the windows belong
// to the programs it starts.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
