#pragma once
// The "Collection Summary" window: the open collection at a glance. The figures, value and
// entries by category and growth by year of purchase as charts, the ten most valuable
// entries and the loans as tables. Computed once as the window opens (one scan of the
// file, see CollectionSummary). Where a chart or table would have nothing to show, a
// sentence says why instead.
//
// The window is modal, as every window the catalogue opens. Double-clicking an entry in
// either table closes it and names that entry (chosenPosition()); the catalogue then shows
// it. Print closes it asking for the summary report (printRequested()).
#include "ui/Window.h"
#include "summary/CollectionSummary.h"

#include <QString>

#include <map>

class SummaryWindow : public Window {
    Q_OBJECT
public:
    // Numbers of the window's parts, for events and tests.
    struct Ctl {
        enum : int { FIGURES = 1, VALUECHART = 2, ENTRIESCHART = 3, GROWTHCHART = 4,
                     MOSTVALUABLE = 5, LOANS = 6, CLOSE = 7, PRINT = 8 };
    };
    // Bars a category chart shows; the other categories share one bar after them.
    static constexpr int chartedCategories = 10;

    // `fileName`: the collection's name as the heading shows it.
    SummaryWindow(const CollectionSummary &summary, const QString &fileName);
    ~SummaryWindow() override;

    void dispatch(Event event, int control) override;

    const CollectionSummary &summary() const { return summary_; }
    qint64 chosenPosition() const { return chosen_; }
    bool printRequested() const { return printRequested_; }

    // A part of the window by number: the chart view, the table view, or the sentence
    // shown in its place; the figures' panel; the Print and Close buttons.
    QWidget *part(int number) const;
    // The text a part shows in words (a sentence in place of a chart or table; the
    // figures), empty for a chart or table that is shown.
    QString partText(int number) const;

private:
    void build(const QString &fileName);
    void choose(int table, int row);

    CollectionSummary summary_;
    qint64 chosen_ = 0;
    bool printRequested_ = false;
    std::map<int, QWidget *> parts_;
};

// Opens the window over the running one for the open collection file and runs it. The
// result: the position of the entry chosen in it (0 for none), and whether Print was
// chosen. A file that cannot be read is reported and no window opens.
struct SummaryChoice {
    qint64 position = 0;
    bool print = false;
};
SummaryChoice SUMMARYWINDOW(KeyedFile &file);
