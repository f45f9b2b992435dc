#include "EntryTable.h"

#include "core/Collation.h"
#include "core/DisplayLocale.h"
#include "core/Picture.h"
#include "core/Text.h"

#include <QPoint>
#include <QVariantList>

#include <algorithm>
#include <cstring>

namespace
{

struct ColumnInfo {
    const char *caption;
    const char *field;   // the stored field, nullptr for Name
    const char *picture; // how the window shows the field
};

// In the order of EntryTable::Column; the captions are the window's prompts.
const ColumnInfo columns[EntryTable::ColumnCount] = {
    {"Name", nullptr, "s45"},
    {"Category", "CATEGORY", "s30"},
    {"Series", "SERIES", "s35"},
    {"Series #", "SERIESNUM", "s15"},
    {"Manufacturer", "MANUF", "s35"},
    {"Artist", "ARTIST", "s30"},
    {"Condition", "CONDITION", "s18"},
    {"Value", "VALUE", "N$9.2B"},
    {"Year Made", "YEAR", "s20"},
    {"Purchase Date", "PURDATE", "d1"},
    {"Purchase Price", "PURPRICE", "N$9.2B"},
    {"Location", "LOCATION", "s18"},
    {"Purchased From", "PURFROM", "s35"},
    {"Stock #", "CUSTOM1", "s35"},
    {"Custom1", "CUSTOM2", "s35"},
    {"Custom2", "CUSTOM3", "s35"},
    {"Lent To", "LENTTO", "s35"},
};

// Between the columns of a row's search text: no typed word holds it, so a word is found
// inside one column.
constexpr char ColumnSeparator = '\x1f';

bool isFormatted(int column)
{
    return column == EntryTable::Value || column == EntryTable::PurchasePrice ||
           column == EntryTable::PurchaseDate;
}

TextOrder orderOf(int column)
{
    const int field = EntryTable::fieldOf(column);
    return field < 0 ? TextOrder::Words : trovelDeclaration().fields.at(field).order;
}

} // namespace

EntryTable::EntryTable(EntryLists &lists, KeyedFile &file, QObject *parent)
    : QAbstractTableModel(parent), lists_(lists), file_(file)
{
    makePictures();
    lists_.setObserver(this);
    rebuild();
}

EntryTable::~EntryTable()
{
    lists_.setObserver(nullptr);
}

void EntryTable::makePictures()
{
    const DisplayLocale form = DisplayLocale::shown();
    pictures_.clear();
    for (const ColumnInfo &info : columns)
        pictures_.emplace_back(QLatin1String(info.picture), form);
}

int EntryTable::fieldOf(int column)
{
    if (column <= Name || column >= ColumnCount)
        return -1;
    return trovelDeclaration().fieldIndex(QLatin1String(columns[column].field));
}

QString EntryTable::defaultCaption(int column)
{
    return column >= 0 && column < ColumnCount ? QLatin1String(columns[column].caption) : QString();
}

QString EntryTable::caption(int column) const
{
    if (column >= StockNumber && column <= Custom2) {
        const QString &own = customCaptions_[size_t(column - StockNumber)];
        if (!isBlank(own))
            return clipped(own);
    }
    return defaultCaption(column);
}

void EntryTable::setCustomCaptions(const QString &stock, const QString &custom1,
                                   const QString &custom2)
{
    customCaptions_ = {stock, custom1, custom2};
    emit headerDataChanged(Qt::Horizontal, StockNumber, Custom2);
}

// ---- the texts ----

int EntryTable::knownSlot(qint64 position) const
{
    const auto it = slots_.find(position);
    return it == slots_.end() ? -1 : it->second;
}

int EntryTable::slotOf(qint64 position)
{
    const auto it = slots_.find(position);
    if (it != slots_.end())
        return it->second;
    const int slot = int(slots_.size());
    slots_.emplace(position, slot);
    return slot;
}

