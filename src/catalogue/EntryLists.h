#pragma once
// The catalogue's entry lists, kept in step with the collection file: ALLQUEUE (every live
// entry, sorted by name key or by series), TABQUEUE (the rows of the tab shown: a category's
// or the find results), CATEGORYQUEUE (the categories, sorted) and which of the two entry
// lists the list box shows (ACTQUEUE) with the field it shows of each row (ACTSHOWS).
//
// Rows that Add and Copy append stand unsorted at the end of their list, with no keys,
// until the entry is saved or the list is made again. Row numbers count from 1.
// Nothing here touches a window; a change of one entry is made through the record buffer
// (TL), which holds that entry as the file does.
#include "core/Errors.h"
#include "core/Queue.h"
#include "core/Trovel.h"

#include <QString>

#include <vector>

// A row of ALLQUEUE or TABQUEUE (one shape serves both lists).
struct IndexRow {
    qint64 POINTER = 0;   // record position, full width
    QString SORTKEY;      // find results: the display key
    QString SERIESKEY;
    QString NAMEKEY;
    quint8 KEYTYPE = 0;   // find results: 1 name key, 2 series key
    QString NAME;
    QString CATEGORY;     // first 24 characters of the category
    QString SERIES;       // the series and its number, which order a list by series;
    QString SERIESNUM;    // blank in a list by name
};

struct CategoryRow {
    QString CATEGORY;     // first 24 characters
};

// Which field of the active list the list box shows (and ACT:SORTKEY refers to).
enum class ShownKey { NameKey, SeriesKey, SortKey };

class EntryListsObserver;

class EntryLists {
public:
    enum class List { All, Tab };

    const Queue<IndexRow> &ALLQUEUE() const { return all_; }
    const Queue<IndexRow> &TABQUEUE() const { return tab_; }
    const Queue<CategoryRow> &CATEGORYQUEUE() const { return categories_; }
    const Queue<IndexRow> &ACTQUEUE() const { return active_ == List::All ? all_ : tab_; }
    ShownKey ACTSHOWS() const { return shows_; }
    bool allIsActive() const { return active_ == List::All; }
    // The order ALLQUEUE was read in: by series (else by name).
    bool bySeries() const { return bySeries_; }

    // The field of a row the list box shows (ACT:SORTKEY).
    const QString &shownKeyOf(const IndexRow &row) const;

    // ---- reading ----
    // ALLQUEUE made anew from the open file in one pass, in the order asked for; the
    // records marked deleted or without a name are purged in the same transaction (when
    // it cannot be begun they wait for the next open). TABQUEUE is emptied. With
    // `withCategories` a category not yet in CATEGORYQUEUE joins it. A read that failed
    // part-way leaves the rows read so far; its error is returned (NoError otherwise).
    Errors::Saved build(KeyedFile &file, bool bySeries, bool withCategories);
    void clearRows();        // ALLQUEUE and TABQUEUE
    void clearCategories();

    // ---- the active list ----
    void makeActive(List list, ShownKey shows);
    // The row of `position` in the active list (looked for first at and beside row `near`),
    // else the first row showing `displayKey`; 0 when neither is there.
    int rowOf(qint64 position, const QString &displayKey, int near = 0) const;
    // The first sorted row whose display key's initial is at or after the letter (1 A to
    // 26 Z), else the last row; 0 for an empty list.
    int letterRow(qint32 letter) const;
    // Appends the row of a pending record (no keys) to the active list.
    void appendPending(qint64 position);

    // ---- one entry changed ----
    // Inserts the row of the entry in the record buffer at `position` into ALLQUEUE at
    // its sorted place; returns its row number.
    int insertRow(qint64 position);
    // Removes every row of `position` from the list.
    void removeRows(List list, qint64 position);
    // The same for ALLQUEUE, faster: the row is looked for among the appended rows, then
    // by the keys of `version` (the record as it was indexed), then everywhere.
    void removeIndexedRow(qint64 position, const TrovelRecord *version);
    // The row of `oldPosition` (indexed as `oldVersion`) gives way to the row of the
    // record in the buffer at `newPosition`; returns the new row's number.
    int replaceIndexedRow(qint64 oldPosition, const TrovelRecord &oldVersion, qint64 newPosition);

    // ---- the tab's list ----
    // TABQUEUE: the rows of ALLQUEUE in `category`.
    void buildTab(const QString &category);
    // TABQUEUE: the rows the find command found.
    void setFound(std::vector<IndexRow> rows);
    // Lists the entry in the record buffer at `position` among the find results, by its
    // display key: its name key, else its series key (KEYTYPE 1 or 2).
    void insertFound(qint64 position);

    // ---- categories ----
    int categoryCount() const { return categories_.count(); }
    // The number of the category (from 1) equal to `category` in the text order, 0 for none.
    int categoryNumber(const QString &category) const;
    // The category of the entry in the record buffer (its first 24 characters) joins
    // CATEGORYQUEUE; false when it is blank or there already.
    bool addCategoryOfRecord();
    // Removes category `number`; false and error 30 when there is none.
    bool removeCategory(int number);

    // The category as the lists keep it: its first 24 characters, trailing blanks removed.
    static QString categoryOf(const QString &category);
    // The ALLQUEUE row of the entry in the record buffer at `position`.
    static IndexRow rowOfRecord(qint64 position);
    // The text order of the lists (Collation.h): 0 only for equal texts.
    static int compareKeys(const QString &a, const QString &b);

    // The one observer told of every change of the lists' rows, after it was made (a view's
    // model over them); nullptr for none.
    void setObserver(EntryListsObserver *observer) { observer_ = observer; }

private:
    QString sharedCategory(const QString &category) const;
    void tellInserted(List list, int row, bool fromBuffer);
    void tellRemoved(List list, int row);
    void tellReset(List list);

    Queue<IndexRow> all_;
    Queue<IndexRow> tab_;
    Queue<CategoryRow> categories_;
    List active_ = List::All;
    ShownKey shows_ = ShownKey::NameKey;
    bool bySeries_ = false;
    QString tabCategory_; // the category TABQUEUE was built for, null for the find results
    EntryListsObserver *observer_ = nullptr;
};

// What the lists tell of each change of their rows, once it is made. Rows count from 1 in
// the list as it is after the change. A row inserted with `fromBuffer` holds the entry in
// the record buffer (TL) at that moment.
class EntryListsObserver
{
public:
    virtual ~EntryListsObserver() = default;
    virtual void rowInserted(EntryLists::List list, int row, bool fromBuffer) = 0;
    virtual void rowRemoved(EntryLists::List list, int row) = 0;
    // The row at `from` gave way to the entry in the record buffer, now at row `to`.
    virtual void rowReplaced(EntryLists::List list, int from, int to) = 0;
    // The list was made anew, or another list became the active one.
    virtual void listReset(EntryLists::List list) = 0;
    // The lists are about to be read anew from a file (another one, maybe): what was kept
    // of their entries is no longer theirs.
    virtual void entriesRead() = 0;
};
