/*
 * Turns a laid-out page into bytes and back, and draws it with QPainter on whatever device the
 * painter stands on. pageBytes and pageFromBytes are two halves of one format: each field one of
 * them writes, the other reads at the same place and width, so they must change together.
 * writeReportPage and readReportPage put files around them. paintReportPage draws items in stored
 * order and trusts the font indexes in them, which pageFromBytes has checked for pages read from a
 * file. exportPdf joins the two paths, reading one page file at a time and painting it into a
 * single PDF.
 */
#include "ReportPage.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPageSize>
#include <QPainter>
#include <QSaveFile>
#include <QPdfWriter>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Eight characters with no terminating zero, so it is copied and compared by sizeof and never as a
// C string.
constexpr char Marker[8] = {'T', 'R', 'V', 'P', 'A', 'G', 'E', '\n'};
// pageFromBytes accepts this number alone, so a change to the layout of the bytes needs a new one;
// otherwise older page files would be read with fields in the wrong places.
constexpr quint16 Version = 2;
// No page of ours comes near this; a larger file is not one.
constexpr qint64 LargestFile = 64 * 1024 * 1024;
// Coordinates further than this off a page of up to 100 inches are not ours.
constexpr float FarOff = 1.0e6f;

// Appends values to `out` with no padding or alignment between them, the counterpart of Reader. It
// checks no ranges: callers narrow counts and indexes to the field's width themselves.
class Writer {
public:
    QByteArray out;
    void u8(quint8 v) { out.append(char(v)); }
    void u16(quint16 v) { raw(qToLittleEndian(v)); }
    void u32(quint32 v) { raw(qToLittleEndian(v)); }
    void i32(qint32 v) { raw(qToLittleEndian(v)); }
    // Narrows to single precision and then writes the bit pattern as an integer, so that floats go
    // through the same byte order conversion as the other numbers.
    void f32(qreal v)
    {
        const float f = float(v);
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    // An invalid colour becomes 0. A valid colour with alpha 0 also comes back from Reader::colour
    // as invalid, so full transparency and no colour are the same thing in a file.
    void colour(const QColor &c) { u32(c.isValid() ? c.rgba() : 0u); }
    void text16(const QString &s)
    {
        // The length field has 16 bits, so the bytes are cut to 65535 before they are counted; the
        // count then always matches what follows it.
        const QByteArray utf8 = s.toUtf8().left(0xFFFF);
        u16(quint16(utf8.size()));
        out += utf8;
    }
    void text32(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        u32(quint32(utf8.size()));
        out += utf8;
    }

private:
    // Copies the value's bytes as they lie in memory, so the caller must already have put them in
    // little-endian order.
    template <typename T> void raw(T v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }
};

// Reads from a byte array, every read checked against what is left; once a read fails,
// every later one fails too.
class Reader {
public:
    // Keeps a pointer into `bytes` and no copy: the array must outlive the reader and stay
    // unchanged while it reads.
    explicit Reader(const QByteArray &bytes) : data_(bytes.constData()), left_(bytes.size()) {}
    bool ok() const { return ok_; }
    qsizetype left() const { return left_; }

    // On failure nothing is copied and the position stays where it was. The number readers below
    // start from 0 for this reason, so a failed read gives 0 and not an undefined value, and
    // callers may read several fields before they ask ok().
    bool take(void *to, qsizetype n)
    {
        if (!ok_ || n > left_)
            return ok_ = false;
        std::memcpy(to, data_, size_t(n));
        data_ += n;
        left_ -= n;
        return true;
    }
    quint8 u8() { quint8 v = 0; take(&v, 1); return v; }
    quint16 u16() { quint16 v = 0; take(&v, 2); return qFromLittleEndian(v); }
    quint32 u32() { quint32 v = 0; take(&v, 4); return qFromLittleEndian(v); }
    qint32 i32() { return qint32(u32()); }
    qreal f32()
    {
        const quint32 bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // A number that is infinite, not a number or beyond FarOff fails the whole reader, as a
        // short read does, which is why the messages for a failed reader mention both. Exactly
        // 1000000 still passes.
        if (!std::isfinite(f) || std::fabs(f) > FarOff)
            ok_ = false;
        return ok_ ? f : 0;
    }
    QColor colour()
    {
        const quint32 v = u32();
        return qAlpha(v) == 0 ? QColor() : QColor::fromRgba(v);
    }
    QString text(quint32 n)
    {
        // The length comes from the file, so it is held against the bytes left before any of them
        // is touched. With 10 bytes left, a length of 11 fails the reader and gives an empty
        // string.
        if (!ok_ || qsizetype(n) > left_) {
            ok_ = false;
            return QString();
        }
        const QString s = QString::fromUtf8(data_, qsizetype(n));
        data_ += n;
        left_ -= n;
        return s;
    }

private:
    const char *data_;
    qsizetype left_;
    bool ok_ = true;
};

} // namespace

