// The list box as a table: its columns (chosen from the header's menu, their widths and
// order remembered per collection), the filter box above it (Ctrl+L or "/" goes there, Esc
// empties it), the letter buttons in the sorted column and the counts in the status line.
#include "CatalogueWindow.h"

#include "core/DisplayLocale.h"
#include "core/Picture.h"
#include "core/Settings.h"

#include <QAction>
#include <QCryptographicHash>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace
{

using C = CatalogueWindow::Ctl;

// Layouts are kept in this one file and section, one value for each collection under its
// columnsKey. A change to either name leaves the stored layouts unread, and restoreColumns then
// falls back to firstColumns.
const QString columnsFile = QStringLiteral("Trovel.INI");
const QString columnsSection = QStringLiteral("Columns");

// The columns a collection shows before its user picks any.
const int firstColumns[] = {EntryTable::Category, EntryTable::Condition, EntryTable::YearMade,
                            EntryTable::Value};

// Key presses a widget hands to a function first.
class KeyHook : public QObject
{
public:
    KeyHook(QObject *parent, std::function<bool(QKeyEvent *)> hook)
        : QObject(parent), hook_(std::move(hook))
    {
    }

protected:
    // A hook that returns true consumes the key press, and the watched widget does not see it.
    // False, and events other than KeyPress, go on to the base class.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && hook_(static_cast<QKeyEvent *>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QKeyEvent *)> hook_;
};

// The settings key of a collection: its path, hashed (a path holds characters a key may not).
QString columnsKey(const QString &path)
{
    // The first 16 hex digits stand for 8 of the 20 hash bytes. The path is hashed as spelled, so
    // a collection moved or renamed starts again with the first columns.
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

QTableView *CatalogueWindow::tableView() const
{
    return qobject_cast<QTableView *>(widget(Ctl::TRVLIST));
}

void CatalogueWindow::setUpTable()
{
    QTableView *view = tableView();
    if (!view)
        return;
    EntryTable *table = &catalogue_.table();
    filterBox_ = new QLineEdit(view->parentWidget());
    filterBox_->setPlaceholderText(QStringLiteral("Filter (Ctrl+L)"));
    filterBox_->setClearButtonEnabled(true);
    filterBox_->setToolTip(
        QStringLiteral("Shows the entries holding every word typed, in any column shown"));
    filterBox_->show();
    connect(filterBox_, &QLineEdit::textChanged, this, &CatalogueWindow::filterChanged);
    // Esc is taken only while there is text to clear; in an empty box it is passed on and keeps
    // its usual effect.
    filterBox_->installEventFilter(new KeyHook(filterBox_, [this](QKeyEvent *key) {
        if (key->key() != Qt::Key_Escape || filterBox_->text().isEmpty())
            return false;
        filterBox_->clear();
        return true;
    }));
    // The test is on the typed text, not the key code, so "/" works wherever the keyboard layout
    // puts it. Being consumed, it does not start the table's own keyboard search.
    view->installEventFilter(new KeyHook(view, [this](QKeyEvent *key) {
        if (key->text() != QLatin1String("/"))
            return false;
        focusFilter();
        return true;
    }));
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), frame());
    connect(shortcut, &QShortcut::activated, this, &CatalogueWindow::focusFilter);

    QHeaderView *header = view->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &at) {
            QMenu menu;
            for (int column = EntryTable::Name + 1; column < EntryTable::ColumnCount; ++column) {
                QAction *action = menu.addAction(catalogue_.table().caption(column));
                action->setCheckable(true);
                // Set before toggled is connected; otherwise ticking the columns already shown
                // would run columnsChanged while the menu is being built.
                action->setChecked(!header->isSectionHidden(column));
                connect(action, &QAction::toggled, this, [this, header, column](bool on) {
                    header->setSectionHidden(column, !on);
                    columnsChanged();
                });
            }
            menu.exec(header->mapToGlobal(at));
        });
    connect(header, &QHeaderView::sectionMoved, this, [this] { keepColumns(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { keepColumns(); });
    // After a sort the entry shown stays in sight, in the middle of the table.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this, view] {
        keepColumns();
        if (view->currentIndex().isValid())
            view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(table, &QAbstractItemModel::rowsInserted, this, [this] { countsLater(); });
    connect(table, &QAbstractItemModel::rowsRemoved, this, [this] { countsLater(); });
    connect(table, &QAbstractItemModel::modelReset, this, [this] { countsLater(); });
    connect(table, &QAbstractItemModel::dataChanged, this, [this] { countsLater(); });
    // Each collection shows the columns it showed last.
    connect(&catalogue_, &Catalogue::fileNamed, this, [this] { restoreColumns(); });
    // Run here too, without waiting for fileNamed, so that the header has its columns before a
    // collection is opened.
    restoreColumns();
    placeFilter();
}

void CatalogueWindow::focusFilter()
{
    if (!filterBox_)
        return;
    filterBox_->setFocus(Qt::ShortcutFocusReason);
    filterBox_->selectAll();
}

void CatalogueWindow::placeFilter()
{
    QTableView *view = tableView();
    if (!view || !filterBox_)
        return;
    // Above the table, as wide: the table's declared place starts 15 units lower.
    const QRect list = view->geometry();
    const QSize box = toPixels(QSize(4, 13));
    // The box is 13 units high and stands 2 units clear of the list, which together make the 15
    // units left for it. The place is worked out from the list's geometry at this moment, so it
    // has to be worked out again after the list moves.
    filterBox_->setGeometry(list.x(), list.y() - box.height() - toPixels(QSize(4, 2)).height(),
                            list.width(), box.height());
}

void CatalogueWindow::filterChanged(const QString &text)
{
    catalogue_.table().setFilter(text);
    // The entry shown stays chosen where the filter keeps it.
    selectRow(Ctl::TRVLIST, catalogue_.selectedRow());
    showCounts();
}

void CatalogueWindow::columnsChanged()
{
    QTableView *view = tableView();
    if (!view)
        return;
    std::vector<int> shown;
    for (int column = EntryTable::Name + 1; column < EntryTable::ColumnCount; ++column)
        if (!view->horizontalHeader()->isSectionHidden(column))
            shown.push_back(column);
    // The table has to know the shown columns because the filter searches those alone.
    catalogue_.table().setShownColumns(shown);
    // With a filter set, showing or hiding a column can change which rows match, so the row of the
    // entry shown is selected afresh.
    if (!catalogue_.table().filter().isEmpty())
        selectRow(Ctl::TRVLIST, catalogue_.selectedRow());
    keepColumns();
    showCounts();
}

void CatalogueWindow::restoreColumns()
{
    QTableView *view = tableView();
    if (!view)
        return;
    QHeaderView *header = view->horizontalHeader();
    // restoreState and the calls below can raise the header signals that are connected to
    // keepColumns. The flag stops a half-restored layout from being written over the stored one.
    restoringColumns_ = true;
    const QByteArray state = QByteArray::fromBase64(
        Settings::get(columnsSection, columnsKey(catalogue_.TROVELFILE), QString(), columnsFile)
            .toLatin1());
    // Nothing stored, or a value the header rejects, gives the first columns, a Name column as
    // wide as 40 letters x, and an ascending sort by name.
    if (state.isEmpty() || !header->restoreState(state)) {
        for (int column = EntryTable::Name + 1; column < EntryTable::ColumnCount; ++column)
            header->setSectionHidden(column,
                                     std::find(std::begin(firstColumns), std::end(firstColumns),
                                               column) == std::end(firstColumns));
        header->resizeSection(EntryTable::Name,
                              view->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
        header->setSortIndicator(EntryTable::Name, Qt::AscendingOrder);
    }
    // A stored layout could have Name hidden, and the header's menu has no item to bring it back.
    header->setSectionHidden(EntryTable::Name, false);
    restoringColumns_ = false;
    // Called after the flag is cleared, so that its keepColumns call stores the result, first
    // columns included, for this collection.
    columnsChanged();
}

void CatalogueWindow::keepColumns()
{
    QTableView *view = tableView();
    if (!view || restoringColumns_ || catalogue_.TROVELFILE.isEmpty())
        return;
    Settings::put(columnsSection, columnsKey(catalogue_.TROVELFILE),
                  QString::fromLatin1(view->horizontalHeader()->saveState().toBase64()),
                  columnsFile);
}

void CatalogueWindow::countsLater()
{
    if (countsPending_)
        return;
    // Only the first change in a burst starts the timer: 200 rows added one by one before the
    // event loop runs again give one showCounts, not 200.
    countsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        countsPending_ = false;
        showCounts();
    });
}

