// The entry index: display keys, ALLQUEUE, the current tab's TABQUEUE, CATEGORYQUEUE and
// the category tabs, the tab change, the letter jump and the switch of sort order.
#include "CatalogueWindow.h"
#include "IndexUpkeep.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "storage/CheckOpen.h"

#include <algorithm>

namespace {

using C = CatalogueWindow::Ctl;

constexpr int KeyWidth = 80;
constexpr int CategoryWidth = 24;

const QString &allText()
{
    static const QString all = QStringLiteral("ALL");
    return all;
}

// Text cut to `width` UTF-16 units without splitting a surrogate pair.
QString cutTo(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    int n = width;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

bool byNameKey(const IndexRow &a, const IndexRow &b)
{
    const int c = compareText(a.NAMEKEY, b.NAMEKEY);
    return c < 0 || (c == 0 && compareText(a.NAME, b.NAME) < 0);
}

bool bySeriesKey(const IndexRow &a, const IndexRow &b)
{
    const int c = compareText(a.SERIESKEY, b.SERIESKEY);
    return c < 0 || (c == 0 && compareText(a.NAME, b.NAME) < 0);
}

// The find tab's order: (display key, name).
bool bySortKey(const IndexRow &a, const IndexRow &b)
{
    const int c = compareText(a.SORTKEY, b.SORTKEY);
    return c < 0 || (c == 0 && compareText(a.NAME, b.NAME) < 0);
}

bool byCategory(const CategoryRow &a, const CategoryRow &b)
{
    return compareText(a.CATEGORY, b.CATEGORY) < 0;
}

// A row appended by Add or Copy: it has no keys yet and stands unsorted at the end of
// its list until the entry is saved or the list is rebuilt.
bool isAppendedRow(const IndexRow &row)
{
    return row.NAMEKEY.isEmpty() && row.SERIESKEY.isEmpty() && row.SORTKEY.isEmpty();
}

// Inserts at the row's sorted place among the sorted rows, that is before any rows that
// Add or Copy appended at the end.
template <typename Less>
void insertSortedBeforeAppended(Queue<IndexRow> &list, const IndexRow &row, Less less)
{
    std::vector<IndexRow> &rows = list.rows();
    auto sortedEnd = rows.end();
    while (sortedEnd != rows.begin() && isAppendedRow(*(sortedEnd - 1)))
        --sortedEnd;
    rows.insert(std::upper_bound(rows.begin(), sortedEnd, row, less), row);
}

// The category text as CATEGORYQUEUE holds it, shared with its row when there is one, so
// that 100,000 rows of a few categories hold a few strings.
QString sharedCategory(const CatalogueWindow &w, const QString &category)
{
    if (category.isEmpty())
        return category;
    const int k = w.CATEGORYQUEUE.find(CategoryRow{category}, byCategory);
    return k > 0 ? w.CATEGORYQUEUE.at(k).CATEGORY : category;
}

void refreshCategoryChoices(CatalogueWindow &w)
{
    if (w.exists(C::TL_CATEGORY))
        w.refreshRows(C::TL_CATEGORY);
}

} // namespace

// ---- helpers shared with the editing commands ----

namespace IndexUpkeep {

ShownKey orderKey(const CatalogueWindow &w)
{
    return w.LISTBYSERIES ? ShownKey::SeriesKey : ShownKey::NameKey;
}

bool onFindTab(const CatalogueWindow &w)
{
    return w.PENDINGFIND != 0 && w.CURRENTTAB == w.PENDINGFIND;
}

bool onCategoryTab(const CatalogueWindow &w)
{
    return w.CURRENTTAB > C::ALL && w.CURRENTTAB <= C::ALL + w.categoryCount() && !onFindTab(w);
}

QString categoryOf(const QString &category)
{
    return clipped(cutTo(category, CategoryWidth));
}

const QString &shownField(const CatalogueWindow &w, const IndexRow &row)
{
    switch (w.ACTSHOWS) {
    case ShownKey::SeriesKey:
        return row.SERIESKEY;
    case ShownKey::SortKey:
        return row.SORTKEY;
    case ShownKey::NameKey:
        break;
    }
    return row.NAMEKEY;
}

qint32 letterOf(const QString &displayKey)
{
    char32_t c = U' ';
    if (!displayKey.isEmpty()) {
        c = displayKey.at(0).unicode();
        if (displayKey.at(0).isHighSurrogate() && displayKey.size() > 1 && displayKey.at(1).isLowSurrogate())
            c = QChar::surrogateToUcs4(displayKey.at(0), displayKey.at(1));
    }
    return static_cast<qint32>(QChar::toUpper(c)) - 64;
}

IndexRow rowOfRecord(qint64 position)
{
    IndexRow row;
    row.POINTER = position;
    row.SERIESKEY = TL.SERIESKEY;
    row.NAMEKEY = TL.NAMEKEY;
    row.NAME = TL.NAME;
    row.CATEGORY = categoryOf(TL.CATEGORY);
    return row;
}

void insertRow(CatalogueWindow &w, qint64 position)
{
    IndexRow row = rowOfRecord(position);
    row.CATEGORY = sharedCategory(w, row.CATEGORY);
    if (w.LISTBYSERIES)
        insertSortedBeforeAppended(w.ALLQUEUE, row, bySeriesKey);
    else
        insertSortedBeforeAppended(w.ALLQUEUE, row, byNameKey);
}

void removeRows(Queue<IndexRow> &list, qint64 position)
{
    std::vector<IndexRow> &rows = list.rows();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [position](const IndexRow &r) { return r.POINTER == position; }),
               rows.end());
}