// Fonts are only ever appended, so an index handed out earlier stays good. The comparison includes
// the colour: the same face in black and in red takes two entries, and paintReportPage relies on
// that when it sets font and pen from one index.
int ReportPage::fontIndex(const PageFont &font)
{
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == font)
            return int(i);
    fonts.push_back(font);
    return int(fonts.size() - 1);
}

QStringList ReportPage::texts() const
{
    QStringList list;
    for (const PageItem &item : items)
        if (item.kind == PageItem::Text)
            list << item.text;
    return list;
}

QByteArray pageBytes(const ReportPage &page)
{
    Writer w;
    // A rough guess that spares most regrowing, not a limit; long texts and images make the array
    // grow past it.
    w.out.reserve(int(64 + page.items.size() * 40));
    w.out.append(Marker, sizeof Marker);
    w.u16(Version);
    w.u16(0);
    w.i32(page.size.width());
    w.i32(page.size.height());
    w.u16(quint16(page.fonts.size()));
    for (const PageFont &f : page.fonts) {
        w.text16(f.family);
        w.f32(f.points);
        w.u8(quint8((f.bold ? 1 : 0) | (f.italic ? 2 : 0)));
        w.colour(f.color);
    }
    w.u32(quint32(page.items.size()));
    // Items are written in the order they were added, which is also the order they are painted in,
    // so a fill added before a text lies under it.
    for (const PageItem &it : page.items) {
        w.u8(it.kind);
        switch (it.kind) {
        case PageItem::Text:
            w.u16(quint16(it.font));
            w.u8(it.anchorEnd ? 1 : 0);
            w.f32(it.x);
            w.f32(it.y);
            w.f32(it.w);
            w.f32(it.left);
            w.f32(it.right);
            w.text32(it.text);
            break;
        case PageItem::Rect:
            w.f32(it.x);
            w.f32(it.y);
            w.f32(it.w);
            w.f32(it.h);
            w.colour(it.stroke);
            w.colour(it.fill);
            w.f32(it.lineWidth);
            break;
        case PageItem::Line:
            w.f32(it.x);
            w.f32(it.y);
            w.f32(it.w);
            w.colour(it.stroke);
            w.f32(it.lineWidth);
            break;
        case PageItem::Image:
            w.f32(it.x);
            w.f32(it.y);
            w.f32(it.w);
            w.f32(it.h);
            w.u32(quint32(it.image.size()));
            w.out.append(it.image);
            break;
        case PageItem::Segment:
            w.f32(it.x);
            w.f32(it.y);
            w.f32(it.x2);
            w.f32(it.y2);
            w.colour(it.stroke);
            w.f32(it.lineWidth);
            break;
        }
    }
    return w.out;
}

