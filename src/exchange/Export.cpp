/*
 * Writes a collection to a CSV file in a single scan, turning each stored field into UTF-8 bytes
 * according to its kind and saving the photos into a folder beside the file on the way. The CSV
 * goes through a QSaveFile, so a file already at the path stays until the commit at the end, while
 * each photo is committed on its own as the scan reaches it. The scan's visitor cannot return a
 * message: it stops the scan with false, and the cause is then looked for in photoError, in Errors
 * and in the writer, in that order.
 */
#include "Export.h"

#include "Csv.h"
#include "ExchangeFields.h"

#include "core/Clock.h"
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

// Two digits or more of a number, as an ISO date or time writes them.
void appendPadded(QByteArray &out, int number, int digits)
{
    // The digits come lowest first, so they are collected here and put out backwards. 7 with two
    // digits gives "07"; a longer number is not cut. The number must not be negative.
    char text[12];
    int n = 0;
    do {
        text[n++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0 && n < 11);
    for (int k = n; k < digits; ++k)
        out += '0';
    while (n > 0)
        out += text[--n];
}

QByteArray isoDay(qint64 day)
{
    // The range is tested before narrowing to 32 bits, so a huge number cannot wrap round into a
    // plausible day. The empty result stands for "no date" to both callers.
    const QDate date = day > 0 && day <= std::numeric_limits<qint32>::max() ? Clock::dateOfDay(qint32(day)) : QDate();
    QByteArray iso;
    if (!date.isValid() || date.year() < 0 || date.year() > 9999)
        return iso;
    iso.reserve(10);
    appendPadded(iso, date.year(), 4);
    iso += '-';
    appendPadded(iso, date.month(), 2);
    iso += '-';
    appendPadded(iso, date.day(), 2);
    return iso;
}

// Stored text as UTF-8 to write: the bytes as they are when they are UTF-8 (the usual
// case), else decoded and written again, any stray byte as the replacement character.
QByteArray utf8Of(const KeyedFile::StoredField &stored)
{
    if (stored.bytes <= 0 || !stored.utf8)
        return QByteArray();
    // No copy is made: the array points at the scan's own bytes, so the row has to go to the
    // writer before the visitor returns.
    if (isUtf8(stored.utf8, stored.bytes))
        return QByteArray::fromRawData(stored.utf8, stored.bytes); // read within the scan's visit
    return stored.text().toUtf8();
}

// A day number stored as text, as its ISO date; text that is no day number as it is.
QByteArray isoDayText(const KeyedFile::StoredField &stored)
{
    const QByteArray text = utf8Of(stored);
    bool ok = false;
    const qint64 day = text.trimmed().toLongLong(&ok);
    // Nothing stored is lost: words such as "unknown" go out unchanged, and so does a number
    // isoDay turns down, such as "0".
    if (!ok)
        return text;
    const QByteArray iso = isoDay(day);
    return iso.isEmpty() ? text : iso;
}

QByteArray isoStamp(qint64 day, qint64 clock)
{
    QByteArray text = isoDay(day);
    // A clock value counts hundredths of a second from midnight, plus 1, so 0 is free to mean "no
    // time" and 8640000 is the last hundredth of the day. Outside that range the date stands
    // alone.
    if (text.isEmpty() || clock <= 0 || clock > 8640000)
        return text;
    // With the 1 taken off, 4951026 becomes 4951025: 13 hours, 45 minutes, 10 seconds and 25
    // hundredths, written "T13:45:10.25".
    const int h = int(clock - 1);
    text += 'T';
    appendPadded(text, h / 360000, 2);
    text += ':';
    appendPadded(text, h / 6000 % 60, 2);
    text += ':';
    appendPadded(text, h / 100 % 60, 2);
    text += '.';
    appendPadded(text, h % 100, 2);
    return text;
}

QString fileError(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 cannot be written: %2.").arg(QDir::toNativeSeparators(path), reason);
}

// The file name extension of a stored image's format.
QString extensionOf(const QByteArray &format)
{
    return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format).toLower();
}

