// List boxes: rows read on demand from a RowSource, one selected; the user choosing a row
// raises NewSelection.
#include "ControlType.h"

#include "ui/WindowWidgets.h"

#include <QHeaderView>

using namespace WindowWidgets;

namespace
{

// One stateless object serves every list box, so the methods are const and whatever differs
// between boxes sits in the Control. Rows count from 1 towards the program, with 0 for none
// selected, while the Qt models count from 0. A control whose declaration has a table takes a path
// of its own in nearly every method.
class ListType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        // The table path leaves c.model unset, so selectRow and refreshRows test decl.table before
        // they touch the model.
        if (c.decl.table)
            return buildTable(e, c, box);
        auto *list = new ListView(box);
        // The view may take the size of one row for all of them, instead of asking for each row
        // and so reading them all.
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        c.model = new RowModel(c.decl.rows, list);
        // Must come before the connect below: setModel gives the view a new selection model, and a
        // connection made to an earlier one would hear nothing.
        list->setModel(c.model);
        c.widget = list;
        // The handler keeps the id, not a reference to the Control, and looks the control up at
        // each signal, so it simply returns when the control is no longer found.
        const int id = c.id;
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, &e,
                         [&e, id, list](const QModelIndex &current, const QModelIndex &previous) {
                             Control *ctl = e.byIdent(id);
                             // An invalid current index means the selection was cleared, which is
                             // no choice of a row. selectRow moves the current row through this
                             // same signal without raising suppress, so a silent change needs the
                             // count raised by whoever calls it.
                             if (!ctl || e.suppress > 0 || !current.isValid())
                                 return;
                             // Settled before the question below and before the event, so that
                             // both deal with the field as it stands after the user left it for
                             // the list.
                             e.settleFocusedField();
                             // The row with refused text in a field stays until it is mended.
                             if (e.refusedFieldWaits()) {
                                 // Going back to the previous row changes the current index again;
                                 // without the raised count this handler would run a second time
                                 // for it.
                                 ++e.suppress;
                                 list->selectionModel()->setCurrentIndex(
                                     previous, QItemSelectionModel::ClearAndSelect);
                                 --e.suppress;
                                 return;
                             }
                             e.fire(Event::NewSelection, ctl->decl.number);
                         });
        return true;
    }
    void display(WindowEngine &, Control &c) const override
    {
        // Repaints the rows in view and leaves the model's row count alone; refreshRows is what
        // reloads it. The viewport is updated because a scrolling view draws its rows there.
        if (c.widget)
            itemView(c)->viewport()->update();
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        // The row is checked against the source's own count at this moment: row 5 of a source that
        // now has 3 rows gives an empty text, not a read past its end.
        const int row = selectedRow(c);
        return row > 0 && c.decl.rows && row <= c.decl.rows->rowCount() ? c.decl.rows->rowText(row)
                                                                        : QString();
    }

    int selectedRow(const Control &c) const override
    {
        if (!c.widget)
            return 0;
        const QModelIndex current = itemView(c)->currentIndex();
        // A table's view position depends on the sorting, so the table translates it to the list
        // row. In a plain list the two differ only by one: view row 0 is row 1.
        if (c.decl.table)
            return current.isValid() ? c.decl.table->listRowAt(current.row()) : 0;
        return current.isValid() ? current.row() + 1 : 0;
    }
    void selectRow(WindowEngine &, Control &c, int row) const override
    {
        if (c.decl.table) {
            auto *table = static_cast<QTableView *>(c.widget.data());
            // Row 0 or less becomes -1, and a negative answer from tableRowOf is treated the same
            // way: both lead to the branch that clears the selection.
            const int at = row >= 1 ? c.decl.table->tableRowOf(row) : -1;
            if (at >= 0) {
                const QModelIndex index = table->model()->index(at, 0);
                // The Rows flag is needed because the index names a single cell; without it only
                // column 0 of the row would be selected.
                table->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                // The chosen row stands in the middle when it has to be scrolled to.
                table->scrollTo(index, QAbstractItemView::EnsureVisible);
                if (!table->viewport()->rect().contains(table->visualRect(index)))
                    table->scrollTo(index, QAbstractItemView::PositionAtCenter);
            } else {
                table->selectionModel()->clearSelection();
                // Clearing the selection leaves the current index where it was, and selectedRow
                // answers from the current index, so that has to be reset as well.
                table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
            }
            return;
        }
        QListView *list = view(c);
        // With 10 rows, row 10 becomes index 9, while 0 and 11 both clear the selection.
        if (row >= 1 && row <= c.model->rowCount()) {
            const QModelIndex index = c.model->index(row - 1);
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            list->scrollTo(index, QAbstractItemView::EnsureVisible);
        } else {
            list->selectionModel()->clearSelection();
            list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        }
    }
    void refreshRows(WindowEngine &, Control &c) const override
    {
        if (c.decl.table)
            return; // the table's model tells the view of every change itself
        QListView *list = view(c);
        // Noted before the reload, so that the row to restore does not depend on what the reload
        // does to the view's current index.
        const int row = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
        c.model->reload();
        // The same row number stays selected when there still is one.
        if (row >= 0 && c.model->rowCount() > 0) {
            // When the list got shorter the last row is taken: index 4 of five rows becomes index
            // 2 once three are left. An empty list gets no current row.
            const QModelIndex index = c.model->index(qMin(row, c.model->rowCount() - 1));
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
    }

private:
    // For plain lists only: a table's widget is no QListView and the cast checks nothing, so
    // callers must have dealt with decl.table first. itemView suits both kinds.
    static QListView *view(const Control &c) { return static_cast<QListView *>(c.widget.data()); }
    static QAbstractItemView *itemView(const Control &c)
    {
        return static_cast<QAbstractItemView *>(c.widget.data());
    }

    // The table: sorted by a click on a column's header, its columns moved by dragging;
    // the rows the model moves, adds or removes change the current row without a
    // NewSelection (the program chooses the row to show then).
    bool buildTable(WindowEngine &e, Control &c, QWidget *box) const
    {
        auto *table = new TableView(box);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Several rows can be selected here, yet selectedRow and NewSelection follow the current
        // row alone.
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setTextElideMode(Qt::ElideRight);
        table->setWordWrap(false);
        table->setShowGrid(false);
        table->setAlternatingRowColors(true);
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->horizontalHeader()->setSectionsMovable(true);
        table->horizontalHeader()->setStretchLastSection(true);
        table->horizontalHeader()->setSortIndicatorShown(true);
        table->horizontalHeader()->setHighlightSections(false);
        QAbstractItemModel *model = c.decl.table->tableModel();
        // Each "about to" signal raises the count and its matching "done" signal lowers it, so the
        // two groups of connections must stay in pairs; an unmatched one would leave the count off
        // balance for the whole window.
        auto quiet = [&e] { ++e.suppress; };
        auto loud = [&e] { --e.suppress; };
        // Connected before the view's own handlers, which move the current row.
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, table, quiet);
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, table, quiet);
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved, table, quiet);
        QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, table, quiet);
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, table, quiet);
        table->setModel(model);
        // Connected after setModel, since slots run in the order of connection: the view moves its
        // current row first, and only then does the count drop.
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, table, loud);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, table, loud);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, table, loud);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, table, loud);
        QObject::connect(model, &QAbstractItemModel::modelReset, table, loud);
        table->setSortingEnabled(true);
        // Sorting is already enabled, so setting the indicator also sorts the rows by the first
        // column. NewSelection is not connected yet and cannot be raised by it.
        table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        c.widget = table;
        const int id = c.id;
        QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, &e,
                         [&e, id, table](const QModelIndex &current, const QModelIndex &previous) {
                             Control *ctl = e.byIdent(id);
                             if (!ctl || e.suppress > 0 || !current.isValid())
                                 return;
                             if (previous.isValid() && current.row() == previous.row())
                                 return; // another cell of the same row
                             e.settleFocusedField();
                             if (e.refusedFieldWaits()) {
                                 ++e.suppress;
                                 table->selectionModel()->setCurrentIndex(
                                     previous, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
                                 --e.suppress;
                                 return;
                             }
                             e.fire(Event::NewSelection, ctl->decl.number);
                         });
        return true;
    }
};

} // namespace

const ControlType &ControlTypes::list()
{
    static const ListType type;
    return type;
}