void EntryTable::setText(ColumnTexts &texts, int slot, const QString &text)
{
    if (texts.spans.size() <= size_t(slot))
        texts.spans.resize(size_t(slot) + 1);
    if (text.isEmpty()) {
        texts.spans[size_t(slot)] = Span();
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    texts.spans[size_t(slot)] = Span{quint32(texts.bytes.size()), quint32(utf8.size())};
    texts.bytes.append(utf8);
}

void EntryTable::loadColumns(const std::vector<int> &wantedColumns)
{
    std::vector<int> missing;
    for (int column : wantedColumns)
        if (column > Name && column < ColumnCount && !texts_[size_t(column)].loaded)
            missing.push_back(column);
    if (missing.empty() || !file_.isOpen())
        return;
    // Every live record's texts of the missing columns, in one pass over the file.
    const FileDecl &decl = file_.declaration();
    const int deleted = decl.fieldIndex(QLatin1String("DELETED"));
    QVector<int> fields{deleted};
    for (int column : missing) {
        fields << fieldOf(column);
        ColumnTexts &texts = texts_[size_t(column)];
        texts = ColumnTexts();
        texts.loaded = true;
        texts.spans.reserve(size_t(lists_.ALLQUEUE().count()) + 16);
    }
    bool header = true;
    file_.scan(fields, [&](qint64 position, const KeyedFile::StoredField *f) {
        if (header) { // the header record is no entry
            header = false;
            return true;
        }
        if (f[deleted].number != 0)
            return true;
        const int slot = slotOf(position);
        for (int column : missing) {
            const KeyedFile::StoredField &stored = f[fieldOf(column)];
            ColumnTexts &texts = texts_[size_t(column)];
            if (texts.spans.size() <= size_t(slot))
                texts.spans.resize(size_t(slot) + 1);
            int n = stored.bytes;
            while (n > 0 && stored.utf8[n - 1] == ' ')
                --n;
            texts.spans[size_t(slot)] = Span{quint32(texts.bytes.size()), quint32(n)};
            texts.bytes.append(stored.utf8, n);
        }
        return true;
    });
    Errors::clear(); // a read that failed part-way leaves the rest blank
    forgetSearchTexts();
}

// The entry in the record buffer is the one at the slot's position.
void EntryTable::keepFromBuffer(int slot)
{
    for (int column = Name + 1; column < ColumnCount; ++column) {
        ColumnTexts &texts = texts_[size_t(column)];
        if (texts.loaded)
            setText(texts, slot, clipped(TL.text(fieldOf(column))));
    }
}

QString EntryTable::storedText(int column, int slot) const
{
    const ColumnTexts &texts = texts_[size_t(column)];
    if (slot < 0 || size_t(slot) >= texts.spans.size())
        return QString();
    const Span s = texts.spans[size_t(slot)];
    return s.bytes == 0 ? QString()
                        : QString::fromUtf8(texts.bytes.constData() + s.at, qsizetype(s.bytes));
}

QString EntryTable::displayText(int column, const Row &row) const
{
    if (column == Name)
        return storedText(Name, row.slot);
    const QString stored = storedText(column, row.slot);
    return isFormatted(column) && !stored.isEmpty()
               ? pictures_[size_t(column)].format(stored).trimmed()
               : stored;
}

// ---- the filter ----

// The search form of the row's shown columns as UTF-8, joined by the separator. ASCII text
// needs only its capitals made small; the rest goes through Collation::searchForm, amounts
// and dates as they are shown (each shown value's form made once per build, in `formatted`).
void EntryTable::appendSearchText(QByteArray &out, const Row &row, FormCache *formatted) const
{
    bool first = true;
    for (int column : shown_) {
        if (!first)
            out.append(ColumnSeparator);
        first = false;
        const ColumnTexts &texts = texts_[size_t(column)];
        if (row.slot < 0 || size_t(row.slot) >= texts.spans.size())
            continue;
        const Span s = texts.spans[size_t(row.slot)];
        const char *p = texts.bytes.constData() + s.at;
        if (s.bytes == 0)
            continue;
        if (isFormatted(column)) {
            if (formatted) {
                auto &cache = (*formatted)[size_t(column)];
                auto it = cache.constFind(QByteArray::fromRawData(p, qsizetype(s.bytes)));
                if (it == cache.constEnd())
                    it = cache.insert(QByteArray(p, qsizetype(s.bytes)),
                                      Collation::searchForm(displayText(column, row)).toUtf8());
                out.append(it.value());
            } else {
                out.append(Collation::searchForm(displayText(column, row)).toUtf8());
            }
            continue;
        }
        unsigned char any = 0;
        for (quint32 i = 0; i < s.bytes; ++i)
            any |= static_cast<unsigned char>(p[i]);
        if (any < 0x80) {
            const qsizetype at = out.size();
            out.append(p, qsizetype(s.bytes));
            for (char *c = out.data() + at, *end = out.data() + out.size(); c != end; ++c)
                if (*c >= 'A' && *c <= 'Z')
                    *c = char(*c + 32);
        } else {
            out.append(Collation::searchForm(QString::fromUtf8(p, qsizetype(s.bytes))).toUtf8());
        }
    }
}

void EntryTable::keepSearchText(const Row &row, FormCache *formatted)
{
    if (searchSpans_.size() <= size_t(row.slot)) {
        searchSpans_.resize(size_t(row.slot) + 1);
        searchHas_.resize(size_t(row.slot) + 1);
    }
    searchHas_[size_t(row.slot)] = true;
    const qsizetype at = searchBytes_.size();
    appendSearchText(searchBytes_, row, formatted);
    searchSpans_[size_t(row.slot)] = Span{quint32(at), quint32(searchBytes_.size() - at)};
}

void EntryTable::forgetSearchTexts()
{
    searchBytes_.clear();
    searchSpans_.clear();
    searchHas_.clear();
    searchBuilt_ = false;
}

// The search texts of the rows that have none yet: those made for another list (a tab
// left and shown again) stay, since a record's texts never change.
void EntryTable::buildSearchTexts()
{
    if (searchBytes_.isEmpty()) {
        qsizetype bytes = 0;
        for (int column : shown_)
            bytes += texts_[size_t(column)].bytes.size() + qsizetype(order_.size());
        searchBytes_.reserve(bytes + bytes / 8);
    }
    FormCache formatted;
    for (const Row &row : order_)
        if (size_t(row.slot) >= searchHas_.size() || !searchHas_[size_t(row.slot)])
            keepSearchText(row, &formatted);
    searchBuilt_ = true;
}

bool EntryTable::accepts(const Row &row) const
{
    if (words_.empty())
        return true;
    const int slot = row.slot;
    if (slot < 0 || size_t(slot) >= searchSpans_.size())
        return false;
    const Span s = searchSpans_[size_t(slot)];
    const char *text = searchBytes_.constData() + s.at;
    for (const QByteArray &word : words_)
        if (!memmem(text, s.bytes, word.constData(), size_t(word.size())))
            return false;
    return true;
}

void EntryTable::setFilter(const QString &text)
{
    std::vector<QByteArray> words;
    for (const QString &word :
         Collation::searchForm(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.push_back(word.toUtf8());
    const bool narrower = !words_.empty() && words.size() >= words_.size() &&
                          std::equal(words_.begin(), words_.end() - 1, words.begin()) &&
                          words[words_.size() - 1].contains(words_.back());
    filterText_ = text;
    if (words == words_)
        return;
    words_ = std::move(words);
    if (!words_.empty() && !searchBuilt_)
        buildSearchTexts();
    beginResetModel();
    if (narrower) {
        // Every row the narrower filter keeps, the last one kept too.
        view_.erase(std::remove_if(view_.begin(), view_.end(),
                                   [this](const Row &r) { return !accepts(r); }),
                    view_.end());
    } else {
        rebuildView();
    }
    endResetModel();
}

// ---- the order ----

int EntryTable::compareColumn(int column, const Row &a, const Row &b) const
{
    const ColumnTexts &texts = texts_[size_t(column)];
    const int sa = a.slot, sb = b.slot;
    const Span x = sa >= 0 && size_t(sa) < texts.spans.size() ? texts.spans[size_t(sa)] : Span();
    const Span y = sb >= 0 && size_t(sb) < texts.spans.size() ? texts.spans[size_t(sb)] : Span();
    const char *px = texts.bytes.constData() + x.at;
    const char *py = texts.bytes.constData() + y.at;
    switch (orderOf(column)) {
    case TextOrder::Numbers:
        // A blank amount or date after every value, as a blank series number is.
        if ((x.bytes == 0) != (y.bytes == 0))
            return x.bytes == 0 ? 1 : -1;
        return Collation::compareNumbersUtf8(px, int(x.bytes), py, int(y.bytes));
    case TextOrder::Numbered:
        return Collation::compareNumberedUtf8(px, int(x.bytes), py, int(y.bytes));
    case TextOrder::Words:
        break;
    }
    if ((x.bytes == 0) != (y.bytes == 0))
        return x.bytes == 0 ? 1 : -1;
    return Collation::compareUtf8(px, int(x.bytes), py, int(y.bytes), false);
}

bool EntryTable::before(const Row &a, const Row &b) const
{
    int c = sortColumn_ == Name ? 0 : compareColumn(sortColumn_, a, b);
    if (c == 0)
        c = a.source < b.source ? -1 : (a.source > b.source ? 1 : 0);
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
}

EntryTable::Row EntryTable::rowAt(int source)
{
    const IndexRow &row = lists_.ACTQUEUE().at(source + 1);
    const Row r{source, slotOf(row.POINTER), row.POINTER};
    setText(texts_[Name], r.slot, lists_.shownKeyOf(row));
    return r;
}

void EntryTable::forgetTexts()
{
    for (ColumnTexts &texts : texts_)
        texts.loaded = false;
    std::vector<int> wanted = shown_;
    wanted.push_back(sortColumn_);
    loadColumns(wanted);
}

void EntryTable::rebuild()
{
    const Queue<IndexRow> &active = lists_.ACTQUEUE();
    bool unknown = false;
    for (int i = 0; i < active.count() && !unknown; ++i)
        unknown = knownSlot(active.at(i + 1).POINTER) < 0;
    if (unknown) // rows this model has not seen: the texts are read again
        forgetTexts();
    order_.clear();
    order_.reserve(size_t(active.count()));
    texts_[Name] = ColumnTexts(); // the display keys, as the active list shows them
    for (int i = 0; i < active.count(); ++i)
        order_.push_back(rowAt(i));
    if (lists_.ACTSHOWS() != searchShows_) { // the names are other keys
        searchShows_ = lists_.ACTSHOWS();
        forgetSearchTexts();
    }
    searchBuilt_ = false;
    if (!words_.empty())
        buildSearchTexts();
    if (sortColumn_ != Name) {
        std::stable_sort(order_.begin(), order_.end(),
                         [this](const Row &a, const Row &b) { return before(a, b); });
    } else if (sortOrder_ == Qt::DescendingOrder) {
        std::reverse(order_.begin(), order_.end());
    }
    rebuildView();
}

void EntryTable::rebuildView()
{
    view_.clear();
    if (words_.empty()) {
        view_ = order_;
        return;
    }
    for (const Row &row : order_)
        if (accepts(row))
            view_.push_back(row);
}

void EntryTable::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<qint64> positions;
    positions.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        positions.push_back(index.row() >= 0 && size_t(index.row()) < view_.size()
                                ? view_[size_t(index.row())].position
                                : 0);
    sortColumn_ = column;
    sortOrder_ = order;
    loadColumns({column});
    rebuild();
    // The rows the view keeps (its selection, its current row) follow their entries.
    std::unordered_map<qint64, int> rowOfPosition;
    rowOfPosition.reserve(view_.size());
    for (size_t i = 0; i < view_.size(); ++i)
        rowOfPosition.emplace(view_[i].position, int(i));
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        const auto it = rowOfPosition.find(positions[size_t(i)]);
        after << (it == rowOfPosition.end() ? QModelIndex()
                                            : index(it->second, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EntryTable::setShownColumns(const std::vector<int> &columns)
{
    std::vector<int> shown{Name};
    for (int column : columns)
        if (column > Name && column < ColumnCount &&
            std::find(shown.begin(), shown.end(), column) == shown.end())
            shown.push_back(column);
    if (shown == shown_)
        return;
    shown_ = shown;
    loadColumns(shown_);
    forgetSearchTexts();
    if (!words_.empty()) {
        buildSearchTexts();
        beginResetModel();
        rebuildView();
        endResetModel();
    } else {
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
}

void EntryTable::refreshDisplay()
{
    makePictures();
    forgetSearchTexts();
    if (!words_.empty())
        buildSearchTexts();
    beginResetModel();
    rebuildView();
    endResetModel();
}

// ---- the model ----

int EntryTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(view_.size());
}

int EntryTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EntryTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(view_.size()) || index.column() >= ColumnCount)
        return QVariant();
    const Row &row = view_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.column(), row);
    case PositionRole:
        return row.position;
    case Qt::TextAlignmentRole:
        if (index.column() == Value || index.column() == PurchasePrice)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case MatchesRole: {
        QVariantList matches;
        if (words_.empty())
            return matches;
        const QString text = displayText(index.column(), row);
        std::vector<int> from;
        const QString form = Collation::searchForm(text, &from);
        for (const QByteArray &word : words_) {
            const QString w = QString::fromUtf8(word);
            for (qsizetype at = form.indexOf(w); at >= 0; at = form.indexOf(w, at + w.size())) {
                const int first = from[size_t(at)];
                const int last = from[size_t(at + w.size() - 1)];
                matches << QPoint(first, last - first + (text.at(last).isHighSurrogate() ? 2 : 1));
            }
        }
        return matches;
    }
    default:
        return QVariant();
    }
}

QVariant EntryTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return caption(section);
}

