#include "ReportEngine.h"

#include "Fonts.h"
#include "core/Picture.h"
#include "ReportPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <array>
#include <map>
#include <optional>

#include <signal.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------
// Control builders

namespace {

ReportControl newControl(ReportControlKind kind, QRect at)
{
    ReportControl c;
    c.kind = kind;
    c.at = at;
    return c;
}

} // namespace

ReportControl ReportControl::text(QRect at, const QString &text)
{
    ReportControl c = newControl(ReportControlKind::Text, at);
    c.textValue = text;
    return c;
}

// Keeps the address of `bound`, not its text: the string must outlive the report, and each layout
// reads what it holds at that moment.
ReportControl ReportControl::field(QRect at, const QString &bound, const QString &picture)
{
    ReportControl c = newControl(ReportControlKind::Field, at);
    c.boundText = &bound;
    c.pictureSpec = picture;
    return c;
}

// The function runs at each layout of the band, which can be twice for one print() when a page
// break comes between, so it should have no side effects that count calls.
ReportControl ReportControl::computed(QRect at, std::function<QString()> value,
                                      const QString &picture)
{
    ReportControl c = newControl(ReportControlKind::Field, at);
    c.valueOf = std::move(value);
    c.pictureSpec = picture;
    return c;
}

ReportControl ReportControl::pageNumber(QRect at, const QString &picture)
{
    ReportControl c = newControl(ReportControlKind::PageNumber, at);
    c.pictureSpec = picture;
    return c;
}

// `pattern` has two places, %1 for the page and %2 for the total, such as "Page %1 of %2". The
// total is unknown until finish().
ReportControl ReportControl::pageOfPages(QRect at, const QString &pattern)
{
    ReportControl c = newControl(ReportControlKind::PageOfPages, at);
    c.textValue = pattern;
    return c;
}

ReportControl ReportControl::box(QRect at, const QColor &outline, const QColor &fill)
{
    ReportControl c = newControl(ReportControlKind::Box, at);
    c.outline = outline;
    c.background = fill;
    return c;
}

// The function returns encoded image bytes; when they are empty, layout() leaves the control out
// and it takes no room.
ReportControl ReportControl::image(QRect at, std::function<QByteArray()> image)
{
    ReportControl c;
    c.kind = ReportControlKind::Image;
    c.at = at;
    c.imageOf = std::move(image);
    return c;
}

ReportControl ReportControl::segment(QPoint from, QPoint to, const QColor &color, int lineWidth)
{
    ReportControl c = newControl(ReportControlKind::Segment, QRect(from, QSize(0, 0)));
    c.end = to;
    c.outline = color;
    c.lineWidth = lineWidth;
    return c;
}

ReportControl ReportControl::rule(QRect at, int lineWidth)
{
    ReportControl c = newControl(ReportControlKind::Rule, at);
    c.lineWidth = lineWidth;
    return c;
}

// The string is held by address, as in field(). The height in `at` is a minimum: a longer text
// makes the band grow and pushes down the controls below it.
ReportControl ReportControl::textBlock(QRect at, const QString &bound)
{
    ReportControl c = newControl(ReportControlKind::TextBlock, at);
    c.boundText = &bound;
    return c;
}

namespace {

// ---------------------------------------------------------------------------------------
// Text measured in thousandths of an inch

// Metrics of one report font, measured on a 1000-dpi device so that every figure is in
// thousandths of an inch. Advances are summed per character (cached), which is what
// fitting and word-wrapping need and much faster than shaping every string.
class Measure {
public:
    // Without a family or size the font is Arial at 9 points. At 1000 dpi a pixel is a thousandth
    // of an inch, so 9 points (9/72 inch) are 125 units.
    explicit Measure(const FontSpec &spec)
    {
        const QFont font = reportFont(
            resolvedFamily(spec.family.isEmpty() ? QStringLiteral("Arial") : spec.family),
            spec.points > 0 ? spec.points : 9, spec.bold, spec.italic, 1000);
        fm_.emplace(font, device());
        ascent = fm_->ascent();
        height = fm_->height();
        lineSpacing = fm_->lineSpacing();
        digit = fm_->horizontalAdvance(QLatin1Char('0'));
        // -1 marks a width not measured yet; 0 would not do, as a character can really have no
        // width.
        latin_.fill(-1);

        font_.family = font.family();
        font_.points = spec.points > 0 ? spec.points : 9;
        font_.bold = spec.bold;
        font_.italic = spec.italic;
        font_.color = spec.color.isValid() ? spec.color : QColor(Qt::black);
    }

