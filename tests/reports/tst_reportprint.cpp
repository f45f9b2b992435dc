// Printing for real: Print in the preview sends the report's pages to the default printer
// as one job (a CUPS PDF queue, read back with pdfinfo); without a default printer, or with
// one that refuses jobs, the user is told and nothing else changes.
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "print/ReportPage.h"
#include "reports/PagePrinter.h"
#include "reports/Reports.h"
#include "core/Trovel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace ReportTest;

namespace {

constexpr int NAMEREPORT_ = 22;

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForStarted(3000) || !p.waitForFinished(30000))
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool schedulerRunning()
{
    return run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).trimmed()
        == QLatin1String("scheduler is running");
}

// Where cups-pdf puts this user's jobs: "Out" of its configuration, ~/PDF by default.
QString cupsPdfFolder()
{
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(QStringLiteral("^\\s*Out\\s+(\\S.*)$"));
        for (const QString &l : QString::fromLocal8Bit(conf.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(l);
            if (m.hasMatch())
                out = m.captured(1).trimmed();
        }
    }
    // The backend expands these from the user's account, not from the environment.
    const passwd *pw = getpwuid(getuid());
    const QString home = pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath();
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    out.replace(QLatin1String("${HOME}"), home);
    out.replace(QLatin1String("${USER}"), user);
    return out;
}

QStringList pdfsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
}

int pdfPages(const QString &file)
{
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray digestOf(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

// Sets the user's default printer for this process (CUPS reads LPDEST); restores it.
struct DefaultPrinter {
    QByteArray saved;
    bool had;
    explicit DefaultPrinter(const QByteArray &name)
        : saved(qgetenv("LPDEST")), had(qEnvironmentVariableIsSet("LPDEST"))
    {
        qputenv("LPDEST", name);
    }
    ~DefaultPrinter()
    {
        if (had)
            qputenv("LPDEST", saved);
        else
            qunsetenv("LPDEST");
    }
};

std::vector<Fill> describedEntries(int count)
{
    std::vector<Fill> entries;
    for (int i = 1; i <= count; ++i)
        entries.push_back([i](TrovelRecord &r) {
            r.NAME = QStringLiteral("Printed %1").arg(i, 2, 10, QLatin1Char('0'));
            r.CATEGORY = QStringLiteral("Stamps");
            r.VALUE = QStringLiteral("12.5");
            r.DESCRIPTION = QStringLiteral("A stamp kept in an album with its hinge.");
        });
    return entries;
}

// Names a PDF of the report must carry as text: in the scripts a collector may use for an
// exported file; for a printed job only in Latin letters, since CUPS turns the job into
// PostScript and the PDF printer's Ghostscript makes the PDF anew, drawing every other
// letter as an outline without text (all its fonts are still embedded).
QStringList namesReadBack(bool printed)
{
    QStringList names{QStringLiteral("Plain Teapot"), QStringLiteral("Café Crème Jug")};
    if (!printed)
        names << QStringLiteral("Amphora Αμφορέας") << QStringLiteral("Самовар тульский")
              << QStringLiteral("Čajová konvice ŽŠŘ") << QStringLiteral("青花瓷瓶");
    return names;
}

// The text of page `page` of a PDF, as pdftotext reads it.
QString pdfPageText(const QString &file, int page)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page),
                                             QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                             file, QStringLiteral("-")});
}

// pdffonts' rows, one line per font; "emb" is the fifth-from-last column.
QStringList pdfFontRows(const QString &file)
{
    QStringList rows = run(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return rows.mid(2); // below the heading and its rule
}

bool allFontsEmbedded(const QStringList &rows)
{
    static const QRegularExpression columns(QStringLiteral("\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (const QString &row : rows) {
        const QRegularExpressionMatch m = columns.match(row);
        if (!m.hasMatch() || m.captured(1) != QLatin1String("yes"))
            return false;
    }
    return !rows.isEmpty();
}

// The page (1-based) of the report's pages whose texts hold `text`, 0 when none does.
int pageHolding(const std::vector<QByteArray> &pages, const QString &text)
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (textList(pages[i]).contains(text))
            return int(i) + 1;
    return 0;
}

} // namespace

class TestReportPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    void init();
    void cleanup();

    void printGoesToTheDefaultPrinterAsOneJob();
    void noDefaultPrinterIsSaid();
    void refusingPrinterIsSaid();
    void pdfsCarryTheEntriesAsText_data();
    void pdfsCarryTheEntriesAsText();
    void exportWithoutAWindow_data();
    void exportWithoutAWindow();

private:
    QString path_;
    ScriptedDialogs *dialogs_ = nullptr;
};

void TestReportPrint::init()
{
    dialogs_ = &TestSupport::scriptDialogs();
    path_ = TestSupport::tempPath(QStringLiteral("print.TRV"));
    TROVEL::USED = 0;
    QVERIFY(makeCollection(path_, describedEntries(12))); // five entries a page: 3 pages
    TROVEL::file().setName(path_);
}

void TestReportPrint::cleanup()
{
    ReportRun::hooks() = ReportRun::Hooks();
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
}

void TestReportPrint::printGoesToTheDefaultPrinterAsOneJob()
{
    if (!schedulerRunning())
        QSKIP("No CUPS scheduler is running (scripts/start-printer.sh starts one)");
    if (QPrinterInfo::defaultPrinter().isNull())
        QSKIP("CUPS runs but has no default printer (scripts/start-printer.sh sets one)");
    const QString folder = cupsPdfFolder();
    const QStringList before = pdfsIn(folder);

    PreviewAnswer preview(Response::Completed);
    QVERIFY(runReportOfMenuItem(NAMEREPORT_));
    QCOMPARE(preview.calls, 1);
    const int pages = int(preview.pages.size());
    QCOMPARE(pages, 3);
    QVERIFY2(dialogs_->messages.empty(),
             dialogs_->messages.empty() ? "" : qPrintable(dialogs_->messages[0].box.text));
    QCOMPARE(GLOBALRESPONSE, Response::Completed);

    // The job lands as one PDF holding the report's pages.
    QElapsedTimer waited;
    waited.start();
    QString found;
    while (found.isEmpty() && waited.elapsed() < 90000) {
        QTest::qWait(250);
        for (const QString &name : pdfsIn(folder)) {
            if (before.contains(name))
                continue;
            const QString file = folder + QLatin1Char('/') + name;
            // Still being written while it has no page count.
            if (pdfPages(file) == pages)
                found = file;
        }
    }
    QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("no PDF of %1 pages appeared in %2")
                                              .arg(pages).arg(folder)));
    QFile::remove(found);
}

void TestReportPrint::noDefaultPrinterIsSaid()
{
    // No scheduler at all, or a default that names no queue: either way there is no
    // default printer.
    DefaultPrinter none("TrovellaNoSuchQueue");
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("The default printer cannot be taken away in this environment");
    const QByteArray digest = digestOf(path_);
    // Pages take the locale's paper.
    for (const auto &[locale, paper] : {std::pair{QLocale(QLocale::German, QLocale::Germany), QSize(8270, 11690)},
                                        std::pair{QLocale(QLocale::English, QLocale::UnitedStates), QSize(8500, 11000)}}) {
        QLocale::setDefault(locale);
        QCOMPARE(defaultPaperSize(), paper);
    }
    QLocale::setDefault(QLocale::system());

    for (int attempt = 1; attempt <= 2; ++attempt) {
        dialogs_->messages.clear();
        PreviewAnswer preview(Response::Completed);
        QVERIFY(runReportOfMenuItem(NAMEREPORT_));
        // The failed print brings the preview back; the user leaves it then.
        QCOMPARE(preview.calls, 2);
        QCOMPARE(int(preview.pages.size()), 3);
        QCOMPARE(dialogs_->messages.size(), size_t(1));
        const MessageBox &box = dialogs_->messages[0].box;
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        QCOMPARE(box.buttons, int(Button::OK));
        QVERIFY2(box.text.contains(QLatin1String("no default printer")), qPrintable(box.text));
        // The report completed; the collection file is as it was, and closed again.
        QCOMPARE(GLOBALRESPONSE, Response::Completed);
        QCOMPARE(TROVEL::USED, 0);
        QVERIFY(!TROVEL::file().isOpen());
        QCOMPARE(digestOf(path_), digest);
        for (const QString &name : preview.names)
            QVERIFY(!QFile::exists(name));
    }
}

