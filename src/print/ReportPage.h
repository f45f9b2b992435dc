#pragma once
// One report page as the report engine laid it out: its size, the fonts it uses and what
// is drawn on it, in thousandths of an inch from the page's top-left corner. The engine
// writes each finished page to a file of its own; the preview, the printer and the PDF
// writer read it back and replay it with QPainter, text drawn as text, so every zoom is
// sharp, print is vector and a PDF can be searched. Needs Qt Gui only.
//
// The page file, all numbers little-endian, floats IEEE 754 single precision:
//
//   "TRVPAGE\n"                       8 bytes, the marker
//   u16 version (2), u16 0
//   i32 width, i32 height             thousandths of an inch
//   u16 font count, then each font:   u16 n, n bytes of UTF-8 family, f32 points,
//                                     u8 flags (1 bold, 2 italic), u32 colour (0xAARRGGBB)
//   u32 item count, then each item:   u8 kind, and by kind
//     1 text:  u16 font, u8 flags (1 x is the right end), f32 x, f32 y (baseline),
//              f32 advance (the width the engine measured), f32 left, f32 right (the
//              column the layout gave the text), u32 n, n bytes of UTF-8
//     2 rect:  f32 x, y, width, height, u32 outline, u32 fill, f32 line width
//     3 line:  f32 x, y, length (horizontal), u32 colour, f32 line width
//     4 image: f32 x, y, width, height, u32 n, n bytes of an encoded image (JPEG, PNG),
//              drawn as large as fits in the box, its proportions kept, at its top left
//     5 segment: f32 x, y, x2, y2 (from and to), u32 colour, f32 line width
//
// A colour with alpha 0 is none. A reader accepts nothing it cannot account for: a wrong
// marker or version, a count larger than the bytes left, a font index out of range, a
// number that is not finite or lies far off the page, bytes after the last item.
#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class QFont;
class QPainter;

struct PageFont {
    QString family;
    qreal points = 9;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    bool operator==(const PageFont &o) const
    {
        return family == o.family && points == o.points && bold == o.bold && italic == o.italic
            && color == o.color;
    }
};

struct PageItem {
    enum Kind : quint8 { Text = 1, Rect = 2, Line = 3, Image = 4, Segment = 5 };
    Kind kind = Text;
    qreal x = 0, y = 0;      // text: anchor point on the baseline; rect, line: top-left
    qreal w = 0, h = 0;      // rect: size; line: length; text: the measured advance in w
    qreal x2 = 0, y2 = 0;    // segment: where it ends
    qreal left = 0, right = 0; // text: the column it was laid out in
    int font = 0;            // text: index into the page's fonts
    bool anchorEnd = false;  // text: x is where the text ends (right-aligned)
    QString text;
    QColor stroke;           // rect outline, line colour; invalid = none
    QColor fill;             // rect fill; invalid = none
    qreal lineWidth = 0;
    QByteArray image;        // image: the encoded bytes

    qreal textLeft() const { return anchorEnd ? x - w : x; }
};

struct ReportPage {
    QSize size;              // thousandths of an inch
    std::vector<PageFont> fonts;
    std::vector<PageItem> items;

    // The index of `font` in the page's fonts, added when it is not there yet.
    int fontIndex(const PageFont &font);
    // The page's texts in the order they were drawn.
    QStringList texts() const;
};

// The page file's bytes, and the page read back from them. False with a sentence in
// `error` when the bytes are not a page this program wrote.
QByteArray pageBytes(const ReportPage &page);
bool pageFromBytes(const QByteArray &bytes, ReportPage &page, QString &error);

// Writes the page to `fileName`, replacing it. False with a sentence in `error`.
bool writeReportPage(const ReportPage &page, const QString &fileName, QString &error);
// Reads a page file. False with a sentence in `error` when it cannot be read or is not a
// page file.
bool readReportPage(const QString &fileName, ReportPage &page, QString &error);

// The font a report text of `family` and `points` is drawn in by a painter whose
// coordinates are thousandths of an inch on a device of `dpi` dots per inch, with no kerning and no hinting, since the
// engine measures every character on its own; characters the family lacks come from the
// fallbacks (Chinese from a TrueType face, whose PDF text reads back exactly). The engine
// measures with it and every page is drawn with it, so the two always agree.
QFont reportFont(const QString &family, qreal points, bool bold, bool italic, qreal dpi);

// The page's natural size on screen, in pixels (96 per inch).
QSize naturalPixels(const ReportPage &page);

// Draws the page, scaled to fill `target` (in the painter's coordinates): a white sheet
// and everything on it, text as text in the page's fonts.
void paintReportPage(QPainter &painter, const ReportPage &page, const QRectF &target);

// Writes page files to a PDF file, one PDF page per page at its own size, text as text
// with its fonts embedded. A file already at `pdfFile` is replaced only once the new one
// is whole. False with a sentence for the user in `error`.
bool exportPdf(const QStringList &pageFiles, const QString &pdfFile, const QString &title,
               QString &error);
