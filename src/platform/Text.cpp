/*
 * Cuts, pads and compares text for fields of fixed width, with the blank as the one padding
 * character. Cutting never separates a surrogate pair, and both comparisons share one loop that
 * reads whole code points and takes blanks for the end of the shorter side.
 */
#include "Text.h"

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
    // The cut may come out one unit short: width 3 on two letters and an emoji keeps the two
    // letters, and a blank makes up the third place.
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

namespace {
// Code point at i (advancing i), or a blank past the end: the padding of the shorter side.
inline char32_t nextCodePoint(const QString &s, int &i)
{
    if (i >= s.size())
        return U' ';
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

template <bool NoCase>
int compare(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        char32_t x = nextCodePoint(a, i);
        char32_t y = nextCodePoint(b, j);
        if (NoCase) {
            // Capitals are taken one code point at a time, so "ß" stays a single character here,
            // while upperText() makes "SS" of it.
            x = QChar::toUpper(x);
            y = QChar::toUpper(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
} // namespace

int compareText(const QString &a, const QString &b) { return compare<false>(a, b); }

int compareTextNoCase(const QString &a, const QString &b) { return compare<true>(a, b); }