void TestReportPrint::refusingPrinterIsSaid()
{
    if (!schedulerRunning())
        QSKIP("No CUPS scheduler is running (scripts/start-printer.sh starts one)");
    DefaultPrinter refusing("TrovellaRefuse");
    if (QPrinterInfo::defaultPrinter().printerName() != QLatin1String("TrovellaRefuse"))
        QSKIP("No queue TrovellaRefuse (scripts/start-printer.sh makes one)");
    const QByteArray digest = digestOf(path_);

    PreviewAnswer preview(Response::Completed);
    QVERIFY(runReportOfMenuItem(NAMEREPORT_));
    QCOMPARE(preview.calls, 2); // shown again after the failed print
    QCOMPARE(dialogs_->messages.size(), size_t(1));
    const MessageBox &box = dialogs_->messages[0].box;
    QCOMPARE(box.icon, MessageIcon::Exclamation);
    QVERIFY2(box.text.contains(QLatin1String("TrovellaRefuse refuses the job")), qPrintable(box.text));
    QCOMPARE(GLOBALRESPONSE, Response::Completed);
    QCOMPARE(digestOf(path_), digest);
    QVERIFY(!TROVEL::file().isOpen());
}

void TestReportPrint::pdfsCarryTheEntriesAsText_data()
{
    QTest::addColumn<bool>("printed"); // through the CUPS PDF queue, or exported to a file
    QTest::newRow("exported") << false;
    QTest::newRow("printed") << true;
}

void TestReportPrint::pdfsCarryTheEntriesAsText()
{
    QFETCH(bool, printed);
    if (printed && (!schedulerRunning() || QPrinterInfo::defaultPrinter().isNull()))
        QSKIP("No CUPS scheduler with a default printer (scripts/start-printer.sh starts one)");

    // A name no other job carries, to find this job among those landing in the queue's folder.
    const QString marker = QStringLiteral("Marker %1").arg(QDateTime::currentMSecsSinceEpoch());
    QStringList names = namesReadBack(printed);
    for (int i = 0; i < 7; ++i)
        names << QStringLiteral("Filler %1").arg(i);
    names << marker;
    std::vector<Fill> entries;
    for (const QString &name : names)
        entries.push_back([name](TrovelRecord &r) {
            r.NAME = name;
            r.CATEGORY = QStringLiteral("Teapots");
            r.DESCRIPTION = QStringLiteral("Kept on the top shelf.");
        });
    QVERIFY(makeCollection(path_, entries));
    const QString folder = cupsPdfFolder();
    const QStringList before = pdfsIn(folder);

    PreviewAnswer preview(printed ? Response::Completed : Response::Cancelled);
    QString exported;
    if (!printed) {
        exported = TestSupport::tempPath(QStringLiteral("exported.pdf"));
        QFile::remove(exported);
        ReportRun::hooks().preview = [&preview, &exported](PreviewQueue &queue) {
            ++preview.calls;
            QStringList files;
            for (const PreviewImage &image : queue.rows()) {
                files << image.PRINTPREVIEWIMAGE;
                preview.pages.push_back(readFile(image.PRINTPREVIEWIMAGE));
            }
            QString error;
            QVERIFY2(exportPdf(files, exported, QStringLiteral("Export"), error), qPrintable(error));
            GLOBALRESPONSE = Response::Cancelled;
        };
    }
    QVERIFY(runReportOfMenuItem(NAMEREPORT_));
    QCOMPARE(preview.calls, 1);
    QVERIFY2(dialogs_->messages.empty(),
             dialogs_->messages.empty() ? "" : qPrintable(dialogs_->messages[0].box.text));
    const int pages = int(preview.pages.size());
    QVERIFY(pages >= 2);

    QString pdf = exported;
    if (printed) {
        QElapsedTimer waited;
        waited.start();
        while (pdf.isEmpty() && waited.elapsed() < 90000) {
            QTest::qWait(250);
            for (const QString &name : pdfsIn(folder)) {
                const QString file = folder + QLatin1Char('/') + name;
                // Still being written while it has no page count.
                if (!before.contains(name) && pdfPages(file) == pages
                    && run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).contains(marker))
                    pdf = file;
            }
        }
        QVERIFY2(!pdf.isEmpty(), qPrintable(QStringLiteral("no PDF with %1 appeared in %2").arg(marker, folder)));
    }
    QCOMPARE(pdfPages(pdf), pages);
    for (const QString &name : names) {
        const int page = pageHolding(preview.pages, name);
        QVERIFY2(page > 0, qPrintable(name));
        QVERIFY2(pdfPageText(pdf, page).contains(name),
                 qPrintable(QStringLiteral("%1 not found on page %2: %3").arg(name).arg(page)
                                .arg(pdfPageText(pdf, page))));
    }
    const QStringList fonts = pdfFontRows(pdf);
    QVERIFY2(allFontsEmbedded(fonts), qPrintable(fonts.join(QLatin1Char('\n'))));
    if (printed)
        QFile::remove(pdf);
}

