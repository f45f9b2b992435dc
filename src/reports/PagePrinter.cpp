#include "PagePrinter.h"

#include "print/ReportEngine.h"
#include "print/ReportPage.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStringList>

QSize defaultPaperSize()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    const QPageSize size = info.isNull() ? QPageSize() : info.defaultPageSize();
    return size.isValid() ? portraitThousandths(size) : localePaperSize();
}

namespace {

// Whether the CUPS queue refuses new jobs, and why; empty when it accepts them or when
// that cannot be told (no lpstat).
QString queueRefusal(const QString &printer)
{
    QProcess lpstat;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(env);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-a"), printer});
    if (!lpstat.waitForStarted(3000))
        return QString();
    if (!lpstat.waitForFinished(10000)) {
        lpstat.kill();
        lpstat.waitForFinished(1000);
        return QString();
    }
    const QStringList lines = QString::fromLocal8Bit(lpstat.readAllStandardOutput())
                                  .split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(printer + QLatin1String(" not accepting"))) {
            const QString reason = i + 1 < lines.size() ? lines[i + 1].trimmed() : QString();
            return reason.isEmpty() ? QStringLiteral("it is not accepting jobs") : reason;
        }
    }
    return QString();
}

// CUPS converts a PDF job for a PostScript queue (such as a PDF printer) with Ghostscript
// by default, which turns the fonts Qt embeds into Type 3 fonts that no longer read back
// as text; its pdftocairo renderer keeps them. Queues that convert nothing ignore it.
void keepTextInCupsConversion(QPrinter &printer)
{
    const auto cupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00); // Qt's CUPS job options
    QStringList options = printer.printEngine()->property(cupsOptions).toStringList();
    options << QStringLiteral("pdftops-renderer") << QStringLiteral("pdftocairo");
    printer.printEngine()->setProperty(cupsOptions, options);
}

// Where a page goes on paper of `paper` device pixels at `dpi`: at its true size from the
// paper's corner; a page larger than the paper is scaled down to fit.
QRectF placedOnPaper(const ReportPage &page, const QSizeF &paper, qreal dpi)
{
    QSizeF size(page.size.width() * dpi / 1000.0, page.size.height() * dpi / 1000.0);
    if (size.width() > paper.width() || size.height() > paper.height())
        size.scale(paper, Qt::KeepAspectRatio);
    return QRectF(QPointF(0, 0), size);
}

} // namespace

struct PagePrinter::Impl {
    QString name;
    QString jobName;
    QString error;
    QStringList pages;
    bool begun = false;

    bool fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        begun = false;
        pages.clear();
        return false;
    }
};

PagePrinter::PagePrinter() : d(std::make_unique<Impl>()) {}

PagePrinter::~PagePrinter() = default;

bool PagePrinter::begin(const QString &jobName)
{
    d->error.clear();
    d->pages.clear();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return d->fail(QStringLiteral("The report could not be printed: there is no default "
                                      "printer. Set up a default printer and run the report again."));
    d->name = info.printerName();
    if (info.state() == QPrinter::Error)
        return d->fail(QStringLiteral("The report could not be printed: the printer %1 reports "
                                      "an error.").arg(d->name));
    const QString refusal = queueRefusal(d->name);
    if (!refusal.isEmpty())
        return d->fail(QStringLiteral("The report could not be printed: the printer %1 refuses "
                                      "the job (%2).").arg(d->name, refusal));
    d->jobName = jobName;
    d->begun = true;
    return true;
}

bool PagePrinter::printPage(const QString &fileName)
{
    if (!d->begun)
        return false;
    // Every page is checked before anything reaches the printer, so that a job is sent
    // whole or not at all.
    ReportPage page;
    QString why;
    if (!readReportPage(fileName, page, why))
        return d->fail(QStringLiteral("The report could not be printed: its page image %1 "
                                      "could not be read.").arg(fileName));
    d->pages.append(fileName);
    return true;
}

bool PagePrinter::end()
{
    if (!d->begun)
        return false;
    d->begun = false;
    if (d->pages.isEmpty())
        return true;
    const QPrinterInfo info = QPrinterInfo::printerInfo(d->name);
    if (info.isNull())
        return d->fail(QStringLiteral("The report could not be printed: the printer %1 is "
                                      "no longer there.").arg(d->name));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(d->jobName);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    keepTextInCupsConversion(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return d->fail(QStringLiteral("The report could not be printed: the printer %1 did "
                                      "not take the job.").arg(d->name));
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (int i = 0; i < d->pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        ReportPage page;
        QString why;
        if (!readReportPage(d->pages[i], page, why)) {
            printer.abort();
            painter.end();
            return d->fail(QStringLiteral("The report could not be printed: its page image %1 "
                                          "could not be read.").arg(d->pages[i]));
        }
        paintReportPage(painter, page, placedOnPaper(page, paper.size(), printer.resolution()));
    }
    const bool ended = painter.end();
    d->pages.clear();
    if (!ended || printer.printerState() == QPrinter::Error)
        return d->fail(QStringLiteral("The report could not be printed: the printer %1 "
                                      "reported an error.").arg(d->name));
    return true;
}

QString PagePrinter::printerName() const
{
    return d->name;
}

QString PagePrinter::errorString() const
{
    return d->error;
}
