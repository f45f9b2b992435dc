#include "Collation.h"

#include <QChar>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// --- Weights ----------------------------------------------------------------------------
//
// A sort key holds the levels one after the other, each ended by a zero byte:
//   level 1: three bytes per unit (a base letter, digit, sign or blank), group << 21 | value;
//   level 2: per unit the accents after it (three bytes each, 0x200000 | code point), then
//            0x01; fewer accents come first;
//   level 3: one byte per unit: 1 + 1 for a capital + 2 for a compatibility form;
//   level 4: the code points of the text, three bytes each (not in a no-case key).
// No byte of a level is zero where a unit starts, so a text that is a prefix of another
// at some level comes first there.

// The code point at i, which then stands after it.
char32_t nextCodePoint(QStringView s, qsizetype &i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

enum Group : quint32 { Blank = 1, Sign = 2, Digit = 3, Latin = 4, Other = 5 };

constexpr quint32 weight(Group group, quint32 value) { return (quint32(group) << 21) | value; }

constexpr quint8 Capital = 1;
constexpr quint8 Variant = 2;
constexpr quint32 AccentBase = 0x200000;
// The accent that tells letters with a stroke or ligatures (ø, ł, æ, ß) from their base.
constexpr char32_t StrokeAccent = 0x0338;

void append3(QByteArray &out, quint32 w)
{
    out.append(char((w >> 16) & 0xFF));
    out.append(char((w >> 8) & 0xFF));
    out.append(char(w & 0xFF));
}

// Characters whose weights come from Unicode data: those of version 14.0 and before.
bool knownCharacter(char32_t c)
{
    const QChar::UnicodeVersion v = QChar::unicodeVersion(c);
    return v != QChar::Unicode_Unassigned && v <= QChar::Unicode_14_0;
}

// Latin letters that Unicode does not take apart, as the letters they are read as.
const char *latinReading(char32_t folded)
{
    switch (folded) {
    case U'ß': return "ss";
    case U'æ': return "ae";
    case U'œ': return "oe";
    case U'ø': return "o";
    case U'ł': return "l";
    case U'đ': return "d";
    case U'ð': return "d";
    case U'ħ': return "h";
    case U'ŧ': return "t";
    case U'ı': return "i";
    case U'þ': return "th";
    case U'ŋ': return "n";
    default: return nullptr;
    }
}

class KeyBuilder {
public:
    void add(char32_t c, bool variant, int depth = 0)
    {
        if (c == U' ') {
            unit(weight(Blank, 0), variant);
            return;
        }
        if (!knownCharacter(c)) {
            unit(weight(Other, c), variant);
            return;
        }
        const QChar::Decomposition tag = QChar::decompositionTag(c);
        if (tag != QChar::NoDecomposition && depth < 4) {
            const QString parts = QChar::decomposition(c);
            const bool compat = tag != QChar::Canonical;
            for (qsizetype i = 0; i < parts.size();)
                add(nextCodePoint(parts, i), variant || compat, depth + 1);
            return;
        }
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            accent(c);
            return;
        case QChar::Number_DecimalDigit:
            unit(weight(Digit, quint32(QChar::digitValue(c))), variant);
            return;
        default:
            break;
        }
        if (!QChar::isLetter(c)) {
            unit(weight(Sign, c), variant);
            return;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        const quint8 form = (folded != c ? Capital : 0) | (variant ? Variant : 0);
        if (folded >= U'a' && folded <= U'z') {
            unit(weight(Latin, folded - U'a'), form);
        } else if (const char *reading = latinReading(folded)) {
            for (const char *r = reading; *r; ++r)
                unit(weight(Latin, quint32(*r - 'a')), form);
            accent(StrokeAccent);
        } else {
            unit(weight(Other, folded), form);
        }
    }

    QByteArray finish(QStringView text, bool noCase)
    {
        if (units > 0)
            secondary.append('\x01');
        QByteArray key = primary;
        key.append('\0');
        key.append(secondary);
        if (noCase)
            return key;
        key.append('\0');
        key.append(tertiary);
        key.append('\0');
        for (qsizetype i = 0; i < text.size();)
            append3(key, nextCodePoint(text, i));
        return key;
    }

    QByteArray primary;

private:
    void unit(quint32 w, quint8 form)
    {
        if (units > 0)
            secondary.append('\x01');
        append3(primary, w);
        tertiary.append(char(1 + form));
        ++units;
    }

    void unit(quint32 w, bool variant) { unit(w, quint8(variant ? Variant : 0)); }

    void accent(char32_t c)
    {
        if (units == 0) // an accent on nothing stands as a sign of its own
            unit(weight(Sign, c), false);
        append3(secondary, AccentBase | c);
    }

    QByteArray secondary, tertiary;
    int units = 0;
};

QStringView withoutTrailingBlanks(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    return text.left(n);
}

QByteArray buildKey(QStringView text, bool noCase)
{
    text = withoutTrailingBlanks(text);
    KeyBuilder b;
    for (qsizetype i = 0; i < text.size();)
        b.add(nextCodePoint(text, i), false);
    return b.finish(text, noCase);
}

int compareKeys(const QByteArray &a, const QByteArray &b)
{
    const int n = int(std::min(a.size(), b.size()));
    const int c = std::memcmp(a.constData(), b.constData(), size_t(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// --- ASCII, quickly -------------------------------------------------------------------------

// Level 1 of each ASCII character, in a form that orders as its weight does; a capital's
// weight is its small letter's.
struct AsciiTable {
    quint8 primary[128];
    AsciiTable()
    {
        // Blank, then signs by code point, then digits, then letters.
        quint8 next = 0;
        primary[' '] = next++;
        for (int c = 0; c < 128; ++c)
            if (c != ' ' && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
                primary[c] = next++;
        for (int c = '0'; c <= '9'; ++c)
            primary[c] = next++;
        for (int c = 'a'; c <= 'z'; ++c) {
            primary[c] = next;
            primary[c - 'a' + 'A'] = next++;
        }
    }
};
const AsciiTable ascii;

inline bool isCapital(unsigned c) { return c >= 'A' && c <= 'Z'; }

// Two ASCII texts without their trailing blanks. A capital is the only ASCII character
// that shares its first level with another, so levels 1 and 3 decide.
template <typename Unit>
int compareAscii(const Unit *a, qsizetype an, const Unit *b, qsizetype bn, bool noCase)
{
    const qsizetype n = std::min(an, bn);
    int caseOrder = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned x = a[i];
        const unsigned y = b[i];
        if (x == y)
            continue;
        const quint8 px = ascii.primary[x];
        const quint8 py = ascii.primary[y];
        if (px != py)
            return px < py ? -1 : 1;
        if (caseOrder == 0)
            caseOrder = isCapital(x) ? 1 : -1; // small before capital
    }
    if (an != bn)
        return an < bn ? -1 : 1;
    return noCase ? 0 : caseOrder;
}

template <typename Unit>
qsizetype trimmedLength(const Unit *s, qsizetype n)
{
    while (n > 0 && s[n - 1] == Unit(' '))
        --n;
    return n;
}

template <typename Unit>
bool allAscii(const Unit *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (unsigned(s[i]) >= 0x80)
            return false;
    return true;
}

// How far two texts can be passed over before comparing them: their common start, back to
// where both go on with an ASCII character (or end), since an accent further on would
// belong to the character before it.
template <typename Unit>
qsizetype commonStart(const Unit *a, qsizetype an, const Unit *b, qsizetype bn)
{
    const qsizetype n = std::min(an, bn);
    qsizetype i = 0;
    if constexpr (sizeof(Unit) == 1) {
        while (i + 8 <= n && std::memcmp(a + i, b + i, 8) == 0)
            i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    auto boundary = [&](qsizetype k) {
        return (k >= an || unsigned(a[k]) < 0x80) && (k >= bn || unsigned(b[k]) < 0x80);
    };
    while (i > 0 && !boundary(i))
        --i;
    return i;
}

// The first level of an ASCII text without its trailing blanks, as primaryPrefix gives it.
template <typename Unit>
void asciiPrefix(const Unit *s, qsizetype n, uchar *out, int size)
{
    int k = 0;
    for (qsizetype i = 0; i < n && k < size; ++i) {
        const unsigned c = s[i];
        quint32 w;
        if (c == ' ')
            w = weight(Blank, 0);
        else if (c >= '0' && c <= '9')
            w = weight(Digit, c - '0');
        else if (c >= 'a' && c <= 'z')
            w = weight(Latin, c - 'a');
        else if (isCapital(c))
            w = weight(Latin, c - 'A');
        else
            w = weight(Sign, c);
        for (int shift = 16; shift >= 0 && k < size; shift -= 8)
            out[k++] = uchar((w >> shift) & 0xFF);
    }
    std::memset(out + k, 0, size_t(size - k));
}

void textPrefix(QStringView text, uchar *out, int size)
{
    KeyBuilder b;
    for (qsizetype i = 0; i < text.size() && b.primary.size() < size;)
        b.add(nextCodePoint(text, i), false);
    const int k = int(std::min<qsizetype>(b.primary.size(), size));
    std::memcpy(out, b.primary.constData(), size_t(k));
    std::memset(out + k, 0, size_t(size - k));
}

QString decoded(const char *utf8, qsizetype bytes) { return QString::fromUtf8(utf8, bytes); }

// The comparisons on UTF-16: the common start passed over, ASCII quickly, the rest by
// the sort keys.
int compareViews(QStringView a, QStringView b, bool noCase)
{
    const auto *p = reinterpret_cast<const char16_t *>(a.data());
    const auto *q = reinterpret_cast<const char16_t *>(b.data());
    const qsizetype an = trimmedLength(p, a.size());
    const qsizetype bn = trimmedLength(q, b.size());
    const qsizetype from = commonStart(p, an, q, bn);
    if (allAscii(p + from, an - from) && allAscii(q + from, bn - from))
        return compareAscii(p + from, an - from, q + from, bn - from, noCase);
    return compareKeys(buildKey(a.mid(from, an - from), noCase), buildKey(b.mid(from, bn - from), noCase));
}

// --- Numbers --------------------------------------------------------------------------------

template <typename Unit>
struct Span {
    const Unit *p;
    qsizetype n;
};

template <typename Unit>
Span<Unit> trimmed(Span<Unit> s)
{
    qsizetype from = 0;
    while (from < s.n && s.p[from] == Unit(' '))
        ++from;
    return {s.p + from, trimmedLength(s.p + from, s.n - from)};
}

inline bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }

int compareText(Span<char16_t> a, Span<char16_t> b)
{
    return Collation::compare(QStringView(a.p, a.n), QStringView(b.p, b.n));
}

int compareText(Span<char> a, Span<char> b) { return Collation::compareUtf8(a.p, int(a.n), b.p, int(b.n), false); }

// Digits without leading zeros, compared by value.
template <typename Unit>
int compareDigits(Span<Unit> a, Span<Unit> b)
{
    while (a.n > 0 && a.p[0] == Unit('0'))
        ++a.p, --a.n;
    while (b.n > 0 && b.p[0] == Unit('0'))
        ++b.p, --b.n;
    if (a.n != b.n)
        return a.n < b.n ? -1 : 1;
    for (qsizetype i = 0; i < a.n; ++i)
        if (a.p[i] != b.p[i])
            return a.p[i] < b.p[i] ? -1 : 1;
    return 0;
}

// A decimal number: sign, whole digits, fraction digits (trailing zeros dropped).
template <typename Unit>
struct Decimal {
    bool valid = false;
    bool negative = false;
    Span<Unit> whole{nullptr, 0};
    Span<Unit> fraction{nullptr, 0};

    explicit Decimal(Span<Unit> s)
    {
        s = trimmed(s);
        qsizetype i = 0;
        if (i < s.n && (s.p[i] == Unit('-') || s.p[i] == Unit('+')))
            negative = s.p[i++] == Unit('-');
        const qsizetype wholeStart = i;
        while (i < s.n && isDigit(unsigned(s.p[i])))
            ++i;
        whole = {s.p + wholeStart, i - wholeStart};
        qsizetype fractionStart = i;
        if (i < s.n && s.p[i] == Unit('.')) {
            fractionStart = ++i;
            while (i < s.n && isDigit(unsigned(s.p[i])))
                ++i;
        }
        fraction = {s.p + fractionStart, i - fractionStart};
        while (fraction.n > 0 && fraction.p[fraction.n - 1] == Unit('0'))
            --fraction.n;
        valid = i == s.n && (whole.n > 0 || i > fractionStart);
        bool zero = fraction.n == 0;
        for (qsizetype k = 0; k < whole.n && zero; ++k)
            zero = whole.p[k] == Unit('0');
        if (zero)
            negative = false;
    }
};

template <typename Unit>
int compareMagnitude(const Decimal<Unit> &a, const Decimal<Unit> &b)
{
    if (const int c = compareDigits(a.whole, b.whole))
        return c;
    const qsizetype n = std::min(a.fraction.n, b.fraction.n);
    for (qsizetype i = 0; i < n; ++i)
        if (a.fraction.p[i] != b.fraction.p[i])
            return a.fraction.p[i] < b.fraction.p[i] ? -1 : 1;
    return a.fraction.n == b.fraction.n ? 0 : (a.fraction.n < b.fraction.n ? -1 : 1);
}

template <typename Unit>
int compareNumberSpans(Span<Unit> a, Span<Unit> b)
{
    const Decimal<Unit> x(a);
    const Decimal<Unit> y(b);
    if (x.valid != y.valid)
        return x.valid ? -1 : 1;
    if (x.valid) {
        if (x.negative != y.negative)
            return x.negative ? -1 : 1;
        if (const int c = compareMagnitude(x, y))
            return x.negative ? -c : c;
    }
    return compareText(a, b);
}

template <typename Unit>
int compareNumberedSpans(Span<Unit> a, Span<Unit> b)
{
    const Span<Unit> x = trimmed(a);
    const Span<Unit> y = trimmed(b);
    if ((x.n == 0) != (y.n == 0))
        return x.n == 0 ? 1 : -1;
    qsizetype i = 0, j = 0;
    while (i < x.n && isDigit(unsigned(x.p[i])))
        ++i;
    while (j < y.n && isDigit(unsigned(y.p[j])))
        ++j;
    if ((i > 0) != (j > 0))
        return i > 0 ? -1 : 1;
    if (i > 0) {
        if (const int c = compareDigits(Span<Unit>{x.p, i}, Span<Unit>{y.p, j}))
            return c;
        if (const int c = compareText(Span<Unit>{x.p + i, x.n - i}, Span<Unit>{y.p + j, y.n - j}))
            return c;
    }
    return compareText(x, y);
}

Span<char16_t> spanOf(QStringView s) { return {reinterpret_cast<const char16_t *>(s.data()), s.size()}; }

// --- Code points, as the keys of earlier files ----------------------------------------------

inline char32_t decodeUtf8(const unsigned char *s, int n, int &i)
{
    const unsigned c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extra >= n) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    return cp;
}

} // namespace

namespace Collation {

QByteArray sortKey(QStringView text, bool noCase) { return buildKey(text, noCase); }

int compare(QStringView a, QStringView b) { return compareViews(a, b, false); }

int compareNoCase(QStringView a, QStringView b) { return compareViews(a, b, true); }

int compareUtf8(const char *a, int aBytes, const char *b, int bBytes, bool noCase)
{
    const qsizetype an = trimmedLength(a, aBytes);
    const qsizetype bn = trimmedLength(b, bBytes);
    const qsizetype from = commonStart(a, an, b, bn);
    if (allAscii(a + from, an - from) && allAscii(b + from, bn - from))
        return compareAscii(reinterpret_cast<const uchar *>(a) + from, an - from,
                            reinterpret_cast<const uchar *>(b) + from, bn - from, noCase);
    return compareKeys(buildKey(decoded(a + from, an - from), noCase), buildKey(decoded(b + from, bn - from), noCase));
}

void primaryPrefix(const char *utf8, int bytes, uchar *out, int size)
{
    const qsizetype n = trimmedLength(utf8, bytes);
    if (allAscii(utf8, n))
        asciiPrefix(reinterpret_cast<const uchar *>(utf8), n, out, size);
    else
        textPrefix(decoded(utf8, n), out, size);
}

void primaryPrefix(QStringView text, uchar *out, int size)
{
    const auto *p = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = trimmedLength(p, text.size());
    if (allAscii(p, n))
        asciiPrefix(p, n, out, size);
    else
        textPrefix(text.left(n), out, size);
}

int initialLetter(QStringView text)
{
    uchar first[3];
    primaryPrefix(text.left(4), first, 3); // an initial and what may follow it
    const quint32 w = (quint32(first[0]) << 16) | (quint32(first[1]) << 8) | first[2];
    switch (w >> 21) {
    case Latin: return int(w & 0x1FFFFF) + 1;
    case Other: return 27;
    case Digit: return 0;
    case Sign: return -1;
    default: return -2; // blank or nothing
    }
}

int compareNumbers(QStringView a, QStringView b) { return compareNumberSpans(spanOf(a), spanOf(b)); }

int compareNumbersUtf8(const char *a, int aBytes, const char *b, int bBytes)
{
    return compareNumberSpans(Span<char>{a, aBytes}, Span<char>{b, bBytes});
}

int compareNumbered(QStringView a, QStringView b) { return compareNumberedSpans(spanOf(a), spanOf(b)); }

int compareNumberedUtf8(const char *a, int aBytes, const char *b, int bBytes)
{
    return compareNumberedSpans(Span<char>{a, aBytes}, Span<char>{b, bBytes});
}

int compareCodePointsUtf8(const char *a, int aBytes, const char *b, int bBytes, bool noCase)
{
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    int i = 0, j = 0;
    while (i < aBytes || j < bBytes) {
        char32_t cx = i < aBytes ? decodeUtf8(x, aBytes, i) : U' ';
        char32_t cy = j < bBytes ? decodeUtf8(y, bBytes, j) : U' ';
        if (noCase) {
            cx = QChar::toUpper(cx);
            cy = QChar::toUpper(cy);
        }
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return 0;
}

} // namespace Collation