    // Sums single widths, so kerning between neighbours is not counted. Characters below 0x250 are
    // cached in an array, the others in a hash, with a surrogate pair measured as one. The caches
    // are filled from const methods, so one Measure must not be used by two threads at once.
    qreal advance(QStringView text) const
    {
        qreal sum = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.unicode() < latin_.size()) {
                qreal &w = latin_[c.unicode()];
                if (w < 0)
                    w = fm_->horizontalAdvance(c);
                sum += w;
            } else if (c.isHighSurrogate() && i + 1 < text.size()) {
                sum += other(text.mid(i, 2));
                ++i;
            } else {
                sum += other(text.mid(i, 1));
            }
        }
        return sum;
    }

    qreal ascent = 0, height = 0, lineSpacing = 0, digit = 0;
    const PageFont &pageFont() const { return font_; }

private:
    // Font metrics need a device just for its resolution, so one pixel is enough. 39370 dots per
    // metre times 0.0254 is 1000 dots per inch.
    static const QPaintDevice *device()
    {
        static QImage image = [] {
            QImage i(1, 1, QImage::Format_RGB32);
            i.setDotsPerMeterX(39370); // 1000 dpi
            i.setDotsPerMeterY(39370);
            return i;
        }();
        return &image;
    }
    qreal other(QStringView s) const
    {
        auto it = others_.find(s.toString());
        if (it == others_.end())
            it = others_.insert(s.toString(), fm_->horizontalAdvance(s.toString()));
        return it.value();
    }

    std::optional<QFontMetricsF> fm_;
    PageFont font_;
    mutable std::array<qreal, 0x250> latin_{};
    mutable QHash<QString, qreal> others_;
};

// Entries are never removed and sit behind pointers, so the references returned stay valid while
// the map grows; prepared controls and waiting texts rely on that. The colour belongs to the key
// because the Measure also carries the page font. An unset colour shares the entry of black, which
// is what it is drawn in.
const Measure &measureOf(const FontSpec &spec)
{
    static std::map<QString, std::unique_ptr<Measure>> cache;
    const QString key = spec.family + QLatin1Char('|') + QString::number(spec.points)
        + QLatin1Char(spec.bold ? 'b' : '-') + QLatin1Char(spec.italic ? 'i' : '-')
        + spec.color.name(QColor::HexRgb);
    auto &slot = cache[key];
    if (!slot)
        slot = std::make_unique<Measure>(spec);
    return *slot;
}

// A text as it is shown: control characters become blanks; a value's trailing blanks go
// (a constant text is the layout's own and stays as written).
QString shownText(const QString &value, bool clipTrailing)
{
    QString s = value;
    for (QChar &c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    if (!clipTrailing)
        return s;
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
        --end;
    s.truncate(end);
    return s;
}

// The longest beginning of `text` that fits in `width`.
QString fitted(const Measure &m, const QString &text, qreal width)
{
    if (m.advance(text) <= width)
        return text;
    qreal sum = 0;
    qsizetype n = 0;
    while (n < text.size()) {
        // A pair counts as one step, so the cut cannot fall inside it. With a width of 100 and
        // characters 40 wide, two fit (80) and the third would reach 120. The result is empty when
        // even the first is too wide.
        const qsizetype step = (text.at(n).isHighSurrogate() && n + 1 < text.size()) ? 2 : 1;
        const qreal w = m.advance(QStringView(text).mid(n, step));
        if (sum + w > width)
            break;
        sum += w;
        n += step;
    }
    return text.left(n);
}

const QString &ellipsis()
{
    static const QString e(QChar(0x2026));
    return e;
}

// `text` if it fits in `width`, else its longest beginning that fits with "…" after it
// (blanks before the "…" dropped); "…" alone where not even one character fits.
QString elided(const Measure &m, const QString &text, qreal width)
{
    if (m.advance(text) <= width)
        return text;
    QString head = fitted(m, text, std::max<qreal>(0, width - m.advance(ellipsis())));
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + ellipsis();
}

// Word-wraps `text` into lines no wider than `width`: paragraphs at line breaks, words at
// blanks, a word wider than the whole line at the character that no longer fits.
QStringList wrapped(const Measure &m, const QString &value, qreal width)
{
    QString text = value;
    // The two-character break has to go first, or its halves would become two breaks with an empty
    // line between them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QChar &c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    // White space at the end goes, line breaks included, so that a value ending in empty lines
    // does not make its band taller. Empty lines between paragraphs are kept.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);

    QStringList lines;
    if (text.isEmpty())
        return lines;
    const qreal space = m.advance(u" ");
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        // Runs of blanks count as one: words are joined again with a single blank.
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QString line;
        qreal lineWidth = 0;
        for (QString word : words) {
            qreal w = m.advance(word);
            if (!line.isEmpty() && lineWidth + space + w <= width) {
                line += QLatin1Char(' ') + word;
                lineWidth += space + w;
                continue;
            }
            if (!line.isEmpty()) {
                lines.append(line);
                line.clear();
                lineWidth = 0;
            }
            // A word too wide for a line is cut into full lines, and its rest starts a line that
            // later words may join. With a width of 100, five letters 30 wide (150) give a line of
            // three, then 60 left over. At least one character is taken each time, even if it does
            // not fit, or the loop would never end.
            while (w > width) {
                QString head = fitted(m, word, width);
                if (head.isEmpty())
                    head = word.left(word.at(0).isHighSurrogate() ? 2 : 1);
                lines.append(head);
                word = word.mid(head.size());
                w = m.advance(word);
            }
            line = word;
            lineWidth = w;
        }
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// A text as a page keeps it: characters no text can carry replaced.
QString cleaned(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Proper pairs pass unchanged; a lone half, U+FFFE and U+FFFF become the replacement
        // character and control characters a blank, one for one, so the text keeps its length.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            s += c;
            s += text.at(++i);
        } else if (c.isSurrogate() || c.unicode() == 0xfffe || c.unicode() == 0xffff) {
            s += QChar(0xfffd);
        } else if (c.unicode() < 0x20) {
            s += QLatin1Char(' ');
        } else {
            s += c;
        }
    }
    return s;
}

