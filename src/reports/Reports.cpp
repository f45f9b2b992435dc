#include "Reports.h"

#include "ReportRun.h"

namespace {

// Runs the report of a Reports menu item under its own progress window and structure.
void runReport(int control)
{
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
    default: return false;
    }
}
