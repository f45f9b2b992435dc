// Opening a collection file and rebuilding the window for it, the commands of the File
// menu, Recent Files, and the settings file that remembers the last file.
#include "Catalogue.h"

#include "core/Backups.h"
#include "core/CheckOpen.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "exchange/ExchangeFields.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>

namespace {

const QString &fileFilter()
{
    static const QString filter = QStringLiteral("Trovel|*.TRV|ALL|*.*");
    return filter;
}

// Where a file dialog starts: at `start` when its folder exists, else in `folder` (the
// open collection's, or the home folder), never in the folder the program was started from.
QString startingPlace(const QString &start, const QString &folder)
{
    const QString path = clipped(start);
    if (path.isEmpty())
        return folder;
    const QFileInfo info(path);
    if (info.isAbsolute() && info.absoluteDir().exists())
        return path;
    return QDir(folder).filePath(info.fileName());
}

QString askForFile(FileDialogKind kind, const QString &title, const QString &start,
                   const QString &folder)
{
    FileDialog dialog;
    dialog.kind = kind;
    dialog.title = title;
    dialog.filter = fileFilter();
    dialog.startPath = startingPlace(start, folder);
    return Dialogs::service().fileDialog(dialog);
}

// The Recent Files list: absolute paths of the last collections opened, newest first,
// kept in the settings file as File1 ... File5.
const QString recentSection = QStringLiteral("RecentFiles");
const QString iniFile = QStringLiteral("Trovel.INI");

QStringList storedRecentFiles()
{
    QStringList files;
    for (int k = 1; k <= Catalogue::RECENTCOUNT; ++k) {
        const QString path = Settings::get(recentSection, QStringLiteral("File%1").arg(k), QString(), iniFile);
        if (!path.isEmpty() && !files.contains(path))
            files << path;
    }
    return files;
}

void storeRecentFiles(const QStringList &files)
{
    for (int k = 1; k <= Catalogue::RECENTCOUNT; ++k)
        Settings::put(recentSection, QStringLiteral("File%1").arg(k),
                      k <= files.size() ? files.at(k - 1) : QString(), iniFile);
}

// A name typed without an extension is given the collection file's own, ".TRV". When that
// makes it the name of an existing file, which the dialog did not ask about, the user is
// asked before it is replaced; an empty result means "no".
QString withCollectionExtension(const QString &chosen, const QString &title)
{
    const QFileInfo info(chosen);
    if (!info.suffix().isEmpty())
        return chosen;
    QString path = chosen;
    if (!path.endsWith(QLatin1Char('.')))
        path += QLatin1Char('.');
    path += QStringLiteral("TRV");
    if (QFileInfo::exists(path) &&
        !Dialogs::service().ask(title,
                                QDir::toNativeSeparators(path) +
                                    QStringLiteral(" already exists.\nDo you want to replace it?")))
        return QString();
    return path;
}

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// The reason an operation on a file failed, with its number: "Access Denied (5)".
QString failureText()
{
    return Errors::described();
}

// Why a named collection file could not be opened (`verb`: "opened" or "created"), so that
// the user does not mistake it for a lost collection. `stillOpen` names the collection that
// stays open and shown; without one the user is asked to create a new file next.
void tellWhyNotOpened(const QString &path, const QString &verb, const QString &stillOpen,
                      const QString &title = QStringLiteral("Can't Open File"))
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString next = stillOpen.isEmpty()
        ? QStringLiteral("Create a new file now, or cancel and open another file from the File "
                         "menu.")
        : QStringLiteral("The collection ") + QDir::toNativeSeparators(stillOpen)
            + QStringLiteral(" is still open.");
    QString text;
    if (Errors::code() == Errors::FileLocked) {
        text = QStringLiteral("The collection file\n") + shown +
               QStringLiteral("\nis in use by another copy of Trovella, which lets no other "
                              "program change it.\n\nThe file has been left as it is. Close the "
                              "other copy to work on this file here.\n\n") +
               next;
    } else {
        text = QStringLiteral("The collection file\n") + shown + QStringLiteral("\ncould not be ") +
               verb + QStringLiteral(": ") + failureText() +
               QStringLiteral(".\n\nThe file has been left as it is. ") + next;
    }
    Dialogs::service().tell(title, text);
}

