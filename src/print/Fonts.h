#pragma once
// The faces the program names: "MS Sans Serif" is the desktop's default sans-serif face,
// "Arial" is Liberation Sans (metric-compatible, so layouts measured in inches hold).
#include "FontSpec.h"

#include <QFont>

QString resolvedFamily(const QString &family);
// `base` gives what the FontSpec leaves unset (points 0, no family).
QFont resolveFont(const FontSpec &spec, const QFont &base = QFont());