// One thing drawn on a page, placed relative to its band's top-left corner.
struct Item {
    enum Kind { Text, Rect, Line, Image, Segment } kind = Text;
    qreal x = 0, y = 0, w = 0, h = 0;      // Text: x is the anchor, y the top of the text
                                           // Segment: w, h are where it ends
    qreal columnLeft = 0, columnRight = 0; // Text: the column it was laid out in
    // Kept apart from y and h because they can differ: a rule is centred on its y, and a text may
    // be taller than its control.
    qreal top = 0, bottom = 0;         // the vertical extent, for splitting a band
    // Text
    const Measure *measure = nullptr;
    QString text;
    bool anchorEnd = false;
    QString pageOfPages; // the pattern, when the text waits for the report's page count
    // Rect and Line
    QColor stroke, fill;
    int lineWidth = 0;
    QByteArray image; // Image: the encoded image, drawn in (x, y, w, h)
};

// Puts an item laid out in a band placed at (dx, dy) on the page, at whole thousandths.
void appendItem(ReportPage &page, const Item &item, qreal dx, qreal dy)
{
    PageItem it;
    it.x = qRound(dx + item.x);
    it.y = qRound(dy + item.y);
    switch (item.kind) {
    case Item::Text:
        if (item.text.isEmpty())
            return;
        it.kind = PageItem::Text;
        it.y = qRound(dy + item.y + item.measure->ascent);
        it.text = cleaned(item.text);
        it.w = item.measure->advance(it.text);
        it.anchorEnd = item.anchorEnd;
        it.font = page.fontIndex(item.measure->pageFont());
        it.left = qRound(dx + item.columnLeft);
        it.right = qRound(dx + item.columnRight);
        break;
    case Item::Rect:
        it.kind = PageItem::Rect;
        it.w = qRound(item.w);
        it.h = qRound(item.h);
        it.stroke = item.stroke;
        it.fill = item.fill;
        it.lineWidth = item.lineWidth;
        break;
    case Item::Line:
        it.kind = PageItem::Line;
        it.w = qRound(item.w);
        it.stroke = item.stroke;
        it.lineWidth = item.lineWidth;
        break;
    case Item::Image:
        it.kind = PageItem::Image;
        it.w = qRound(item.w);
        it.h = qRound(item.h);
        it.image = item.image;
        break;
    case Item::Segment:
        it.kind = PageItem::Segment;
        it.x2 = qRound(dx + item.w);
        it.y2 = qRound(dy + item.h);
        it.stroke = item.stroke;
        it.lineWidth = item.lineWidth;
        break;
    }
    page.items.push_back(std::move(it));
}

struct Prepared {
    const ReportControl *control = nullptr;
    const Measure *measure = nullptr;
    std::optional<Picture> picture;
    bool formats = false;      // dates, times, amounts, numbers: the picture formats the value
    int naturalCharacters = 0; // the picture's width: a natural-size control's width
    bool dated = false;        // a date picture: no date prints nothing
    bool wraps = false;        // a text block, or a field that wraps
};

struct PreparedBand {
    const ReportBand *band = nullptr;
    std::vector<Prepared> controls;
    bool hasPageNumber = false;
};

PreparedBand prepare(const ReportBand &band)
{
    PreparedBand p;
    p.band = &band;
    for (const ReportControl &c : band.controls) {
        Prepared pc;
        pc.control = &c;
        pc.measure = &measureOf(c.fontSpec);
        if (!c.pictureSpec.isEmpty()) {
            Picture picture(c.pictureSpec, DisplayLocale::shown());
            if (picture.isValid()) {
                pc.naturalCharacters = picture.width();
                pc.picture = picture;
                pc.formats = !picture.isText();
                QString spec = c.pictureSpec.trimmed();
                if (spec.startsWith(QLatin1Char('@')))
                    spec.remove(0, 1);
                pc.dated =
                    !picture.isText() && spec.startsWith(QLatin1Char('d'), Qt::CaseInsensitive);
            }
        }
        pc.wraps = c.kind == ReportControlKind::TextBlock ||
                   (c.kind == ReportControlKind::Field && c.maxLines != 1);
        if (c.kind == ReportControlKind::PageNumber || c.kind == ReportControlKind::PageOfPages)
            p.hasPageNumber = true;
        p.controls.push_back(std::move(pc));
    }
    return p;
}

