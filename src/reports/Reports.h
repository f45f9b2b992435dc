#pragma once
// The sixteen report procedures of the Reports menu. Each reads the collection file in the
// order of its key under a progress window, previews its pages and prints them when the
// user chooses Print. GLOBALRESPONSE tells how it ended (1 completed, 2 cancelled).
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

// The procedure of a Reports menu item (control numbers 13 to 28, and 621 for the
// collection summary); false for any other.
bool runReportOfMenuItem(int control);
