#include "EntryLists.h"

#include "core/Collation.h"
#include "core/Photos.h"
#include "core/Text.h"
#include "core/DisplayKeys.h"

#include <QHash>
#include <QtEndian>

#include <unordered_set>

#include <algorithm>
#include <cstring>

namespace {

constexpr int CategoryWidth = 24;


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
    const int c = EntryLists::compareKeys(a.NAMEKEY, b.NAMEKEY);
    return c < 0 || (c == 0 && EntryLists::compareKeys(a.NAME, b.NAME) < 0);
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
    const int c = EntryLists::compareKeys(a.SORTKEY, b.SORTKEY);
    return c < 0 || (c == 0 && EntryLists::compareKeys(a.NAME, b.NAME) < 0);
}

bool byCategory(const CategoryRow &a, const CategoryRow &b)
{
    return EntryLists::compareKeys(a.CATEGORY, b.CATEGORY) < 0;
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
// Where the rows that Add and Copy appended begin: the end of the sorted rows.
template <typename Rows>
auto appendedRowsBegin(Rows &rows)
{
    auto end = rows.end();
    while (end != rows.begin() && isAppendedRow(*(end - 1)))
        --end;
    return end;
}

template <typename Less>
int insertSortedBeforeAppended(Queue<IndexRow> &list, const IndexRow &row, Less less)
{
    std::vector<IndexRow> &rows = list.rows();
    const auto at = rows.insert(std::upper_bound(rows.begin(), appendedRowsBegin(rows), row, less), row);
    return static_cast<int>(at - rows.begin()) + 1;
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


// The letter button of a display key's initial: 1 for A to 26 for Z, accented or not.
qint32 letterOf(const QString &displayKey) { return Collation::initialLetter(displayKey); }

} // namespace

IndexRow EntryLists::rowOfRecord(qint64 position)
{
    IndexRow row;
    row.POINTER = position;
    row.SERIESKEY = TL.SERIESKEY;
    row.NAMEKEY = TL.NAMEKEY;
    row.NAME = TL.NAME;
    row.CATEGORY = EntryLists::categoryOf(TL.CATEGORY);
    row.SERIES = TL.SERIES;
    row.SERIESNUM = TL.SERIESNUM;
    return row;
}

namespace {


} // namespace

const QString &EntryLists::shownKeyOf(const IndexRow &row) const
{
    switch (shows_) {
    case ShownKey::SeriesKey:
        return row.SERIESKEY;
    case ShownKey::SortKey:
        return row.SORTKEY;
    case ShownKey::NameKey:
        break;
    }
    return row.NAMEKEY;
}

int EntryLists::compareKeys(const QString &a, const QString &b) { return Collation::compare(a, b); }

QString EntryLists::categoryOf(const QString &category)
{
    return clipped(cutTo(category, CategoryWidth));
}

// ---- reading ----

Errors::Saved EntryLists::build(KeyedFile &file, bool bySeries, bool withCategories)
{
    tab_.clear();
    tabCategory_ = QString();
    bySeries_ = bySeries;
    if (observer_)
        observer_->entriesRead();
    if (!file.isOpen()) {
        all_.clear();
        tellReset(List::All);
        tellReset(List::Tab);
        return Errors::Saved();
    }

    // Reading and purging form one transaction. When it cannot be begun the index is
    // built all the same and the purge waits for the next open.
    file.begin(1);
    const bool purging = Errors::code() == Errors::NoError;

    // One pass over the stored fields the index needs; the records to purge are noted
    // and removed after it.
    const StoredFields at;
    ScannedEntries scanned(bySeries);
    scanned.entries.reserve(static_cast<size_t>(qMax<qint64>(0, file.records())));
    std::vector<qint64> purge;
    QHash<QByteArray, int> categories; // stored text -> its entry in scanned.categories
    bool header = true;
    const int keyField = bySeries ? at.seriesKey : at.nameKey;
    QVector<int> wanted = {at.name, at.category, at.deleted, keyField};
    if (bySeries)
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
                int k = categories_.find(CategoryRow{text}, byCategory);
                if (k == 0 && withCategories)
                    k = categories_.insertSorted(CategoryRow{text}, byCategory);
                if (k > 0)
                    text = categories_.at(k).CATEGORY; // shared with its row
                scanned.categories.push_back(text);
                known = categories.insert(QByteArray(stored.utf8, stored.bytes), int(scanned.categories.size()) - 1);
            }
            category = known.value();
        }
        // Only the key of the current order is kept: switching the order rebuilds the
        // index, and rows inserted later carry both.
        scanned.add(position, f[keyField], f[at.name], bySeries ? &f[at.series] : nullptr,
                    bySeries ? &f[at.seriesNumber] : nullptr, category);
        return true;
    });
    const Errors::Saved readError = Errors::save();

    if (purging) {
        const TrovelRecord buffer = TL;
        Photos photos(file);
        for (qint64 position : purge) {
            file.get(position);
            if (Errors::code() == Errors::NoError)
                file.deleteRecord(); // a record that stays is purged next time
            if (Errors::code() == Errors::NoError)
                photos.removeAll(position); // its photos go with it
        }
        TL = buffer;
        file.commit();
        if (Errors::code() != Errors::NoError)
            file.rollback();
    }

    // The rows are made in index order; the rows of the index made before lend their
    // strings.
    std::vector<IndexRow> &rows = all_.rows();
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
        QString &key = bySeries ? row.SERIESKEY : row.NAMEKEY;
        QString &otherKey = bySeries ? row.NAMEKEY : row.SERIESKEY;
        assignStored(key, scanned.data(e.key), e.key.bytes);
        if (!otherKey.isNull())
            otherKey = QString();
        if (bySeries) {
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

    tellReset(List::All);
    tellReset(List::Tab);
    return readError;
}

