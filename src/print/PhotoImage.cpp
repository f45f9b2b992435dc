#include "PhotoImage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace PhotoImage {

namespace {

// The formats stored as they came, when within the bounds; any other is stored as JPEG or
// (with transparency) PNG.
bool keptAsItCame(const QByteArray &format)
{
    return format == "jpeg" || format == "png" || format == "webp";
}

QByteArray encode(const QImage &image, const QByteArray &format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

QImage fitted(const QImage &image, int side)
{
    if (image.width() <= side && image.height() <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A JPEG ends with its end-of-image marker; Qt's reader fills a cut-off one with grey
// without a word, so the marker is looked for here (a few bytes of padding may follow).
bool jpegComplete(const QByteArray &bytes)
{
    const int from = qMax(0, int(bytes.size()) - 64);
    return bytes.lastIndexOf(QByteArray("\xFF\xD9", 2)) >= from;
}

// The readers' allocation limit, set once: a setting of the whole process, which threads
// decoding at the same time would otherwise write at once.
void limitAllocations()
{
    static const bool limited = (QImageReader::setAllocationLimit(DecodeLimitMb), true);
    Q_UNUSED(limited);
}

Prepared refuse(const QString &text)
{
    Prepared p;
    p.error = text;
    return p;
}

// The photo to store for a decoded image; `original` its bytes as they came (empty when
// pasted), `format` their format.
Prepared store(const QImage &decoded, const QByteArray &original, const QByteArray &format)
{
    Prepared p;
    QImage image = decoded;
    const bool withinBounds = image.width() <= LongestSide && image.height() <= LongestSide;
    if (!original.isEmpty() && withinBounds && original.size() <= LargestStored && keptAsItCame(format)) {
        p.photo.image = original;
        p.photo.format = format;
    } else {
        image = fitted(image, LongestSide);
        const bool transparent = image.hasAlphaChannel();
        const QByteArray as = transparent ? QByteArray("png") : QByteArray("jpeg");
        if (!transparent)
            image = image.convertToFormat(QImage::Format_RGB32);
        QByteArray bytes = encode(image, as, 90);
        // Still too large (a detailed picture with transparency, say): smaller until it fits.
        while (!bytes.isEmpty() && bytes.size() > LargestStored && image.width() > 64 && image.height() > 64) {
            image = image.scaled(image.size() * 3 / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            bytes = encode(image, as, 85);
        }
        if (bytes.isEmpty())
            return refuse(QStringLiteral("The photo could not be stored: its image could not be written."));
        p.photo.image = bytes;
        p.photo.format = as;
    }
    p.photo.width = image.width();
    p.photo.height = image.height();
    QImage small = fitted(decoded, PreviewSide);
    if (small.hasAlphaChannel()) {
        // Reports print on white.
        QImage onWhite(small.size(), QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, small);
        painter.end();
        small = onWhite;
    }
    p.photo.preview = encode(small.convertToFormat(QImage::Format_RGB32), "jpeg", 80);
    return p;
}

} // namespace

Prepared fromBytes(const QByteArray &bytes, const QString &name)
{
    limitAllocations();
    if (bytes.isEmpty())
        return refuse(QStringLiteral("%1 is empty: there is no image in it.").arg(name));
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead())
        return refuse(QStringLiteral("%1 is not an image that Trovella can read. Photos can be JPEG, PNG or WebP "
                                     "images, among others.")
                          .arg(name));
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(DecodeLimitMb) * 1024 * 1024)
        return refuse(QStringLiteral("%1 is too large to read: %2 x %3 pixels would take more memory than a photo "
                                     "may. Make it smaller in an image editor first.")
                          .arg(name)
                          .arg(size.width())
                          .arg(size.height()));
    if (format == "jpeg" && !jpegComplete(bytes))
        return refuse(QStringLiteral("%1 is not a whole image: the file ends before the picture does (it may "
                                     "have been cut short while copying).")
                          .arg(name));
    const QImage image = reader.read();
    if (image.isNull())
        return refuse(QStringLiteral("%1 could not be read as an image (%2).").arg(name, reader.errorString()));
    // Bytes stored as they came keep their orientation, which every decode applies.
    return store(image, bytes, format);
}

Prepared fromFile(const QString &path, const QString &named)
{
    const QString name = named.isEmpty() ? QFileInfo(path).fileName() : named;
    // A device or a pipe would be read without end, or wait for a writer for ever.
    const QFileInfo info(path);
    if (info.isDir())
        return refuse(QStringLiteral("%1 is a folder, not an image file.").arg(name));
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("%1 is not an ordinary file (a device or a pipe): it is not read as a photo.")
                          .arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("%1 could not be opened: %2.").arg(name, file.errorString()));
    // Larger files than any photo the readers would take are refused without reading them.
    constexpr qint64 LargestFile = 256 * 1024 * 1024;
    if (file.size() > LargestFile)
        return refuse(QStringLiteral("%1 is too large for a photo (%2 MB).").arg(name).arg(file.size() / (1024 * 1024)));
    const QByteArray bytes = file.read(LargestFile);
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString()));
    return fromBytes(bytes, name);
}

Prepared fromImage(const QImage &image)
{
    if (image.isNull())
        return refuse(QStringLiteral("The clipboard holds no image."));
    return store(image, QByteArray(), QByteArray());
}

QImage decode(const QByteArray &bytes, const QSize &fit, const QByteArray &format)
{
    limitAllocations();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    if (fit.isValid()) {
        QSize size = reader.size();
        // The reader scales before it turns the image: the box is turned with it.
        const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize box = quarterTurn ? fit.transposed() : fit;
        if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    }
    return reader.read();
}

QString readablePatterns()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString f = QString::fromLatin1(format).toLower();
        if (f == QLatin1String("svg") || f == QLatin1String("svgz"))
            continue; // drawings, not photos
        patterns << QStringLiteral("*.") + f;
    }
    patterns.removeDuplicates();
    return patterns.join(QLatin1Char(' '));
}

} // namespace PhotoImage