// The value a text control shows, through its picture; a value's trailing blanks go, and
// a right-aligned text's leading ones.
QString shownValue(const Prepared &p, int pageNumber)
{
    const ReportControl &c = *p.control;
    QString value;
    if (c.kind == ReportControlKind::Text)
        value = c.textValue;
    else if (c.kind == ReportControlKind::PageNumber)
        value = QString::number(pageNumber);
    else if (c.kind == ReportControlKind::PageOfPages) // the count waits for finish()
        value = c.textValue.arg(pageNumber).arg(pageNumber);
    else
        value = c.boundText ? *c.boundText : c.valueOf ? c.valueOf() : QString();
    const bool constant =
        c.kind == ReportControlKind::Text || c.kind == ReportControlKind::PageOfPages;
    QString shown = shownText(p.picture ? p.picture->format(value) : value, !constant);
    if (p.dated &&
        std::none_of(shown.cbegin(), shown.cend(), [](QChar ch) { return ch.isLetterOrNumber(); }))
        return QString(); // no date: the picture's separators alone say nothing
    if (c.align.testFlag(Qt::AlignRight)) {
        qsizetype lead = 0;
        while (lead < shown.size() && shown.at(lead) == QLatin1Char(' '))
            ++lead;
        shown.remove(0, lead);
    }
    return shown;
}

// The lines a wrapping control shows in its width: all of them, or at most its lines with
// "…" ending the last where more is left.
QStringList wrappedLines(const Prepared &p, const QString &value)
{
    const ReportControl &c = *p.control;
    const qreal width = c.at.width() > 0 ? c.at.width() : 1e9;
    QStringList lines = wrapped(*p.measure, value, width);
    const int most = c.kind == ReportControlKind::TextBlock ? 0 : c.maxLines;
    if (most > 0 && lines.size() > most) {
        const QString rest = lines.mid(most - 1).join(QLatin1Char(' '));
        lines = lines.mid(0, most - 1);
        lines << elided(*p.measure, rest, width);
    }
    return lines;
}

