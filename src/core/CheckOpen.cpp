#include "CheckOpen.h"

#include "StandardWarning.h"

#include "Dialogs.h"
#include "Errors.h"

#include <QDir>

void CHECKOPEN(KeyedFile &file, std::optional<quint8> OVERRIDECREATE,
               std::optional<quint8> OVERRIDEOPENMODE)
{
    const int OPENMODE =
        OVERRIDEOPENMODE ? *OVERRIDEOPENMODE : KeyedFile::ReadWrite | KeyedFile::DenyWrite;

    // The local routines answer PROCEDURERETURN when CHECKOPEN is to be left at once.
    constexpr bool PROCEDURERETURN = true;

    // A new, empty file (not even a header record), opened in OPENMODE. Warnings 4 and 5
    // end the program, so CREATEFILE comes back only with the file open.
    auto CREATEFILE = [&]() -> bool {
        file.create();
        if (Errors::code() != 0)
            STANDARDWARNING(4, file.name());
        file.open(OPENMODE);
        if (Errors::code() == Errors::NoError || Errors::code() == Errors::FileAlreadyOpen)
            return PROCEDURERETURN;
        STANDARDWARNING(5, file.name());
        return PROCEDURERETURN;
    };

    file.open(OPENMODE);
    if (Errors::code() == Errors::FileLocked) {
        // Another process holds the file: ask the driver to wait for it, then try once more.
        file.sendCommand(QStringLiteral("Recover=10"));
        file.open(OPENMODE);
    }

    switch (Errors::code()) {
    case Errors::NoError:
    case Errors::FileAlreadyOpen:
        return; // PROCEDURERETURN
    case Errors::FileNotFound:
        if (!OVERRIDECREATE)
            break;
        if (*OVERRIDECREATE == 1) {
            if (CREATEFILE() == PROCEDURERETURN)
                return;
        } else {
            STANDARDWARNING(4, file.name());
        }
        break;
    case Errors::InvalidRecordDeclaration:
        STANDARDWARNING(1, file.name());
        break;
    case Errors::KeysMustBeRebuilt:
        STANDARDWARNING(2, file.name()); // answered No, it ends the program
        file.buildKeys();
        if (Errors::code() != 0)
            STANDARDWARNING(3, file.name());
        file.open(OPENMODE);
        break;
    default:
        break;
    }

    if (Errors::code() != 0) {
        STANDARDWARNING(30, file.name());
        // The caller relies on the file being open, so however the box was closed the
        // program cannot go on.
        haltProgram(QStringLiteral("Disk Error"));
    }
}

QString damageFoundIn(KeyedFile &file, const QString &path, bool evenIfDamaged)
{
    file.waitForCheck();
    if (file.soundness() != KeyedFile::Soundness::Damaged)
        return QString();
    const QString shown = QDir::toNativeSeparators(path);
    if (evenIfDamaged)
        return QStringLiteral(
                   "warning: %1 is damaged (%2); what could be read of it was used all the same, "
                   "and some entries may be wrong or missing. Open it in Trovella to repair it.")
            .arg(shown, file.damage());
    return QStringLiteral(
               "%1 is damaged (%2), so nothing was written. Open it in Trovella and answer Yes to "
               "repair it (a copy of the damaged file is kept beside it first), or give --force to "
               "use what can be read of it as it is.")
        .arg(shown, file.damage());
}

void CHECKERROR(const QString &CAPTION)
{
    if (Errors::code() == 0)
        return;
    Dialogs::service().message({CAPTION, QString(10, QLatin1Char(' ')) + Errors::text(),
                                MessageIcon::Exclamation, Button::OK, Button::OK});
}