double EntryTable::shownValue() const
{
    const ColumnTexts &texts = texts_[Value];
    if (!texts.loaded)
        return 0;
    double sum = 0;
    for (const Row &row : view_) {
        const int slot = row.slot;
        if (slot < 0 || size_t(slot) >= texts.spans.size())
            continue;
        const Span s = texts.spans[size_t(slot)];
        bool ok = false;
        const double v = QByteArray::fromRawData(texts.bytes.constData() + s.at, qsizetype(s.bytes))
                             .toDouble(&ok);
        if (ok)
            sum += v;
    }
    return sum;
}

int EntryTable::listRow(int row) const
{
    return row >= 0 && size_t(row) < view_.size() ? view_[size_t(row)].source + 1 : 0;
}

int EntryTable::tableRow(int listRow) const
{
    return indexOf(view_, listRow - 1);
}

int EntryTable::letterRow(int letter) const
{
    if (view_.empty() || orderOf(sortColumn_) != TextOrder::Words)
        return -1;
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    // Rows that Add and Copy appended stand after the sorted ones in the list's own order.
    for (size_t i = 0; i < view_.size(); ++i) {
        const int initial = Collation::initialLetter(displayText(sortColumn_, view_[i]));
        if (ascending ? initial >= letter : initial <= letter)
            return int(i);
    }
    return int(view_.size()) - 1;
}

