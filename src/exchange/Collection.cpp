/*
 * Opens or creates a collection on a KeyedFile that the caller supplies, and turns a failure into
 * a message for the user. The store reports through the shared Errors state, so its code is read
 * after the store calls. On success the file stays open; on failure it is closed, false is
 * returned and the message is in *error, which must not be null.
 */
#include "Collection.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Trovel.h"

#include <QDir>

namespace Exchange {

QString storeError()
{
    return Errors::described();
}

bool openCollection(KeyedFile &file, const QString &path, bool forWriting, QString *error)
{
    file.setPath(path);
    file.open(forWriting ? KeyedFile::ReadWrite | KeyedFile::DenyWrite
                         : KeyedFile::Read | KeyedFile::DenyNone);
    const QString shown = QDir::toNativeSeparators(path);
    switch (Errors::code()) {
    case Errors::NoError:
        return true;
    case Errors::FileNotFound:
    case Errors::PathNotFound:
        *error = QStringLiteral("%1: no such collection file.").arg(shown);
        break;
    case Errors::FileLocked:
        *error = QStringLiteral("%1 is in use by another copy of Trovella, which lets no other program "
                                "change it; the file has been left as it is.")
                     .arg(shown);
        break;
    case Errors::InvalidRecordDeclaration:
        *error = QStringLiteral("%1 is not a Trovella collection file.").arg(shown);
        break;
    case Errors::KeysMustBeRebuilt:
        *error = QStringLiteral("The keys of %1 are damaged; open it in Trovella, which rebuilds them.").arg(shown);
        break;
    default:
        *error = QStringLiteral("%1 cannot be opened: %2.").arg(shown, storeError());
        break;
    }
    // Closed after the message is made, since closing is a store operation too and could replace
    // the error being described.
    if (file.isOpen())
        file.close();
    return false;
}

bool createCollection(KeyedFile &file, TrovelRecord &buffer, const QString &path, QString *error)
{
    file.setPath(path);
    file.create();
    // Each step runs when the one before left no error, so the first failure is still the current
    // one when the message is made.
    if (Errors::code() == Errors::NoError)
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    if (Errors::code() == Errors::NoError) {
        // The header record: blank, stamped with the moment of creation.
        const QDateTime moment = Clock::current();
        // Whatever the caller had in the buffer is lost here; without this, an earlier entry's
        // texts would end up in the header record.
        buffer.clear();
        buffer.CREATEDDATE = Clock::dayNumber(moment.date());
        buffer.CREATEDTIME = Clock::clockValue(moment.time());
        buffer.changedFromCreated();
        // Writes the record that the file is bound to, so `buffer` must be that same record or the
        // stamp set above is not stored.
        file.add();
    }
    if (Errors::code() != Errors::NoError) {
        *error = QStringLiteral("%1 cannot be created: %2.").arg(QDir::toNativeSeparators(path), storeError());
        if (file.isOpen())
            file.close();
        return false;
    }
    return true;
}

} // namespace Exchange
