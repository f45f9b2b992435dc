#include "Reports.h"

// Not written yet: no report runs.
bool runReportOfMenuItem(int) { return false; }
