#pragma once
// Images made into the photos an entry stores (core/Photos.h), and stored photos made into
// images to show or print. Decoding goes through Qt's image readers (JPEG, PNG, WebP and
// whatever other plugins are installed) with an allocation limit, so that no input, however
// crafted, makes the program take more memory than that; EXIF orientation is applied.
// A photo larger than the bounds below is stored scaled down; the file it came from is
// never written to.
#include "core/Photos.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace PhotoImage {

constexpr int LongestSide = 3000;               // pixels, of a stored image
constexpr qint64 LargestStored = 2 * 1024 * 1024; // bytes, of a stored image
constexpr int PreviewSide = 360;                // pixels, of the copy reports print
// The most memory one decoded image may take (Qt's allocation limit), in megabytes; a
// larger image is refused before anything is allocated.
constexpr int DecodeLimitMb = 256;

using Prepared = PreparedPhoto;

// From an image file, from its bytes (`name` says where they came from, in messages: the
// file's own name when not given), and from an image already decoded (pasted). Only an
// ordinary file is read, never a folder, a device or a pipe. Safe to call on several
// threads at once.
Prepared fromFile(const QString &path, const QString &name = QString());
Prepared fromBytes(const QByteArray &bytes, const QString &name);
Prepared fromImage(const QImage &image);

// The stored image (or its preview), decoded to fit within `fit` when it is given and
// smaller; a null image when the bytes cannot be read. `format`, when known, spares
// asking every reader whether the bytes are its own.
QImage decode(const QByteArray &bytes, const QSize &fit = QSize(), const QByteArray &format = QByteArray());

// The file name patterns of the formats the installed readers take ("*.jpg *.png ...").
QString readablePatterns();

} // namespace PhotoImage
