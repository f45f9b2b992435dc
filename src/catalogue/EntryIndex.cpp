// The window's side of the entry lists (EntryLists.h): reading the index into them and
// making the category tabs, the tab change, the letter jump and the switch of sort order,
// and keeping the tabs and the list box in step after one entry changed.
#include "CatalogueWindow.h"

#include "core/Collation.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "core/CheckOpen.h"
#include "core/DisplayKeys.h"

namespace {
using C = CatalogueWindow::Ctl;

const QString &allText()
{
    static const QString all = QStringLiteral("ALL");
    return all;
}

} // namespace

void CatalogueWindow::refreshCategoryChoices()
{
    if (exists(C::TL_CATEGORY))
        refreshRows(C::TL_CATEGORY);
}

// ---- the state of the tabs ----

ShownKey CatalogueWindow::orderKey() const
{
    return LISTBYSERIES ? ShownKey::SeriesKey : ShownKey::NameKey;
}

bool CatalogueWindow::onFindTab() const
{
    return PENDINGFIND != 0 && CURRENTTAB == PENDINGFIND;
}

bool CatalogueWindow::onCategoryTab() const
{
    return CURRENTTAB > C::ALL && CURRENTTAB <= C::ALL + categoryCount() && !onFindTab();
}

void CatalogueWindow::updateTabList(qint64 removed, qint64 inserted)
{
    if (CURRENTTAB == C::ALL)
        return;
    if (!onFindTab()) {
        BUILDTABQUEUE();
        return;
    }
    // The find tab lists what the search found; an entry saved from it stays listed under
    // its new version, one deleted from it leaves the list.
    if (removed != 0)
        lists_.removeRows(EntryLists::List::Tab, removed);
    if (inserted != 0)
        lists_.insertFound(inserted);
    if (lists_.TABQUEUE().isEmpty())
        showAllTab();
}

void CatalogueWindow::followCurrentTab()
{
    if (!onCategoryTab() || Collation::compare(tabText(CURRENTTAB), CURRENTTEXT) == 0)
        return;
    if (const int k = lists_.categoryNumber(CURRENTTEXT)) {
        CURRENTTAB = static_cast<qint16>(C::ALL + k);
        selectTabNumber(CURRENTTAB);
    }
}

void CatalogueWindow::dropFindTab()
{
    if (PENDINGFIND == 0)
        return;
    destroyTab(PENDINGFIND);
    PENDINGFIND = 0;
    holdUndo(false);
}

void CatalogueWindow::showAllTab()
{
    dropFindTab();
    selectTabNumber(C::ALL);
    CURRENTTAB = C::ALL;
    CURRENTTEXT = allText();
    makeActive(EntryLists::List::All, orderKey());
}

bool CatalogueWindow::selectEntry(qint64 position, const QString &displayKey, int near)
{
    const int row = lists_.rowOf(position, displayKey, near);
    if (row == 0)
        return false;
    selectListRow(row);
    return true;
}

// ---- display keys ----

void CatalogueWindow::BUILDKEYS()
{
    buildDisplayKeys(TL);
}

// ---- the index ----

void CatalogueWindow::buildIndex(bool withCategories)
{
    // The purge removes the records that undo rows name.
    undoHistory_.clear();

    KeyedFile &file = TROVEL::file();
    const Errors::Saved readError = lists_.build(file, LISTBYSERIES != 0, withCategories);
    if (!file.isOpen())
        return;

    if (readError.code != Errors::NoError) {
        readError.restore();
        CHECKERROR(QStringLiteral("Can't Read File"));
    }

    if (withCategories) {
        for (int k = 1; k <= categoryCount(); ++k) {
            const int tab = C::ALL + k;
            if (!tabExists(tab))
                createTab(tab);
            setTabText(tab, lists_.CATEGORYQUEUE().at(k).CATEGORY);
        }
        refreshCategoryChoices();
    }
}

void CatalogueWindow::INSERTQUEUE()
{
    lists_.insertRow(TROVEL::file().position());
}

void CatalogueWindow::DELETEQUEUE()
{
    const qint64 position = TROVEL::file().position();
    lists_.removeRows(EntryLists::List::All, position);
    if (CURRENTTAB != C::ALL)
        updateTabList(position, 0);
}

