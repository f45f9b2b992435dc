#pragma once
// The collection summary as a report: the figures, the value by category and the purchases
// by year as bar charts drawn with boxes and text (vector graphics on the page), the ten
// most valuable entries and the loans. The bands are laid out from a summary computed
// beforehand, so the charts' bars are sized when the structure is made.
#include "print/ReportEngine.h"
#include "summary/CollectionSummary.h"

class SummaryReport {
public:
    // Band numbers, in the order they print.
    enum Band : int { FIGURES = -1, VALUECHART = -2, GROWTHCHART = -3, MOSTVALUABLEHEAD = -4,
                      MOSTVALUABLEROW = -5, LOANSHEAD = -6, LOANROW = -7, SENTENCE = -8 };

    // `fileName`: the collection's name as the report names it.
    SummaryReport(CollectionSummary summary, QString fileName);

    const CollectionSummary &summary() const { return summary_; }
    // The structure, its bands reading the rows this object points them at.
    ReportStructure structure();
    // Prints every band of the summary into `report`, in order.
    void printAll(Report &report);

private:
    // A table's heading, the sentence that says why it is empty, and its rows.
    void printTable(Report &report, Band head, SummaryText::Part part, size_t rows, Band row);

    CollectionSummary summary_;
    QString fileName_;
    size_t row_ = 0;       // the row a row band shows
    QString sentence_;     // what the sentence band says
};
