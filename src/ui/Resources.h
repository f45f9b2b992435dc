#pragma once
// Icons and images the program names by file name ("Atrv.ICO", "TL5G.BMP") are our own
// drawings, kept as resources/images/<base name in lower case>.svg (or .png); where two
// names share a base name, <base>-<extension in lower case>.svg is looked for first.
#include <QIcon>
#include <QPixmap>
#include <QString>

// ":/images/atrv.svg" for "Atrv.ICO"; empty when there is no such resource.
QString resourceFile(const QString &name);
QIcon resourceIcon(const QString &name);
// The picture at its natural size, or scaled to `size` when given.
QPixmap resourcePixmap(const QString &name, const QSize &size = QSize());
