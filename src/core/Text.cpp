/*
 * Trims, cuts, pads and compares texts, counting widths in UTF-16 units and taking only the space
 * character as blank; padded builds on fitted, and the comparisons are left to Collation.
 */
#include "Text.h"

#include "Collation.h"

QString clipped(const QString &text)
{
    int n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return n == text.size() ? text : text.left(n);
}

namespace {
// Length of the first `width` units, one less when they would end inside a surrogate pair.
int cutLength(const QString &text, int width)
{
    if (width <= 0)
        return 0;
    if (width < text.size() && text.at(width - 1).isHighSurrogate()
        && text.at(width).isLowSurrogate())
        return width - 1;
    return width;
}
} // namespace

QString fitted(const QString &text, int width)
{
    return text.size() <= width ? text : text.left(cutLength(text, width));
}

QString padded(const QString &text, int width)
{
    if (width <= 0)
        return QString();
    // fitted may give one unit less than the width to keep a surrogate pair whole; a blank then
    // fills the gap, so the length still comes out exact.
    const QString kept = fitted(text, width);
    return kept.size() == width ? kept : kept + QString(width - kept.size(), QLatin1Char(' '));
}

QString upperText(const QString &text) { return text.toUpper(); }

bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

int compareText(const QString &a, const QString &b) { return Collation::compare(a, b); }

int compareTextNoCase(const QString &a, const QString &b) { return Collation::compareNoCase(a, b); }