void EntryLists::clearRows()
{
    all_.clear();
    tab_.clear();
    tabCategory_ = QString();
    if (observer_)
        observer_->entriesRead();
    tellReset(List::All);
    tellReset(List::Tab);
}

void EntryLists::tellInserted(List list, int row, bool fromBuffer)
{
    if (observer_)
        observer_->rowInserted(list, row, fromBuffer);
}

void EntryLists::tellRemoved(List list, int row)
{
    if (observer_)
        observer_->rowRemoved(list, row);
}

void EntryLists::tellReset(List list)
{
    if (observer_)
        observer_->listReset(list);
}

void EntryLists::clearCategories() { categories_.clear(); }

// ---- the active list ----

void EntryLists::makeActive(List list, ShownKey shows)
{
    const bool changed = active_ != list || shows_ != shows;
    active_ = list;
    shows_ = shows;
    if (changed)
        tellReset(list);
}

int EntryLists::rowOf(qint64 position, const QString &displayKey, int near) const
{
    const std::vector<IndexRow> &rows = ACTQUEUE().rows();
    const int count = static_cast<int>(rows.size());
    if (position != 0) {
        // The row is looked for where it is expected first, then everywhere.
        for (int row = near - 1; near > 0 && row <= near + 1; ++row)
            if (row >= 1 && row <= count && rows[size_t(row - 1)].POINTER == position)
                return row;
        for (int i = 0; i < count; ++i)
            if (rows[size_t(i)].POINTER == position)
                return i + 1;
    }
    if (isBlank(displayKey))
        return 0;
    for (int i = 0; i < count; ++i)
        if (compareKeys(shownKeyOf(rows[size_t(i)]), displayKey) == 0)
            return i + 1;
    return 0;
}

int EntryLists::letterRow(qint32 letter) const
{
    const std::vector<IndexRow> &rows = ACTQUEUE().rows();
    if (rows.empty())
        return 0;
    // The list is sorted by the field it shows, so the letters of its initials rise along
    // it. Rows added at the end, unsorted, never qualify.
    const auto end = appendedRowsBegin(rows);
    const auto first = std::partition_point(rows.begin(), end, [this, letter](const IndexRow &row) {
        return letterOf(shownKeyOf(row)) < letter;
    });
    return first != end ? static_cast<int>(first - rows.begin()) + 1 : static_cast<int>(rows.size());
}

void EntryLists::appendPending(qint64 position)
{
    IndexRow row;
    row.POINTER = position;
    Queue<IndexRow> &list = active_ == List::All ? all_ : tab_;
    list.append(row);
    tellInserted(active_, list.count(), true);
}

// ---- one entry changed ----

QString EntryLists::sharedCategory(const QString &category) const
{
    // The category text as CATEGORYQUEUE holds it, shared with its row when there is one,
    // so that 100,000 rows of a few categories hold a few strings.
    if (category.isEmpty())
        return category;
    const int k = categories_.find(CategoryRow{category}, byCategory);
    return k > 0 ? categories_.at(k).CATEGORY : category;
}

int EntryLists::insertRow(qint64 position)
{
    IndexRow row = rowOfRecord(position);
    row.CATEGORY = sharedCategory(row.CATEGORY);
    const int at = bySeries_ ? insertSortedBeforeAppended(all_, row, bySeriesKey)
                             : insertSortedBeforeAppended(all_, row, byNameKey);
    tellInserted(List::All, at, true);
    return at;
}

void EntryLists::removeRows(List list, qint64 position)
{
    std::vector<IndexRow> &rows = (list == List::All ? all_ : tab_).rows();
    for (size_t i = rows.size(); i-- > 0;) {
        if (rows[i].POINTER == position) {
            rows.erase(rows.begin() + std::ptrdiff_t(i));
            tellRemoved(list, int(i) + 1);
        }
    }
}

