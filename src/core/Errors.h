#pragma once
// The error state that every file and list operation leaves behind: a code (0 = none),
// the platform's text for it, and for code 90 the file driver's own code and text.
#include <QString>

namespace Errors {

enum Code {
    NoError = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    EntryNotFound = 30,
    FileLocked = 32,
    RecordNotAvailable = 33,
    RecordNotFound = 35,
    FileNotOpen = 37,
    KeysMustBeRebuilt = 46,
    InvalidRecordDeclaration = 47,
    FileAlreadyOpen = 52,
    TransactionActive = 56,
    FileSystemError = 90,
    NoTransaction = 91,
};

int code();            // code of the last operation
QString text();        // platform text for code()
int fileCode();        // for 90: the driver's code
QString fileText();    // for 90: the driver's text

QString textFor(int code); // the platform's text for any code
// What the last operation met, in words with its number: "Access Denied (5)", and for 90
// what the driver or the system said, "database or disk is full (13)".
QString described();
// Whether the last operation met a damaged file that a rebuild may mend: damaged keys (46),
// or pages the driver found malformed (90 with its code 11).
bool damagedFile();

void clear();
void set(int code);

// The error of an operation, kept while others run (a rollback, say) to be reported after.
struct Saved {
    int code = 0;
    int fileCode = 0;
    QString fileText;
    void restore() const;
};
Saved save();
void setFileError(int driverCode, const QString &driverText); // sets code 90

} // namespace Errors
