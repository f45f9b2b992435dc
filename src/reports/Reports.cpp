/*
 * Runs the reports of the Reports menu, each from its ReportDefinition, in two ways. A menu choice
 * goes through runReportOfMenuItem() to a ReportRun, which is built for one definition and
 * executed. exportReportToPdf() finds its report by name instead, opens the shared collection file
 * itself, lets a ReportWriter gather the pages in memory and hands them to exportPdf() once
 * reading and printing have ended well. It needs that file unused when it starts, and gives it its
 * earlier name back on every way out after changing it.
 */
#include "Reports.h"

#include "PagePrinter.h"
#include "ReportRun.h"

#include "core/CheckOpen.h"
#include "core/Errors.h"
#include "print/ReportPage.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// Runs the report of a Reports menu item under its own progress window and structure.
void runReport(int control)
{
    // A number without a definition ends here, without a message.
    const ReportDefinition *definition = reportDefinition(control);
    if (!definition)
        return;
    ReportRun run(*definition);
    run.execute();
}

} // namespace

void JUSTNAMEREPORT() { runReport(13); }
void JUSTSERIESREPORT() { runReport(14); }
void JUSTCATEGORYREPORT() { runReport(15); }
void JUSTMANUFREPORT() { runReport(16); }
void JUSTYEARREPORT() { runReport(17); }
void JUSTLOCATIONREPORT() { runReport(18); }
void JUSTCUSTOM1REPORT() { runReport(19); }
void JUSTCUSTOM2REPORT() { runReport(20); }
void JUSTCUSTOM3REPORT() { runReport(21); }
void NAMEREPORT() { runReport(22); }
void NAMEREVIEWREPORT() { runReport(23); }
void JUSTVALUEREPORT() { runReport(24); }
void JUSTLENTTOREPORT() { runReport(25); }
void JUSTLENTDATEREPORT() { runReport(26); }
void JUSTGIVENTOREPORT() { runReport(27); }
void JUSTGIVENDATEREPORT() { runReport(28); }

void COLLECTIONSUMMARYREPORT()
{
    ReportRun run(summaryReportDefinition());
    run.execute();
}

// True says that the number belongs to a report, not that pages were printed: the procedures
// return nothing to pass on.
bool runReportOfMenuItem(int control)
{
    switch (control) {
    case 13: JUSTNAMEREPORT(); return true;
    case 14: JUSTSERIESREPORT(); return true;
    case 15: JUSTCATEGORYREPORT(); return true;
    case 16: JUSTMANUFREPORT(); return true;
    case 17: JUSTYEARREPORT(); return true;
    case 18: JUSTLOCATIONREPORT(); return true;
    case 19: JUSTCUSTOM1REPORT(); return true;
    case 20: JUSTCUSTOM2REPORT(); return true;
    case 21: JUSTCUSTOM3REPORT(); return true;
    case 22: NAMEREPORT(); return true;
    case 23: NAMEREVIEWREPORT(); return true;
    case 24: JUSTVALUEREPORT(); return true;
    case 25: JUSTLENTTOREPORT(); return true;
    case 26: JUSTLENTDATEREPORT(); return true;
    case 27: JUSTGIVENTOREPORT(); return true;
    case 28: JUSTGIVENDATEREPORT(); return true;
    case 621: COLLECTIONSUMMARYREPORT(); return true;
    default:
        // Looked up here first because runReport() passes silently over an unknown number, and the
        // caller would then be told true.
        if (!reportDefinition(control))
            return false;
        runReport(control); // the reports added after the sixteen
        return true;
    }
}

QStringList reportNames()
{
    QStringList names;
    for (const ReportDefinition &def : reportDefinitions())
        names << QString::fromLatin1(def.name);
    return names;
}

