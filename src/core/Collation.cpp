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

// The first level in short: one byte for a blank, an ASCII sign, a digit or a Latin letter,
// a lead byte and the code point for any other sign or letter. Where the short forms of
// two units differ, they order as the units' weights do.
constexpr uchar ShortBlank = 1;        // ASCII signs follow, 2..66
constexpr uchar ShortOtherSign = 67;   // then three bytes of the code point
constexpr uchar ShortDigit = 68;       // 68..77
constexpr uchar ShortLatin = 78;       // 78..103
constexpr uchar ShortOtherLetter = 0x80; // then three bytes of the code point

// The short form of each ASCII character; a capital's is its small letter's.
struct AsciiTable {
    quint8 code[128];
    AsciiTable()
    {
        quint8 sign = ShortBlank + 1;
        for (int c = 0; c < 128; ++c) {
            if (c == ' ')
                code[c] = ShortBlank;
            else if (c >= '0' && c <= '9')
                code[c] = quint8(ShortDigit + (c - '0'));
            else if (c >= 'a' && c <= 'z')
                code[c] = quint8(ShortLatin + (c - 'a'));
            else if (c >= 'A' && c <= 'Z')
                code[c] = quint8(ShortLatin + (c - 'A'));
            else
                code[c] = sign++;
        }
    }
};
const AsciiTable ascii;

inline bool isCapital(unsigned c) { return c >= 'A' && c <= 'Z'; }

// Two texts without their trailing blanks, as far as ASCII decides them; NotAscii where a
// character beyond ASCII comes first. A capital is the only ASCII character that shares its
// first level with another, so levels 1 and 3 decide. A text that goes on where the other
// ends comes after it whatever follows: more units, or accents on the last.
constexpr int NotAscii = 2;

template <typename Unit>
int compareAscii(const Unit *a, qsizetype an, const Unit *b, qsizetype bn, bool noCase)
{
    const qsizetype n = std::min(an, bn);
    int caseOrder = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned x = a[i];
        const unsigned y = b[i];
        if ((x | y) >= 0x80)
            return NotAscii;
        if (x == y)
            continue;
        const quint8 px = ascii.code[x];
        const quint8 py = ascii.code[y];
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

// The short first level of an ASCII text without its trailing blanks.
template <typename Unit>
void asciiPrefix(const Unit *s, qsizetype n, uchar *out, int size)
{
    const qsizetype k = std::min<qsizetype>(n, size);
    for (qsizetype i = 0; i < k; ++i)
        out[i] = ascii.code[unsigned(s[i])];
    std::memset(out + k, 0, size_t(size - k));
}

// The short first level of any text, from its sort key's.
void textPrefix(QStringView text, uchar *out, int size)
{
    KeyBuilder b;
    for (qsizetype i = 0; i < text.size() && b.primary.size() < 3 * size;)
        b.add(nextCodePoint(text, i), false);
    int k = 0;
    const auto *w = reinterpret_cast<const uchar *>(b.primary.constData());
    for (qsizetype u = 0; u + 3 <= b.primary.size() && k < size; u += 3) {
        const quint32 weight = (quint32(w[u]) << 16) | (quint32(w[u + 1]) << 8) | w[u + 2];
        const quint32 value = weight & 0x1FFFFF;
        uchar lead = 0;
        switch (weight >> 21) {
        case Blank: out[k++] = ShortBlank; break;
        case Digit: out[k++] = uchar(ShortDigit + value); break;
        case Latin: out[k++] = uchar(ShortLatin + value); break;
        case Sign:
            if (value < 0x80)
                out[k++] = ascii.code[value];
            else
                lead = ShortOtherSign;
            break;
        default: lead = ShortOtherLetter; break;
        }
        if (lead != 0)
            for (int byte : {-1, 0, 1, 2})
                if (k < size)
                    out[k++] = byte < 0 ? lead : w[u + byte];
    }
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
    const int quick = compareAscii(p + from, an - from, q + from, bn - from, noCase);
    if (quick != NotAscii)
        return quick;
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

// Appends the search form of one character (searchForm).
void appendSearchForm(QString &out, char32_t c, int depth = 0)
{
    if (c < 0x80) {
        out.append(QChar(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c)));
        return;
    }
    if (QChar::decompositionTag(c) != QChar::NoDecomposition && depth < 4) {
        const QString parts = QChar::decomposition(c);
        for (qsizetype i = 0; i < parts.size();)
            appendSearchForm(out, nextCodePoint(parts, i), depth + 1);
        return;
    }
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return;
    case QChar::Number_DecimalDigit:
        out.append(QChar(char16_t(u'0' + QChar::digitValue(c))));
        return;
    default:
        break;
    }
    if (!QChar::isLetter(c)) {
        out.append(QString::fromUcs4(&c, 1));
        return;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    if (const char *reading = latinReading(folded))
        out.append(QLatin1String(reading));
    else
        out.append(QString::fromUcs4(&folded, 1));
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
    const int quick = compareAscii(reinterpret_cast<const uchar *>(a) + from, an - from,
                                   reinterpret_cast<const uchar *>(b) + from, bn - from, noCase);
    if (quick != NotAscii)
        return quick;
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
    uchar first;
    primaryPrefix(text.left(4), &first, 1); // an initial and what may follow it
    if (first >= ShortOtherLetter)
        return 27;
    if (first >= ShortLatin)
        return first - ShortLatin + 1;
    if (first >= ShortDigit)
        return 0;
    return first > ShortBlank ? -1 : -2; // a sign; a blank or nothing
}

QString searchForm(QStringView text, std::vector<int> *sourceAt)
{
    QString out;
    out.reserve(text.size());
    if (sourceAt)
        sourceAt->clear();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype from = i;
        const char32_t c = nextCodePoint(text, i);
        appendSearchForm(out, c);
        if (sourceAt)
            sourceAt->resize(size_t(out.size()), int(from));
    }
    return out;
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