void updateTabList(CatalogueWindow &w, qint64 removed, qint64 inserted)
{
    if (w.CURRENTTAB == C::ALL)
        return;
    if (!onFindTab(w)) {
        w.BUILDTABQUEUE();
        return;
    }
    // The find tab lists what the search found; an entry saved from it stays listed under
    // its new version, one deleted from it leaves the list.
    if (removed != 0)
        removeRows(w.TABQUEUE, removed);
    if (inserted != 0) {
        IndexRow row = rowOfRecord(inserted);
        row.SORTKEY = TL.NAMEKEY;
        row.KEYTYPE = 1;
        if (isBlank(TL.NAMEKEY)) {
            row.SORTKEY = TL.SERIESKEY;
            row.KEYTYPE = 2;
        } else {
            row.NAME.clear();
        }
        insertSortedBeforeAppended(w.TABQUEUE, row, bySortKey);
    }
    if (w.TABQUEUE.isEmpty())
        showAllTab(w);
}

void followCurrentTab(CatalogueWindow &w)
{
    if (!onCategoryTab(w) || compareText(w.tabText(w.CURRENTTAB), w.CURRENTTEXT) == 0)
        return;
    for (int k = 1; k <= w.categoryCount(); ++k) {
        if (compareText(w.CATEGORYQUEUE.at(k).CATEGORY, w.CURRENTTEXT) == 0) {
            w.CURRENTTAB = static_cast<qint16>(C::ALL + k);
            w.selectTabNumber(w.CURRENTTAB);
            return;
        }
    }
}

void dropFindTab(CatalogueWindow &w)
{
    if (w.PENDINGFIND == 0)
        return;
    w.destroyTab(w.PENDINGFIND);
    w.PENDINGFIND = 0;
    if (!w.UNDOQUEUE.isEmpty())
        w.setUndoEnabled(true);
}

void showAllTab(CatalogueWindow &w)
{
    dropFindTab(w);
    w.selectTabNumber(C::ALL);
    w.CURRENTTAB = C::ALL;
    w.CURRENTTEXT = allText();
    w.makeActive(w.ALLQUEUE, orderKey(w));
}

bool selectEntry(CatalogueWindow &w, qint64 position, const QString &displayKey)
{
    const std::vector<IndexRow> &rows = w.ACTQUEUE->rows();
    if (position != 0) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].POINTER == position) {
                w.selectListRow(static_cast<int>(i) + 1);
                return true;
            }
        }
    }
    if (isBlank(displayKey))
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (compareText(shownField(w, rows[i]), displayKey) == 0) {
            w.selectListRow(static_cast<int>(i) + 1);
            return true;
        }
    }
    return false;
}

} // namespace IndexUpkeep

using namespace IndexUpkeep;

// ---- display keys ----

void CatalogueWindow::BUILDKEYS()
{
    const QString name = clipped(TL.NAME);
    const QString series = clipped(TL.SERIES);
    const QString bracketedName = QStringLiteral(" (") + name + QLatin1Char(')');
    if (isBlank(series)) {
        TL.NAMEKEY = clipped(cutTo(name, KeyWidth));
        TL.SERIESKEY = clipped(cutTo(bracketedName, KeyWidth));
    } else {
        TL.NAMEKEY = clipped(cutTo(name + QStringLiteral(" (") + series + QLatin1Char(')'), KeyWidth));
        TL.SERIESKEY = clipped(cutTo(series + bracketedName, KeyWidth));
    }
}