bool pageFromBytes(const QByteArray &bytes, ReportPage &page, QString &error)
{
    // The caller's page is emptied before anything is checked and filled as reading goes on, so
    // after a false return it may hold part of a page and must not be used.
    page = ReportPage();
    const auto bad = [&error](const char *why) {
        error = QStringLiteral("It is not a report page: %1.").arg(QLatin1String(why));
        return false;
    };
    Reader r(bytes);
    char marker[sizeof Marker];
    if (!r.take(marker, sizeof marker) || std::memcmp(marker, Marker, sizeof Marker) != 0)
        return bad("its first bytes are not those of a page");
    if (r.u16() != Version)
        return bad("it was written in another version of the page format");
    // The reserved number after the version is read only to step over it; its value is not
    // checked.
    r.u16();
    const qint32 width = r.i32(), height = r.i32();
    if (!r.ok())
        return bad("it is cut short");
    // The limit of 100000 is 100 inches. Sizes of zero or less are refused here because
    // paintReportPage divides by both.
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000)
        return bad("its page size is missing or impossible");
    page.size = QSize(width, height);

    const quint16 fontCount = r.u16();
    for (quint16 i = 0; i < fontCount && r.ok(); ++i) {
        PageFont f;
        f.family = r.text(r.u16());
        f.points = r.f32();
        const quint8 flags = r.u8();
        f.bold = flags & 1;
        f.italic = flags & 2;
        f.color = r.colour();
        // Text has to be drawn in some colour, so a font stored without one gets black, whereas an
        // outline or fill without a colour stays none.
        if (!f.color.isValid())
            f.color = Qt::black;
        // Checked before the size is judged: a failed read gives 0 points, which would otherwise
        // be reported as an impossible font size.
        if (!r.ok())
            return bad("it is cut short or holds impossible numbers");
        if (f.points <= 0 || f.points > 1000)
            return bad("a font size is impossible");
        page.fonts.push_back(f);
    }
    const quint32 itemCount = r.u32();
    // The smallest item takes 21 bytes, so a count beyond that is a lie.
    if (!r.ok() || qint64(itemCount) * 21 > r.left())
        return bad("it is cut short");
    page.items.reserve(itemCount);
    for (quint32 i = 0; i < itemCount && r.ok(); ++i) {
        PageItem it;
        const quint8 kind = r.u8();
        switch (kind) {
        case PageItem::Text:
            it.kind = PageItem::Text;
            it.font = r.u16();
            it.anchorEnd = r.u8() & 1;
            it.x = r.f32();
            it.y = r.f32();
            it.w = r.f32();
            it.left = r.f32();
            it.right = r.f32();
            it.text = r.text(r.u32());
            // paintReportPage indexes its fonts with this number unchecked, so a bad one has to
            // stop here. With 3 fonts, 0 to 2 pass. A failed reader is left to the check after the
            // loop, which names the real cause.
            if (r.ok() && it.font >= int(page.fonts.size()))
                return bad("a text names a font it does not have");
            break;
        case PageItem::Rect:
            it.kind = PageItem::Rect;
            it.x = r.f32();
            it.y = r.f32();
            it.w = r.f32();
            it.h = r.f32();
            it.stroke = r.colour();
            it.fill = r.colour();
            it.lineWidth = r.f32();
            break;
        case PageItem::Line:
            it.kind = PageItem::Line;
            it.x = r.f32();
            it.y = r.f32();
            it.w = r.f32();
            it.stroke = r.colour();
            it.lineWidth = r.f32();
            break;
        case PageItem::Image: {
            it.kind = PageItem::Image;
            it.x = r.f32();
            it.y = r.f32();
            it.w = r.f32();
            it.h = r.f32();
            const quint32 n = r.u32();
            // Tested before the array is made, so memory is taken only for bytes that are really
            // there; the take below then fills the whole uninitialized array.
            if (!r.ok() || qint64(n) > r.left())
                return bad("it is cut short");
            it.image = QByteArray(int(n), Qt::Uninitialized);
            r.take(it.image.data(), n);
            break;
        }
        case PageItem::Segment:
            it.kind = PageItem::Segment;
            it.x = r.f32();
            it.y = r.f32();
            it.x2 = r.f32();
            it.y2 = r.f32();
            it.stroke = r.colour();
            it.lineWidth = r.f32();
            break;
        default:
            return bad("it holds something other than text, boxes, lines and images");
        }
        page.items.push_back(std::move(it));
    }
    // Catches a read that failed inside the last item handled: the loop stops on it, but the
    // incomplete item has already been added to the page.
    if (!r.ok())
        return bad("it is cut short or holds impossible numbers");
    if (r.left() != 0)
        return bad("there is more after its last item");
    return true;
}

bool writeReportPage(const ReportPage &page, const QString &fileName, QString &error)
{
    const QByteArray bytes = pageBytes(page);
    QFile file(fileName);
    // The write may only reach a buffer, so flush is part of the condition: a full disk can show
    // up there first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        // The message is made before close and remove, since those can change what errorString
        // returns. Removing the file keeps a half-written page from being taken for a finished
        // one.
        error = QStringLiteral("The page image %1 could not be written: %2.")
                    .arg(fileName, file.errorString());
        file.close();
        file.remove();
        return false;
    }
    return true;
}

