// The collection summary opened from the Reports menu, and showing the entry chosen in it
// or printing it as a report.
#include "CatalogueWindow.h"

#include "summarywindow/SummaryWindow.h"

namespace {

// The row of the list that names the record at `position`, 0 for none.
int rowOf(const Queue<IndexRow> &list, qint64 position)
{
    for (int row = 1; row <= list.count(); ++row)
        if (list.at(row).POINTER == position)
            return row;
    return 0;
}

} // namespace

void CatalogueWindow::showSummary()
{
    // The summary reads the file as saved; the entry shown stays as it is, edits and all.
    const SummaryChoice chosen = SUMMARYWINDOW(TROVEL::file());
    if (chosen.position != 0)
        showEntryAt(chosen.position);
    else if (chosen.print)
        runReport(Ctl::COLLECTIONSUMMARYREPORT);
}

bool CatalogueWindow::showEntryAt(qint64 position)
{
    int row = rowOf(lists_.ACTQUEUE(), position);
    if (row == 0 && !lists_.allIsActive()) {
        if (rowOf(lists_.ALLQUEUE(), position) == 0)
            return false;
        // Leaving the entry shown on its own row saves what was typed in it; a change of
        // tab alone would show another entry over it.
        leaveEntry();
        selectTabNumber(Ctl::ALL);
        tabChange();
        row = rowOf(lists_.ACTQUEUE(), position);
    }
    if (row == 0)
        return false;
    selectListRow(row);
    leaveEntry();
    select(Ctl::TRVLIST);
    return true;
}