// Why no backup copy of the collection at `path` was made on this open: its disk is short of
// room. The collection is open and shown all the same.
void tellNoRoomForBackup(const QString &path, const Backups::Started &backup)
{
    const QLocale c = QLocale::c();
    const auto mb = [&c](qint64 bytes) { return c.toString((bytes + (1 << 20) - 1) >> 20) + QStringLiteral(" MB"); };
    const QString text =
        QStringLiteral("No backup copy of\n") + QDir::toNativeSeparators(path) +
        QStringLiteral("\nwas made this time: the disk that holds the backups (") +
        QDir::toNativeSeparators(backup.folder) + QStringLiteral(") has ") + mb(backup.available) +
        QStringLiteral(" free, and a copy needs ") + mb(backup.needed) +
        QStringLiteral(", so that the collection itself still has room to be saved after it."
                       "\n\nThe older backups are kept. Free some space on that disk, and a "
                       "copy is made the next time the collection is opened.");
    Dialogs::service().tell(QStringLiteral("No Backup Copy"), text);
}

// Asks whether a damaged collection file is to be repaired; `why` says what is damaged.
bool askToRepair(const QString &path, const QString &why)
{
    QString text = QStringLiteral("The collection file\n") + QDir::toNativeSeparators(path)
        + QStringLiteral("\nis damaged: ") + why
        + QStringLiteral(".\n\nDo you want to repair it now? A copy of the damaged file is kept "
                         "beside it first.");
    // The backups are the other way back, whole as they were when they were taken.
    const std::vector<Backups::Backup> backups = Backups::of(path);
    if (!backups.empty())
        text +=
            QStringLiteral(
                "\n\nThere %1 %2 backup %3 of it, the newest taken %4: File > Restore Backup... "
                "puts one back beside it instead.")
                .arg(backups.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                .arg(backups.size())
                .arg(backups.size() == 1 ? QStringLiteral("copy") : QStringLiteral("copies"))
                .arg(QLocale().toString(backups.front().taken, QLocale::ShortFormat));
    return Dialogs::service().ask(QStringLiteral("Damaged File"), text, true);
}

// One line for each field of the repair's report that differs from what the old keys held,
// naming the entry as the repaired file at `path` names it: "Entry "Bear": Category is
// "Toys", the keys held "Tops"".
QStringList differencesOf(const QString &path, const KeyedFile::RebuildReport &report)
{
    TrovelRecord entry;
    KeyedFile file(trovelDeclaration(), entry);
    file.setName(path);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    const bool readable = Errors::code() == Errors::NoError;
    const FileDecl &decl = trovelDeclaration();
    QStringList lines;
    for (const KeyedFile::DifferingField &d : report.differing) {
        QString caption = d.field;
        for (const Exchange::ExchangeField &f : Exchange::exchangeFields())
            if (decl.fields.at(f.field).name == d.field)
                caption = f.caption;
        QString name;
        if (readable) {
            file.get(d.position);
            if (Errors::code() == Errors::NoError)
                name = entry.NAME;
        }
        lines << QStringLiteral("Entry \"%1\": %2 is \"%3\", the keys held \"%4\"")
                     .arg(name.isEmpty() ? QStringLiteral("#%1").arg(d.position) : name, caption,
                          d.kept, d.keyed);
    }
    if (file.isOpen())
        file.close();
    Errors::clear();
    return lines;
}

// Writes `lines` into a text file beside the damaged copy kept aside; its name, or empty
// when it could not be written.
QString differencesFileBeside(const QString &keptAside, const QString &shown,
                              const QStringList &lines)
{
    const QFileInfo aside(keptAside);
    const QString path =
        aside.absoluteDir().filePath(aside.completeBaseName() + QStringLiteral("-differences.txt"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    out.write(
        QStringLiteral("The repair of %1 kept these values, which differ from what its keys held.\n"
                       "The damaged file is kept as %2.\n\n")
            .arg(shown, QDir::toNativeSeparators(keptAside))
            .toUtf8());
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.commit() ? path : QString();
}

// Repairs a closed collection file on a file object of its own. The damaged file is kept
// beside it first, and the user is told how many entries the repaired file holds and how
// many could not be read. True when the file was repaired.
bool repairFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    TrovelRecord scratch;
    KeyedFile file(trovelDeclaration(), scratch);
    file.setName(path);
    file.buildKeys();
    if (Errors::code() != Errors::NoError) {
        Dialogs::service().tell(QStringLiteral("Can't Repair File"),
                                QStringLiteral("The collection file\n") + shown +
                                    QStringLiteral("\ncould not be repaired: ") + failureText() +
                                    QStringLiteral(".\n\nThe file has been left as it is."));
        return false;
    }
    const KeyedFile::RebuildReport report = file.rebuildReport();
    // The header record is no entry.
    const qint64 entries = qMax<qint64>(0, report.kept - 1);
    const qint64 differing = report.differingRecords();
    QString text =
        QStringLiteral("The collection file\n") + shown +
        QStringLiteral("\nhas been repaired. It holds %1 %2")
            .arg(entries)
            .arg(entries == 1 ? QStringLiteral("entry") : QStringLiteral("entries")) +
        (report.unreadable > 0 ? QStringLiteral("; %1 more could not be read and are not in it.")
                                     .arg(report.unreadable)
         : differing > 0 ? QStringLiteral(".")
                         : QStringLiteral("; no entry was lost."));
    if (differing > 0) {
        const QStringList lines = differencesOf(path, report);
        const QString listed = differencesFileBeside(report.keptAside, shown, lines);
        text +=
            QStringLiteral(
                "\n\n%1 %2 kept with values that differ from what the damaged file's keys "
                "held for %3; one of the two was damaged. Check %4:\n")
                .arg(differing)
                .arg(differing == 1 ? QStringLiteral("entry was") : QStringLiteral("entries were"))
                .arg(differing == 1 ? QStringLiteral("it") : QStringLiteral("them"))
                .arg(differing == 1 ? QStringLiteral("it") : QStringLiteral("them"));
        constexpr int shownLines = 10;
        text += lines.mid(0, shownLines).join(QLatin1Char('\n'));
        if (lines.size() > shownLines)
            text += QStringLiteral("\nand %1 more.").arg(lines.size() - shownLines);
        if (!listed.isEmpty())
            text += QStringLiteral("\n\nEvery difference is listed in\n") +
                QDir::toNativeSeparators(listed);
    }
    text += QStringLiteral("\n\nThe damaged file has been kept as\n") +
            QDir::toNativeSeparators(report.keptAside);
    Dialogs::service().tell(QStringLiteral("File Repaired"), text, MessageIcon::Information);
    return true;
}

// Opens `path` as the window would, on a file object of its own, and closes it again: the
// collection open now stays open whatever the outcome. Leaves the error state of the open.
bool opensAsCollection(const QString &path)
{
    TrovelRecord scratch;
    KeyedFile probe(trovelDeclaration(), scratch);
    probe.setName(path);
    probe.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    const Errors::Saved outcome = Errors::save();
    if (probe.isOpen())
        probe.close();
    outcome.restore();
    return Errors::code() == Errors::NoError;
}

// Makes `path` a new collection file holding only its header record, stamped with the
// moment of creation, on a file object of its own. A failed creation leaves any old file
// of that name as it was. Leaves the error state of the step that failed.
bool makeCollectionFile(const QString &path)
{
    TrovelRecord header;
    KeyedFile file(trovelDeclaration(), header);
    file.setName(path);
    file.create();
    if (Errors::code() != Errors::NoError)
        return false;
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    if (Errors::code() != Errors::NoError)
        return false;
    const QDateTime moment = Clock::current();
    header.clear();
    header.CREATEDDATE = Clock::dayNumber(moment.date());
    header.CREATEDTIME = Clock::clockValue(moment.time());
    header.changedFromCreated();
    file.add();
    const Errors::Saved outcome = Errors::save();
    file.close();
    if (outcome.code != Errors::NoError) {
        outcome.restore();
        return false;
    }
    return Errors::code() == Errors::NoError;
}

} // namespace

QStringList Catalogue::recentFiles() const { return storedRecentFiles(); }

void Catalogue::rememberRecentFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = storedRecentFiles();
    if (!files.isEmpty() && files.front() == absolute)
        return; // reopened, as after every report: the list stands as it is
    files.removeAll(absolute);
    files.prepend(absolute);
    storeRecentFiles(files.mid(0, RECENTCOUNT));
    emit recentFilesChanged();
}