bool readReportPage(const QString &fileName, ReportPage &page, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The page image %1 could not be read: %2.")
                    .arg(fileName, file.errorString());
        return false;
    }
    // The size is looked at before readAll, so an oversized file is refused without being loaded.
    if (file.size() > LargestFile) {
        error = QStringLiteral("The page image %1 is too large to be a report page.").arg(fileName);
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString why;
    // A read that stops early needs no check of its own: the shorter bytes fail in pageFromBytes,
    // whose sentence is put after the file name.
    if (!pageFromBytes(bytes, page, why)) {
        error = QStringLiteral("The page image %1 could not be read. %2").arg(fileName, why);
        return false;
    }
    return true;
}

// `dpi` must be that of the device painted on and greater than zero. For 9 points at 1200 dpi the
// font is asked for at 7.5 points, which the device makes 7.5 * 1200 / 72 = 125 units; at 96 dpi
// it is 93.75 points and again 125 units. That is 9/72 of an inch in thousandths, so text has the
// same size on every device.
QFont reportFont(const QString &family, qreal points, bool bold, bool italic, qreal dpi)
{
    QFont font(family);
    // Noto CJK shares one glyph between a radical and its ideograph, and a PDF's text layer
    // then reads the ideograph back as the radical; WenQuanYi Zen Hei does not.
    font.setFamilies({family, QStringLiteral("WenQuanYi Zen Hei")});
    // The painter turns points into its device's dots and the thousandths are scaled onto
    // those, so a font of `points` points is asked for as points * 1000 / dpi.
    font.setPointSizeF(points * 1000.0 / dpi);
    font.setBold(bold);
    font.setItalic(italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QSize naturalPixels(const ReportPage &page)
{
    // 96 pixels per 1000 thousandths gives the factor 0.096: a page of 8500 by 11000 becomes 816
    // by 1056 pixels.
    return QSize(qRound(page.size.width() * 0.096), qRound(page.size.height() * 0.096));
}

void paintReportPage(QPainter &painter, const ReportPage &page, const QRectF &target)
{
    if (page.size.isEmpty() || target.isEmpty())
        return;
    // Position, scale, clip, pen and font all change below; the restore at the end gives the
    // caller's painter back as it came.
    painter.save();
    // The sheet is filled before the transform, while coordinates are still those of `target`.
    // After the translate and scale, one unit is a thousandth of an inch, and the stored positions
    // and line widths can be used as they are.
    painter.fillRect(target, Qt::white);
    painter.translate(target.topLeft());
    painter.scale(target.width() / page.size.width(), target.height() / page.size.height());
    // Intersecting keeps a clip the caller has set, so a painter limited to part of its surface
    // stays within it.
    painter.setClipRect(QRectF(0, 0, page.size.width(), page.size.height()), Qt::IntersectClip);

    const qreal dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    std::vector<QFont> fonts;
    fonts.reserve(page.fonts.size());
    for (const PageFont &f : page.fonts)
        fonts.push_back(reportFont(f.family, f.points, f.bold, f.italic, dpi));

    // The font whose face and colour the painter now holds, -1 for none. It saves setting them
    // again for runs of text in one font, so any item that changes the pen must put it back to -1,
    // or the next text would be drawn in that item's colour.
    int currentFont = -1;
    for (const PageItem &it : page.items) {
        switch (it.kind) {
        case PageItem::Text:
            if (it.text.isEmpty())
                break;
            if (it.font != currentFont) {
                currentFont = it.font;
                painter.setFont(fonts[size_t(it.font)]);
                painter.setPen(page.fonts[size_t(it.font)].color);
            }
            // Right-aligned text starts at its end less the width stored in the file, with no new
            // measuring: an end at 7500 and a width of 620 give 6880.
            painter.drawText(QPointF(it.textLeft(), it.y), it.text);
            break;
        case PageItem::Rect: {
            const QRectF r(it.x, it.y, it.w, it.h);
            // Filling goes first so that the outline, which is centred on the edge and reaches
            // half its width inwards, is not covered. fillRect leaves the pen alone, so a box with
            // only a fill does not disturb currentFont.
            if (it.fill.isValid())
                painter.fillRect(r, it.fill);
            if (it.stroke.isValid()) {
                painter.setPen(QPen(it.stroke, it.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
                currentFont = -1; // the pen is no longer the text's
            }
            break;
        }
        case PageItem::Line:
            // The flat cap ends the line exactly at x and x + w. The round cap of a segment
            // reaches half the line width past its ends, so segments that share a point join
            // without a notch.
            painter.setPen(QPen(it.stroke.isValid() ? it.stroke : QColor(Qt::black), it.lineWidth,
                                Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(it.x, it.y), QPointF(it.x + it.w, it.y));
            currentFont = -1;
            break;
        case PageItem::Segment:
            painter.setPen(QPen(it.stroke.isValid() ? it.stroke : QColor(Qt::black), it.lineWidth,
                                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(QPointF(it.x, it.y), QPointF(it.x2, it.y2));
            currentFont = -1;
            break;
        case PageItem::Image: {
            QImage image;
            if (!image.loadFromData(it.image) || image.isNull() || it.w <= 0 || it.h <= 0)
                break; // an image that cannot be read leaves its place empty
            // Small images are enlarged as well as large ones reduced. One of 400 by 200 pixels in
            // a box of 1000 by 1000 is drawn 1000 by 500 at the box's top left, leaving the lower
            // half free.
            const QSizeF fits = QSizeF(image.size()).scaled(QSizeF(it.w, it.h), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(QPointF(it.x, it.y), fits), image);
            break;
        }
        }
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------
// PDF

bool exportPdf(const QStringList &pageFiles, const QString &pdfFile, const QString &title,
               QString &error)
{
    error.clear();
    const auto failed = [&error, &pdfFile](const QString &why) {
        error = QStringLiteral("The report could not be exported to %1: %2").arg(pdfFile, why);
        return false;
    };
    if (pageFiles.isEmpty())
        return failed(QStringLiteral("it has no pages."));
    // The file is written beside its place and renamed over it once whole, so that a
    // failure leaves a file that was there before as it was.
    QSaveFile out(pdfFile);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString() + QLatin1Char('.'));
    constexpr int Dpi = 1200;
    // The writer sends its output to `out` and the painter draws on the writer, so they are
    // declared in this order: they are destroyed in reverse, the painter first and the file last.
    QPdfWriter pdf(&out);
    pdf.setResolution(Dpi);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Trovella"));
    QPainter painter;
    for (int i = 0; i < pageFiles.size(); ++i) {
        ReportPage page;
        QString why;
        if (!readReportPage(pageFiles[i], page, why)) {
            // The painter is ended while the writer and the file under it still exist;
            // cancelWriting then makes sure that what has been written never replaces the target.
            if (painter.isActive())
                painter.end();
            out.cancelWriting();
            return failed(why);
        }
        // ExactMatch keeps the page's own measurements; the default matching could put a standard
        // paper of nearly the same size in their place.
        const QPageSize size(QSizeF(page.size) / 1000.0, QPageSize::Inch, QString(),
                             QPageSize::ExactMatch);
        if (i == 0) {
            // Size and margins have to be set before begin, which opens the first page; that is
            // why newPage is called only for later ones. With zero margins the painter's origin is
            // the corner of the sheet.
            pdf.setPageSize(size);
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (!painter.begin(&pdf)) {
                out.cancelWriting();
                return failed(QStringLiteral("the PDF writer did not start."));
            }
        } else {
            // The size is set before newPage because it applies to the pages started after it, so
            // pages of different sizes can follow one another.
            pdf.setPageSize(size);
            pdf.newPage();
        }
        // The target is the whole sheet in the writer's dots: a width of 8500 becomes 8500 * 1200
        // / 1000 = 10200, so paintReportPage scales by 1.2.
        paintReportPage(painter, page,
                        QRectF(0, 0, page.size.width() * Dpi / 1000.0, page.size.height() * Dpi / 1000.0));
    }
    // Ending the painter makes the writer complete the document, so it must come before commit,
    // which puts the file in place.
    painter.end();
    if (!out.commit())
        return failed(out.errorString() + QLatin1Char('.'));
    return true;
}