// Lays a band out with the current values; returns its height (declared height plus what
// its wrapping texts grow, or as far as an image reaches).
qreal layout(const PreparedBand &band, int pageNumber, std::vector<Item> &items)
{
    items.clear();
    // How much each wrapping text grows beyond its declared height. What lies below it
    // moves down by that much; of texts side by side, the one that grows most counts.
    struct Growth {
        qreal top, bottom, by;
    };
    std::vector<Growth> growths;
    std::vector<QStringList> blockLines(band.controls.size());
    for (size_t i = 0; i < band.controls.size(); ++i) {
        const Prepared &p = band.controls[i];
        if (!p.wraps)
            continue;
        const ReportControl &c = *p.control;
        QString value = c.boundText ? *c.boundText : c.valueOf ? c.valueOf() : QString();
        if (c.kind == ReportControlKind::Field)
            value = shownValue(p, pageNumber);
        blockLines[i] = wrappedLines(p, value);
        const qreal needed = blockLines[i].size() * p.measure->lineSpacing;
        const qreal declared = std::max(0, c.at.height());
        if (needed > declared)
            growths.push_back({qreal(c.at.y()), qreal(c.at.y() + declared), needed - declared});
    }
    std::sort(growths.begin(), growths.end(),
              [](const Growth &a, const Growth &b) { return a.top < b.top; });
    // The shift of what starts at `y`: the most that a chain of growths above it adds up to.
    std::vector<qreal> reach(growths.size());
    auto shiftAt = [&](qreal y) {
        qreal by = 0;
        for (size_t g = 0; g < growths.size(); ++g)
            if (growths[g].bottom <= y)
                by = std::max(by, reach[g]);
        return by;
    };
    for (size_t g = 0; g < growths.size(); ++g)
        reach[g] = shiftAt(growths[g].top) + growths[g].by;
    qreal growth = 0;
    for (qreal r : reach)
        growth = std::max(growth, r);
    // An image that reaches below the band makes it taller by as much.
    qreal imageReach = 0;

    for (size_t i = 0; i < band.controls.size(); ++i) {
        const Prepared &p = band.controls[i];
        const ReportControl &c = *p.control;
        const Measure &m = *p.measure;
        const qreal x = c.at.x();
        const qreal y = c.at.y() + shiftAt(c.at.y());
        switch (c.kind) {
        case ReportControlKind::Box: {
            Item it;
            it.kind = Item::Rect;
            it.x = x; it.y = y; it.w = std::max(0, c.at.width()); it.h = std::max(0, c.at.height());
            it.top = y; it.bottom = y + it.h;
            it.stroke = c.outline;
            it.fill = c.background;
            it.lineWidth = c.lineWidth;
            items.push_back(it);
            break;
        }
        case ReportControlKind::Rule: {
            Item it;
            it.kind = Item::Line;
            it.x = x; it.y = y; it.w = std::max(0, c.at.width());
            it.top = y - c.lineWidth / 2.0; it.bottom = y + c.lineWidth / 2.0;
            it.stroke = c.outline.isValid() ? c.outline : QColor(Qt::black);
            it.lineWidth = c.lineWidth;
            items.push_back(it);
            break;
        }
        case ReportControlKind::Segment: {
            Item it;
            it.kind = Item::Segment;
            const qreal shift = y - c.at.y();
            it.x = x;
            it.y = y;
            it.w = c.end.x();
            it.h = c.end.y() + shift;
            it.top = std::min(it.y, it.h) - c.lineWidth / 2.0;
            it.bottom = std::max(it.y, it.h) + c.lineWidth / 2.0;
            it.stroke = c.outline.isValid() ? c.outline : QColor(Qt::black);
            it.lineWidth = c.lineWidth;
            items.push_back(it);
            break;
        }
        case ReportControlKind::Image: {
            Item it;
            it.image = c.imageOf ? c.imageOf() : QByteArray();
            if (it.image.isEmpty())
                break;
            it.kind = Item::Image;
            it.x = x; it.y = y; it.w = std::max(0, c.at.width()); it.h = std::max(0, c.at.height());
            it.top = y; it.bottom = y + it.h;
            imageReach = std::max(imageReach, it.bottom);
            items.push_back(it);
            break;
        }
        case ReportControlKind::TextBlock:
        case ReportControlKind::Text:
        case ReportControlKind::Field:
        case ReportControlKind::PageNumber:
        case ReportControlKind::PageOfPages: {
            const bool right = c.align.testFlag(Qt::AlignRight);
            if (p.wraps) {
                const QStringList &lines = blockLines[i];
                const qreal width = c.at.width() > 0 ? c.at.width() : 0;
                for (int n = 0; n < lines.size(); ++n) {
                    Item it;
                    it.measure = &m;
                    it.anchorEnd = right && width > 0;
                    it.x = it.anchorEnd ? x + width : x;
                    it.y = y + n * m.lineSpacing;
                    it.top = it.y;
                    it.bottom = it.y + m.lineSpacing;
                    it.text = lines[n];
                    it.columnLeft = x;
                    it.columnRight = width > 0 ? x + width : x + m.advance(lines[n]);
                    items.push_back(it);
                }
                break;
            }
            const QString shown = shownValue(p, pageNumber);
            const bool constant =
                c.kind == ReportControlKind::Text || c.kind == ReportControlKind::PageOfPages;
            qreal natural;
            if (!constant && p.naturalCharacters > 0)
                natural = p.naturalCharacters * m.digit;
            else
                natural = m.advance(shown);
            const qreal w = c.at.width() >= 0 ? c.at.width() : natural;
            const qreal h = c.at.height() >= 0 ? c.at.height() : m.height;
            if (c.background.isValid()) {
                Item bg;
                bg.kind = Item::Rect;
                bg.x = x; bg.y = y; bg.w = w; bg.h = h;
                bg.top = y; bg.bottom = y + h;
                bg.fill = c.background;
                items.push_back(bg);
            }
            if (shown.isEmpty())
                break;
            Item it;
            it.measure = &m;
            // Values wider than their control end in "…" at its edge; the layout's own
            // texts, whole texts and what a picture formats (dates, amounts) never do.
            const bool neverCut = constant || c.whole || c.at.width() < 0 || p.formats;
            it.text = neverCut ? shown : elided(m, shown, w);
            it.anchorEnd = right;
            it.x = right ? x + w : x;
            it.y = y;
            it.top = y;
            it.bottom = y + std::max(h, m.height);
            // The layout's own texts keep the room they take; values keep their control.
            if (constant) {
                const qreal taken = m.advance(it.text);
                it.columnLeft = right ? x + w - taken : x;
                it.columnRight = right ? x + w : x + taken;
            } else {
                it.columnLeft = x;
                it.columnRight = x + w;
            }
            if (c.kind == ReportControlKind::PageOfPages)
                it.pageOfPages = c.textValue;
            items.push_back(it);
            break;
        }
        }
    }
    return std::max(std::max(0, band.band->at.height()) + growth, imageReach);
}

// Where page folders are made: the temporary folder, and /tmp when a path there would be
// too long for the page names.
QStringList pageFolderPlaces()
{
    QStringList places{QDir::tempPath()};
    // Real paths are compared, so that a temporary folder that is /tmp itself, or a link to it, is
    // not listed twice.
    if (QDir(QStringLiteral("/tmp")).canonicalPath() != QDir(QDir::tempPath()).canonicalPath())
        places << QStringLiteral("/tmp");
    return places;
}

} // namespace

