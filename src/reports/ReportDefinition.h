#pragma once
// The reports of the Reports menu as data: which key each reads, its layout family, its
// subtitle, what it is grouped by and what it says when there is nothing to print. A new
// report is a row of reportDefinitions() (ReportCatalogue.cpp) and, for a new layout, a
// family with its structure (ReportLayouts.h).
#include "core/Trovel.h"

#include <QString>

#include <vector>

struct ReportDefinition {
    enum class Family {
        TwoLine,
        ThreeLine,
        AllFields,
        Description,
        Value,
        Loan,
        Gift,
        Summary,
        Valuation,
        Checklist,
        Inventory
    };

    int control;           // control number of the menu item
    const char *procedure; // "JUSTNAMEREPORT"
    const char *name;      // as the Reports menu and the command line name it
    int key;               // key of the collection file read, ascending
    const char *subtitle;
    int subtitleWidth; // thousandths of an inch
    Family family;
    QString TrovelRecord::*sortField; // printed bold (the third line of the three-line family)
    // What the report says when its key holds no entry ("No entry has a Stock #."); null
    // for the reports of every entry with a name, which say that the collection has none.
    const char *nothingToPrint = nullptr;
    // Grouped reports: entries gathered into groups of equal fields, outermost first
    // (groups in the fields' order, blank last), each under a heading band repeated with
    // "(continued)" over a page break and closed by its end band. Within a group, entries
    // in the key's order, or by whole series number with the others after them.
    std::vector<QString TrovelRecord::*> groupBy = {};
    bool bySeriesNumber = false;

    bool grouped() const { return !groupBy.empty(); }
    // The value report and the reports with subtotals add up values and purchase prices.
    bool totals() const
    {
        return family == Family::Value || family == Family::Valuation ||
               family == Family::Inventory;
    }
};

// The reports, in the order of the Reports menu: the sixteen, then the collection summary,
// the valuation, the series checklist and the insurance inventory.
const std::vector<ReportDefinition> &reportDefinitions();
// The definition of a Reports menu item, or of a report by its name; nullptr for none.
const ReportDefinition *reportDefinition(int control);
const ReportDefinition *reportNamed(const QString &name);
// The collection summary ("Collection Summary").
const ReportDefinition &summaryReportDefinition();
