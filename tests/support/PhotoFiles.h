#pragma once
// Image files of every kind the photo tests feed the program: good ones of each format and
// size, and bad ones made byte by byte (a cut-off JPEG, a PNG of 20,000 x 20,000 pixels, a
// few hundred bytes that claim a picture of ten billion pixels).
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

namespace PhotoFiles {

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The most memory the process has held, in kilobytes.
inline qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline QImage gradient(int width, int height, bool alpha = false)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 128, alpha ? (x + y) % 256 : 255));
    return image;
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + crc;
}

// A grey PNG of one bit a pixel; `rows` rows of image data are written (all of them for a
// whole image).
inline QByteArray greyPng(quint32 width, quint32 height, quint32 rows)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // grey
    const QByteArray raw(qsizetype(rows) * (1 + (width + 7) / 8), '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length first
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib)
        + pngChunk("IEND", QByteArray());
}

// A JPEG whose EXIF orientation says it is to be turned a quarter to the right.
inline QByteArray turnedJpeg(int width, int height)
{
    const QByteArray jpeg = encoded(gradient(width, height), "jpeg");
    // APP1 "Exif": a big-endian TIFF header and one IFD of one entry, orientation 6.
    const QByteArray tiff = QByteArray("MM\0\x2a\0\0\0\x08", 8) + QByteArray("\0\x01", 2)
        + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    QByteArray length(2, '\0');
    qToBigEndian<quint16>(quint16(exif.size() + 2), length.data());
    segment += length + exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Writes the image file of `kind` into `dir` and returns its path.
inline QString make(const QString &dir, const QString &kind)
{
    QByteArray bytes;
    QString suffix = QStringLiteral("jpg");
    if (kind == QLatin1String("jpeg")) {
        bytes = encoded(gradient(400, 300), "jpeg");
    } else if (kind == QLatin1String("png")) {
        bytes = encoded(gradient(300, 200, true), "png");
        suffix = QStringLiteral("png");
    } else if (kind == QLatin1String("webp")) {
        bytes = encoded(gradient(320, 240), "webp");
        suffix = QStringLiteral("webp");
    } else if (kind == QLatin1String("exif")) {
        bytes = turnedJpeg(400, 300);
    } else if (kind == QLatin1String("wide")) {
        bytes = encoded(gradient(6000, 2000), "jpeg", 70);
    } else if (kind == QLatin1String("noisy")) {
        QImage noise(1200, 1200, QImage::Format_RGB32);
        QRandomGenerator random(17);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate() | 0xFF000000u);
        bytes = encoded(noise, "png");
        suffix = QStringLiteral("png");
    } else if (kind == QLatin1String("text")) {
        bytes = "Name,Value\nAngel,5.00\n";
        suffix = QStringLiteral("jpg"); // named as an image, all the same
    } else if (kind == QLatin1String("empty")) {
        suffix = QStringLiteral("png");
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray whole = encoded(gradient(600, 400), "jpeg");
        bytes = whole.left(whole.size() / 2);
    } else if (kind == QLatin1String("huge")) {
        bytes = greyPng(20000, 20000, 20000);
        suffix = QStringLiteral("png");
    } else if (kind == QLatin1String("bomb")) {
        bytes = greyPng(100000, 100000, 8);
        suffix = QStringLiteral("png");
    }
    const QString path = dir + QStringLiteral("/photo-") + kind + QLatin1Char('.') + suffix;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace PhotoFiles