// ---- told by the lists ----

int EntryTable::indexOf(const std::vector<Row> &rows, int source)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].source == source)
            return int(i);
    return -1;
}

void EntryTable::shiftFrom(std::vector<Row> &rows, int source, int by) const
{
    for (Row &r : rows)
        if (r.source >= source)
            r.source += by;
}

int EntryTable::placeOf(const std::vector<Row> &rows, const Row &row) const
{
    if (sortColumn_ == Name) { // the list's own order (or its reverse)
        const auto at =
            sortOrder_ == Qt::AscendingOrder
                ? std::lower_bound(rows.begin(), rows.end(), row,
                                   [](const Row &a, const Row &b) { return a.source < b.source; })
                : std::lower_bound(rows.begin(), rows.end(), row,
                                   [](const Row &a, const Row &b) { return a.source > b.source; });
        return int(at - rows.begin());
    }
    return int(std::lower_bound(rows.begin(), rows.end(), row,
                                [this](const Row &a, const Row &b) { return before(a, b); }) -
               rows.begin());
}

void EntryTable::rowInserted(EntryLists::List list, int listRow, bool fromBuffer)
{
    const Queue<IndexRow> &rows =
        list == EntryLists::List::All ? lists_.ALLQUEUE() : lists_.TABQUEUE();
    const qint64 position = rows.at(listRow).POINTER;
    if (fromBuffer)
        keepFromBuffer(slotOf(position));
    if (!isActive(list))
        return;
    if (knownSlot(position) < 0) // an entry never seen: its texts are read with every other's
        forgetTexts();
    const Row row = rowAt(listRow - 1);
    shiftFrom(order_, row.source, 1);
    order_.insert(order_.begin() + placeOf(order_, row), row);
    shiftFrom(view_, row.source, 1);
    if (searchBuilt_)
        keepSearchText(row, nullptr);
    if (!accepts(row))
        return;
    const int at = placeOf(view_, row);
    beginInsertRows(QModelIndex(), at, at);
    view_.insert(view_.begin() + at, row);
    endInsertRows();
}