QSize localePaperSize()
{
    // Letter where inches are the measure, else A4.
    const QPageSize size(QLocale().measurementSystem() == QLocale::MetricSystem ? QPageSize::A4
                                                                                : QPageSize::Letter);
    return portraitThousandths(size);
}

QSize portraitThousandths(const QPageSize &size)
{
    const QSizeF inches = size.size(QPageSize::Inch);
    QSize thousandths(qRound(inches.width() * 1000), qRound(inches.height() * 1000));
    // Sizes defined wider than high are turned: Ledger, 17 x 11 inches, comes out as 11000 x
    // 17000.
    if (thousandths.width() > thousandths.height())
        thousandths.transpose();
    return thousandths;
}

// ---------------------------------------------------------------------------------------
// Report

struct Report::Impl {
    // The prepared bands below point into this structure, so its bands must not be replaced or
    // moved once they are prepared.
    ReportStructure structure;
    PreparedBand header, footer;
    std::vector<PreparedBand> details;
    std::function<void(const QString &)> sink;
    std::unique_ptr<QTemporaryDir> folder;
    QSize page;
    QString error;

    bool pageStarted = false;
    bool pageHasBands = false;
    int pageNumber = 0;
    int finished = 0;
    qreal y = 0;
    ReportPage sheet;
    std::vector<Item> items;
    std::vector<int> repeat; // numbers of the bands printed again at the top of a page
    // Texts that wait for the page count: where they are on this page, and on the pages
    // written before.
    struct Waiting {
        size_t index;
        Item item;
        int page;
    };
    std::vector<Waiting> waitingHere;
    std::vector<std::pair<QString, std::vector<Waiting>>> waitingPages;

    // Puts a laid-out item on the page.
    void put(const Item &it, qreal x, qreal y)
    {
        // The index is taken before the item is added, so it is the place the item is about to
        // get. Empty texts are left out because appendItem() skips them, and the index would then
        // belong to the next item.
        if (!it.pageOfPages.isEmpty() && !it.text.isEmpty())
            waitingHere.push_back({sheet.items.size(), it, pageNumber});
        appendItem(sheet, it, x, y);
    }

    qreal bodyTop() const { return structure.body.y(); }
    // Bands never run into the page footer, even where the body area reaches below its top.
    qreal bodyBottom() const
    {
        // With the body from 1000 to 10000 and the footer at 9500, bands end at 9500. A footer
        // placed at or above the body's top does not limit it.
        const qreal bottom = structure.body.y() + structure.body.height();
        const qreal footerTop = structure.footer.at.y();
        return footerTop > structure.body.y() && footerTop < bottom ? footerTop : bottom;
    }

    void drawBand(const PreparedBand &band, qreal x, qreal y)
    {
        // A list of its own, not the member `items`: print() may end and start a page while
        // `items` holds the band still waiting to be placed, and the footer and header drawn
        // meanwhile would overwrite it.
        std::vector<Item> bandItems;
        layout(band, pageNumber, bandItems);
        for (const Item &it : bandItems)
            put(it, x, y);
    }

    void startPage()
    {
        ++pageNumber;
        pageStarted = true;
        pageHasBands = false;
        y = bodyTop();
        sheet = ReportPage();
        sheet.size = page;
        drawBand(header, structure.header.at.x(), structure.header.at.y());
        for (int number : repeat) {
            const PreparedBand *band = detail(number);
            if (!band)
                continue;
            // Not counted as a band of the page, so that a band too tall for a page still
            // splits here rather than moving on for ever.
            std::vector<Item> again;
            const qreal height = layout(*band, pageNumber, again);
            for (const Item &it : again)
                put(it, structure.body.x(), y);
            y += height;
        }
    }

    const PreparedBand *detail(int number) const
    {
        for (const PreparedBand &band : details)
            if (band.band->number == number)
                return &band;
        return nullptr;
    }

    // The detail bands prepared afresh from the structure's.
    void prepareDetails()
    {
        details.clear();
        for (const ReportBand &band : structure.details)
            details.push_back(prepare(band));
    }

    void finishPage()
    {
        // With no page begun there is nothing to write, so finish() right after endPage() adds no
        // blank page.
        if (!pageStarted)
            return;
        drawBand(footer, structure.footer.at.x(), structure.footer.at.y());
        pageStarted = false;
        const QString name = folder->path() + QStringLiteral("/p%1.page").arg(pageNumber);
        QString failure;
        if (!writeReportPage(sheet, name, failure)) {
            // The first failure is the one reported. A page that could not be written is neither
            // counted nor given to the sink, but later pages are still attempted.
            if (error.isEmpty())
                error = failure;
            waitingHere.clear();
            return;
        }
        // Waiting texts are filed under the page's file, where finish() finds them again. Until
        // then the file, also as the sink receives it, shows the provisional total.
        if (!waitingHere.empty())
            waitingPages.push_back({name, std::move(waitingHere)});
        waitingHere.clear();
        ++finished;
        if (sink)
            sink(name);
    }

