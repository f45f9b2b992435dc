// The web catalogue on real collection files: what the folder holds, what it leaves out,
// the folders it refuses to touch, and the catalogue opened in headless Chromium from the
// disk (web_catalogue_browser.py: loading in pieces, the filter, the sort, an entry page
// with its photo, crafted names shown as text).
#include "PhotoFiles.h"
#include "TestSupport.h"

#include "core/DisplayKeys.h"
#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Trovel.h"
#include "exchange/Collection.h"
#include "exchange/WebCatalogue.h"
#include "print/PhotoImage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace Exchange;

namespace
{

int serial = 0;

// Each call gives a new directory. The tests rely on this when they look for leftover .web*
// entries beside the output, as files of another case would show up there.
QString freshDir()
{
    const QString dir = TestSupport::tempPath(QStringLiteral("case%1").arg(++serial));
    QDir().mkpath(dir);
    return dir;
}

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Fills only the fields most entries need. Series, purchase data and description stay unset unless
// the caller adds them, as is done for the first entry below.
TrovelRecord entry(const char *name, const char *category, const char *number = "",
                   const char *value = "", const char *maker = "")
{
    TrovelRecord e;
    e.NAME = S(name);
    e.CATEGORY = S(category);
    e.SERIESNUM = S(number);
    e.VALUE = S(value);
    e.MANUF = S(maker);
    return e;
}

// The collection the browser is shown: a few entries of their own, a crafted pair whose
// names are markup, and enough others for the list to come in three pieces.
QString makeCollection(const QString &dir, int bulk)
{
    QVector<TrovelRecord> entries;
    TrovelRecord angel = entry("Angel, Winter", "Figurines", "1", "1250.00");
    angel.SERIES = S("Seasons");
    // The purchase price and the shop appear in this entry alone, so finding either text in an
    // export shows that purchase data got in.
    angel.PURPRICE = S("987.65");
    angel.PURFROM = S("Ann's Shop");
    angel.DESCRIPTION = S("first line\nsecond <b>line</b>");
    TrovelRecord clock = entry("\u00C9t\u00E9 clock", "Clocks");
    clock.SERIES = S("Seasons");
    // These are eight entries with the two above, so an export counts 8 plus the bulk. The numbers
    // 10, 9 and 2a are chosen so that order as text and order by number differ: as text, 10 comes
    // before 9.
    entries << angel << clock << entry("Stra\u00DFenbahn", "Clocks")
            << entry("Bear", "Toys", "10", "12.50", "Acme") << entry("Yak", "Toys", "9", "", "Acme")
            << entry("Zebra", "Toys", "2a", "", "Zoo")
            << entry("<script>window.ran=1</script>", "Crafted <b>x</b>")
            << entry("<img src=x onerror=window.ran=1>script", "Crafted <b>x</b>");
    // The names are padded to four digits, Stamp 0000 onwards, so their order as text is also
    // their order by number. The qPrintable() results live until the end of the statement, long
    // enough for entry() to copy them.
    for (int i = 0; i < bulk; ++i)
        entries << entry(qPrintable(QStringLiteral("Stamp %1").arg(i, 4, 10, QLatin1Char('0'))),
                         "Stamps", qPrintable(QString::number(i)),
                         qPrintable(QStringLiteral("%1.00").arg(i)));
    const QString path = dir + QStringLiteral("/Winter things.TRV");
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    if (!createCollection(file, buffer, path, &error))
        return QString();
    // Display keys are built on a copy, which then goes into the buffer the file adds from; doing
    // it later would store the record without them.
    for (TrovelRecord e : entries) {
        buildDisplayKeys(e);
        buffer = e;
        file.add();
        // The photo is attached straight after add(), while position() still refers to the record
        // just added. Only this entry gets one.
        if (e.NAME == angel.NAME) {
            const PreparedPhoto photo = PhotoImage::fromBytes(
                PhotoFiles::encoded(PhotoFiles::gradient(64, 48), "png"), QStringLiteral("a"));
            Photos(file).put(file.position(), photo.photo);
        }
    }
    file.close();
    // The results of add() and of storing the photo are not looked at one by one. An error left in
    // the error code turns the path into an empty string instead.
    return Errors::code() == Errors::NoError ? path : QString();
}

// Opens the collection, exports it under a fixed title and closes it again whatever the outcome.
// With purchases false the result is the catalogue as others may see it.
bool exportTo(const QString &collection, const QString &out, bool purchases, int *written,
              QString *error)
{
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    if (!openCollection(file, collection, false, error))
        return false;
    WebCatalogueOptions options;
    options.title = QStringLiteral("Winter things");
    options.purchasePrices = purchases;
    const bool ok = exportWebCatalogue(file, out, options, written, error);
    file.close();
    return ok;
}

// Every file of a folder, by its path inside it.
QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> out;
    // Hidden files are listed too, so a leftover the user would not notice still counts as a
    // difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Paths are relative to the folder, so two snapshots of it compare by name and content. A
        // file that cannot be opened keeps its name in the map, with empty content.
        out.insert(QDir(folder).relativeFilePath(path),
                   f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

} // namespace

class WebCatalogueTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolate(); }

    // The folder holds the table, its data in pieces, a page per entry, the photo and its
    // small copy, and nothing else; the purchase data only when asked for, the markup of
    // names escaped wherever it goes.
    void folderOfTheCatalogue_data()
    {
        QTest::addColumn<bool>("purchases");
        QTest::newRow("shown to others") << false;
        QTest::newRow("with purchase prices") << true;
    }

    void folderOfTheCatalogue()
    {
        QFETCH(bool, purchases);
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, 10);
        QVERIFY(!collection.isEmpty());
        const QString out = dir + QStringLiteral("/web");
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, out, purchases, &written, &error), qPrintable(error));
        // The 8 fixed entries and 10 stamps.
        QCOMPARE(written, 18);
        const QMap<QString, QByteArray> files = filesOf(out);
        QStringList names = files.keys();
        // The patterns are anchored and cover the whole name, so a page with any other name is not
        // counted here and upsets the total below.
        QCOMPARE(names.filter(QRegularExpression(QStringLiteral("^entries/\\d+\\.html$"))).size(),
                 18);
        // Photos are named by record number. The first entry is record 2, so its photo is 2.png
        // and its small copy 2.jpg.
        QCOMPARE(names.filter(QRegularExpression(QStringLiteral("^photos/"))),
                 QStringList{QStringLiteral("photos/2.png")});
        QCOMPARE(names.filter(QRegularExpression(QStringLiteral("^thumbs/"))),
                 QStringList{QStringLiteral("thumbs/2.jpg")});
        // FF D8 opens every JPEG file, so the small copy really is one and not the PNG under
        // another name.
        QVERIFY(files.value(QStringLiteral("thumbs/2.jpg")).startsWith("\xFF\xD8"));
        for (const QString &expected : {S("index.html"), S("catalogue.js"), S("catalogue.css"),
                                        S("data/catalogue.js"), S("data/rows-0.js")})
            QVERIFY2(names.contains(expected), qPrintable(expected));
        // 18 entry pages, 2 images and 5 fixed files. As each group was checked above, an exact
        // total leaves no room for an unexpected file.
        QCOMPARE(names.size(), 18 + 2 + 5);

        // All files are joined into one string, so a text that must not appear is found wherever
        // it went: page, data or script.
        QByteArray everything;
        for (const QByteArray &bytes : files)
            everything += bytes;
        // Purchase data, left out unless asked for; the loan is never shown.
        QCOMPARE(everything.contains("987.65"), purchases);
        // Searched for in its HTML form, where the apostrophe of Ann's Shop is written as an
        // entity.
        QCOMPARE(everything.contains("Ann&#39;s Shop"), purchases);
        // Without purchase data even the caption has to be gone from the table's data, not just
        // the values.
        QCOMPARE(files.value(QStringLiteral("data/catalogue.js")).contains("Purchase Price"),
                 purchases);
        QVERIFY(!everything.contains("<script>window"));
        QVERIFY(!everything.contains("<img src=x"));
        QVERIFY(!everything.contains("Crafted <b>"));
        // The markup entry is the seventh added and records of entries start at 2, so its page is
        // 8.html.
        QVERIFY(files.value(QStringLiteral("entries/8.html"))
                    .contains("<h1>&lt;script&gt;window.ran=1&lt;/script&gt;</h1>"));
        QVERIFY(files.value(QStringLiteral("data/rows-0.js"))
                    .contains("\"\\u003cscript>window.ran=1\\u003c/script>\""));
        // Only relative links: the folder works wherever it is copied.
        QVERIFY(!everything.contains(QFile::encodeName(dir)));
        // Covers every file, so an entry with a web address added to makeCollection() would fail
        // this check as well.
        QVERIFY(!everything.contains("http"));
    }

    // What a path holds decides what an export may do there: a folder of the user's is
    // never touched, a catalogue written before is replaced whole.
    void foldersItMayUse_data()
    {
        QTest::addColumn<QString>("made");
        // The expected WebFolder value is carried as an int, which QTest can store and print
        // without further declarations.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("absent") << "" << int(WebFolder::Absent) << true;
        QTest::newRow("empty folder") << "folder" << int(WebFolder::Empty) << true;
        QTest::newRow("catalogue written before")
            << "catalogue" << int(WebFolder::Catalogue) << true;
        QTest::newRow("a file") << "file" << int(WebFolder::Other) << false;
        QTest::newRow("a folder of the user's") << "user folder" << int(WebFolder::Other) << false;
        QTest::newRow("a catalogue with a file of the user's")
            << "catalogue and more" << int(WebFolder::Other) << false;
        QTest::newRow("an index.html of the user's")
            << "index only" << int(WebFolder::Other) << false;
    }

    void foldersItMayUse()
    {
        QFETCH(QString, made);
        QFETCH(int, kind);
        QFETCH(bool, written);
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, 0);
        const QString out = dir + QStringLiteral("/web");
        int count = 0;
        QString error;
        // True only if the whole content was written. The file is closed when f goes out of scope,
        // before the export looks at it.
        const auto put = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        if (made == QLatin1String("file")) {
            QVERIFY(put(out, "mine"));
        } else if (!made.isEmpty()) {
            QVERIFY(QDir().mkpath(out));
            // Both rows starting with "catalogue" begin with a real export, so what the exporter
            // recognises is its own output and not an imitation.
            if (made.startsWith(QLatin1String("catalogue"))) {
                QVERIFY2(exportTo(collection, out, false, &count, &error), qPrintable(error));
                // The eight entries are records 2 to 9, so no new export writes 999.html. The page
                // must not stop the folder from counting as a catalogue, and it has to be gone
                // afterwards, which shows that old files are not merged with new ones.
                QVERIFY(put(out + QStringLiteral("/entries/999.html"), "an entry gone since"));
            }
            if (made == QLatin1String("user folder") || made == QLatin1String("catalogue and more"))
                QVERIFY(put(out + QStringLiteral("/notes.txt"), "mine"));
            if (made == QLatin1String("index only"))
                QVERIFY(put(out + QStringLiteral("/index.html"), "mine"));
        }
        // Taken after everything has been put in place, so a refused export can be compared with
        // exactly what was there.
        const QMap<QString, QByteArray> before =
            QFileInfo(out).isDir() ? filesOf(out) : QMap<QString, QByteArray>();
        // Asked before the export, as a successful one changes the answer: an absent or empty
        // folder is a Catalogue afterwards.
        QCOMPARE(int(webFolderAt(out)), kind);
        // "written" is the expected outcome of the export here; the number of entries goes to
        // count.
        QCOMPARE(exportTo(collection, out, false, &count, &error), written);
        if (written) {
            QVERIFY(QFileInfo::exists(out + QStringLiteral("/index.html")));
            QVERIFY(!QFileInfo::exists(out + QStringLiteral("/entries/999.html")));
            QCOMPARE(int(webFolderAt(out)), int(WebFolder::Catalogue));
        } else {
            QVERIFY2(error.contains(QStringLiteral("already exists and is not a web catalogue")),
                     qPrintable(error));
            if (made == QLatin1String("file")) {
                QFile f(out);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), QByteArray("mine"));
            } else {
                QCOMPARE(filesOf(out), before);
            }
        }
        // Nothing is left beside it, whatever the outcome.
        QCOMPARE(QDir(dir).entryList({QStringLiteral(".web*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // Cancelled, during the entries or once they are written, the export leaves nothing
    // behind and the catalogue written before as it was.
    void cancelledExportLeavesNothing_data()
    {
        QTest::addColumn<int>("cancelAt");
        // The callback goes on while permille is below this value. At 0 the first report already
        // cancels.
        QTest::newRow("during the entries") << 0;
        // At 950 the export runs on until a report reaches 950 of 1000, by which time the entries
        // have been written.
        QTest::newRow("once they are written") << 950;
    }

    void cancelledExportLeavesNothing()
    {
        QFETCH(int, cancelAt);
        const QString dir = freshDir();
        // 608 entries with the fixed ones. The first export below finishes, so there is a
        // catalogue to lose when the second is cancelled.
        const QString collection = makeCollection(dir, 600);
        const QString out = dir + QStringLiteral("/web");
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, out, false, &written, &error), qPrintable(error));
        const QMap<QString, QByteArray> before = filesOf(out);
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QVERIFY(openCollection(file, collection, false, &error));
        WebCatalogueOptions options;
        // Makes the second export differ from the first. If its files replaced the old ones, the
        // purchase column would show in the comparison; with equal options the two could not be
        // told apart.
        options.purchasePrices = true;
        bool asked = false;
        const bool done =
            exportWebCatalogue(file, out, options, &written, &error, [&](int permille) {
                asked = true;
                return permille < cancelAt;
            });
        file.close();
        // Makes sure the export failed through the callback and not before it was ever called.
        QVERIFY(asked);
        QVERIFY(!done);
        // Cancelling is not an error: the export returns false but leaves no message.
        QCOMPARE(error, QString());
        QCOMPARE(filesOf(out), before);
        QCOMPARE(QDir(dir).entryList({QStringLiteral(".web*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // The catalogue as a visitor sees it, in a real browser opened on the disk. With
    // TROVELLA_SCREENSHOTS set to a folder, the pages are photographed there.
    void openedInChromium()
    {
        const QString dir = freshDir();
        // 4499 stamps and the 8 fixed entries make 4507, enough for a third data piece, rows-2.js,
        // as the pieces are numbered from 0.
        const QString collection = makeCollection(dir, 4499);
        const QString out = dir + QStringLiteral("/web");
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, out, false, &written, &error), qPrintable(error));
        QCOMPARE(written, 4507);
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/data/rows-2.js")));
        QProcess browser;
        browser.setProcessChannelMode(QProcess::MergedChannels);
        // The script takes the catalogue's folder and, when screenshots are wanted, the folder for
        // them as an extra argument.
        QStringList arguments{QStringLiteral(WEB_BROWSER_CHECK), out};
        if (!qEnvironmentVariableIsEmpty("TROVELLA_SCREENSHOTS"))
            arguments << qEnvironmentVariable("TROVELLA_SCREENSHOTS");
        browser.start(QStringLiteral(TROVELLA_PYTHON), arguments);
        QVERIFY(browser.waitForFinished(180000));
        const QByteArray said = browser.readAll();
        // The exit code means nothing after a crash, so a normal exit is asked for first. The
        // script's whole output becomes the failure message.
        QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
                 said.constData());
    }
};

QTEST_MAIN(WebCatalogueTest)
#include "tst_webcatalogue.moc"
