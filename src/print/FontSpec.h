#pragma once
// A face as the windows and the reports name it; Fonts.h turns it into a QFont.
#include <QColor>
#include <QString>

struct FontSpec {
    QString family;    // "MS Sans Serif" is the desktop sans-serif, "Arial" Liberation Sans
    int points = 0;    // 0: the window's
    bool bold = false;
    bool italic = false;
    QColor color;      // invalid: default
};
