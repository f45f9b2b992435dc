/*
 * Holds the error state of the last operation, one per thread, and turns its codes into words. An
 * operation records its outcome with clear(), set() or setFileError(), and the caller then reads
 * it through code(), text() or described(). Each of these writes all three fields, so driver
 * details from an earlier failure never stay beside a new code. Since a later operation overwrites
 * the state, save() and Saved::restore() carry an error across cleanup work.
 */
#include "Errors.h"

#include <QHash>

#include <sqlite3.h>

namespace {
struct State {
    int code = 0;
    int fileCode = 0;
    QString fileText;
};
// Each thread has its own: a copy made on a thread of its own never changes the error
// that the window's thread is about to report.
State &state()
{
    static thread_local State s;
    return s;
}
} // namespace

namespace Errors {

QString textFor(int code)
{
    static const QHash<int, QString> texts = {
        {0, QString()},
        {2, QStringLiteral("File Not Found")},
        {3, QStringLiteral("Path Not Found")},
        {4, QStringLiteral("Too Many Open Files")},
        {5, QStringLiteral("Access Denied")},
        {30, QStringLiteral("Entry Not Found")},
        {32, QStringLiteral("File Is Already Locked")},
        {33, QStringLiteral("Record Not Available")},
        {35, QStringLiteral("Record Not Found")},
        {37, QStringLiteral("File Not Open")},
        {46, QStringLiteral("Key File Must Be Rebuilt")},
        {47, QStringLiteral("Invalid Record Declaration")},
        {52, QStringLiteral("File Already Open")},
        {56, QStringLiteral("Transaction Already Active")},
        {90, QStringLiteral("File System Error")},
        {91, QStringLiteral("No Transaction Active")},
    };
    // A code missing from the table, such as 1, gives "Unknown Error", whereas 0 is listed and
    // gives an empty text.
    return texts.value(code, QStringLiteral("Unknown Error"));
}

int code() { return state().code; }

QString described()
{
    const State &s = state();
    // For code 90 the number in brackets is the driver's, not 90 itself, because the general text
    // would not tell what went wrong.
    if (s.code == FileSystemError)
        return QStringLiteral("%1 (%2)").arg(s.fileText.trimmed()).arg(s.fileCode);
    return QStringLiteral("%1 (%2)").arg(textFor(s.code)).arg(s.code);
}

bool damagedFile()
{
    const State &s = state();
    return s.code == KeysMustBeRebuilt ||
           (s.code == FileSystemError && (s.fileCode & 0xFF) == SQLITE_CORRUPT);
}

QString text() { return textFor(state().code); }
int fileCode() { return state().fileCode; }
QString fileText() { return state().fileText; }

void clear()
{
    state().code = 0;
    state().fileCode = 0;
    state().fileText.clear();
}

void set(int code)
{
    state().code = code;
    state().fileCode = 0;
    state().fileText.clear();
}

void setFileError(int driverCode, const QString &driverText)
{
    state().code = FileSystemError;
    state().fileCode = driverCode;
    state().fileText = driverText;
}

// The values fill Saved by position, so they must stay in the order in which its fields are
// declared.
Saved save() { return {state().code, state().fileCode, state().fileText}; }

void Saved::restore() const
{
    // Goes to the state of the thread that calls restore(), whichever thread made the copy.
    state().code = code;
    state().fileCode = fileCode;
    state().fileText = fileText;
}

} // namespace Errors