void CatalogueWindow::showCounts()
{
    const EntryTable &table = catalogue_.table();
    const int shown = table.shownCount();
    const int total = table.totalCount();
    // The noun follows the total, not the number shown: 1 gives "1 entry", 3 of 12 give "3 of 12
    // entries", and 0 of 1 gives "0 of 1 entry".
    const QString entries = total == 1 ? QStringLiteral("entry") : QStringLiteral("entries");
    setStatus(2, shown == total ? QStringLiteral("%1 %2").arg(total).arg(entries)
                                : QStringLiteral("%1 of %2 %3").arg(shown).arg(total).arg(entries));
    setStatus(3,
              QStringLiteral("Value: ") + Picture(QStringLiteral("N$15.2"), DisplayLocale::shown())
                                              .format(QString::number(table.shownValue(), 'f', 2))
                                              .trimmed());
}

void CatalogueWindow::showCaptions()
{
    const FieldCaptions &captions = catalogue_.captions();
    // The prompts stand in the order of FieldCaptions::fields and defaults, joined by index alone.
    // A field added there needs its prompt added here, or the loop reads past this array's end.
    const int prompts[] = {C::CUS1, C::CUS2, C::RATE};
    for (int i = 0; i < FieldCaptions::Count; ++i)
        setText(prompts[i], captions.of(QLatin1String(FieldCaptions::fields()[size_t(i)]),
                                        QLatin1String(FieldCaptions::defaults()[size_t(i)])) +
                                QLatin1Char(':'));
}