    void print(const PreparedBand &band)
    {
        if (!pageStarted)
            startPage();
        // The height depends on the current values, so the band is laid out before deciding on a
        // break. With the body ending at 10000, a band 400 high at 9800 would reach 10200 and goes
        // to a new page, provided others stand above it.
        qreal height = layout(band, pageNumber, items);
        if (y + height > bodyBottom() && pageHasBands) {
            finishPage();
            startPage();
            // Other bands keep the items they have, so their value functions are not called a
            // second time.
            if (band.hasPageNumber)
                height = layout(band, pageNumber, items);
        }
        const qreal x = structure.body.x();
        if (y + height <= bodyBottom()) {
            for (const Item &it : items)
                put(it, x, y);
            y += height;
            pageHasBands = true;
            return;
        }
        printSplit(band, height);
    }

    // A band taller than a whole body area: its items follow one another down the pages,
    // each row moving to the next page when it no longer fits.
    void printSplit(const PreparedBand &band, qreal height)
    {
        // Items come in the order of the controls, not from top to bottom, so a copy is sorted by
        // height. The sort has to be stable: a background and its text share a top, and the
        // background must stay first.
        std::vector<Item> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Item &a, const Item &b) { return a.top < b.top; });
        const qreal x = structure.body.x();
        // An item's place on the page is origin + top + shift. The origin stays where the band
        // began, and a page break changes the shift, which then holds for the rows that follow.
        const qreal origin = y;
        qreal shift = 0;
        size_t i = 0;
        while (i < sorted.size()) {
            // A row: the items that start at the same height.
            size_t end = i;
            qreal rowBottom = sorted[i].bottom;
            while (end < sorted.size() && sorted[end].top == sorted[i].top) {
                rowBottom = std::max(rowBottom, sorted[end].bottom);
                ++end;
            }
            const qreal top = origin + sorted[i].top + shift;
            // A row already at the top of an otherwise empty page is drawn there even if it is too
            // tall, since moving it on would just leave a blank page.
            if (origin + rowBottom + shift > bodyBottom() && (pageHasBands || top > bodyTop())) {
                finishPage();
                startPage();
                shift = bodyTop() - (origin + sorted[i].top);
                if (band.hasPageNumber) {
                    // The page number printed in this band is the new page's.
                    std::vector<Item> fresh;
                    layout(band, pageNumber, fresh);
                    std::stable_sort(fresh.begin(), fresh.end(),
                                     [](const Item &a, const Item &b) { return a.top < b.top; });
                    if (fresh.size() == sorted.size())
                        for (size_t k = end; k < sorted.size(); ++k)
                            sorted[k].text = fresh[k].text;
                }
            }
            for (size_t k = i; k < end; ++k)
                put(sorted[k], x, origin + shift);
            pageHasBands = true;
            i = end;
        }
        // The next band follows the whole height, not the last item: an origin of 1000, a height
        // of 9500 and a shift of -9100 put it at 1400.
        y = origin + height + shift;
    }
};

Report::Report(ReportStructure structure) : d(std::make_unique<Impl>())
{
    d->structure = std::move(structure);
    d->header = prepare(d->structure.header);
    d->footer = prepare(d->structure.footer);
    d->prepareDetails();
}

Report::~Report()
{
    close();
}