void Catalogue::openRecentFile(int place)
{
    QStringList files = storedRecentFiles();
    if (place < 1 || place > files.size())
        return;
    const QString path = files.at(place - 1);
    if (!QFileInfo(path).isFile()) {
        files.removeAt(place - 1);
        storeRecentFiles(files);
        emit recentFilesChanged();
        Dialogs::service().tell(
            QStringLiteral("Recent Files"),
            QStringLiteral("The collection file\n") + QDir::toNativeSeparators(path) +
                QStringLiteral("\nis no longer there: it may have been moved, renamed or "
                               "deleted, or its disk is not attached.\n\nIt has been "
                               "removed from Recent Files; the collection that is open "
                               "stays open."));
        return;
    }
    openFile(path);
}

void Catalogue::OPENTROVEL()
{
    // 1. The title names the file, whether or not it opens.
    emit fileNamed(clipped(TROVELFILE));

    startViewAfresh();

    // 5. Open for reading and writing, others may only read.
    KeyedFile &file = this->file();
    // A backup copy still reading the file ends first: what follows may need it alone.
    Backups::finishCopies();
    if (file.isOpen())
        file.close();
    fileOpen_ = false;
    file.setName(clipped(TROVELFILE));
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    if (Errors::code() != Errors::NoError) {
        const int code = Errors::code();
        const bool damaged = Errors::damagedFile();
        // The window shows no rows of a file that is not open.
        lists_.clearRows();
        TL.clear();
        shown_.show(0, TL, QString(), 0);
        refreshList();
        displayEntry();
        setSaveEnabled(false);
        if (damaged && !isBlank(TROVELFILE)) {
            if (askToRepair(clipped(TROVELFILE), failureText()) && repairFile(clipped(TROVELFILE))) {
                OPENTROVEL();
                return;
            }
        } else if (!isBlank(TROVELFILE) && code != Errors::FileNotFound &&
                   code != Errors::PathNotFound) {
            tellWhyNotOpened(clipped(TROVELFILE), QStringLiteral("opened"), QString());
        }
        emit newFileWanted();
        return;
    }
    fileOpen_ = true;
    watchFullCheck();

    // A copy before harm: the file as it is now, made beside the work of the open. When the
    // disk has no room for one, that is told once the window shows the file.
    const Backups::Started backup = Backups::keepCopyOf(clipped(TROVELFILE));
    if (backup.outcome == Backups::Started::NoRoom) {
        QTimer::singleShot(0, this, [this, path = clipped(TROVELFILE), backup] {
            if (fileIsOpen() && clipped(TROVELFILE) == path)
                tellNoRoomForBackup(path, backup);
        });
    }

    // 6. Remember the file for the next start.
    Settings::put(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), clipped(TROVELFILE),
                  QStringLiteral("Trovel.INI"));
    rememberRecentFile(clipped(TROVELFILE));

    showFileFromStart();
}

