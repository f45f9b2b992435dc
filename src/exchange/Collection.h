#pragma once
// Opening and creating collection files for work without the window, and the store's
// errors in words.
#include <QString>

class KeyedFile;
struct TrovelRecord;

namespace Exchange {

// The error the last store operation left, in words, with its code.
QString storeError();

// Opens the collection at `path`: for writing it is refused while another copy of the
// program holds it, as the window refuses it; for reading other openers are let be.
bool openCollection(KeyedFile &file, const QString &path, bool forWriting, QString *error);

// A new, empty collection at `path` with its header record (written from `buffer`, the
// record `file` writes from), left open for writing.
bool createCollection(KeyedFile &file, TrovelRecord &buffer, const QString &path, QString *error);

} // namespace Exchange