void CatalogueWindow::BUILDTABQUEUE()
{
    // The find tab's rows come from the search, not from a category: here it has none.
    if (onFindTab())
        lists_.setFound({});
    else
        lists_.buildTab(CURRENTTEXT);
    if (lists_.TABQUEUE().isEmpty()) {
        // An empty category tab is not kept: it goes, and the window shows ALL.
        if (onCategoryTab())
            DELETECATEGORY();
        showAllTab();
    }
}

// ---- categories and their tabs ----

void CatalogueWindow::INSERTCATEGORY()
{
    if (!lists_.addCategoryOfRecord())
        return;

    // The find tab stands after the last category tab; it makes room for the new one.
    QString findText;
    bool findShown = false;
    if (PENDINGFIND != 0) {
        findText = tabText(PENDINGFIND);
        findShown = CURRENTTAB == PENDINGFIND;
        destroyTab(PENDINGFIND);
    }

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
    refreshCategoryChoices();
}

void CatalogueWindow::RENAMECATEGORIES()
{
    for (int k = 1; k <= categoryCount(); ++k)
        setTabText(C::ALL + k, lists_.CATEGORYQUEUE().at(k).CATEGORY);
}

void CatalogueWindow::DELETECATEGORY()
{
    if (!lists_.removeCategory(CURRENTTAB - C::ALL)) {
        CHECKERROR(QStringLiteral("Can't Get Sheet Choice"));
        return;
    }
    destroyTab(C::ALL + 1 + categoryCount());
    RENAMECATEGORIES();
    refreshCategoryChoices();
}

void CatalogueWindow::SELECTCURRENTENTRY()
{
    if (!isBlank(NEWSORTKEY))
        shown_.setKey(NEWSORTKEY);
    selectEntry(0, shown_.CURRENTSORTKEY());
}

// ---- the active list ----

void CatalogueWindow::makeActive(EntryLists::List list, ShownKey shows)
{
    lists_.makeActive(list, shows);
    refreshList();
}

void CatalogueWindow::tabChange()
{
    if (!keepShownEntryOnTabChange())
        return;
    // Leaving the find tab ends it.
    dropFindTab();

    // Re-selecting the tab already shown changes nothing.
    CURRENTTAB = static_cast<qint16>(sheetValue(C::SHEET) + 31);
    SHEET = static_cast<qint16>(sheetValue(C::SHEET));
    const QString text = tabText(CURRENTTAB);
    if (Collation::compare(text, CURRENTTEXT) == 0)
        return;

    DELETEPENDINGADD();

    if (CURRENTTAB == C::ALL) {
        CURRENTTEXT = allText();
        makeActive(EntryLists::List::All, orderKey());
    } else {
        CURRENTTEXT = text;
        makeActive(EntryLists::List::Tab, orderKey());
        BUILDTABQUEUE(); // an empty tab is removed and ALL shown instead
    }

    refreshList();
    if (!lists_.ACTQUEUE().isEmpty())
        selectListRow(1);
    DISPLAYSELECTION();
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
}

void CatalogueWindow::letterJump()
{
    // The first row whose initial's letter is at or after the letter; else the last.
    const int target = lists_.letterRow(LETTER);
    if (target == 0)
        return;
    selectListRow(target);
    // The jump chooses another row as a click would, so the shown entry is left the same
    // way: a pending entry ends and an entered entry is saved, instead of being lost.
    leaveEntry();
}

void CatalogueWindow::switchSortOrder()
{
    if (!keepShownEntryOnSortSwitch())
        return;
    DELETEPENDINGADD();

    // Rebuilt in the new order, purging as an open does.
    buildIndex(false);

    CURRENTTAB = static_cast<qint16>(sheetValue(C::SHEET) + 31);
    if (CURRENTTAB == C::ALL) {
        CURRENTTEXT = allText();
        makeActive(EntryLists::List::All, orderKey());
    } else if (onFindTab()) {
        // The find list holds no category's rows: the window returns to ALL.
        showAllTab();
    } else {
        CURRENTTEXT = tabText(CURRENTTAB);
        makeActive(EntryLists::List::Tab, orderKey());
        BUILDTABQUEUE();
    }

    refreshList();
    if (!lists_.ACTQUEUE().isEmpty())
        selectListRow(1);
    DISPLAYSELECTION();
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    Dialogs::service().sound(Sound::Question);
}
