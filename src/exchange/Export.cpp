/*
 * Writes the live entries of a collection as CSV rows in a single scan, putting each photo into a
 * neighbouring folder as its entry comes by. The CSV goes through a QSaveFile that is committed
 * only after the scan and all photos have succeeded, whereas each photo file is committed at once.
 * Failures inside the scan cannot be returned directly, so they are left in photoError, the CSV
 * writer or Errors and sorted out in that order afterwards.
 */
#include "Export.h"

#include "Csv.h"
#include "ExchangeFields.h"
#include "Exported.h"

#include "core/Errors.h"
#include "core/KeyedFile.h"
#include "core/Photos.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace Exchange {

namespace {

// Writes a photo into `folder` (made when needed) and returns its name there, relative to
// the CSV file; an empty name with *error set when it cannot be written.
QString writePhoto(const QDir &folder, qint64 position, const Photo &photo, QString *error)
{
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        *error = fileError(folder.path(), QStringLiteral("the folder cannot be made"));
        return QString();
    }
    // The record's position is unique in the collection, so no two photos share a name: a JPEG at
    // position 42 becomes "42.jpg".
    const QString name = QStringLiteral("%1.%2").arg(position).arg(photoExtension(photo.format));
    QSaveFile out(folder.filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(photo.image) != photo.image.size() || !out.commit()) {
        *error = fileError(folder.filePath(name), out.errorString());
        return QString();
    }
    return folder.dirName() + QLatin1Char('/') + name;
}

} // namespace

bool exportCsv(KeyedFile &file, const QString &path, int *written, QString *error, CsvCells cells)
{
    *written = 0;
    if (QFileInfo(path).isDir()) {
        *error = fileError(path, QStringLiteral("it is a folder"));
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = fileError(path, out.errorString());
        return false;
    }
    CsvWriter csv(out, cells == CsvCells::FormulasProtected);
    const QVector<ExchangeField> &fields = exchangeFields();
    QStringList captions = captionsIn(FieldCaptions::read(file));
    // The photos go into a folder beside the file, named in a column of their own.
    Photos photos(file);
    // The search made for each entry needs these positions in ascending order.
    const QVector<qint64> withPhotos = photos.positions();
    const QFileInfo csvInfo(path);
    // Only the last suffix is dropped: "coins.old.csv" gets the folder "coins.old photos". Nothing
    // is created until writePhoto has a first photo to store.
    const QDir photoFolder(csvInfo.absoluteDir().filePath(csvInfo.completeBaseName() + QStringLiteral(" photos")));
    if (!withPhotos.isEmpty())
        captions << photoCaption();
    csv.writeRow(captions);
    std::vector<QByteArray> row;
    row.reserve(size_t(captions.size()));
    QString photoError;

    const int name = fields.at(nameField()).field;
    scanLiveEntries(file, [&](qint64 position, const KeyedFile::StoredField *stored) {
        row.clear();
        for (const ExchangeField &f : fields) {
            switch (f.kind) {
            case FieldKind::Text:
            case FieldKind::Amount:
            case FieldKind::Other:
                // The cell may point straight into the scan's buffer, so the row has to be written
                // before this visit returns.
                row.push_back(utf8Of(stored[f.field]));
                break;
            case FieldKind::Date:
                row.push_back(isoDayText(stored[f.field]));
                break;
            case FieldKind::Stamp:
                // A stamp takes up two neighbouring fields of the declaration, the day and then
                // the time. The table names only the first.
                row.push_back(isoStamp(stored[f.field].number, stored[f.field + 1].number));
                break;
            }
        }
        if (!withPhotos.isEmpty()) {
            QString named;
            if (std::binary_search(withPhotos.cbegin(), withPhotos.cend(), position)) {
                const Photo photo = photos.read(position);
                // A failed read shows in Errors, not in the returned photo; a null photo without
                // an error just leaves the cell empty.
                if (Errors::code() != Errors::NoError) {
                    photoError = photoReadError(stored[name]);
                    return false;
                }
                if (!photo.isNull()) {
                    named = writePhoto(photoFolder, position, photo, &photoError);
                    if (named.isEmpty())
                        return false;
                }
            }
            // Added even when empty, under the same condition as the header's caption, so that
            // rows and header keep the same width.
            row.push_back(named.toUtf8());
        }
        csv.writeRow(row);
        ++*written;
        return !csv.failed();
    });
    // Looked at before Errors, whose code may still be set by the same failed photo read; the
    // message naming the entry would otherwise give way to the general one.
    if (!photoError.isEmpty()) {
        *error = photoError;
        out.cancelWriting();
        return false;
    }
    if (Errors::code() != Errors::NoError) {
        *error = readError();
        out.cancelWriting();
        return false;
    }
    if (csv.failed() || !out.commit()) {
        *error = fileError(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace Exchange
