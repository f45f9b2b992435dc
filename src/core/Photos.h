#pragma once
// The photos of a keyed file's records, kept in the same SQLite file as the records, so
// that one file is still the whole collection (a copy, Save File As and the backups take
// them along). Every operation leaves its outcome in the error state (Errors.h).
//
// File format
// -----------
// Two tables beside the records, made by the first photo put into a file (a file without
// photos stays as an earlier version wrote it):
//   PHOTO       one stored image: its format ("jpeg", "png", "webp"), its size in pixels,
//               a small copy for reports and the image itself (last, so that reading the
//               small copy never walks the image's pages)
//   ENTRYPHOTO  which record shows which image in which slot (0 is the main photo)
// An image may be named by several records: a save writes a new version of a record, and
// the new version names the images of the old one instead of copying them; a copied entry
// shares them too. An image goes when no record names it any more, so the photos of a
// record removed from the file (the purge of deleted records) go with removeAll().
// Versions of the program before photos refuse such a file (error 47, the file unchanged),
// as they refuse any table they do not know.
#include "KeyedFile.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct Photo {
    QByteArray format;   // the image's format, as Qt names it: "jpeg", "png", "webp"
    int width = 0;       // of the image, in pixels
    int height = 0;
    QByteArray preview;  // a small copy of the image, for reports
    QByteArray image;    // the image as stored
    bool isNull() const { return image.isEmpty(); }
};

// A photo ready to store, or the reason in words why there is none: what reading an image
// file gives (print/PhotoImage.h decodes; the import, which runs without Qt Gui, is given
// that reading by its caller).
struct PreparedPhoto {
    Photo photo;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

class Photos {
public:
    static constexpr int MainSlot = 0;

    explicit Photos(KeyedFile &file) : file(file) {}

    // The photo of a record's slot: a null photo (and no error) when it has none. The
    // preview alone reads only the small copy.
    Photo read(qint64 position, int slot = MainSlot);
    QByteArray readPreview(qint64 position, int slot = MainSlot);
    // The slots of a record that hold a photo, in order; the records that hold any.
    QVector<int> slotsOf(qint64 position);
    QVector<qint64> positions();

    // Adds or replaces the photo of a record's slot (35 when the record is not in the
    // file); removes it (nothing to remove is no error).
    void put(qint64 position, const Photo &photo, int slot = MainSlot);
    void remove(qint64 position, int slot = MainSlot);
    // `to` shows the photos of `from` from now on, in place of its own: the images are
    // shared, not copied. Used when a save writes a new version and when an undo brings an
    // old one back, and by Copy.
    void follow(qint64 from, qint64 to);
    // Every photo of a record goes, with the images no other record names: for a record
    // removed from the file, in the same transaction.
    void removeAll(qint64 position);

private:
    KeyedFile &file;
};

// What the store (KeyedFile.cpp) needs to know of the photo tables.
struct sqlite3;
namespace PhotoTables {
// True for an object of the file's schema that is one of the photo tables exactly as they
// are made.
bool isOurs(const QString &type, const QString &name, const QString &tableName, const QString &sql);
// Copies the photos that can be read from a damaged file into the new file made from it,
// whose records are in `table`; false only when the new file refuses them.
bool salvage(sqlite3 *damaged, sqlite3 *fresh, const QString &table);
} // namespace PhotoTables
