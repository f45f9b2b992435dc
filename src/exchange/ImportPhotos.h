#pragma once
// The photos an import brings (Import.cpp): the records added first, then the image files
// their cells name read a few at a time on threads of their own and stored on the calling
// thread, in the import's transaction.
#include "Import.h"

#include <QString>

#include <functional>
#include <vector>

namespace Exchange {

// A photo cell of a row that was added: the record it goes to, the row's line, the cell
// without its surrounding blanks, and the file it names when the source knows it.
struct PhotoCell {
    qint64 position = 0;
    int line = 0;
    QString cell;
    QString file;
};

// The file a photo cell names: a relative name is relative to the imported file's folder.
QString photoFileOf(const QString &importedFile, const QString &cell);

enum class PhotosEnd { Done, Cancelled, Failed };

// Reads each cell's image with `read` and stores it as its record's main photo. A photo
// that cannot be read is listed in *problems ("Photo: ..." with the line) and its record
// keeps none. `progress` gets how many are done and returns false to cancel. Failed leaves
// the store's error in the error state; the caller rolls back after Cancelled or Failed.
PhotosEnd storePhotos(KeyedFile &file, const QString &importedFile, const std::vector<PhotoCell> &cells,
                      const PhotoReader &read, const std::function<bool(size_t done)> &progress,
                      QVector<RowProblem> *problems);

} // namespace Exchange
