// The entry index: display keys, ALLQUEUE, the current tab's TABQUEUE, CATEGORYQUEUE and
// the category tabs, the tab change, the letter jump and the switch of sort order.
#include "CatalogueWindow.h"
#include "IndexUpkeep.h"

#include "core/Collation.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Text.h"
#include "core/CheckOpen.h"
#include "core/DisplayKeys.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
using C = CatalogueWindow::Ctl;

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
    const int c = IndexUpkeep::compareKeyText(a.NAMEKEY, b.NAMEKEY);
    return c < 0 || (c == 0 && IndexUpkeep::compareKeyText(a.NAME, b.NAME) < 0);
}

// By series, then series number, then name.
bool bySeriesKey(const IndexRow &a, const IndexRow &b)
{
    int c = Collation::compare(a.SERIES, b.SERIES);
    if (c == 0)
        c = Collation::compareNumbered(a.SERIESNUM, b.SERIESNUM);
    if (c == 0)
        c = Collation::compare(a.NAME, b.NAME);
    return c != 0 ? c < 0 : Collation::compare(a.SERIESKEY, b.SERIESKEY) < 0;
}

// The find tab's order: (display key, name).
bool bySortKey(const IndexRow &a, const IndexRow &b)
{
    const int c = IndexUpkeep::compareKeyText(a.SORTKEY, b.SORTKEY);
    return c < 0 || (c == 0 && IndexUpkeep::compareKeyText(a.NAME, b.NAME) < 0);
}

bool byCategory(const CategoryRow &a, const CategoryRow &b)
{
    return IndexUpkeep::compareKeyText(a.CATEGORY, b.CATEGORY) < 0;
}

// The live entries of the file as the bulk scan hands them over, gathered before any row
// of the index is made, so that the rows can be made in sorted order: their display keys,
// names and (listed by series) series and numbers are kept as UTF-8 in one block of bytes.
// Text that is not valid UTF-8 is kept as it decodes, re-encoded.
class ScannedEntries {
public:
    struct Text {
        quint32 at = 0; // offset into bytes
        int bytes = 0;
    };
    struct Entry {
        qint64 position;
        Text key, name, series, number;
        int category;  // into categories, -1 for none
    };

    std::vector<Entry> entries;
    std::vector<QString> categories;

    explicit ScannedEntries(bool bySeries) : bySeries_(bySeries) {}

    void add(qint64 position, const KeyedFile::StoredField &key, const KeyedFile::StoredField &name,
             const KeyedFile::StoredField *series, const KeyedFile::StoredField *number, int category)
    {
        Entry e;
        e.position = position;
        e.key = keep(key);
        e.name = keep(name);
        if (series)
            e.series = keep(*series);
        if (number)
            e.number = keep(*number);
        e.category = category;
        entries.push_back(e);
    }

    const char *data(const Text &t) const { return bytes.constData() + t.at; }

    // The entries' numbers in index order (as byNameKey or bySeriesKey order the rows), then
    // record order, as inserting them one by one after their equals would give. The sort
    // works on small records held together in memory, the start of the first level of the
    // text that orders first and the entry's number, and looks at the texts themselves
    // only where those are equal.
    std::vector<quint32> sortedOrder() const
    {
        struct Sortable {
            quint64 prefix[4]; // the first 32 bytes of Collation::primaryPrefix, big-endian
            quint32 entry;
        };
        std::vector<Sortable> order(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            const Text &first = bySeries_ ? e.series : e.key;
            uchar prefix[32];
            Collation::primaryPrefix(data(first), first.bytes, prefix, 32);
            Sortable &o = order[i];
            for (int part = 0; part < 4; ++part)
                o.prefix[part] = qFromBigEndian<quint64>(prefix + part * 8);
            o.entry = static_cast<quint32>(i);
        }
        std::sort(order.begin(), order.end(), [this](const Sortable &a, const Sortable &b) {
            for (int part = 0; part < 4; ++part)
                if (a.prefix[part] != b.prefix[part])
                    return a.prefix[part] < b.prefix[part];
            const int c = compareEntries(entries[a.entry], entries[b.entry]);
            return c != 0 ? c < 0 : a.entry < b.entry;
        });
        std::vector<quint32> sorted;
        sorted.reserve(order.size());
        for (const Sortable &o : order)
            sorted.push_back(o.entry);
        return sorted;
    }

private:
    QByteArray bytes;
    bool bySeries_;

