#include "CheckOpen.h"

#include "StandardWarning.h"

#include "Dialogs.h"
#include "Errors.h"

void CHECKOPEN(KeyedFile &file, std::optional<quint8> OVERRIDECREATE,
               std::optional<quint8> OVERRIDEOPENMODE)
{
    const int OPENMODE = OVERRIDEOPENMODE ? *OVERRIDEOPENMODE : 0x22;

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

void CHECKERROR(const QString &CAPTION)
{
    if (Errors::code() == 0)
        return;
    Dialogs::service().message({CAPTION, QString(10, QLatin1Char(' ')) + Errors::text(),
                                MessageIcon::Exclamation, Button::OK, Button::OK});
}
