/*
 * Turns a CollectionSummary into a window of figures, charts and tables and reports what the user
 * picked in it. The constructor copies the summary and build() makes widgets from it, filed in
 * parts_ under their Ctl numbers; the tables go on reading their rows from that copy, so it must
 * not change while they exist. Buttons send their number to dispatch(), while a chosen table row
 * goes through choose(), which first stores the entry's position. dispatch() then asks the window
 * to close, and SUMMARYWINDOW() hands back the position and the print request once run() has
 * returned.
 */
#include "SummaryWindow.h"

#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/CheckOpen.h"
#include "core/DisplayLocale.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <functional>

namespace {

WindowSpec summarySpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Collection Summary");
    spec.at = QRect(-1, -1, 520, 380);
    spec.resizable = true;
    return spec;
}

// Rows of a table read on demand, so that thousands of loans cost no widget each.
class RowsModel : public QAbstractTableModel {
public:
    using Cell = std::function<QString(int row, int column)>;
    // The row count is fixed here and no change signals are sent, so the rows behind `cell` must
    // stay as they are while the model is in use.
    RowsModel(QStringList headers, QVector<bool> rightAligned, int rows, Cell cell, QObject *parent)
        : QAbstractTableModel(parent), headers_(std::move(headers)),
          right_(std::move(rightAligned)), rows_(rows), cell_(std::move(cell)) {}

    // A valid parent asks for the rows beneath a cell. A flat table has none, and columnCount()
    // answers in the same way.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(headers_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return cell_(index.row(), index.column());
        // A column beyond the flags reads as false and is left-aligned.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue((right_.value(index.column()) ? Qt::AlignRight : Qt::AlignLeft)
                                       | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headers_.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList headers_;
    QVector<bool> right_;
    int rows_;
    Cell cell_;
};

// A sentence in place of a chart or table that has nothing to show.
QLabel *sentence(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setMinimumHeight(120);
    return label;
}

// The view takes ownership of the chart, so a caller has just the returned widget to place.
QChartView *chartView(QChart *chart)
{
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(240, 160);
    return view;
}

// `value` sets the bar's length, while `shown` is text formatted beforehand: 12345 cents make a
// bar of 123.45 and are written by SummaryText::amount() from the whole cents.
struct Bar {
    QString label;
    double value = 0;
    QString shown; // the figure written at the bar's end
};

// A horizontal bar chart, the first bar at the top, each bar's figure written at its end.
QChartView *barChart(const QString &title, const std::vector<Bar> &bars, const QColor &color)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto *set = new QBarSet(title);
    set->setColor(color);
    auto *series = new QHorizontalBarSeries;
    QStringList labels;
    // Both start at zero, so the range takes in the bars' base line even when all values lie on
    // one side of it.
    double low = 0, high = 0;
    // The category axis runs upwards: the bars go in last to first.
    for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
        *set << bar->value;
        labels << bar->label;
        low = std::min(low, bar->value);
        high = std::max(high, bar->value);
    }
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto *categories = new QBarCategoryAxis;
    // The axis ignores a name it already holds, so the labels must differ for names and bars to
    // stay in step.
    categories->append(labels);
    categories->setTruncateLabels(false);
    QFont small = categories->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    categories->setLabelsFont(small);
    chart->addAxis(categories, Qt::AlignLeft);
    // Attaching works only when series and axis both belong to the chart already, hence
    // addSeries() and addAxis() first.
    series->attachAxis(categories);
    auto *values = new QValueAxis;
    // Room beyond the longest bar for its figure.
    const double span = std::max(high - low, 1.0);
    // Bars from -20 to 80 have a span of 100 and get a range from -50 to 115; without negative
    // values the left edge stays at 0. If all values are 0, the span of 1 still gives a range of 0
    // to 0.35 rather than an empty one.
    values->setRange(low < 0 ? low - span * 0.3 : 0, high + span * 0.35);
    values->setLabelsVisible(false);
    values->setGridLineVisible(false);
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);

    std::vector<QGraphicsSimpleTextItem *> figures;
    for (const Bar &bar : bars) {
        // As a child of the chart, the figure is deleted with it and is placed in the chart's
        // coordinates, the ones mapToPosition() returns.
        auto *figure = new QGraphicsSimpleTextItem(bar.shown, chart);
        figure->setZValue(10);
        figures.push_back(figure);
    }
    // The figures follow their bars whenever the plot area moves or changes size.
    const auto place = [chart, series, figures, bars] {
        for (size_t i = 0; i < bars.size(); ++i) {
            // Undoes the reversed filling above: of three bars, the first stands at 2, the top,
            // and the last at 0. `figures` keeps the order of `bars`, so one index serves both.
            const double at = double(bars.size() - 1 - i);
            const QPointF end = chart->mapToPosition(QPointF(bars[i].value, at), series);
            const QRectF box = figures[i]->boundingRect();
            // A negative bar grows to the left, so its figure must end 4 pixels before the tip
            // instead of starting 4 after it. With the tip at 100 and a text 40 wide, x is 56 for
            // a negative bar and 104 otherwise.
            const qreal x = bars[i].value < 0 ? end.x() - box.width() - 4 : end.x() + 4;
            figures[i]->setPos(x, end.y() - box.height() / 2);
        }
    };
    // `place` holds copies of the bars and figure pointers because it runs long after this
    // function has returned. With the chart as context, the connection ends when the chart is
    // destroyed.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, place);
    place();
    return chartView(chart);
}

