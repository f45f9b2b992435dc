#include "ImportPhotos.h"

#include "core/Errors.h"
#include "core/Photos.h"

#include "InOrder.h"

#include <QDir>
#include <QFileInfo>

namespace Exchange {

namespace {

// The photos read on up to three threads and handed over in the order of the cells: a
// large photo takes a hundred megabytes or more while it is decoded.
constexpr unsigned PhotoThreads = 3;

} // namespace

QString photoFileOf(const QString &importedFile, const QString &cell)
{
    return QFileInfo(importedFile).absoluteDir().filePath(cell);
}

PhotosEnd storePhotos(KeyedFile &file, const QString &importedFile, const std::vector<PhotoCell> &cells,
                      const PhotoReader &read, const std::function<bool(size_t done)> &progress,
                      QVector<RowProblem> *problems)
{
    size_t nextCell = 0;
    InOrder<size_t, PreparedPhoto> photos(
        PhotoThreads,
        [&](size_t &cell) {
            if (nextCell == cells.size())
                return false;
            cell = nextCell++;
            return true;
        },
        [&](const size_t &cell, PreparedPhoto &photo) {
            const PhotoCell &c = cells[cell];
            photo = read(c.file.isEmpty() ? photoFileOf(importedFile, c.cell) : c.file, c.cell);
        });
    Photos store(file);
    for (size_t i = 0; i < cells.size(); ++i) {
        PreparedPhoto prepared;
        photos.next(prepared);
        if (!prepared.ok()) {
            if (problems)
                problems->push_back({cells[i].line, photoCaption() + QStringLiteral(": ") + prepared.error});
        } else {
            store.put(cells[i].position, prepared.photo);
            if (Errors::code() != Errors::NoError)
                return PhotosEnd::Failed;
        }
        if (progress && !progress(i + 1))
            return PhotosEnd::Cancelled;
    }
    return PhotosEnd::Done;
}

} // namespace Exchange
