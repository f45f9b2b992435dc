/*
 * Keeps the stored version of the entry on display with its row's key, and tells edits by
 * comparing a buffer with that version field by field.
 */
#include "ShownEntry.h"

void ShownEntry::show(qint64 position, const TrovelRecord &stored, const QString &key, quint8 keyType)
{
    position_ = position;
    stored_ = stored;
    setKey(key, keyType);
    entered_ = false;
}

void ShownEntry::setKey(const QString &key, quint8 keyType)
{
    key_ = key;
    keyType_ = keyType;
}

bool ShownEntry::edited(const TrovelRecord &buffer) const
{
    // Pointers to members let one loop compare the fields; a field missing from this list can
    // differ without counting as an edit.
    static const QString TrovelRecord::*const shown[] = {
        &TrovelRecord::NAME, &TrovelRecord::CATEGORY, &TrovelRecord::SERIES,
        &TrovelRecord::SERIESNUM, &TrovelRecord::MANUF, &TrovelRecord::CONDITION,
        &TrovelRecord::ARTIST, &TrovelRecord::VALUE, &TrovelRecord::YEAR,
        &TrovelRecord::LOCATION, &TrovelRecord::PURDATE, &TrovelRecord::CUSTOM1,
        &TrovelRecord::PURFROM, &TrovelRecord::CUSTOM2, &TrovelRecord::PURPRICE,
        &TrovelRecord::CUSTOM3};
    for (const QString TrovelRecord::*field : shown)
        if (buffer.*field != stored_.*field)
            return true;
    return false;
}