void Catalogue::startViewAfresh()
{
    // 2. The starting view: ALL tab, no pending entry.
    CURRENTTEXT = QStringLiteral("ALL");
    selectTabNumber(ALLTAB);
    CURRENTTAB = ALLTAB;
    shown_.setPending(0);
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    // The open purges every record marked deleted, so no undo row could be honoured any
    // more, and after another file is opened the rows would name records of that file.
    undoHistory_.clear();

    // 3. Name order, ALLQUEUE active.
    LISTBYSERIES = 0;
    makeActive(EntryLists::List::All, ShownKey::NameKey);

    // 4. No category or find tab.
    const int categories = categoryCount();
    for (int k = 1; k <= categories; ++k)
        destroyTab(ALLTAB + k);
    if (PENDINGFIND != 0)
        destroyTab(PENDINGFIND);
    PENDINGFIND = 0;
    holdUndo(false);
    lists_.clearCategories();
}

void Catalogue::showFileFromStart()
{
    // The collection's own captions of its custom fields.
    const Errors::Saved opened =
        Errors::save(); // a header that cannot be read shows them as they are
    captions_ = FieldCaptions::read(file());
    opened.restore();
    table_.setCustomCaptions(captions_);
    emit captionsChanged();

    // 7. Index and category tabs.
    buildIndex(true);

    // 8. First row shown; an empty file shows empty fields.
    refreshList();
    if (lists_.ALLQUEUE().isEmpty()) {
        TL.clear();
        shown_.show(0, TL, QString(), 0);
        displayEntry();
        setSaveEnabled(false);
        return;
    }
    selectListRow(1);
    DISPLAYSELECTION();
}

