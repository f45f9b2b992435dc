#pragma once
// The catalogue's undo list (UNDOQUEUE): one row for each Add, Copy, Save and Delete since
// the file was opened or last purged, the newest last. Undo takes the newest row back; a
// row whose undo could not be done stays, so that it can be tried again. There is no redo.
//
// Why not QUndoStack: an undo here is a change to the file that may fail, and a failed one
// keeps its row; QUndoStack counts every undo as done. The role is the same: the list and
// whether there is something to undo, announced by canUndoChanged.
#include <QObject>
#include <QString>

#include <vector>

// What an undo row takes back.
enum class UndoAction : quint8 {
    AddOrCopy = 1, // the new, still pending record goes; the entry shown before comes back
    Save = 3,      // the saved version goes; the version it replaced comes back
    Delete = 4,    // the deleted record comes back
};

struct UndoRow {
    UndoAction ACTION = UndoAction::AddOrCopy;
    QString SORTKEY;      // the display key shown before the change
    quint8 KEYTYPE = 0;
    qint64 POINTER = 0;   // the record the change made (Add, Copy, Save) or deleted
    qint64 OLDPOINTER = 0; // the record shown before an Add or Copy, replaced by a Save
};

class UndoHistory : public QObject {
    Q_OBJECT
public:
    int count() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const UndoRow &at(int n) const { return rows_[static_cast<size_t>(n - 1)]; } // 1 the oldest
    const UndoRow &newest() const { return rows_.back(); }

    void push(const UndoRow &row);
    void dropNewest(); // its undo was done
    // Every purge of the file empties the list: the records its rows name are gone.
    void clear();

    // True when the newest row is the first Save of an added entry: the row below it is
    // the Add or Copy whose pending record that Save replaced. Its undo brings the entry
    // back pending instead of unmarking the pending record.
    bool newestSavesPendingEntry() const;

    // While held (the find tab is shown) nothing is offered for undo; the rows stay.
    void setHeld(bool held);

    // Something to undo, and not held.
    bool canUndo() const { return !rows_.empty() && !held_; }

signals:
    void canUndoChanged(bool canUndo);

private:
    void announce();

    std::vector<UndoRow> rows_;
    bool held_ = false;
    bool announced_ = false; // what canUndoChanged last said
};
