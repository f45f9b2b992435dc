#include "CommandLine.h"

#include "catalogue/CatalogueWindow.h"
#include "platform/Dialogs.h"
#include "platform/ReportEngine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

namespace {

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Trovella"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TROVELLA_VERSION));
}

// A message on stderr, after the program's name, as command-line tools give them.
int fail(const QString &message, int code = 1)
{
    QTextStream(stderr) << QStringLiteral("trovella: ") << message << Qt::endl;
    return code;
}

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    nameTheProgram();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Trovella, the catalogue of a collection."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The collection file to open; without one, the "
                                                "file open the last time."),
                                 QStringLiteral("[FILE.TRV]"));
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return fail(QStringLiteral("give one collection file to open, not %1").arg(files.size()), 2);
    QString file;
    if (!files.isEmpty()) {
        const QFileInfo info(files.first());
        if (!info.exists())
            return fail(QStringLiteral("%1: no such file").arg(files.first()));
        if (info.isDir())
            return fail(QStringLiteral("%1: is a folder, not a collection file").arg(files.first()));
        file = info.absoluteFilePath();
    }

    Dialogs::installQt();
    removeAbandonedPageFolders(); // left by a copy of the program killed during a report
    nameHelpFile(QStringLiteral("TRV.HLP"));
    DISPLAYTROVEL(file);
    return 0;
}

} // namespace

namespace CommandLine {

int run(int argc, char *argv[])
{
    return runWindow(argc, argv);
}

} // namespace CommandLine