bool exportReportToPdf(const QString &collectionPath, const QString &reportName,
                       const QString &pdfPath, QString &error, bool evenIfDamaged, QString *warning)
{
    error.clear();
    const ReportDefinition *definition = reportNamed(reportName);
    if (!definition) {
        error = QStringLiteral("There is no report named \"%1\". The reports are: %2.")
                    .arg(reportName, reportNames().join(QStringLiteral(", ")));
        return false;
    }
    KeyedFile &file = TROVEL::file();
    // The export borrows the one file object the program shares, so it refuses to start while that
    // is open; a nonzero USED counts as in use even when the file is closed.
    if (file.isOpen() || TROVEL::USED != 0) {
        error = QStringLiteral("The report could not be made: a collection file is in use.");
        return false;
    }
    // Taken before setPath(), since each later way out has to put it back.
    const QString previousName = file.name();
    file.setPath(collectionPath);
    file.open(KeyedFile::Read | KeyedFile::DenyNone); // read-only; others may read and write meanwhile
    if (Errors::code() != 0) {
        error = QStringLiteral("The collection file %1 could not be opened: %2.")
                    .arg(collectionPath, Errors::described());
        file.setName(previousName);
        return false;
    }
    // Nothing is printed from a damaged file unless asked for.
    const QString damage = damageFoundIn(file, collectionPath, evenIfDamaged);
    if (!damage.isEmpty() && !evenIfDamaged) {
        error = damage;
        file.close();
        file.setName(previousName);
        return false;
    }
    // Damage that gets this far was allowed by `evenIfDamaged`. Without damage the caller's string
    // is set empty, so an old text in it does not linger.
    if (warning)
        *warning = damage;

    ReportWriter writer(*definition, file);
    QStringList pages;
    const auto sink = [&pages](const QString &page) { pages << page; };
    bool opened = false;
    int entries = 0;
    int readError = 0;
    QString readFailure;
    if (!writer.readsEntries()) {
        // The summary, from the scan its writer made: even a collection without entries has
        // one, which says so.
        if (!writer.problem().isEmpty()) {
            error = QStringLiteral(
                        "The collection file %1 could not be read, so no summary was made: %2")
                        .arg(collectionPath, writer.problem());
        } else if (!writer.open(sink)) {
            error = writer.report().errorString();
        } else {
            opened = true;
            writer.finish();
        }
    } else {
        file.setKey(definition->key);
        // Records come in the order of the key set above. The end of the file arrives as an error
        // too, RecordNotAvailable, which the checks below take as the normal end; any other code
        // is a failed read.
        while (Errors::code() == 0) {
            file.next();
            if (Errors::code() != 0)
                break;
            if (TL.DELETED != 0)
                continue; // a record that is no longer current is never printed
            // Opened only at the first current record. When there is none, `opened` stays false
            // and nothingToPrint() supplies the message.
            if (!opened) {
                if (!writer.open(sink)) {
                    error = writer.report().errorString();
                    break;
                }
                opened = true;
            }
            writer.entry(TL, file.position());
            ++entries;
        }
        // Kept before finish() and close() run, so that the read's own result is what gets judged
        // below.
        readError = Errors::code();
        readFailure = Errors::described();
        // Grouped reports print at the end, and headers may show the file's name: both
        // before the file goes.
        if (error.isEmpty() && entries > 0 &&
            (readError == 0 || readError == Errors::RecordNotAvailable))
            writer.finish();
    }
    file.close();
    file.setName(previousName);
    // The first failure found gives the message. The summary leaves `readError` at 0, so the read
    // check lets it pass.
    if (!error.isEmpty())
        return false;
    if (readError != 0 && readError != Errors::RecordNotAvailable) {
        error = QStringLiteral("The collection file %1 could not be read to its end: %2.")
                    .arg(collectionPath, readFailure);
        return false;
    }
    if (!opened) {
        error = writer.nothingToPrint(collectionPath);
        return false;
    }
    // Catches what went wrong in the report after it was opened. Only past this test is the PDF
    // written, so a failed run does not reach `pdfPath`.
    if (!writer.report().errorString().isEmpty()) {
        error = writer.report().errorString();
        return false;
    }
    return exportPdf(pages, pdfPath, QFileInfo(collectionPath).fileName(), error);
}