void TestReportPrint::exportWithoutAWindow_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("collection"); // "print.TRV" (12 entries), "empty.TRV", "none.TRV"
    QTest::addColumn<QString>("pdf");        // under the test's folder
    QTest::addColumn<QString>("failure");    // part of the error; "" when it works
    QTest::addColumn<int>("pages");
    const QString byName = QStringLiteral("Print Sorted by Name");
    QTest::newRow("by name") << byName << QStringLiteral("print.TRV") << QStringLiteral("out.pdf") << QString() << 1;
    QTest::newRow("values") << QStringLiteral("Print Sorted by Value - Totals") << QStringLiteral("print.TRV")
                            << QStringLiteral("values.pdf") << QString() << 2; // the totals below a full page
    QTest::newRow("valuation") << QStringLiteral("Valuation by Category") << QStringLiteral("print.TRV")
                               << QStringLiteral("valuation.pdf") << QString() << 1;
    QTest::newRow("checklist of no series")
        << QStringLiteral("Series Checklist") << QStringLiteral("print.TRV")
        << QStringLiteral("x.pdf") << QStringLiteral("No entry has a Series.") << 0;
    QTest::newRow("unknown report") << QStringLiteral("Print Sorted by Colour") << QStringLiteral("print.TRV")
                                    << QStringLiteral("x.pdf") << QStringLiteral("no report named \"Print Sorted by Colour\". The reports are: Print Sorted by Name, ") << 0;
    QTest::newRow("no such collection") << byName << QStringLiteral("none.TRV") << QStringLiteral("x.pdf")
                                        << QStringLiteral("could not be opened") << 0;
    QTest::newRow("no entries") << byName << QStringLiteral("empty.TRV") << QStringLiteral("x.pdf")
                                << QStringLiteral("has no entries") << 0;
    QTest::newRow("folder not there") << byName << QStringLiteral("print.TRV")
                                      << QStringLiteral("missing/x.pdf") << QStringLiteral("could not be exported") << 0;
}

void TestReportPrint::exportWithoutAWindow()
{
    QFETCH(QString, report);
    QFETCH(QString, collection);
    QFETCH(QString, pdf);
    QFETCH(QString, failure);
    QFETCH(int, pages);
    QVERIFY(makeCollection(TestSupport::tempPath(QStringLiteral("empty.TRV")), {}));
    const QString source = TestSupport::tempPath(collection);
    const QString out = TestSupport::tempPath(pdf);
    QFile::remove(out);
    const QByteArray digest = digestOf(source);

    QString error;
    const bool done = exportReportToPdf(source, report, out, error);
    QCOMPARE(done, failure.isEmpty());
    QVERIFY(dialogs_->messages.empty()); // nothing is shown
    QVERIFY(!TROVEL::file().isOpen());
    QCOMPARE(digestOf(source), digest);
    if (!done) {
        QVERIFY2(error.contains(failure), qPrintable(error));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pdfPages(out), pages);
    const QString text = run(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
    for (int i = 1; i <= 12; ++i)
        QVERIFY2(text.contains(QStringLiteral("Printed %1").arg(i, 2, 10, QLatin1Char('0'))), qPrintable(text));
    // The names match the menu's, and every one of them runs.
    QVERIFY(reportNames().contains(report));
}

QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