// ---- the index ----

void CatalogueWindow::buildIndex(bool withCategories)
{
    ALLQUEUE.clear();
    TABQUEUE.clear();
    // The purge removes the records that undo rows name.
    UNDOQUEUE.clear();
    setUndoEnabled(false);

    KeyedFile &file = TROVEL::file();
    if (!file.isOpen())
        return;

    // Reading and purging form one transaction. When it cannot be begun the index is
    // built all the same and the purge waits for the next open.
    file.begin(1);
    const bool purging = Errors::code() == Errors::NoError;

    std::vector<IndexRow> &rows = ALLQUEUE.rows();
    int readError = Errors::NoError;
    file.setToStart();
    file.next(); // the header record
    if (Errors::code() != Errors::NoError) {
        if (Errors::code() != Errors::RecordNotAvailable)
            readError = Errors::code();
    } else {
        for (;;) {
            file.next();
            if (Errors::code() != Errors::NoError) {
                if (Errors::code() != Errors::RecordNotAvailable)
                    readError = Errors::code();
                break;
            }
            if (TL.DELETED != 0 || isBlank(TL.NAME)) {
                if (purging)
                    file.deleteRecord(); // a record that stays is purged next time
                continue;
            }
            IndexRow row = rowOfRecord(file.position());
            if (!row.CATEGORY.isEmpty()) {
                const CategoryRow category{row.CATEGORY};
                int k = CATEGORYQUEUE.find(category, byCategory);
                if (k == 0 && withCategories)
                    k = CATEGORYQUEUE.insertSorted(category, byCategory);
                if (k > 0)
                    row.CATEGORY = CATEGORYQUEUE.at(k).CATEGORY;
            }
            rows.push_back(std::move(row));
        }
    }
    const int fileCode = Errors::fileCode();
    const QString fileText = Errors::fileText();
    if (purging) {
        file.commit();
        if (Errors::code() != Errors::NoError)
            file.rollback();
    }

    // Appending and then sorting stably gives the order of inserting one by one.
    std::stable_sort(rows.begin(), rows.end(), LISTBYSERIES ? bySeriesKey : byNameKey);

    if (readError != Errors::NoError) {
        if (readError == Errors::FileSystemError)
            Errors::setFileError(fileCode, fileText);
        else
            Errors::set(readError);
        CHECKERROR(QStringLiteral("Can't Read File"));
    }

    if (withCategories) {
        for (int k = 1; k <= categoryCount(); ++k) {
            const int tab = C::ALL + k;
            if (!tabExists(tab))
                createTab(tab);
            setTabText(tab, CATEGORYQUEUE.at(k).CATEGORY);
        }
        refreshCategoryChoices(*this);
    }
}

void CatalogueWindow::INSERTQUEUE()
{
    insertRow(*this, TROVEL::file().position());
}

void CatalogueWindow::DELETEQUEUE()
{
    const qint64 position = TROVEL::file().position();
    removeRows(ALLQUEUE, position);
    if (CURRENTTAB != C::ALL)
        updateTabList(*this, position, 0);
}

void CatalogueWindow::BUILDTABQUEUE()
{
    TABQUEUE.clear();
    // The find tab's rows come from the search, not from a category: here it has none.
    if (!onFindTab(*this)) {
        for (const IndexRow &row : ALLQUEUE.rows())
            if (!row.CATEGORY.isEmpty() && compareText(row.CATEGORY, CURRENTTEXT) == 0)
                TABQUEUE.append(row);
    }
    if (TABQUEUE.isEmpty()) {
        // An empty category tab is not kept: it goes, and the window shows ALL.
        if (onCategoryTab(*this))
            DELETECATEGORY();
        showAllTab(*this);
    }
}

// ---- categories and their tabs ----