std::vector<Bar> categoryBars(const CollectionSummary &s, bool byValue)
{
    std::vector<Bar> bars;
    // SummaryText chooses and orders the categories; the limit comes from the window's own
    // constant. The flag must be the same here and in the bars below, or the selection would be
    // made by one measure and drawn by the other.
    for (const CategoryFigures &c : SummaryText::chartedCategories(s, byValue, SummaryWindow::chartedCategories))
        bars.push_back(byValue ? Bar{SummaryText::category(c.category), c.valueCents / 100.0,
                                     SummaryText::amount(c.valueCents)}
                               : Bar{SummaryText::category(c.category), double(c.entries),
                                     SummaryText::count(c.entries)});
    return bars;
}

QWidget *valueChart(const CollectionSummary &s)
{
    // An empty reason means that there is something to draw. The other builders use the same test,
    // so each returns either its view or a sentence, and build() can place the result without
    // knowing which.
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::ValueByCategory); !why.isEmpty())
        return sentence(why);
    return barChart(QStringLiteral("Value by Category"), categoryBars(s, true), QColor(0x2e, 0x7d, 0x32));
}

QWidget *entriesChart(const CollectionSummary &s)
{
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::EntriesByCategory); !why.isEmpty())
        return sentence(why);
    return barChart(QStringLiteral("Entries by Category"), categoryBars(s, false), QColor(0x15, 0x65, 0xc0));
}

