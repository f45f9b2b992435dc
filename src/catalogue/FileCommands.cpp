// Opening a collection file and rebuilding the window for it, the three commands of the
// File menu, and the settings file that remembers the last file.
#include "CatalogueWindow.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "storage/CheckOpen.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString &fileFilter()
{
    static const QString filter = QStringLiteral("Trovel|*.TRV|ALL|*.*");
    return filter;
}

QString askForFile(FileDialogKind kind, const QString &title, const QString &start)
{
    FileDialog dialog;
    dialog.kind = kind;
    dialog.title = title;
    dialog.filter = fileFilter();
    dialog.startPath = clipped(start);
    return Dialogs::service().fileDialog(dialog);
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
    if (QFileInfo::exists(path)) {
        MessageBox box;
        box.title = title;
        box.text = QDir::toNativeSeparators(path)
            + QStringLiteral(" already exists.\nDo you want to replace it?");
        box.icon = MessageIcon::Question;
        box.buttons = Button::Yes | Button::No;
        box.defaultButton = Button::No;
        if (Dialogs::service().message(box) != Button::Yes)
            return QString();
    }
    return path;
}

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Why a named collection file could not be opened, so that the user does not mistake it
// for a lost collection (and replace it) in the create dialog that follows.
void tellWhyNotOpened(const QString &path, int code)
{
    MessageBox box;
    box.title = QStringLiteral("Can't Open File");
    box.icon = MessageIcon::Exclamation;
    const QString shown = QDir::toNativeSeparators(path);
    if (code == Errors::FileLocked) {
        box.text = QStringLiteral("The collection file\n") + shown
            + QStringLiteral("\nis in use by another copy of Trovella, which lets no other "
                             "program change it.\n\nThe file has been left as it is. Close the "
                             "other copy to work on this file here, or create a new file now.");
    } else {
        const QString reason = code == Errors::FileSystemError ? Errors::fileText() : Errors::text();
        box.text = QStringLiteral("The collection file\n") + shown
            + QStringLiteral("\ncould not be opened: ") + clipped(reason) + QStringLiteral(" (")
            + QString::number(code == Errors::FileSystemError ? Errors::fileCode() : code)
            + QStringLiteral(").\n\nThe file has been left as it is. Create a new file now, or "
                             "cancel and open another file from the File menu.");
    }
    Dialogs::service().message(box);
}

} // namespace

bool CatalogueWindow::fileIsOpen() const
{
    return fileOpen_;
}

void CatalogueWindow::OPENTROVEL()
{
    // 1. The title names the file, whether or not it opens.
    setTitle(NAMESTRING + QStringLiteral(" (") + clipped(TROVELFILE) + QLatin1Char(')'));

    // 2. The starting view: ALL tab, no pending entry.
    CURRENTTEXT = QStringLiteral("ALL");
    selectTabNumber(Ctl::ALL);
    CURRENTTAB = Ctl::ALL;
    PENDINGADD = 0;
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    // The open purges every record marked deleted, so no undo row could be honoured any
    // more, and after another file is opened the rows would name records of that file.
    UNDOQUEUE.clear();
    setUndoEnabled(false);

    // 3. Name order, ALLQUEUE active.
    LISTBYSERIES = 0;
    makeActive(ALLQUEUE, ShownKey::NameKey);

    // 4. No category or find tab.
    const int categories = categoryCount();
    for (int k = 1; k <= categories; ++k)
        destroyTab(Ctl::ALL + k);
    if (PENDINGFIND != 0)
        destroyTab(PENDINGFIND);
    PENDINGFIND = 0;
    CATEGORYQUEUE.clear();

    // 5. Open for reading and writing, others may only read.
    KeyedFile &file = TROVEL::file();
    if (file.isOpen())
        file.close();
    fileOpen_ = false;
    file.setName(clipped(TROVELFILE));
    file.open(0x22);
    if (Errors::code() != Errors::NoError) {
        const int code = Errors::code();
        // The window shows no rows of a file that is not open.
        ALLQUEUE.clear();
        TABQUEUE.clear();
        TL.clear();
        CURRENTRECORD = TL;
        CURRENTPOINTER = 0;
        RECORDCHANGED = 0;
        refreshList();
        display();
        setSaveEnabled(false);
        if (!isBlank(TROVELFILE) && code != Errors::FileNotFound && code != Errors::PathNotFound)
            tellWhyNotOpened(clipped(TROVELFILE), code);
        post(Event::Accepted, Ctl::FILENEW);
        return;
    }
    fileOpen_ = true;

    // 6. Remember the file for the next start.
    Settings::put(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), clipped(TROVELFILE),
                  QStringLiteral("Trovel.INI"));

    // 7. Index and category tabs.
    buildIndex(true);

    // 8. First row shown; an empty file shows empty fields.
    refreshList();
    if (ALLQUEUE.isEmpty()) {
        TL.clear();
        CURRENTRECORD = TL;
        CURRENTPOINTER = 0;
        CURRENTSORTKEY.clear();
        RECORDCHANGED = 0;
        display();
        setSaveEnabled(false);
        return;
    }
    selectListRow(1);
    DISPLAYSELECTION();
}

void CatalogueWindow::createNewFile()
{
    const QString title = QStringLiteral("Create a New File");
    // 1.
    QString chosen = askForFile(FileDialogKind::Save, title, TROVELFILE);
    if (chosen.isEmpty())
        return;
    chosen = withCollectionExtension(chosen, title);
    if (chosen.isEmpty())
        return;
    TROVELFILE = chosen;

    // 2.
    KeyedFile &file = TROVEL::file();
    if (file.isOpen())
        file.close();
    fileOpen_ = false;

    // 3. A failed creation leaves any old file of that name as it was; the steps that
    // would open and write to it are then left out.
    file.setName(chosen);
    file.create();
    const bool created = Errors::code() == Errors::NoError;
    CHECKERROR(QStringLiteral("Can't Create File"));
    if (created) {
        // 4.
        file.open(0x22);
        const bool opened = Errors::code() == Errors::NoError;
        CHECKERROR(QStringLiteral("Can't Open New File"));
        if (opened) {
            // 5. The header record: blank, stamped with the moment of creation.
            const QDateTime moment = Clock::current();
            TL.clear();
            TL.CREATEDDATE = Clock::dayNumber(moment.date());
            TL.CREATEDTIME = Clock::clockValue(moment.time());
            TL.changedFromCreated();
            file.add();
            CHECKERROR(QStringLiteral("Can't Add First Record"));
            // 6.
            file.close();
        }
    }

    // 7, 8.
    setAddCopyButtonsEnabled(true);
    setAddCopyItemsEnabled(true);
    OPENTROVEL();
}

void CatalogueWindow::openDifferentFile()
{
    const QString chosen = askForFile(FileDialogKind::Open, QStringLiteral("Open a Different File"), TROVELFILE);
    if (chosen.isEmpty())
        return;
    TROVELFILE = chosen;
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
    fileOpen_ = false;
    OPENTROVEL();
}

void CatalogueWindow::saveFileAs()
{
    if (!requireFile())
        return;
    const QString title = QStringLiteral("Save File As ...");
    // 1.
    QString chosen = askForFile(FileDialogKind::Save, title, CHANGEFILE);
    if (chosen.isEmpty())
        return;
    chosen = withCollectionExtension(chosen, title);
    if (chosen.isEmpty())
        return;
    CHANGEFILE = chosen;

    // 2.
    KeyedFile &file = TROVEL::file();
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