    int compareText(const Text &x, const Text &y) const
    {
        return Collation::compareUtf8(data(x), x.bytes, data(y), y.bytes, false);
    }

    int compareEntries(const Entry &x, const Entry &y) const
    {
        int c = 0;
        if (bySeries_) {
            c = compareText(x.series, y.series);
            if (c == 0)
                c = Collation::compareNumberedUtf8(data(x.number), x.number.bytes, data(y.number), y.number.bytes);
            if (c == 0)
                c = compareText(x.name, y.name);
            return c != 0 ? c : compareText(x.key, y.key);
        }
        c = compareText(x.key, y.key);
        return c != 0 ? c : compareText(x.name, y.name);
    }

    // Appends the stored text to the bytes.
    Text keep(const KeyedFile::StoredField &f)
    {
        Text t;
        t.at = quint32(bytes.size());
        bool ascii = true;
        for (int i = 0; i < f.bytes && ascii; ++i)
            ascii = uchar(f.utf8[i]) < 0x80;
        if (ascii) {
            bytes.append(f.utf8, f.bytes);
            t.bytes = f.bytes;
        } else {
            const QByteArray canonical = f.text().toUtf8();
            bytes.append(canonical);
            t.bytes = int(canonical.size());
        }
        return t;
    }
};

// `out` takes the UTF-8 text, decoded into its own storage where that is large enough and
// shared with nobody: an index made again reuses the strings of its rows.
void assignStored(QString &out, const char *utf8, int bytes)
{
    if (bytes <= 0) {
        if (out.isDetached())
            out.resize(0);
        else
            out = QString();
        return;
    }
    if (out.isDetached() && out.capacity() >= bytes) {
        out.resize(bytes);
        auto *d = reinterpret_cast<char16_t *>(out.data());
        int i = 0;
        while (i < bytes && uchar(utf8[i]) < 0x80) {
            d[i] = char16_t(uchar(utf8[i]));
            ++i;
        }
        if (i == bytes)
            return;
    }
    KeyedFile::StoredField f;
    f.utf8 = utf8;
    f.bytes = bytes;
    out = f.text();
}

// A row appended by Add or Copy: it has no keys yet and stands unsorted at the end of
// its list until the entry is saved or the list is rebuilt.
bool isAppendedRow(const IndexRow &row)
{
    return row.NAMEKEY.isEmpty() && row.SERIESKEY.isEmpty() && row.SORTKEY.isEmpty();
}

// Inserts at the row's sorted place among the sorted rows, that is before any rows that
// Add or Copy appended at the end.
// Returns the new row's number.
template <typename Less>
int insertSortedBeforeAppended(Queue<IndexRow> &list, const IndexRow &row, Less less)
{
    std::vector<IndexRow> &rows = list.rows();
    auto sortedEnd = rows.end();
    while (sortedEnd != rows.begin() && isAppendedRow(*(sortedEnd - 1)))
        --sortedEnd;
    const auto at = rows.insert(std::upper_bound(rows.begin(), sortedEnd, row, less), row);
    return static_cast<int>(at - rows.begin()) + 1;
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

// Where the fields the index reads stand in the file's declaration.
struct StoredFields {
    int name = indexOf("NAME");
    int category = indexOf("CATEGORY");
    int deleted = indexOf("DELETED");
    int seriesKey = indexOf("SERIESKEY");
    int series = indexOf("SERIES");
    int seriesNumber = indexOf("SERIESNUM");
    int nameKey = indexOf("NAMEKEY");

    static int indexOf(const char *field)
    {
        return std::max(0, trovelDeclaration().fieldIndex(QLatin1String(field)));
    }
};

bool blankText(const KeyedFile::StoredField &f)
{
    for (int i = 0; i < f.bytes; ++i)
        if (f.utf8[i] != ' ')
            return false;
    return true;
}

// A row that sorts where the row of `version` stands.
IndexRow probeOf(const TrovelRecord &version)
{
    IndexRow probe;
    probe.NAMEKEY = version.NAMEKEY;
    probe.SERIESKEY = version.SERIESKEY;
    probe.NAME = version.NAME;
    probe.SERIES = version.SERIES;
    probe.SERIESNUM = version.SERIESNUM;
    return probe;
}

void refreshCategoryChoices(CatalogueWindow &w)
{
    if (w.exists(C::TL_CATEGORY))
        w.refreshRows(C::TL_CATEGORY);
}

} // namespace

