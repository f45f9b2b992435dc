// The catalogue's state as the view shows it: the tabs of the sheet, the selected row of
// the list, the commands offered, and the start-up's open.
#include "Catalogue.h"

#include "core/Collation.h"

#include "core/Backups.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "core/Text.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The row of the list that names the record at `position`, 0 for none.
int rowOf(const Queue<IndexRow> &list, qint64 position)
{
    for (int row = 1; row <= list.count(); ++row)
        if (list.at(row).POINTER == position)
            return row;
    return 0;
}

} // namespace

Catalogue::Catalogue(QObject *parent) : QObject(parent)
{
    CURRENTTEXT = QStringLiteral("ALL");
    tabs_.push_back(SheetTab{ALLTAB, QStringLiteral("ALL")});
    connect(&undoHistory_, &UndoHistory::canUndoChanged, this,
            [this](bool canUndo) { setEnabled({Command::Undo}, canUndo); });
}

Catalogue::~Catalogue()
{
    // The backup copy the open started ends with the catalogue; nothing is saved on the
    // way out: the file is closed as it stands.
    Backups::finishCopies();
    if (file().isOpen())
        file().close();
}

void Catalogue::openAtStart(const QString &fileToOpen)
{
    // Undo is offered whenever the undo list has something to undo.
    setEnabled({Command::Undo}, undoHistory_.canUndo());
    selectTabNumber(ALLTAB);
    emit recentFilesChanged();
    TROVELFILE = fileToOpen.isEmpty()
        ? Settings::get(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), QString(),
                        QStringLiteral("Trovel.INI"))
        : fileToOpen;
    OPENTROVEL();
}

bool Catalogue::requireFile()
{
    if (fileIsOpen())
        return true;
    Dialogs::service().tell(
        QStringLiteral("Trovella"),
        QStringLiteral("No collection file is open. Create a new file or open an "
                       "existing one from the File menu."),
        MessageIcon::Information);
    return false;
}

QString Catalogue::dialogFolder() const
{
    if (fileIsOpen())
        return QFileInfo(clipped(TROVELFILE)).absolutePath();
    return QDir::homePath();
}

void Catalogue::setPhotoReader(std::function<PreparedPhoto(const QString &, const QString &)> reader)
{
    photoReader_ = std::move(reader);
}

QString Catalogue::searchedText() const
{
    return IGNORECASE == 1 ? Collation::searchForm(clipped(FINDSTRING)) : clipped(FINDSTRING);
}

QString Catalogue::shownDisplayKey() const
{
    const int row = selectedRow_;
    if (row >= 1 && row <= lists_.ACTQUEUE().count())
        return shownKeyOf(lists_.ACTQUEUE().at(row));
    return shown_.CURRENTSORTKEY();
}

// ---- commands offered ----

void Catalogue::setEnabled(std::initializer_list<Command> commands, bool on)
{
    for (Command command : commands) {
        enabled_[int(command)] = on;
        emit commandEnabled(command, on);
    }
}

void Catalogue::fieldEntered()
{
    if (PENDINGFIND != 0) {
        setSaveEnabled(false);
    } else {
        setSaveEnabled(true);
        shown_.markEntered(true);
    }
}

// ---- the entry and the list ----

void Catalogue::displayEntry() { emit entryShown(); }

void Catalogue::selectListRow(int row)
{
    selectedRow_ = row >= 1 && row <= lists_.ACTQUEUE().count() ? row : 0;
    emit rowSelected(selectedRow_);
}

void Catalogue::refreshList()
{
    const int rows = lists_.ACTQUEUE().count();
    if (selectedRow_ > 0)
        selectedRow_ = rows > 0 ? qMin(selectedRow_, rows) : 0;
    emit listChanged();
}

// ---- the tabs ----

bool Catalogue::tabExists(int number) const
{
    for (const SheetTab &tab : tabs_)
        if (tab.number == number)
            return true;
    return false;
}

QString Catalogue::tabText(int number) const
{
    for (const SheetTab &tab : tabs_)
        if (tab.number == number)
            return tab.text;
    return QString();
}

std::vector<int> Catalogue::tabNumbers() const
{
    std::vector<int> numbers;
    for (const SheetTab &tab : tabs_)
        numbers.push_back(tab.number);
    return numbers;
}

int Catalogue::sheetValue() const
{
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].number == selectedTab_)
            return int(i) + 1;
    return 0;
}

void Catalogue::setTabText(int number, const QString &text)
{
    for (SheetTab &tab : tabs_) {
        if (tab.number == number) {
            tab.text = text;
            emit tabTextChanged(number, text);
        }
    }
}

void Catalogue::createTab(int number)
{
    if (tabExists(number))
        return;
    tabs_.push_back(SheetTab{number, QString()});
    emit tabCreated(number);
}

void Catalogue::destroyTab(int number)
{
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].number != number)
            continue;
        tabs_.erase(tabs_.begin() + std::ptrdiff_t(i));
        // A sheet whose selected tab goes selects the tab to its right, else the one to
        // its left.
        if (selectedTab_ == number)
            selectedTab_ = tabs_.empty() ? 0 : tabs_[qMin(i, tabs_.size() - 1)].number;
        emit tabRemoved(number);
        emit tabSelected(selectedTab_);
        return;
    }
}

void Catalogue::selectTabNumber(int number)
{
    if (tabExists(number))
        selectedTab_ = number;
    SHEET = static_cast<qint16>(sheetValue());
    emit tabSelected(selectedTab_);
}

// ---- the user's choices ----

void Catalogue::chooseRow(int row)
{
    if (!fileIsOpen())
        return;
    selectedRow_ = row;
    leaveEntry();
}

void Catalogue::chooseTab(int ordinal)
{
    if (ordinal >= 1 && ordinal <= int(tabs_.size()))
        selectedTab_ = tabs_[size_t(ordinal - 1)].number;
    if (fileIsOpen())
        tabChange();
}

void Catalogue::chooseLetter(qint32 letter)
{
    LETTER = letter;
    if (!fileIsOpen())
        return;
    // The first row whose initial's letter is at or after the letter, else the last: in
    // the column the table is sorted by when it holds text, else in the list's order.
    const int tableRow = table_.letterRow(LETTER);
    const int target = tableRow >= 0 ? table_.listRow(tableRow) : lists_.letterRow(LETTER);
    if (target == 0)
        return;
    selectListRow(target);
    // The jump chooses another row as a click would, so the shown entry is left the same
    // way: a pending entry ends and an entered entry is saved, instead of being lost.
    leaveEntry();
}

void Catalogue::sortOrderChosen()
{
    if (fileIsOpen()) {
        switchSortOrder();
    } else {
        LISTBYSERIES = 0;
        emit sortOrderShown();
    }
}

bool Catalogue::showEntryAt(qint64 position)
{
    if (!fileIsOpen())
        return false;
    int row = rowOf(lists_.ACTQUEUE(), position);
    if (row == 0 && !lists_.allIsActive()) {
        if (rowOf(lists_.ALLQUEUE(), position) == 0)
            return false;
        // Leaving the entry shown on its own row saves what was typed in it; a change of
        // tab alone would show another entry over it.
        leaveEntry();
        selectTabNumber(ALLTAB);
        tabChange();
        row = rowOf(lists_.ACTQUEUE(), position);
    }
    if (row == 0)
        return false;
    selectListRow(row);
    leaveEntry();
    emit focusWanted(Focus::List);
    return true;
}
