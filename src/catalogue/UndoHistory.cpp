/*
 * Keeps the undo rows as a stack and, after each change to the rows or the hold, signals only if
 * canUndo() has flipped.
 */
#include "UndoHistory.h"

void UndoHistory::push(const UndoRow &row)
{
    rows_.push_back(row);
    announce();
}

void UndoHistory::dropNewest()
{
    if (!rows_.empty())
        rows_.pop_back();
    announce();
}

void UndoHistory::clear()
{
    rows_.clear();
    announce();
}

bool UndoHistory::newestSavesPendingEntry() const
{
    if (rows_.size() < 2 || rows_.back().ACTION != UndoAction::Save)
        return false;
    const UndoRow &below = rows_[rows_.size() - 2];
    // An Add of record 7 then saved as 9 gives POINTER 7 below OLDPOINTER 7.
    return below.ACTION == UndoAction::AddOrCopy && below.POINTER == rows_.back().OLDPOINTER;
}

void UndoHistory::setHeld(bool held)
{
    held_ = held;
    announce();
}

void UndoHistory::announce()
{
    const bool now = canUndo();
    if (now == announced_)
        return;
    announced_ = now;
    emit canUndoChanged(now);
}