void Catalogue::watchFullCheck()
{
    KeyedFile &file = this->file();
    if (!file.isOpen())
        return;
    // The regular check of a file as its clean close left it is watched too (more
    // slowly: nothing waits for it), and said only when it finds damage.
    if (file.soundness() == KeyedFile::Soundness::Checking || file.checkingBesideWork()) {
        QTimer::singleShot(file.checkingBesideWork() ? 1000 : 100, this,
                           [this] { watchFullCheck(); });
        return;
    }
    if (file.soundness() != KeyedFile::Soundness::Damaged)
        return;
    // Changes are refused from now on. A file to be repaired is closed for it and opened
    // afresh; one left as it is stays open for reading.
    const QString path = clipped(TROVELFILE);
    if (!askToRepair(path, file.damage() + QStringLiteral(". Until it is repaired, no change can be saved to it")))
        return;
    file.close();
    fileOpen_ = false;
    repairFile(path);
    OPENTROVEL();
}

void Catalogue::createNewFile()
{
    const QString title = QStringLiteral("Create a New File");
    // 1.
    QString chosen = askForFile(FileDialogKind::Save, title, TROVELFILE, dialogFolder());
    if (chosen.isEmpty())
        return;
    chosen = withCollectionExtension(chosen, title);
    if (chosen.isEmpty() || !keepShownEntry(SaveWhen::Changed))
        return;

    // 2. The new file is made beside the collection shown, which stays open and shown
    // should that fail; only a file replacing the open one itself needs it closed first.
    KeyedFile &file = this->file();
    const bool replacesOpenFile = fileIsOpen() && sameFile(clipped(TROVELFILE), chosen);
    if (replacesOpenFile) {
        Backups::finishCopies(); // nobody may read a file that is replaced
        file.close();
        fileOpen_ = false;
    }

    // 3 to 6.
    if (!makeCollectionFile(chosen)) {
        const QString stillOpen = fileIsOpen() ? clipped(TROVELFILE) : QString();
        tellWhyNotOpened(chosen, QStringLiteral("created"), stillOpen,
                         QStringLiteral("Can't Create File"));
        if (fileIsOpen())
            return;
        if (!replacesOpenFile)
            TROVELFILE = chosen;
        OPENTROVEL();
        return;
    }
    TROVELFILE = chosen;
    if (file.isOpen())
        file.close();
    fileOpen_ = false;

    // 7, 8.
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    OPENTROVEL();
}

