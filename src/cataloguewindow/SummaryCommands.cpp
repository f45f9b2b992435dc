// The collection summary opened from the Reports menu, and showing the entry chosen in it
// or printing it as a report.
#include "CatalogueWindow.h"

#include "summarywindow/SummaryWindow.h"

void CatalogueWindow::showSummary()
{
    // The summary reads the file as saved; the entry shown stays as it is, edits and all.
    const SummaryChoice chosen = SUMMARYWINDOW(TROVEL::file());
    if (chosen.position != 0)
        catalogue_.showEntryAt(chosen.position);
    else if (chosen.print)
        runReport(Ctl::COLLECTIONSUMMARYREPORT);
}
