// List boxes: rows read on demand from a RowSource, one selected; the user choosing a row
// raises NewSelection.
#include "ControlType.h"

#include "ui/WindowWidgets.h"

using namespace WindowWidgets;

namespace
{

// Shows a row source as a list and turns the user's choice of a row into NewSelection. build sets
// a RowModel over the declared rows on a ListView, and the view's current index is the one record
// of the selection here: selectedRow, text, selectRow and refreshRows all work from it. Row
// numbers are 1-based for callers and 0-based in the model, with 0 meaning no row. Changes made
// while e.suppress is raised are not reported.
class ListType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        auto *list = new ListView(box);
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        c.model = new RowModel(c.decl.rows, list);
        list->setModel(c.model);
        c.widget = list;
        // The handler keeps the id and looks the control up at each signal, so it never holds a
        // reference to a control that is gone.
        const int id = c.id;
        // Must follow setModel: the view gets a new selection model there, and a connection made
        // earlier would listen to the old one.
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, &e,
                         [&e, id, list](const QModelIndex &current, const QModelIndex &previous) {
                             Control *ctl = e.byIdent(id);
                             if (!ctl || e.suppress > 0 || !current.isValid())
                                 return;
                             e.settleFocusedField();
                             // The row with refused text in a field stays until it is mended.
                             if (e.refusedFieldWaits()) {
                                 ++e.suppress;
                                 // Going back raises currentChanged again; the raised suppress
                                 // makes that nested call return at its first test.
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
        if (c.widget)
            view(c)->viewport()->update();
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        const int row = selectedRow(c);
        // The row is checked against the source itself, which may have shrunk since the last
        // reload: row 3 of a source now holding 2 rows gives an empty string.
        return row > 0 && c.decl.rows && row <= c.decl.rows->rowCount() ? c.decl.rows->rowText(row)
                                                                        : QString();
    }

    int selectedRow(const Control &c) const override
    {
        if (!c.widget)
            return 0;
        const QModelIndex current = view(c)->currentIndex();
        return current.isValid() ? current.row() + 1 : 0;
    }
    void selectRow(WindowEngine &, Control &c, int row) const override
    {
        QListView *list = view(c);
        if (row >= 1 && row <= c.model->rowCount()) {
            const QModelIndex index = c.model->index(row - 1);
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            list->scrollTo(index, QAbstractItemView::EnsureVisible);
        } else {
            // clearSelection leaves the current index in place, and selectedRow reads that index,
            // so it is reset as well. The handler ignores the invalid index, so no NewSelection
            // follows.
            list->selectionModel()->clearSelection();
            list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        }
    }
    void refreshRows(WindowEngine &, Control &c) const override
    {
        QListView *list = view(c);
        // Read before the reload, which may drop the current index.
        const int row = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
        c.model->reload();
        // The same row number stays selected when there still is one.
        if (row >= 0 && c.model->rowCount() > 0) {
            // If the fifth row (index 4) was current and 3 rows remain, index 2, the last one, is
            // chosen.
            const QModelIndex index = c.model->index(qMin(row, c.model->rowCount() - 1));
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
    }

private:
    static QListView *view(const Control &c) { return static_cast<QListView *>(c.widget.data()); }
};

} // namespace

const ControlType &ControlTypes::list()
{
    static const ListType type;
    return type;
}
