#pragma once
// The active entry list (EntryLists) as a table for a view: Name first (the list's display
// key, the series with it where the list shows it), then a column for each field a user may
// pick. The model sorts by any column in the program's orders (Collation.h: names and texts
// as words, amounts and dates as numbers, series numbers and years as numbered text) and
// keeps only the rows that hold every word of a filter, case and accents set aside.
//
// The lists tell the model of each change of their rows (EntryListsObserver), and the model
// tells the view of exactly the rows that came, went or moved; only a list made anew, a new
// sort or a new filter resets it.
//
// A column's texts are read from the file in one pass when the column is first shown or
// sorted by, and kept as stored (UTF-8, by record position: a stored record never changes)
// together with their search form; a cell's display text is made only when the view asks
// for it, for the rows on screen.
#include "EntryLists.h"
#include "core/FieldCaptions.h"
#include "core/Picture.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <unordered_map>
#include <vector>

class EntryTable : public QAbstractTableModel, public EntryListsObserver
{
public:
    enum Column {
        Name,
        Category,
        Series,
        SeriesNumber,
        Manufacturer,
        Artist,
        Condition,
        Value,
        YearMade,
        PurchaseDate,
        PurchasePrice,
        Location,
        PurchasedFrom,
        StockNumber,
        Custom1,
        Custom2,
        LentTo,
        ColumnCount
    };
    // The record position of a row (qint64), for any column.
    static constexpr int PositionRole = Qt::UserRole + 1;
    // The characters of the display text that hold a filter word: a QVariantList of
    // QPoint(first index, length).
    static constexpr int MatchesRole = Qt::UserRole + 2;

    EntryTable(EntryLists &lists, KeyedFile &file, QObject *parent = nullptr);
    ~EntryTable() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The caption of a column: its own name, or the one the collection gave a custom field.
    QString caption(int column) const;
    static QString defaultCaption(int column);
    // The captions the collection gave its custom fields (Stock #, Custom1, Custom2); a
    // blank one leaves the default.
    void setCustomCaptions(const QString &stock, const QString &custom1, const QString &custom2);
    void setCustomCaptions(const FieldCaptions &captions)
    {
        setCustomCaptions(captions.own[0], captions.own[1], captions.own[2]);
    }
    // The stored field a column shows (its index in the file's declaration); -1 for Name.
    static int fieldOf(int column);

    // The columns the view shows: the filter looks in these. Name is always among them.
    void setShownColumns(const std::vector<int> &columns);
    const std::vector<int> &shownColumns() const { return shown_; }

    // Rows holding every word of `text` in a shown column, case and accents set aside;
    // blank: every row.
    void setFilter(const QString &text);
    QString filter() const { return filterText_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Rows shown and rows in the active list.
    int shownCount() const { return int(view_.size()); }
    int totalCount() const { return lists_.ACTQUEUE().count(); }
    // The sum of the Value column over the rows shown.
    double shownValue() const;

    // The row of the active list (from 1) shown at table row `row` (from 0), 0 for none;
    // the table row of a list row, -1 when the filter hides it.
    int listRow(int row) const;
    int tableRow(int listRow) const;
    // The first table row whose text in the sorted column begins at or after the letter
    // (1 A to 26 Z), in the direction of the sort, else the last row; -1 when the sorted
    // column holds no text or the table is empty.
    int letterRow(int letter) const;

    // The display form of amounts and dates changed: the texts are made again.
    void refreshDisplay();

    // ---- EntryListsObserver ----
    void rowInserted(EntryLists::List list, int row, bool fromBuffer) override;
    void rowRemoved(EntryLists::List list, int row) override;
    void rowReplaced(EntryLists::List list, int from, int to) override;
    void listReset(EntryLists::List list) override;
    void entriesRead() override;

private:
    struct Span {
        quint32 at = 0;
        quint32 bytes = 0;
    };
    // One column's texts, by slot (a record position's number in this model).
    struct ColumnTexts {
        bool loaded = false;
        QByteArray bytes;
        std::vector<Span> spans;
    };
    // A row as the model orders it: its row in the active list (from 0) and its position.
    struct Row {
        int source;
        int slot;
        qint64 position;
    };

    bool isActive(EntryLists::List list) const
    {
        return list == (lists_.allIsActive() ? EntryLists::List::All : EntryLists::List::Tab);
    }
    int slotOf(qint64 position);
    int knownSlot(qint64 position) const;
    void loadColumns(const std::vector<int> &columns);
    void keepFromBuffer(int slot);
    void setText(ColumnTexts &texts, int slot, const QString &text);
    QString storedText(int column, int slot) const;
    QString displayText(int column, const Row &row) const;
    using FormCache = std::array<QHash<QByteArray, QByteArray>, ColumnCount>;
    void appendSearchText(QByteArray &out, const Row &row, FormCache *formatted) const;
    void keepSearchText(const Row &row, FormCache *formatted);
    void buildSearchTexts();
    void forgetSearchTexts();
    bool accepts(const Row &row) const;
    bool before(const Row &a, const Row &b) const;
    int compareColumn(int column, const Row &a, const Row &b) const;
    Row rowAt(int source);
    void forgetTexts();
    void makePictures();
    void rebuild();
    void rebuildView();
    void shiftFrom(std::vector<Row> &rows, int source, int by) const;
    int placeOf(const std::vector<Row> &rows, const Row &row) const;
    static int indexOf(const std::vector<Row> &rows, int source);

    EntryLists &lists_;
    KeyedFile &file_;
    std::unordered_map<qint64, int> slots_;
    std::array<ColumnTexts, ColumnCount> texts_;
    // The search form of each slot's shown columns, joined by a unit separator.
    QByteArray searchBytes_;
    std::vector<Span> searchSpans_;
    std::vector<bool> searchHas_;
    bool searchBuilt_ = false; // every row of order_ has its search text
    ShownKey searchShows_ = ShownKey::NameKey;
    std::vector<int> shown_{Name};
    std::array<QString, 3> customCaptions_;
    std::vector<Picture> pictures_; // each column's, in the display form shown
    QString filterText_;
    std::vector<QByteArray> words_; // the filter's words in their search form, UTF-8
    int sortColumn_ = Name;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<Row> order_; // every row of the active list, sorted
    std::vector<Row> view_;  // the rows of order_ that pass the filter
};
