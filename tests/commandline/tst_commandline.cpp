// The program's command line, run as the user runs it: the built program in a process of
// its own, its exit code, its output and what it leaves in files.
#include "TestSupport.h"

#include "platform/Errors.h"
#include "storage/Trovel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

Outcome runProgram(const QStringList &arguments)
{
    QProcess p;
    p.start(qEnvironmentVariable("TROVELLA_PROGRAM"), arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A new collection file with its header record, as Create New File makes it.
void makeCollection(const QString &path)
{
    TrovelRecord record;
    KeyedFile file(trovelDeclaration(), record);
    file.setName(path);
    file.create();
    file.open(0x22);
    file.add();
    QCOMPARE(Errors::code(), 0);
    file.close();
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("TROVELLA_PROGRAM")));
    }

    void versionIsTheBuildsVersion()
    {
        const Outcome r = runProgram({QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Trovella " TROVELLA_VERSION));
    }

    void helpNamesTheArguments()
    {
        const Outcome r = runProgram({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("FILE.TRV")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("--version")));
    }

    void refusedArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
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
        QVERIFY2(r.code > 0, qPrintable(QString::number(r.code)));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // The file named is opened in the window and remembered for the next start.
    void fileNamedIsOpenedAndRemembered()
    {
        const QString path = TestSupport::tempPath(QStringLiteral("named.TRV"));
        makeCollection(path);
        const QString ini = TestSupport::tempPath(QStringLiteral("config/Trovel.INI"));
        QFile::remove(ini);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(TestSupport::tempDir());
        p.start(qEnvironmentVariable("TROVELLA_PROGRAM"), {QStringLiteral("named.TRV")});
        QVERIFY(p.waitForStarted());
        QString remembered;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && remembered.isEmpty();) {
            QTest::qWait(100);
            remembered = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("CurrentFile/TrovelFile")).toString();
        }
        p.kill();
        p.waitForFinished();
        QCOMPARE(remembered, path);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
