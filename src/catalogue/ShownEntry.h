#pragma once
// The entry the catalogue window shows: which record it is (CURRENTPOINTER, 0 for none),
// the display key and key type its row shows (CURRENTSORTKEY, CURRENTKEYTYPE), the
// version the file holds (CURRENTRECORD), against which edits in the record buffer are
// told, whether a field of it was entered (RECORDCHANGED), and the record of an Add or
// Copy that is not saved yet (PENDINGADD, 0 for none).
#include "core/Trovel.h"

#include <QString>

class ShownEntry {
public:
    qint64 CURRENTPOINTER() const { return position_; }
    const QString &CURRENTSORTKEY() const { return key_; }
    quint8 CURRENTKEYTYPE() const { return keyType_; }
    const TrovelRecord &CURRENTRECORD() const { return stored_; }
    quint8 RECORDCHANGED() const { return entered_ ? 1 : 0; }
    qint64 PENDINGADD() const { return pending_; }

    // The record at `position` (0: none) shown as the file holds it, under the display
    // key of its row; nothing of it entered yet.
    void show(qint64 position, const TrovelRecord &stored, const QString &key, quint8 keyType);
    // The entry shown is now the record at `position`: a save or an undo wrote it anew.
    void moveTo(qint64 position) { position_ = position; }
    void setKey(const QString &key) { key_ = key; }
    void setKey(const QString &key, quint8 keyType);

    void markEntered(bool entered) { entered_ = entered; }
    void setPending(qint64 position) { pending_ = position; }

    // True when a field the window shows differs between `buffer` and CURRENTRECORD.
    bool edited(const TrovelRecord &buffer) const;

private:
    qint64 position_ = 0;
    QString key_;
    quint8 keyType_ = 0;
    TrovelRecord stored_;
    bool entered_ = false;
    qint64 pending_ = 0;
};
