#pragma once
// What the exports (CSV, spreadsheet, web catalogue) share: the entries they write, their
// stored fields as UTF-8, dates and times, and the messages of a file that cannot be
// written or a collection that cannot be read.
#include "core/KeyedFile.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <functional>

namespace Exchange
{

// Visits every live entry of `file` (open) in record order: neither deleted nor an earlier
// version, never the header record, never one without a name. `visit` returns false to
// stop. The store's error state tells afterwards whether every record was read.
void scanLiveEntries(
    KeyedFile &file,
    const std::function<bool(qint64 position, const KeyedFile::StoredField *stored)> &visit);
// The same, reading only the fields in `wanted` (the name and the deleted mark are read
// in any case).
void scanLiveEntries(
    KeyedFile &file, QVector<int> wanted,
    const std::function<bool(qint64 position, const KeyedFile::StoredField *stored)> &visit);

// Stored text as UTF-8 to write: the bytes as they are when they are UTF-8 (the usual
// case), else decoded and written again, any stray byte as the replacement character. The
// bytes are valid only within the scan's visit.
QByteArray utf8Of(const KeyedFile::StoredField &stored);

// The date of a day number; invalid for no day or one outside the years 1 to 9999.
QDate dateOfDay(qint64 day);
// The date a day number stored as text stands for; invalid when the text is none.
QDate dateOfStoredDay(const KeyedFile::StoredField &stored);
// The time of day of a clock value (hundredths of a second from midnight, plus one);
// invalid for no time.
QTime timeOfClock(qint64 clock);

// ISO 8601 forms: "2019-03-15", and "2019-03-15T14:30:05.25" for a date with its time;
// empty for no date.
QByteArray isoDay(qint64 day);
QByteArray isoStamp(qint64 day, qint64 clock);
// A day number stored as text, as its ISO date; text that is no day number as it is.
QByteArray isoDayText(const KeyedFile::StoredField &stored);

// The file name extension of a stored image's format ("jpg" for "jpeg").
QString photoExtension(const QByteArray &format);

// "PATH cannot be written: REASON."
QString fileError(const QString &path, const QString &reason);
// Why the collection could not be read, from the store's error state.
QString readError();
// Why the photo of the entry named `name` could not be read, from the store's error state.
QString photoReadError(const KeyedFile::StoredField &name);

} // namespace Exchange