bool Report::open()
{
    // Opening again discards the former report with its page files, and also the repeat band, so
    // setRepeatBand() belongs after open().
    close();
    d->error.clear();
    d->page = d->structure.pageSize.isEmpty() ? localePaperSize() : d->structure.pageSize;
    // Page image names must fit in 80 characters with their full path.
    const int longestName = 13; // "/p999999.page"
    for (const QString &base : pageFolderPlaces()) {
        // The process number in the name tells removeAbandonedPageFolders() whose folder it is.
        // Under /tmp, process 12345 gets a path of 26 characters, and with the 13 of the longest
        // name 39, within the 80.
        auto folder = std::make_unique<QTemporaryDir>(
            base + QStringLiteral("/trovella-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
        // A folder with too long a path is deleted again as its pointer goes out of scope, and the
        // next place is tried.
        if (folder->isValid() && folder->path().size() + longestName <= 80) {
            d->folder = std::move(folder);
            break;
        }
    }
    if (!d->folder) {
        d->error = QStringLiteral("No folder for the report's page images could be made in %1.")
                       .arg(QDir::tempPath());
        return false;
    }
    d->pageStarted = false;
    d->pageNumber = 0;
    d->finished = 0;
    return true;
}

bool Report::isOpen() const
{
    return d->folder != nullptr;
}

void Report::setPageSink(std::function<void(const QString &)> sink)
{
    d->sink = std::move(sink);
}

void Report::print(int number)
{
    if (!isOpen())
        return;
    if (const PreparedBand *band = d->detail(number))
        d->print(*band);
}

void Report::endPage()
{
    if (isOpen())
        d->finishPage();
}

void Report::finish()
{
    if (!isOpen())
        return;
    d->finishPage();
    const int count = d->finished;
    for (auto &[file, texts] : d->waitingPages) {
        ReportPage page;
        QString failure;
        bool ok = readReportPage(file, page, failure);
        for (const Impl::Waiting &w : texts) {
            if (!ok || w.index >= page.items.size())
                break;
            PageItem &item = page.items[w.index];
            item.text = cleaned(w.item.pageOfPages.arg(w.page).arg(count));
            item.w = w.item.measure->advance(item.text);
            item.left = item.textLeft(); // the layout's own text: its room is what it takes
            item.right = item.left + item.w;
        }
        if (ok)
            ok = writeReportPage(page, file, failure);
        if (!ok && d->error.isEmpty())
            d->error = failure;
    }
    d->waitingPages.clear();
}

void Report::setRepeatBand(int number)
{
    setRepeatBands(number != 0 ? std::vector<int>{number} : std::vector<int>{});
}

void Report::setRepeatBands(const std::vector<int> &numbers)
{
    d->repeat = numbers;
}

void Report::keepWithNext(int number, int next)
{
    keepTogether({number, next});
}

void Report::keepTogether(const std::vector<int> &numbers)
{
    if (!isOpen() || !d->pageStarted || !d->pageHasBands)
        return;
    qreal height = 0;
    std::vector<Item> scratch;
    for (int number : numbers)
        if (const PreparedBand *band = d->detail(number))
            height += layout(*band, d->pageNumber, scratch);
    if (d->y + height > d->bodyBottom()) {
        d->finishPage();
        d->startPage();
    }
}

void Report::setBand(ReportBand band)
{
    for (ReportBand &own : d->structure.details)
        if (own.number == band.number) {
            own = std::move(band);
            d->prepareDetails();
            return;
        }
    d->structure.details.push_back(std::move(band));
    d->prepareDetails();
}

bool Report::setStructure(ReportStructure structure)
{
    if (d->pageStarted || d->finished > 0)
        return false;
    d->structure = std::move(structure);
    d->header = prepare(d->structure.header);
    d->footer = prepare(d->structure.footer);
    d->prepareDetails();
    if (isOpen())
        d->page = d->structure.pageSize.isEmpty() ? localePaperSize() : d->structure.pageSize;
    return true;
}

void Report::close()
{
    d->folder.reset(); // removes the page images with their folder
    d->pageStarted = false;
    d->sheet = ReportPage();
    d->repeat.clear();
    d->waitingHere.clear();
    d->waitingPages.clear();
}

int Report::pageCount() const
{
    return d->finished;
}

int Report::currentPage() const
{
    // Between pages, after endPage() for instance, there is no current page and the answer is 0.
    return d->pageStarted ? d->pageNumber : 0;
}

QString Report::folder() const
{
    return d->folder ? d->folder->path() : QString();
}

QString Report::errorString() const
{
    return d->error;
}

const ReportStructure &Report::structure() const
{
    return d->structure;
}

qreal reportTextWidth(const FontSpec &font, const QString &text)
{
    return measureOf(font).advance(text);
}

qreal reportLineSpacing(const FontSpec &font)
{
    return measureOf(font).lineSpacing;
}

QString elidedText(const FontSpec &font, const QString &text, qreal width)
{
    return elided(measureOf(font), text, width);
}

// ---------------------------------------------------------------------------------------
// Page folders left behind

int removeAbandonedPageFolders()
{
    // Matches the names open() makes: the process number, then the six characters that
    // QTemporaryDir puts in place of the X's.
    static const QRegularExpression ours(QStringLiteral("^trovella-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const uint me = ::getuid();
    int removed = 0;
    for (const QString &place : pageFolderPlaces()) {
        const QFileInfoList entries = QDir(place).entryInfoList(
            {QStringLiteral("trovella-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : entries) {
            const QRegularExpressionMatch m = ours.match(entry.fileName());
            // Only real folders of this user, never a link someone put in their place.
            if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != me)
                continue;
            const qint64 pid = m.captured(1).toLongLong();
            // Process number 0 would make kill() address the caller's own group, and one beyond
            // pid_t would change in the cast and ask about another process. Signal 0 sends nothing
            // and just tests whether the process exists; ESRCH is the answer that says it does
            // not.
            if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
                continue;
            // A process of that number may be another copy of the program still showing
            // its report (or anything else that took the number over): its folder stays.
            if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                continue;
            // A folder that could not be removed completely is not counted, and the loop goes on
            // with the next.
            if (QDir(entry.filePath()).removeRecursively())
                ++removed;
        }
    }
    return removed;
}
