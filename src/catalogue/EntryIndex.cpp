// The catalogue's side of the entry lists (EntryLists.h): reading the index into them and
// making the category tabs, the tab change and the switch of sort order, and keeping the
// tabs and the list in step after one entry changed.
#include "Catalogue.h"

#include "core/Collation.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "core/CheckOpen.h"
#include "core/DisplayKeys.h"

namespace {

const QString &allText()
{
    static const QString all = QStringLiteral("ALL");
    return all;
}

} // namespace

void Catalogue::refreshCategoryChoices() { emit categoriesChanged(); }

// ---- the state of the tabs ----

ShownKey Catalogue::orderKey() const
{
    return LISTBYSERIES ? ShownKey::SeriesKey : ShownKey::NameKey;
}

bool Catalogue::onFindTab() const
{
    return PENDINGFIND != 0 && CURRENTTAB == PENDINGFIND;
}

bool Catalogue::onCategoryTab() const
{
    return CURRENTTAB > ALLTAB && CURRENTTAB <= ALLTAB + categoryCount() && !onFindTab();
}

void Catalogue::updateTabList(qint64 removed, qint64 inserted)
{
    if (CURRENTTAB == ALLTAB)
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

void Catalogue::followCurrentTab()
{
    if (!onCategoryTab() || Collation::compare(tabText(CURRENTTAB), CURRENTTEXT) == 0)
        return;
    if (const int k = lists_.categoryNumber(CURRENTTEXT)) {
        CURRENTTAB = static_cast<qint16>(ALLTAB + k);
        selectTabNumber(CURRENTTAB);
    }
}

void Catalogue::dropFindTab()
{
    if (PENDINGFIND == 0)
        return;
    destroyTab(PENDINGFIND);
    PENDINGFIND = 0;
    holdUndo(false);
}

void Catalogue::showAllTab()
{
    dropFindTab();
    selectTabNumber(ALLTAB);
    CURRENTTAB = ALLTAB;
    CURRENTTEXT = allText();
    makeActive(EntryLists::List::All, orderKey());
}

bool Catalogue::selectEntry(qint64 position, const QString &displayKey, int near)
{
    const int row = lists_.rowOf(position, displayKey, near);
    if (row == 0)
        return false;
    selectListRow(row);
    return true;
}

// ---- display keys ----

void Catalogue::BUILDKEYS()
{
    buildDisplayKeys(TL);
}

// ---- the index ----

void Catalogue::buildIndex(bool withCategories)
{
    // The purge removes the records that undo rows name.
    undoHistory_.clear();

    KeyedFile &file = this->file();
    const Errors::Saved readError = lists_.build(file, LISTBYSERIES != 0, withCategories);
    if (!file.isOpen())
        return;

    if (readError.code != Errors::NoError) {
        readError.restore();
        CHECKERROR(QStringLiteral("Can't Read File"));
    }

    if (withCategories) {
        for (int k = 1; k <= categoryCount(); ++k) {
            const int tab = ALLTAB + k;
            if (!tabExists(tab))
                createTab(tab);
            setTabText(tab, lists_.CATEGORYQUEUE().at(k).CATEGORY);
        }
        refreshCategoryChoices();
    }
}

void Catalogue::BUILDTABQUEUE()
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

void Catalogue::INSERTCATEGORY()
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
    createTab(ALLTAB + categoryCount());
    RENAMECATEGORIES();

    if (PENDINGFIND != 0) {
        PENDINGFIND = static_cast<qint16>(ALLTAB + 1 + categoryCount());
        createTab(PENDINGFIND);
        setTabText(PENDINGFIND, findText);
        if (findShown) {
            CURRENTTAB = PENDINGFIND;
            selectTabNumber(PENDINGFIND);
        }
    }
    refreshCategoryChoices();
}

void Catalogue::RENAMECATEGORIES()
{
    for (int k = 1; k <= categoryCount(); ++k)
        setTabText(ALLTAB + k, lists_.CATEGORYQUEUE().at(k).CATEGORY);
}

void Catalogue::DELETECATEGORY()
{
    if (!lists_.removeCategory(CURRENTTAB - ALLTAB)) {
        CHECKERROR(QStringLiteral("Can't Get Sheet Choice"));
        return;
    }
    destroyTab(ALLTAB + 1 + categoryCount());
    RENAMECATEGORIES();
    refreshCategoryChoices();
}

// ---- the active list ----

void Catalogue::makeActive(EntryLists::List list, ShownKey shows)
{
    lists_.makeActive(list, shows);
    refreshList();
}

void Catalogue::tabChange()
{
    if (!keepShownEntryOnTabChange())
        return;
    // Leaving the find tab ends it.
    dropFindTab();

    // Re-selecting the tab already shown changes nothing.
    CURRENTTAB = static_cast<qint16>(sheetValue() + 31);
    SHEET = static_cast<qint16>(sheetValue());
    const QString text = tabText(CURRENTTAB);
    if (Collation::compare(text, CURRENTTEXT) == 0)
        return;

    DELETEPENDINGADD();

    if (CURRENTTAB == ALLTAB) {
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

void Catalogue::switchSortOrder()
{
    if (!keepShownEntryOnSortSwitch())
        return;
    DELETEPENDINGADD();

    // Rebuilt in the new order, purging as an open does.
    buildIndex(false);

    CURRENTTAB = static_cast<qint16>(sheetValue() + 31);
    if (CURRENTTAB == ALLTAB) {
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