// Draws two series over one year axis: entries as bars against the left axis, purchase price as a
// line against the right one. Each has its own scale, since counts and amounts can be far apart.
QWidget *growthChart(const CollectionSummary &s)
{
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::PurchasesByYear); !why.isEmpty())
        return sentence(why);
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Purchases by Year"));
    auto *entries = new QBarSet(QStringLiteral("Entries bought"));
    entries->setColor(QColor(0x15, 0x65, 0xc0));
    auto *bars = new QBarSeries;
    auto *price = new QLineSeries;
    price->setName(QStringLiteral("Purchase price"));
    price->setPointsVisible(true);
    price->setColor(QColor(0xc6, 0x28, 0x28));
    QStringList years;
    // `leastCents` starts at 0, so the price axis reaches below zero only if some year's sum is
    // negative.
    qint64 mostEntries = 0, mostCents = 0, leastCents = 0;
    for (size_t i = 0; i < s.years.size(); ++i) {
        const YearFigures &y = s.years[i];
        years << QString::number(y.year);
        *entries << double(y.entries);
        // The x value is the year's index, not the year itself, because a category axis numbers
        // its categories from 0. That puts each point over the bar of its year.
        price->append(double(i), y.purchaseCents / 100.0);
        mostEntries = std::max(mostEntries, y.entries);
        mostCents = std::max(mostCents, y.purchaseCents);
        leastCents = std::min(leastCents, y.purchaseCents);
    }
    bars->append(entries);
    chart->addSeries(bars);
    chart->addSeries(price);
    // Every year, or every 2nd, 5th, 10th ... year labelled; a category's name must be
    // its own, so the years between are named by blanks of different lengths.
    const int every = SummaryText::yearLabelStep(int(years.size()));
    for (qsizetype i = 0; i < years.size(); ++i)
        if (s.years[size_t(i)].year % every != 0)
            years[i] = QString(int(i) + 1, QLatin1Char(' '));
    // With a step of 5 and the years 2020 to 2025, the labels 2020 and 2025 remain, while 2021
    // becomes two blanks and 2022 three. The length comes from the index, so no two blank names
    // are equal.
    auto *yearAxis = new QBarCategoryAxis;
    yearAxis->append(years);
    yearAxis->setTruncateLabels(false);
    chart->addAxis(yearAxis, Qt::AlignBottom);
    bars->attachAxis(yearAxis);
    price->attachAxis(yearAxis);
    // Round ticks on both axes; the amounts' labels carry their currency, which a value
    // axis's label format cannot (it is not Latin-1 everywhere: "€").
    const std::vector<double> counts =
        SummaryText::roundTicks(0, double(std::max<qint64>(mostEntries, 1)), 5);
    // Entries are counted whole: a step of at least one.
    const double countStep = std::max(1.0, counts.size() > 1 ? counts[1] - counts[0] : 1.0);
    auto *countAxis = new QValueAxis;
    // Rounds the top up to a whole number of steps, so that the last tick falls on the edge. Ticks
    // of 0, 0.5, 1 and 1.5 would give a step of 1 and a top of 2.
    countAxis->setRange(0, std::ceil(counts.back() / countStep) * countStep);
    countAxis->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(countAxis, Qt::AlignLeft);
    bars->attachAxis(countAxis);
    countAxis->setTickType(QValueAxis::TicksDynamic); // after attaching, which resets it
    countAxis->setTickAnchor(0);
    countAxis->setTickInterval(countStep);
    // The upper bound is at least 1, so years whose purchases are all priced at 0 still give the
    // axis a height.
    const std::vector<double> amounts =
        SummaryText::roundTicks(leastCents / 100.0, std::max(mostCents / 100.0, 1.0), 5);
    auto *priceAxis = new QCategoryAxis;
    priceAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    priceAxis->setRange(amounts.front(), amounts.back());
    // A label stands at a category's end: the first category ends at the first tick.
    priceAxis->setStartValue(amounts.front() - (amounts.back() - amounts.front()) * 1e-6);
    for (double tick : amounts)
        priceAxis->append(SummaryText::axisAmount(tick), tick);
    chart->addAxis(priceAxis, Qt::AlignRight);
    price->attachAxis(priceAxis);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chartView(chart);
}

QTableView *tableView(RowsModel *model)
{
    auto *view = new QTableView;
    // setModel() leaves ownership with the caller. The models are made without a parent, before
    // their view exists, so this is what gets them deleted.
    model->setParent(view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // Row heights come from the vertical header even while it is hidden.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setWordWrap(false);
    view->setToolTip(QStringLiteral("Double-click an entry to show it in the catalogue"));
    return view;
}

QWidget *mostValuableTable(const CollectionSummary &s)
{
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::MostValuable); !why.isEmpty())
        return sentence(why);
    // Points at the summary's own rows instead of copying them. The lambda is called whenever the
    // table paints, so `s` must be the window's member and not a temporary.
    const auto *rows = &s.mostValuable;
    auto *model = new RowsModel(
        {QStringLiteral("Value"), QStringLiteral("Keepsel"), QStringLiteral("Category")},
        {true, false, false}, int(rows->size()),
        [rows](int row, int column) {
            const ValuableEntry &e = rows->at(size_t(row));
            switch (column) {
            case 0: return SummaryText::amount(e.valueCents);
            case 1: return SummaryText::entryName(e.name, e.series);
            default: return e.category;
            }
        },
        nullptr);
    QTableView *view = tableView(model);
    view->resizeColumnToContents(0);
    view->setColumnWidth(1, 220);
    return view;
}

