#pragma once
// Helpers shared by the entry index (EntryIndex.cpp) and the editing commands
// (Editing.cpp): keeping ALLQUEUE, the current tab's list and the tabs in step with the
// collection file after one entry changed.
#include "CatalogueWindow.h"

namespace IndexUpkeep {

// The field the list shows in the current sort order (name key or series key).
ShownKey orderKey(const CatalogueWindow &w);

// True while the find tab is the tab shown.
bool onFindTab(const CatalogueWindow &w);
// True while a category tab is the tab shown.
bool onCategoryTab(const CatalogueWindow &w);

// The text order of the lists (Collation.h): 0 only for equal texts.
int compareKeyText(const QString &a, const QString &b);

// The category as the index keeps it: its first 24 characters, trailing blanks removed.
QString categoryOf(const QString &category);

// The letter button of a display key's initial: 1 for A to 26 for Z, accented or not (see
// Collation::initialLetter).
qint32 letterOf(const QString &displayKey);

// The ALLQUEUE row of the entry in the record buffer at `position`.
IndexRow rowOfRecord(qint64 position);

// INSERTQUEUE for an explicit position; returns the row's number in ALLQUEUE.
int insertRow(CatalogueWindow &w, qint64 position);
// The row removal of DELETEQUEUE: every row of `position`.
void removeRows(Queue<IndexRow> &list, qint64 position);
// The same for ALLQUEUE, faster: the row is looked for among the rows Add and Copy
// appended, then by the keys of `version` (the record as it was indexed), then everywhere.
void removeIndexedRow(CatalogueWindow &w, qint64 position, const TrovelRecord *version);
// Both at once: the row of `oldPosition` (indexed as `oldVersion`) gives way to the row
// of the record in the buffer at `newPosition`; returns the new row's number.
int replaceIndexedRow(CatalogueWindow &w, qint64 oldPosition, const TrovelRecord &oldVersion, qint64 newPosition);

// Brings the current tab's list up to date after the entry at `removed` left ALLQUEUE
// and the one in the record buffer at `inserted` joined it (0: none). A category tab is
// rebuilt; the find tab drops the removed row and lists the inserted one in its place.
void updateTabList(CatalogueWindow &w, qint64 removed, qint64 inserted);

// After a category tab was inserted before the current one, selects the tab that now
// carries the current tab's text, so the window stays on its category.
void followCurrentTab(CatalogueWindow &w);

// Removes the find tab, if any (Undo comes back when there is something to undo).
void dropFindTab(CatalogueWindow &w);

// Shows the ALL tab with ALLQUEUE as the active list (the selected row is the caller's).
void showAllTab(CatalogueWindow &w);

// Selects the row of `position` (looked for first at and beside row `near`), else the
// first row showing `displayKey`. False when neither is in the active list (the
// selection then stays).
bool selectEntry(CatalogueWindow &w, qint64 position, const QString &displayKey, int near = 0);

} // namespace IndexUpkeep