void Catalogue::openDifferentFile()
{
    const QString chosen = askForFile(FileDialogKind::Open, QStringLiteral("Open a Different File"),
                                      TROVELFILE, dialogFolder());
    if (chosen.isEmpty())
        return;
    openFile(chosen);
}

void Catalogue::openFile(const QString &chosen)
{
    if (!keepShownEntry(SaveWhen::Changed))
        return;
    // A file that cannot be opened leaves the collection shown open and as it was; one
    // whose keys are damaged can be repaired first.
    if (fileIsOpen() && !sameFile(clipped(TROVELFILE), chosen) && !opensAsCollection(chosen)) {
        if (!Errors::damagedFile()) {
            tellWhyNotOpened(chosen, QStringLiteral("opened"), clipped(TROVELFILE));
            return;
        }
        if (!askToRepair(chosen, failureText()) || !repairFile(chosen))
            return;
    }
    TROVELFILE = chosen;
    if (file().isOpen())
        file().close();
    fileOpen_ = false;
    OPENTROVEL();
}

void Catalogue::saveFileAs()
{
    if (!requireFile())
        return;
    const QString title = QStringLiteral("Save File As ...");
    // 1.
    QString chosen = askForFile(FileDialogKind::Save, title, CHANGEFILE, dialogFolder());
    if (chosen.isEmpty())
        return;
    chosen = withCollectionExtension(chosen, title);
    if (chosen.isEmpty() || !keepShownEntry(SaveWhen::Changed))
        return;
    CHANGEFILE = chosen;

    // 2.
    KeyedFile &file = this->file();
    file.close();
    CHECKERROR(QStringLiteral("Can't Close File"));
    fileOpen_ = false;

    // 3. The closed file is copied whole, records marked deleted included. Saving a file
    // as itself needs no copy. When the copy fails the window goes on with the file it
    // has, rather than with a target that holds nothing.
    bool copied = true;
    if (!sameFile(clipped(TROVELFILE), chosen)) {
        file.setName(clipped(TROVELFILE));
        file.copy(chosen);
        copied = Errors::code() == Errors::NoError;
        CHECKERROR(QStringLiteral("Can't Copy File"));
    }

    // 4, 5.
    if (copied)
        TROVELFILE = chosen;
    OPENTROVEL();
}

void Catalogue::restoreBackup()
{
    if (!requireFile())
        return;
    const QString collection = clipped(TROVELFILE);
    const std::vector<Backups::Backup> backups = Backups::of(collection);
    if (backups.empty()) {
        Dialogs::service().tell(
            QStringLiteral("Restore Backup"),
            QStringLiteral("There is no backup of\n") + QDir::toNativeSeparators(collection) +
                QStringLiteral("\nyet. A backup copy is made each time a collection is opened."),
            MessageIcon::Information);
        return;
    }
    ListChoice choice;
    choice.title = QStringLiteral("Restore Backup");
    choice.text = QStringLiteral("Backups of ") + QDir::toNativeSeparators(collection)
        + QStringLiteral(", newest first.\nThe one chosen is opened as a new file beside the "
                         "collection, which stays as it is.");
    const QLocale c = QLocale::c();
    for (const Backups::Backup &b : backups)
        choice.items << b.taken.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("   ")
                + c.toString((b.bytes + 1023) / 1024) + QStringLiteral(" KB");
    const int chosen = Dialogs::service().choose(choice);
    if (chosen < 0 || chosen >= int(backups.size()) || !keepShownEntry(SaveWhen::Changed))
        return;
    const QString restored = Backups::restoreBeside(backups[size_t(chosen)], collection);
    if (restored.isEmpty()) {
        tellWhyNotOpened(backups[size_t(chosen)].path, QStringLiteral("restored"), collection,
                         QStringLiteral("Restore Backup"));
        return;
    }
    openFile(restored);
}