// ---- helpers shared with the editing commands ----

namespace IndexUpkeep {
int compareKeyText(const QString &a, const QString &b) { return Collation::compare(a, b); }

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

qint32 letterOf(const QString &displayKey) { return Collation::initialLetter(displayKey); }

IndexRow rowOfRecord(qint64 position)
{
    IndexRow row;
    row.POINTER = position;
    row.SERIESKEY = TL.SERIESKEY;
    row.NAMEKEY = TL.NAMEKEY;
    row.NAME = TL.NAME;
    row.CATEGORY = categoryOf(TL.CATEGORY);
    row.SERIES = TL.SERIES;
    row.SERIESNUM = TL.SERIESNUM;
    return row;
}

int insertRow(CatalogueWindow &w, qint64 position)
{
    IndexRow row = rowOfRecord(position);
    row.CATEGORY = sharedCategory(w, row.CATEGORY);
    if (w.LISTBYSERIES)
        return insertSortedBeforeAppended(w.ALLQUEUE, row, bySeriesKey);
    return insertSortedBeforeAppended(w.ALLQUEUE, row, byNameKey);
}

void removeRows(Queue<IndexRow> &list, qint64 position)
{
    std::vector<IndexRow> &rows = list.rows();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [position](const IndexRow &r) { return r.POINTER == position; }),
               rows.end());
}

int replaceIndexedRow(CatalogueWindow &w, qint64 oldPosition, const TrovelRecord &oldVersion, qint64 newPosition)
{
    std::vector<IndexRow> &rows = w.ALLQUEUE.rows();
    auto sortedEnd = rows.end();
    while (sortedEnd != rows.begin() && isAppendedRow(*(sortedEnd - 1)))
        --sortedEnd;
    const IndexRow probe = probeOf(oldVersion);
    const auto less = w.LISTBYSERIES ? bySeriesKey : byNameKey;
    const auto range = std::equal_range(rows.begin(), sortedEnd, probe, less);
    auto old = std::find_if(range.first, range.second, [oldPosition](const IndexRow &r) { return r.POINTER == oldPosition; });
    if (old == range.second) {
        removeIndexedRow(w, oldPosition, &oldVersion);
        return insertRow(w, newPosition);
    }
    // The row moves to the new version's place; only the rows in between shift.
    IndexRow row = rowOfRecord(newPosition);
    row.CATEGORY = sharedCategory(w, row.CATEGORY);
    auto place = std::upper_bound(rows.begin(), sortedEnd, row, less);
    if (place > old) {
        --place; // counted without the old row
        std::rotate(old, old + 1, place + 1);
    } else {
        std::rotate(place, old, old + 1);
    }
    *place = std::move(row);
    return static_cast<int>(place - rows.begin()) + 1;
}

