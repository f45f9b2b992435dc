#pragma once
// The report engine. A report structure is data: a body area, a page header and a page
// footer band, and detail bands named by control number, each holding controls placed in
// thousandths of an inch from the band's top-left corner (bands: from the page's). A
// Report prints bands with the current values of the fields they show, paginates (header
// and footer on every page, a detail band that does not fit moves whole to the next page,
// a growing text block taller than a whole page continues on the next ones) and writes
// every finished page as a page file (ReportPage.h), one file per page, into a private
// temporary folder that the report owns; the page files go when the report closes.
//
// How a value fits its control: text wider than the control ends in "…" at its edge (a
// text picture's length never cuts it), or wraps onto more lines where the control wraps
// (the band grows with it); dates, amounts and numbers are never cut, so a layout gives
// them the room they need (reportTextWidth measures it); a date picture with no date
// prints nothing. Every text keeps the column it was given (its control's extent across)
// in the page file, so that a check can tell a text that runs past its column.
// exportPdf (ReportPage.h) writes page files to a PDF file; printing them on a printer is
// the reports' part (reports/PagePrinter.h), so that the engine needs Qt Gui only.
//
// The page folder is named after the process that owns it ("trovella-<pid>-XXXXXX"), so
// that removeAbandonedPageFolders can tell, at the next start, the folders left by a copy
// of the program that was killed during a report from those of a copy still running.
#include "FontSpec.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPageSize;

enum class ReportControlKind {
    Text,        // constant text
    Field,       // a value through a display picture
    PageNumber,  // the current page number through a display picture
    PageOfPages, // "Page %1 of %2": the page number and the report's page count
    Box,         // outline and fill
    Rule,        // a horizontal line of the control's width
    TextBlock,   // a long value word-wrapped in the control's width; the band grows with it
    Image,       // an encoded image (JPEG, PNG) fitted into the control, or nothing when
                 // there is none; the band grows to hold it
    Segment,     // a straight line from the control's top-left corner to `end`
};

struct ReportControl {
    ReportControlKind kind = ReportControlKind::Text;
    QRect at{0, 0, -1, -1};  // thousandths of an inch in the band; -1 = natural size
    QString textValue;       // Text
    QString pictureSpec;     // Field, PageNumber: "s45", "d1", "N$9.2B"; empty = as stored
    const QString *boundText = nullptr;      // Field, TextBlock: the variable shown
    std::function<QString()> valueOf;        // Field, TextBlock: when not bound
    std::function<QByteArray()> imageOf;     // Image: the encoded image, empty for none
    FontSpec fontSpec{QStringLiteral("Arial"), 9, false, false, QColor(Qt::black)};
    Qt::Alignment align = Qt::AlignLeft;
    QColor background;       // texts: filled behind the text; Box: the fill
    QColor outline;          // Box: the outline (invalid: none)
    int lineWidth = 10;      // Rule, Segment and Box outline, thousandths of an inch
    QPoint end;              // Segment: where the line ends, in the band
    bool whole = false;      // texts: never cut at the control's edge (right-aligned text
                             // wider than its control grows to the left)
    int maxLines = 1;        // Field: lines it may wrap onto, the last one ending in "…"
                             // when more is left; 0 for as many as it needs

    static ReportControl text(QRect at, const QString &text);
    static ReportControl field(QRect at, const QString &bound, const QString &picture);
    static ReportControl computed(QRect at, std::function<QString()> value, const QString &picture);
    static ReportControl pageNumber(QRect at, const QString &picture);
    // `pattern` with %1 the page number and %2 the number of pages of the whole report,
    // filled in once the report is finished.
    static ReportControl pageOfPages(QRect at, const QString &pattern);
    static ReportControl box(QRect at, const QColor &outline, const QColor &fill);
    static ReportControl rule(QRect at, int lineWidth);
    static ReportControl textBlock(QRect at, const QString &bound);
    static ReportControl image(QRect at, std::function<QByteArray()> image);
    static ReportControl segment(QPoint from, QPoint to, const QColor &color, int lineWidth);

    ReportControl &font(const FontSpec &f) { fontSpec = f; return *this; }
    ReportControl &bold(bool on = true) { fontSpec.bold = on; return *this; }
    ReportControl &right() { align = Qt::AlignRight; return *this; }
    ReportControl &fill(const QColor &c) { background = c; return *this; }
    ReportControl &shownWhole() { whole = true; return *this; }
    // Wraps at blanks onto at most `lines` lines (0: as many as it needs); the band grows.
    ReportControl &wrap(int lines = 0)
    {
        maxLines = lines;
        return *this;
    }
};

struct ReportBand {
    int number = 0;          // detail bands: -1, -2, ...; 0 for header and footer
    QRect at;                // header, footer: place on the page; details: height only
    std::vector<ReportControl> controls;
};

struct ReportStructure {
    QString text;            // the print job's document name
    QRect body;              // where detail bands follow one another
    ReportBand header;
    ReportBand footer;
    std::vector<ReportBand> details;
    QSize pageSize;          // thousandths of an inch, portrait; empty = the locale's paper
};

// The locale's paper, portrait, in thousandths of an inch: A4, or Letter where the locale
// measures in inches.
QSize localePaperSize();
// A paper size in thousandths of an inch, turned to portrait.
QSize portraitThousandths(const QPageSize &size);

class Report {
public:
    explicit Report(ReportStructure structure);
    ~Report();                  // closes
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Makes the private page folder. False, with errorString(), when it cannot.
    bool open();
    bool isOpen() const;

    // Each finished page's image file name goes here, in page order.
    void setPageSink(std::function<void(const QString &fileName)> sink);

    // Prints detail band `number` with the current values; nothing when the report is not
    // open or there is no such band.
    void print(int number);
    // Finishes the current page, if one has been started.
    void endPage();
    // The report is complete: finishes the current page and fills in the page counts.
    void finish();
    // Band `number` is printed again at the top of every page begun while it is set (a
    // group's heading over its continuation); 0 sets none.
    void setRepeatBand(int number);
    // The same for several bands, printed in this order (the headings of nested groups).
    void setRepeatBands(const std::vector<int> &numbers);
    // Starts a new page unless bands `number` and `next` fit together on this one, so that
    // a heading never stands alone at the foot of a page.
    void keepWithNext(int number, int next);
    // The same for a band and the bands that follow it, as they are laid out now.
    void keepTogether(const std::vector<int> &numbers);
    // Puts `band` in place of the detail band of its number (or adds it): a band laid out
    // from what it is to show, such as totals measured once they are known.
    void setBand(ReportBand band);
    // Puts `structure` in place of the report's own before anything is printed (a layout
    // measured from every entry of the report); false once a page has been started.
    bool setStructure(ReportStructure structure);
    // Removes every page image and the folder.
    void close();

    int pageCount() const;      // pages finished so far
    int currentPage() const;    // page being filled, 0 before the first band
    QString folder() const;
    QString errorString() const; // why opening or writing a page failed; empty if all went well
    const ReportStructure &structure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The width of `text` in a report font, in thousandths of an inch, as the engine measures
// it; and the distance from one line of that font to the next.
qreal reportTextWidth(const FontSpec &font, const QString &text);
qreal reportLineSpacing(const FontSpec &font);
// The longest beginning of `text` that fits in `width` with "…" after it; the text itself
// when it fits.
QString elidedText(const FontSpec &font, const QString &text, qreal width);

// Removes the page folders in the temporary folder that a copy of the program left behind
// when it ended during a report (killed, crashed): folders of this user named after a
// process that no longer runs. Folders of a copy still running stay. Returns how many went.
int removeAbandonedPageFolders();
