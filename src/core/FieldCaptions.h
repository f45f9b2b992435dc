#pragma once
// The captions a collection gives its custom fields ("Mint mark" for Custom1, "Label" for
// Custom2, "Catalogue no." for Stock #), kept in the collection file itself so that they
// travel with it (a copy, Save File As, the backups).
//
// File format: the description of the header record (the file's first record, never an
// entry) holds one line per renamed field, "caption.FIELD=Caption" (FIELD the stored
// field's name: CUSTOM1, CUSTOM2, CUSTOM3); other lines are kept as they are. No table or
// column is added, so every earlier version opens such a file and simply shows the
// captions it knows. A file without such lines shows those captions too.
#include "KeyedFile.h"

struct TrovelRecord;

#include <QString>

#include <array>

struct FieldCaptions {
    // The fields that may be renamed, in this order, and their own captions.
    static constexpr int Count = 3;
    static const std::array<const char *, Count> &fields();   // "CUSTOM1", "CUSTOM2", "CUSTOM3"
    static const std::array<const char *, Count> &defaults(); // "Stock #", "Custom1", "Custom2"
    static constexpr int Width = 35;                          // the most characters a caption keeps

    std::array<QString, Count> own; // blank: the field's own caption

    // The caption of a stored field: the collection's own, else `fallback` (its own name).
    QString of(const QString &field, const QString &fallback) const;
    bool operator==(const FieldCaptions &o) const { return own == o.own; }
    bool operator!=(const FieldCaptions &o) const { return own != o.own; }

    // The captions in the header record's description, and that description with them.
    static FieldCaptions fromDescription(const QString &description);
    QString intoDescription(const QString &description) const;

    // Reads them from the open file without touching the record buffer; none when the file
    // has no header record or it cannot be read (the error state as the read left it).
    static FieldCaptions read(KeyedFile &file);
    // Writes them into the open file's header record, in a transaction of its own, leaving
    // `buffer` (the file's record buffer) as it was. False with the error state set when the
    // file refuses the write (read-only, damaged, busy) or has no header record.
    bool write(KeyedFile &file, TrovelRecord &buffer) const;
};