void EntryTable::rowRemoved(EntryLists::List list, int listRow)
{
    if (!isActive(list))
        return;
    const int source = listRow - 1;
    const int inOrder = indexOf(order_, source);
    if (inOrder >= 0)
        order_.erase(order_.begin() + inOrder);
    shiftFrom(order_, source + 1, -1);
    const int at = indexOf(view_, source);
    if (at >= 0) {
        beginRemoveRows(QModelIndex(), at, at);
        view_.erase(view_.begin() + at);
        shiftFrom(view_, source + 1, -1);
        endRemoveRows();
    } else {
        shiftFrom(view_, source + 1, -1);
    }
}

void EntryTable::rowReplaced(EntryLists::List list, int from, int to)
{
    const Queue<IndexRow> &rows =
        list == EntryLists::List::All ? lists_.ALLQUEUE() : lists_.TABQUEUE();
    const qint64 position = rows.at(to).POINTER;
    const int slot = slotOf(position);
    keepFromBuffer(slot);
    if (!isActive(list))
        return;
    setText(texts_[Name], slot, lists_.shownKeyOf(rows.at(to)));
    const int oldAt = indexOf(view_, from - 1);
    // The lists without the old row, then with the new one.
    auto replaced = [&](std::vector<Row> rowsNow, bool filtered) {
        const int i = indexOf(rowsNow, from - 1);
        if (i >= 0)
            rowsNow.erase(rowsNow.begin() + i);
        shiftFrom(rowsNow, from, -1);
        shiftFrom(rowsNow, to - 1, 1);
        const Row row{to - 1, slot, position};
        if (!filtered || accepts(row))
            rowsNow.insert(rowsNow.begin() + placeOf(rowsNow, row), row);
        return rowsNow;
    };
    if (searchBuilt_)
        keepSearchText(Row{to - 1, slot, position}, nullptr);
    order_ = replaced(std::move(order_), false);
    std::vector<Row> next = replaced(view_, true);
    const int newAt = indexOf(next, to - 1);
    if (oldAt >= 0 && newAt >= 0 && oldAt == newAt) {
        view_.swap(next);
        emit dataChanged(index(newAt, 0), index(newAt, ColumnCount - 1));
    } else if (oldAt >= 0 && newAt >= 0) {
        beginMoveRows(QModelIndex(), oldAt, oldAt, QModelIndex(),
                      newAt > oldAt ? newAt + 1 : newAt);
        view_.swap(next);
        endMoveRows();
        emit dataChanged(index(newAt, 0), index(newAt, ColumnCount - 1));
    } else if (oldAt >= 0) {
        beginRemoveRows(QModelIndex(), oldAt, oldAt);
        view_.swap(next);
        endRemoveRows();
    } else if (newAt >= 0) {
        beginInsertRows(QModelIndex(), newAt, newAt);
        view_.swap(next);
        endInsertRows();
    } else {
        view_.swap(next);
    }
}

void EntryTable::entriesRead()
{
    slots_.clear();
    for (ColumnTexts &texts : texts_) {
        const bool loaded = texts.loaded;
        texts = ColumnTexts();
        texts.loaded = loaded;
    }
    forgetSearchTexts();
}

void EntryTable::listReset(EntryLists::List list)
{
    if (!isActive(list))
        return;
    beginResetModel();
    rebuild();
    endResetModel();
}