int EntryLists::replaceIndexedRow(qint64 oldPosition, const TrovelRecord &oldVersion, qint64 newPosition)
{
    std::vector<IndexRow> &rows = all_.rows();
    const auto end = appendedRowsBegin(rows);
    const IndexRow probe = probeOf(oldVersion);
    const auto less = bySeries_ ? bySeriesKey : byNameKey;
    const auto range = std::equal_range(rows.begin(), end, probe, less);
    auto old = std::find_if(range.first, range.second, [oldPosition](const IndexRow &r) { return r.POINTER == oldPosition; });
    if (old == range.second) {
        removeIndexedRow(oldPosition, &oldVersion);
        return insertRow(newPosition);
    }
    // The row moves to the new version's place; only the rows in between shift.
    const int from = static_cast<int>(old - rows.begin()) + 1;
    IndexRow row = rowOfRecord(newPosition);
    row.CATEGORY = sharedCategory(row.CATEGORY);
    auto place = std::upper_bound(rows.begin(), end, row, less);
    if (place > old) {
        --place; // counted without the old row
        std::rotate(old, old + 1, place + 1);
    } else {
        std::rotate(place, old, old + 1);
    }
    *place = std::move(row);
    const int to = static_cast<int>(place - rows.begin()) + 1;
    if (observer_)
        observer_->rowReplaced(List::All, from, to);
    return to;
}

void EntryLists::removeIndexedRow(qint64 position, const TrovelRecord *version)
{
    std::vector<IndexRow> &rows = all_.rows();
    // Rows that Add or Copy appended stand at the end.
    auto end = rows.end();
    while (end != rows.begin() && isAppendedRow(*(end - 1))) {
        --end;
        if (end->POINTER == position) {
            const int row = static_cast<int>(end - rows.begin()) + 1;
            rows.erase(end);
            tellRemoved(List::All, row);
            return;
        }
    }
    // A sorted row is found by its keys; the whole list is searched when it is not there.
    if (version) {
        const IndexRow probe = probeOf(*version);
        const auto range = bySeries_ ? std::equal_range(rows.begin(), end, probe, bySeriesKey)
                                     : std::equal_range(rows.begin(), end, probe, byNameKey);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->POINTER == position) {
                const int row = static_cast<int>(it - rows.begin()) + 1;
                rows.erase(it);
                tellRemoved(List::All, row);
                return;
            }
        }
    }
    removeRows(List::All, position);
}

// ---- the tab's list ----

void EntryLists::buildTab(const QString &category)
{
    // The same category's list made again (after a change of one of its entries) is told
    // as the rows that left it and those that joined it; another category's as anew.
    const bool again =
        observer_ && !tabCategory_.isNull() && compareKeys(tabCategory_, category) == 0;
    std::vector<IndexRow> before;
    if (again)
        before.swap(tab_.rows());
    tab_.clear();
    tabCategory_ = category.isNull() ? QString(QLatin1String("")) : category;
    for (const IndexRow &row : all_.rows())
        if (!row.CATEGORY.isEmpty() && compareKeys(row.CATEGORY, category) == 0)
            tab_.append(row);
    if (!again) {
        tellReset(List::Tab);
        return;
    }
    // The rows both lists hold keep their order (ALLQUEUE's): the rows that left are told
    // from the last, then those that joined from the first.
    const std::vector<IndexRow> &after = tab_.rows();
    std::unordered_set<qint64> inBefore, inAfter;
    inBefore.reserve(before.size());
    inAfter.reserve(after.size());
    for (const IndexRow &row : before)
        inBefore.insert(row.POINTER);
    for (const IndexRow &row : after)
        inAfter.insert(row.POINTER);
    for (size_t i = before.size(); i-- > 0;)
        if (!inAfter.count(before[i].POINTER))
            tellRemoved(List::Tab, int(i) + 1);
    for (size_t i = 0; i < after.size(); ++i)
        if (!inBefore.count(after[i].POINTER))
            tellInserted(List::Tab, int(i) + 1, false);
}

void EntryLists::setFound(std::vector<IndexRow> rows)
{
    tab_.clear();
    tab_.rows() = std::move(rows);
    tabCategory_ = QString();
    tellReset(List::Tab);
}

void EntryLists::insertFound(qint64 position)
{
    IndexRow row = rowOfRecord(position);
    row.SORTKEY = TL.NAMEKEY;
    row.KEYTYPE = 1;
    if (isBlank(TL.NAMEKEY)) {
        row.SORTKEY = TL.SERIESKEY;
        row.KEYTYPE = 2;
    } else {
        row.NAME.clear();
    }
    tellInserted(List::Tab, insertSortedBeforeAppended(tab_, row, bySortKey), true);
}

// ---- categories ----

int EntryLists::categoryNumber(const QString &category) const
{
    for (int k = 1; k <= categories_.count(); ++k)
        if (compareKeys(categories_.at(k).CATEGORY, category) == 0)
            return k;
    return 0;
}

bool EntryLists::addCategoryOfRecord()
{
    const QString category = categoryOf(TL.CATEGORY);
    if (category.isEmpty() || categories_.find(CategoryRow{category}, byCategory) != 0)
        return false;
    categories_.insertSorted(CategoryRow{category}, byCategory);
    return true;
}

bool EntryLists::removeCategory(int number) { return categories_.remove(number); }
