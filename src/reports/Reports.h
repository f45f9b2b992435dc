#pragma once
#include <QString>
#include <QStringList>

// The report procedures of the Reports menu. Each reads the collection file in the
// order of its key under a progress window, previews its pages and prints them when the
// user chooses Print. GLOBALRESPONSE tells how it ended.
void JUSTNAMEREPORT();
void JUSTSERIESREPORT();
void JUSTCATEGORYREPORT();
void JUSTMANUFREPORT();
void JUSTYEARREPORT();
void JUSTLOCATIONREPORT();
void JUSTCUSTOM1REPORT();
void JUSTCUSTOM2REPORT();
void JUSTCUSTOM3REPORT();
void NAMEREPORT();
void NAMEREVIEWREPORT();
void JUSTVALUEREPORT();
void JUSTLENTTOREPORT();
void JUSTLENTDATEREPORT();
void JUSTGIVENTOREPORT();
void JUSTGIVENDATEREPORT();
// The collection summary: figures, charts, the ten most valuable and the loans.
void COLLECTIONSUMMARYREPORT();

// The procedure of a Reports menu item (control numbers 13 to 28, 621 for the collection
// summary, and the reports after it: 630 to 632); false for any other.
bool runReportOfMenuItem(int control);

// The reports of the Reports menu by name, without any window (for the command line).
// Needs a QGuiApplication for the fonts; shows nothing and asks nothing.

// The report names, in menu order: as the Reports menu shows them ("Print Sorted by Name"),
// and "Collection Summary" for the summary.
QStringList reportNames();

// Runs the report named `reportName` (as reportNames() gives it) over the collection file
// at `collectionPath`, read-only, and writes its pages to the PDF file `pdfPath` (replaced
// only once the new one is whole). False with a sentence for the user in `error`: an
// unknown report name (the names are listed), a file that cannot be opened, a collection
// with nothing to print (said as the window says it: "No entry has a Stock #."), a PDF
// that cannot be written, and a collection whose full check finds damage unless
// `evenIfDamaged`, when `warning` says so. The summary is written for any collection, even
// an empty one.
bool exportReportToPdf(const QString &collectionPath, const QString &reportName,
                       const QString &pdfPath, QString &error, bool evenIfDamaged = false,
                       QString *warning = nullptr);