QWidget *loansTable(const CollectionSummary &s)
{
    if (const QString why = SummaryText::whyEmpty(s, SummaryText::Part::Loans); !why.isEmpty())
        return sentence(why);
    // Read in place like the most valuable entries; here the list can be long, and a row's texts
    // are made only when the view asks for them.
    const auto *rows = &s.loans;
    auto *model = new RowsModel(
        {QStringLiteral("Date Lent"), QStringLiteral("Lent To"), QStringLiteral("Keepsel")},
        {false, false, false}, int(rows->size()),
        [rows](int row, int column) {
            const LoanEntry &l = rows->at(size_t(row));
            switch (column) {
            case 0: return SummaryText::date(l.dateLent);
            case 1: return l.lentTo;
            default: return SummaryText::entryName(l.name, l.series);
            }
        },
        nullptr);
    QTableView *view = tableView(model);
    // The width is that of a sample date plus 20 pixels, so no loan has to be read to find it.
    view->setColumnWidth(0, view->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00")) + 20);
    view->setColumnWidth(1, 150);
    return view;
}

QGroupBox *framed(const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(content);
    return box;
}

} // namespace

// build() works from summary_ and not from the argument, because the tables keep pointers to its
// rows and the caller's object need not outlive the constructor.
SummaryWindow::SummaryWindow(const CollectionSummary &summary, const QString &fileName)
    : Window(summarySpec()), summary_(summary)
{
    build(fileName);
}

SummaryWindow::~SummaryWindow() = default;

void SummaryWindow::build(const QString &fileName)
{
    QWidget *area = clientArea();
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(8, 8, 8, 8);

    auto *heading = new QLabel(QStringLiteral("Collection: %1").arg(fileName));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, 0, 1, 2);

    auto *figures = new QFormLayout;
    figures->setLabelAlignment(Qt::AlignLeft);
    for (const CollectionSummary::Figure &f : summary_.figures()) {
        auto *shown = new QLabel(f.shown);
        // Plain text shows the figures literally, even where a name in them looks like markup.
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figures->addRow(f.label, shown);
    }
    auto *remarks = new QLabel(summary_.remarks().join(QLatin1Char('\n')));
    remarks->setTextFormat(Qt::PlainText);
    remarks->setWordWrap(true);
    remarks->setVisible(!summary_.remarks().isEmpty());
    QFont italic = remarks->font();
    italic.setItalic(true);
    remarks->setFont(italic);
    // One panel around the form and the remarks gives FIGURES a single widget, under which
    // partText() can find all the labels.
    auto *figuresPanel = new QWidget;
    auto *figuresLayout = new QVBoxLayout(figuresPanel);
    figuresLayout->setContentsMargins(0, 0, 0, 0);
    figuresLayout->addLayout(figures);
    figuresLayout->addWidget(remarks);
    figuresLayout->addStretch(1);

    // The number stands for the place in the window, whichever widget fills it: a view or the
    // sentence in its stead. The map must be filled before the loop below looks up the tables.
    parts_[Ctl::FIGURES] = figuresPanel;
    parts_[Ctl::VALUECHART] = valueChart(summary_);
    parts_[Ctl::ENTRIESCHART] = entriesChart(summary_);
    parts_[Ctl::GROWTHCHART] = growthChart(summary_);
    parts_[Ctl::MOSTVALUABLE] = mostValuableTable(summary_);
    parts_[Ctl::LOANS] = loansTable(summary_);

    grid->addWidget(framed(QStringLiteral("Figures"), figuresPanel), 1, 0);
    grid->addWidget(parts_[Ctl::VALUECHART], 1, 1);
    grid->addWidget(parts_[Ctl::ENTRIESCHART], 2, 0);
    grid->addWidget(parts_[Ctl::GROWTHCHART], 2, 1);
    grid->addWidget(framed(QStringLiteral("The Ten Most Valuable"), parts_[Ctl::MOSTVALUABLE]), 3, 0);
    grid->addWidget(framed(QStringLiteral("Lent Out, Longest First"), parts_[Ctl::LOANS]), 3, 1);
    // Spare height is shared 3 : 3 : 2, so the charts gain more from a larger window than the
    // tables do.
    grid->setRowStretch(1, 3);
    grid->setRowStretch(2, 3);
    grid->setRowStretch(3, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto *print = new QPushButton(QStringLiteral("&Print..."));
    print->setToolTip(QStringLiteral("The same summary as a report, to preview and print"));
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setDefault(true);
    parts_[Ctl::PRINT] = print;
    parts_[Ctl::CLOSE] = close;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(close);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(print, &QPushButton::clicked, this, [this] { dispatch(Event::Accepted, Ctl::PRINT); });
    connect(close, &QPushButton::clicked, this, [this] { dispatch(Event::Accepted, Ctl::CLOSE); });
    for (int table : {int(Ctl::MOSTVALUABLE), int(Ctl::LOANS)}) {
        // The cast gives null when a sentence stands in the table's place, and there is then
        // nothing to connect.
        auto *view = qobject_cast<QTableView *>(parts_[table]);
        if (!view)
            continue;
        connect(view, &QTableView::doubleClicked, this, [this, table](const QModelIndex &index) {
            choose(table, index.row());
        });
        // Activation covers the keyboard. Where a double-click also activates the item, choose()
        // runs twice for the same row, so it has to give the same result when repeated.
        connect(view, &QTableView::activated, this, [this, table](const QModelIndex &index) {
            choose(table, index.row());
        });
    }
}