void CatalogueWindow::INSERTCATEGORY()
{
    const QString category = categoryOf(TL.CATEGORY);
    if (category.isEmpty())
        return;
    if (CATEGORYQUEUE.find(CategoryRow{category}, byCategory) != 0)
        return;

    // The find tab stands after the last category tab; it makes room for the new one.
    QString findText;
    bool findShown = false;
    if (PENDINGFIND != 0) {
        findText = tabText(PENDINGFIND);
        findShown = CURRENTTAB == PENDINGFIND;
        destroyTab(PENDINGFIND);
    }

    CATEGORYQUEUE.insertSorted(CategoryRow{category}, byCategory);
    CHECKERROR(QStringLiteral("Can't Add Category"));
    createTab(C::ALL + categoryCount());
    RENAMECATEGORIES();

    if (PENDINGFIND != 0) {
        PENDINGFIND = static_cast<qint16>(C::ALL + 1 + categoryCount());
        createTab(PENDINGFIND);
        setTabText(PENDINGFIND, findText);
        if (findShown) {
            CURRENTTAB = PENDINGFIND;
            selectTabNumber(PENDINGFIND);
        }
    }
    refreshCategoryChoices(*this);
}

void CatalogueWindow::RENAMECATEGORIES()
{
    for (int k = 1; k <= categoryCount(); ++k)
        setTabText(C::ALL + k, CATEGORYQUEUE.at(k).CATEGORY);
}

void CatalogueWindow::DELETECATEGORY()
{
    CategoryRow row;
    if (!CATEGORYQUEUE.get(CURRENTTAB - C::ALL, row)) {
        CHECKERROR(QStringLiteral("Can't Get Sheet Choice"));
        return;
    }
    CATEGORYQUEUE.remove(CURRENTTAB - C::ALL);
    destroyTab(C::ALL + 1 + categoryCount());
    RENAMECATEGORIES();
    refreshCategoryChoices(*this);
}

void CatalogueWindow::SELECTCURRENTENTRY()
{
    if (!isBlank(NEWSORTKEY))
        CURRENTSORTKEY = NEWSORTKEY;
    selectEntry(*this, 0, CURRENTSORTKEY);
}

// ---- the active list ----

void CatalogueWindow::makeActive(Queue<IndexRow> &list, ShownKey shows)
{
    ACTQUEUE = &list;
    ACTSHOWS = shows;
    refreshList();
}

void CatalogueWindow::tabChange()
{
    // 1. Leaving the find tab ends it.
    dropFindTab(*this);

    // 2, 3. Re-selecting the tab already shown changes nothing.
    CURRENTTAB = static_cast<qint16>(sheetValue(C::SHEET) + 31);
    SHEET = static_cast<qint16>(sheetValue(C::SHEET));
    const QString text = tabText(CURRENTTAB);
    if (compareText(text, CURRENTTEXT) == 0)
        return;

    // 4.
    DELETEPENDINGADD();

    // 5, 6.
    if (CURRENTTAB == C::ALL) {
        CURRENTTEXT = allText();
        makeActive(ALLQUEUE, orderKey(*this));
    } else {
        CURRENTTEXT = text;
        makeActive(TABQUEUE, orderKey(*this));
        BUILDTABQUEUE(); // an empty tab is removed and ALL shown instead
    }

    // 7, 8.
    refreshList();
    if (!ACTQUEUE->isEmpty())
        selectListRow(1);
    DISPLAYSELECTION();
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
}

void CatalogueWindow::letterJump()
{
    const std::vector<IndexRow> &rows = ACTQUEUE->rows();
    if (rows.empty())
        return;
    int target = static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (letterOf(shownField(*this, rows[i])) >= LETTER) {
            target = static_cast<int>(i) + 1;
            break;
        }
    }
    selectListRow(target);
    // The jump chooses another row as a click would, so the shown entry is left the same
    // way: a pending entry ends and an entered entry is saved, instead of being lost.
    leaveEntry();
}

void CatalogueWindow::switchSortOrder()
{
    // 1.
    DELETEPENDINGADD();

    // 2. Rebuilt in the new order, purging as an open does.
    buildIndex(false);

    // 3.
    CURRENTTAB = static_cast<qint16>(sheetValue(C::SHEET) + 31);
    if (CURRENTTAB == C::ALL) {
        CURRENTTEXT = allText();
        makeActive(ALLQUEUE, orderKey(*this));
    } else if (onFindTab(*this)) {
        // The find list holds no category's rows: the window returns to ALL.
        showAllTab(*this);
    } else {
        CURRENTTEXT = tabText(CURRENTTAB);
        makeActive(TABQUEUE, orderKey(*this));
        BUILDTABQUEUE();
    }

    // 4, 5.
    refreshList();
    if (!ACTQUEUE->isEmpty())
        selectListRow(1);
    DISPLAYSELECTION();
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    Dialogs::service().sound(Sound::Question);
}
