// Printing for real: Print in the preview sends the report's pages to the default printer
// as one job (a CUPS PDF queue, read back with pdfinfo); without a default printer, or with
// one that refuses jobs, the user is told and nothing else changes.
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "reports/Reports.h"
#include "storage/Trovel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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

    PreviewAnswer preview(1);
    QVERIFY(runReportOfMenuItem(NAMEREPORT_));
    QCOMPARE(preview.calls, 1);
    const int pages = int(preview.pages.size());
    QCOMPARE(pages, 3);
    QVERIFY2(dialogs_->messages.empty(),
             dialogs_->messages.empty() ? "" : qPrintable(dialogs_->messages[0].box.text));
    QCOMPARE(GLOBALRESPONSE, 1);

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

    for (int attempt = 1; attempt <= 2; ++attempt) {
        dialogs_->messages.clear();
        PreviewAnswer preview(1);
        QVERIFY(runReportOfMenuItem(NAMEREPORT_));
        QCOMPARE(preview.calls, 1);
        QCOMPARE(int(preview.pages.size()), 3);
        QCOMPARE(dialogs_->messages.size(), size_t(1));
        const MessageBox &box = dialogs_->messages[0].box;
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        QCOMPARE(box.buttons, int(Button::OK));
        QVERIFY2(box.text.contains(QLatin1String("no default printer")), qPrintable(box.text));
        // The report completed; the collection file is as it was, and closed again.
        QCOMPARE(GLOBALRESPONSE, 1);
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

    PreviewAnswer preview(1);
    QVERIFY(runReportOfMenuItem(NAMEREPORT_));
    QCOMPARE(preview.calls, 1);
    QCOMPARE(dialogs_->messages.size(), size_t(1));
    const MessageBox &box = dialogs_->messages[0].box;
    QCOMPARE(box.icon, MessageIcon::Exclamation);
    QVERIFY2(box.text.contains(QLatin1String("TrovellaRefuse refuses the job")), qPrintable(box.text));
    QCOMPARE(GLOBALRESPONSE, 1);
    QCOMPARE(digestOf(path_), digest);
    QVERIFY(!TROVEL::file().isOpen());
}

QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