// The view shows the rows unsorted, so its row number is also the index in the summary's list. A
// row outside the list, such as the -1 of an invalid index, leaves the window open and chosen_
// untouched.
void SummaryWindow::choose(int table, int row)
{
    if (table == Ctl::MOSTVALUABLE && row >= 0 && row < int(summary_.mostValuable.size()))
        chosen_ = summary_.mostValuable[size_t(row)].position;
    else if (table == Ctl::LOANS && row >= 0 && row < int(summary_.loans.size()))
        chosen_ = summary_.loans[size_t(row)].position;
    else
        return;
    // Comes after chosen_ is set, since dispatch() only closes the window and knows nothing of the
    // row.
    dispatch(Event::Accepted, table);
}

void SummaryWindow::dispatch(Event event, int control)
{
    if (event == Event::OpenWindow) {
        // Charts need room: most of the screen, however small the dialog units are.
        if (QWidget *f = frame(); f && f->screen()) {
            // On a screen with 1920 x 1080 available, the limit is 1728 x 972 and a smaller window
            // grows to 1100 x 820. With 1024 x 768 available, the limit of 922 x 691 wins. A
            // window already larger keeps its size up to the limit.
            const QSize room = f->screen()->availableGeometry().size() * 0.9;
            f->resize(f->size().expandedTo(QSize(1100, 820)).boundedTo(room));
        }
        return;
    }
    if (event != Event::Accepted)
        return;
    switch (control) {
    case Ctl::PRINT:
        // Sets the flag that tells this close apart from the others; chosen_ stays as it was.
        printRequested_ = true;
        postClose();
        break;
    case Ctl::CLOSE:
    case Ctl::MOSTVALUABLE:
    case Ctl::LOANS:
        postClose();
        break;
    default:
        break;
    }
}

QWidget *SummaryWindow::part(int number) const
{
    // find() adds no entry for an unknown number, which yields null instead.
    const auto found = parts_.find(number);
    return found == parts_.end() ? nullptr : found->second;
}

QString SummaryWindow::partText(int number) const
{
    // Visibility is tested relative to the panel, so the texts are found even while the window
    // itself is not on screen, and a hidden remarks label is left out.
    if (number == Ctl::FIGURES) {
        QStringList texts;
        for (const QLabel *label : part(number)->findChildren<QLabel *>())
            if (label->isVisibleTo(part(number)) && !label->text().isEmpty())
                texts << label->text();
        return texts.join(QLatin1Char('\n'));
    }
    // The cast gives null for a chart, a table, a button or an unknown number alike, and all of
    // these yield an empty text.
    const auto *label = qobject_cast<const QLabel *>(part(number));
    return label ? label->text() : QString();
}

SummaryChoice SUMMARYWINDOW(KeyedFile &file)
{
    const CollectionSummary summary = CollectionSummary::of(file);
    // Checked before the window is made, so that a summary cut short by a read error is not shown.
    // The empty result means position 0 and no printing, the same as a plain Close.
    if (Errors::code() != Errors::NoError) {
        CHECKERROR(QStringLiteral("Can't Read File"));
        return {};
    }
    SummaryWindow window(summary, QFileInfo(file.name()).fileName());
    window.run();
    // Both answers are members of the window, so they are read after run() and before it goes out
    // of scope.
    return {window.chosenPosition(), window.printRequested()};
}