void removeIndexedRow(CatalogueWindow &w, qint64 position, const TrovelRecord *version)
{
    std::vector<IndexRow> &rows = w.ALLQUEUE.rows();
    // Rows that Add or Copy appended stand at the end.
    auto sortedEnd = rows.end();
    while (sortedEnd != rows.begin() && isAppendedRow(*(sortedEnd - 1))) {
        --sortedEnd;
        if (sortedEnd->POINTER == position) {
            rows.erase(sortedEnd);
            return;
        }
    }
    // A sorted row is found by its keys; the whole list is searched when it is not there.
    if (version) {
        const IndexRow probe = probeOf(*version);
        const auto range = w.LISTBYSERIES ? std::equal_range(rows.begin(), sortedEnd, probe, bySeriesKey)
                                          : std::equal_range(rows.begin(), sortedEnd, probe, byNameKey);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->POINTER == position) {
                rows.erase(it);
                return;
            }
        }
    }
    removeRows(w.ALLQUEUE, position);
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
    if (!onCategoryTab(w) || IndexUpkeep::compareKeyText(w.tabText(w.CURRENTTAB), w.CURRENTTEXT) == 0)
        return;
    for (int k = 1; k <= w.categoryCount(); ++k) {
        if (IndexUpkeep::compareKeyText(w.CATEGORYQUEUE.at(k).CATEGORY, w.CURRENTTEXT) == 0) {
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
    w.holdUndo(false);
}

void showAllTab(CatalogueWindow &w)
{
    dropFindTab(w);
    w.selectTabNumber(C::ALL);
    w.CURRENTTAB = C::ALL;
    w.CURRENTTEXT = allText();
    w.makeActive(w.ALLQUEUE, orderKey(w));
}

bool selectEntry(CatalogueWindow &w, qint64 position, const QString &displayKey, int near)
{
    const std::vector<IndexRow> &rows = w.ACTQUEUE->rows();
    const int count = static_cast<int>(rows.size());
    if (position != 0) {
        // The row is looked for where it is expected first, then everywhere.
        for (int row = near - 1; near > 0 && row <= near + 1; ++row) {
            if (row >= 1 && row <= count && rows[size_t(row - 1)].POINTER == position) {
                w.selectListRow(row);
                return true;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (rows[size_t(i)].POINTER == position) {
                w.selectListRow(i + 1);
                return true;
            }
        }
    }
    if (isBlank(displayKey))
        return false;
    for (int i = 0; i < count; ++i) {
        if (IndexUpkeep::compareKeyText(w.shownKeyOf(rows[size_t(i)]), displayKey) == 0) {
            w.selectListRow(i + 1);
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
    buildDisplayKeys(TL);
}

// ---- the index ----

void CatalogueWindow::buildIndex(bool withCategories)
{
    TABQUEUE.clear();
    // The purge removes the records that undo rows name.
    undoHistory_.clear();

    KeyedFile &file = TROVEL::file();
    if (!file.isOpen()) {
        ALLQUEUE.clear();
        return;
    }

    // Reading and purging form one transaction. When it cannot be begun the index is
    // built all the same and the purge waits for the next open.
    file.begin(1);
    const bool purging = Errors::code() == Errors::NoError;

    // One pass over the stored fields the index needs; the records to purge are noted
    // and removed after it.
    const StoredFields at;
    ScannedEntries scanned(LISTBYSERIES);
    scanned.entries.reserve(static_cast<size_t>(qMax<qint64>(0, file.records())));
    std::vector<qint64> purge;
    QHash<QByteArray, int> categories; // stored text -> its entry in scanned.categories
    bool header = true;
    const int keyField = LISTBYSERIES ? at.seriesKey : at.nameKey;
    QVector<int> wanted = {at.name, at.category, at.deleted, keyField};
    if (LISTBYSERIES)
        wanted << at.series << at.seriesNumber;
    file.scan(wanted, [&](qint64 position, const KeyedFile::StoredField *f) {
        if (header) {
            header = false; // the header record is never part of the index
            return true;
        }
        if (f[at.deleted].number != 0 || blankText(f[at.name])) {
            purge.push_back(position);
            return true;
        }
        int category = -1;
        const KeyedFile::StoredField &stored = f[at.category];
        if (!blankText(stored)) {
            const QByteArray raw = QByteArray::fromRawData(stored.utf8, stored.bytes);
            auto known = categories.constFind(raw);
            if (known == categories.constEnd()) {
                QString text = categoryOf(stored.text());
                int k = CATEGORYQUEUE.find(CategoryRow{text}, byCategory);
                if (k == 0 && withCategories)
                    k = CATEGORYQUEUE.insertSorted(CategoryRow{text}, byCategory);
                if (k > 0)
                    text = CATEGORYQUEUE.at(k).CATEGORY; // shared with its row
                scanned.categories.push_back(text);
                known = categories.insert(QByteArray(stored.utf8, stored.bytes), int(scanned.categories.size()) - 1);
            }
            category = known.value();
        }
        // Only the key of the current order is kept: switching the order rebuilds the
        // index, and rows inserted later carry both.
        scanned.add(position, f[keyField], f[at.name], LISTBYSERIES ? &f[at.series] : nullptr,
                    LISTBYSERIES ? &f[at.seriesNumber] : nullptr, category);
        return true;
    });
    const Errors::Saved readError = Errors::save();

    if (purging) {
        const TrovelRecord buffer = TL;
        for (qint64 position : purge) {
            file.get(position);
            if (Errors::code() == Errors::NoError)
                file.deleteRecord(); // a record that stays is purged next time
        }
        TL = buffer;
        Photos(file).dropOrphans(); // the photos of the records purged
        file.commit();
        if (Errors::code() != Errors::NoError)
            file.rollback();
    }

    // The rows are made in index order; the rows of the index made before lend their
    // strings.
    std::vector<IndexRow> &rows = ALLQUEUE.rows();
    const std::vector<quint32> order = scanned.sortedOrder();
    if (rows.size() > order.size())
        rows.resize(order.size());
    rows.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const ScannedEntries::Entry &e = scanned.entries[order[i]];
        if (i == rows.size())
            rows.emplace_back();
        IndexRow &row = rows[i];
        row.POINTER = e.position;
        assignStored(row.NAME, scanned.data(e.name), e.name.bytes);
        QString &key = LISTBYSERIES ? row.SERIESKEY : row.NAMEKEY;
        QString &otherKey = LISTBYSERIES ? row.NAMEKEY : row.SERIESKEY;
        assignStored(key, scanned.data(e.key), e.key.bytes);
        if (!otherKey.isNull())
            otherKey = QString();
        if (LISTBYSERIES) {
            assignStored(row.SERIES, scanned.data(e.series), e.series.bytes);
            assignStored(row.SERIESNUM, scanned.data(e.number), e.number.bytes);
        } else {
            if (!row.SERIES.isNull())
                row.SERIES = QString();
            if (!row.SERIESNUM.isNull())
                row.SERIESNUM = QString();
        }
        if (!row.SORTKEY.isNull())
            row.SORTKEY = QString();
        row.KEYTYPE = 0;
        if (e.category >= 0)
            row.CATEGORY = scanned.categories[size_t(e.category)];
        else if (!row.CATEGORY.isNull())
            row.CATEGORY = QString();
    }

    if (readError.code != Errors::NoError) {
        readError.restore();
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
            if (!row.CATEGORY.isEmpty() && IndexUpkeep::compareKeyText(row.CATEGORY, CURRENTTEXT) == 0)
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
    if (!keepShownEntryOnTabChange())
        return;
    // Leaving the find tab ends it.
    dropFindTab(*this);

    // Re-selecting the tab already shown changes nothing.
    CURRENTTAB = static_cast<qint16>(sheetValue(C::SHEET) + 31);
    SHEET = static_cast<qint16>(sheetValue(C::SHEET));
    const QString text = tabText(CURRENTTAB);
    if (IndexUpkeep::compareKeyText(text, CURRENTTEXT) == 0)
        return;

    DELETEPENDINGADD();

    if (CURRENTTAB == C::ALL) {
        CURRENTTEXT = allText();
        makeActive(ALLQUEUE, orderKey(*this));
    } else {
        CURRENTTEXT = text;
        makeActive(TABQUEUE, orderKey(*this));
        BUILDTABQUEUE(); // an empty tab is removed and ALL shown instead
    }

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
    // The first row whose initial's letter is at or after the letter; else the last. The
    // list is sorted by the field it shows, so the letters of its initials rise along it.
    // Rows added at the end, unsorted, never qualify.
    auto sortedEnd = rows.end();
    while (sortedEnd != rows.begin() && isAppendedRow(*(sortedEnd - 1)))
        --sortedEnd;
    const auto first = std::partition_point(rows.begin(), sortedEnd, [this](const IndexRow &row) {
        return letterOf(shownKeyOf(row)) < LETTER;
    });
    const int target = first != sortedEnd ? static_cast<int>(first - rows.begin()) + 1 : static_cast<int>(rows.size());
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
        makeActive(ALLQUEUE, orderKey(*this));
    } else if (onFindTab(*this)) {
        // The find list holds no category's rows: the window returns to ALL.
        showAllTab(*this);
    } else {
        CURRENTTEXT = tabText(CURRENTTAB);
        makeActive(TABQUEUE, orderKey(*this));
        BUILDTABQUEUE();
    }

    refreshList();
    if (!ACTQUEUE->isEmpty())
        selectListRow(1);
    DISPLAYSELECTION();
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    Dialogs::service().sound(Sound::Question);
}