// Writes a photo into `folder` (made when needed) and returns its name there, relative to
// the CSV file; an empty name with *error set when it cannot be written.
QString writePhoto(const QDir &folder, qint64 position, const Photo &photo, QString *error)
{
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        *error = fileError(folder.path(), QStringLiteral("the folder cannot be made"));
        return QString();
    }
    // The record's position makes the name, so two entries of one collection never share a photo
    // file.
    const QString name = QStringLiteral("%1.%2").arg(position).arg(extensionOf(photo.format));
    QSaveFile out(folder.filePath(name));
    // A short write or a failed commit counts as a failure just as a failed open does.
    if (!out.open(QIODevice::WriteOnly) || out.write(photo.image) != photo.image.size() || !out.commit()) {
        *error = fileError(folder.filePath(name), out.errorString());
        return QString();
    }
    // A forward slash on every platform, so the CSV text does not depend on where it was written.
    return folder.dirName() + QLatin1Char('/') + name;
}

} // namespace

// *written counts the rows handed to the writer, so it tells how many were exported only when the
// result is true.
bool exportCsv(KeyedFile &file, const QString &path, int *written, QString *error)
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
    CsvWriter csv(out);
    const QVector<ExchangeField> &fields = exchangeFields();
    QStringList captions;
    for (const ExchangeField &f : fields)
        captions << f.caption;
    // The photos go into a folder beside the file, named in a column of their own.
    Photos photos(file);
    // The binary search in the visitor needs these positions in ascending order.
    const QVector<qint64> withPhotos = photos.positions();
    const QFileInfo csvInfo(path);
    // Only the last suffix goes: "my.list.csv" gets the folder "my.list photos".
    const QDir photoFolder(csvInfo.absoluteDir().filePath(csvInfo.completeBaseName() + QStringLiteral(" photos")));
    if (!withPhotos.isEmpty())
        captions << photoCaption();
    csv.writeRow(captions);
    std::vector<QByteArray> row;
    row.reserve(size_t(captions.size()));
    QString photoError;

    const int deleted = trovelDeclaration().fieldIndex(QLatin1String("DELETED"));
    const int name = fields.at(nameField()).field;
    bool header = true;
    file.scan([&](qint64 position, const KeyedFile::StoredField *stored) {
        // The first record the scan delivers is the header record, which is no entry.
        if (header) {
            header = false;
            return true;
        }
        // A blank name is passed over like a deleted entry, and neither is counted.
        if (stored[deleted].number != 0 || isBlank(stored[name].text()))
            return true;
        row.clear();
        for (const ExchangeField &f : fields) {
            switch (f.kind) {
            case FieldKind::Text:
            case FieldKind::Amount:
                row.push_back(utf8Of(stored[f.field]));
                break;
            case FieldKind::Date:
                row.push_back(isoDayText(stored[f.field]));
                break;
            case FieldKind::Stamp:
                // A stamp's field index is that of its date; its time is the field after it.
                row.push_back(isoStamp(stored[f.field].number, stored[f.field + 1].number));
                break;
            }
        }
        // The same test as for the caption, so that each row has as many fields as the header; an
        // entry without a photo gets an empty one.
        if (!withPhotos.isEmpty()) {
            QString named;
            if (std::binary_search(withPhotos.cbegin(), withPhotos.cend(), position)) {
                const Photo photo = photos.read(position);
                // A failed read shows in Errors, which is asked before the photo is looked at; a
                // null photo without an error just leaves the cell empty.
                if (Errors::code() != Errors::NoError) {
                    photoError = QStringLiteral("The photo of %1 cannot be read: %2.")
                                     .arg(stored[name].text().trimmed(), Errors::code() == Errors::FileSystemError
                                                                             ? Errors::fileText()
                                                                             : Errors::text());
                    return false;
                }
                if (!photo.isNull()) {
                    named = writePhoto(photoFolder, position, photo, &photoError);
                    if (named.isEmpty())
                        return false;
                }
            }
            row.push_back(named.toUtf8());
        }
        csv.writeRow(row);
        ++*written;
        // Once writing has failed the scan ends, rather than reading the rest for nothing.
        return !csv.failed();
    });
    // Asked first, because a photo that cannot be read may leave its code in Errors too, and the
    // message should name the photo.
    if (!photoError.isEmpty()) {
        *error = photoError;
        // The new file is dropped, and what was at the path before stays.
        out.cancelWriting();
        return false;
    }
    if (Errors::code() != Errors::NoError) {
        *error = QStringLiteral("The collection cannot be read: %1 (%2).")
                     .arg(Errors::code() == Errors::FileSystemError ? Errors::fileText() : Errors::text())
                     .arg(Errors::code());
        out.cancelWriting();
        return false;
    }
    // After a failed write the commit is not tried, so the unfinished file never takes the old
    // one's place.
    if (csv.failed() || !out.commit()) {
        *error = fileError(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace Exchange
