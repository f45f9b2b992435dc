/*
 * Shows a report's page images in a window, either as a grid of thumbnails or as one zoomed page,
 * and tells the caller whether the user chose to print. Events arrive in dispatch, which changes
 * the page number, the grid's size or the zoom flags and then calls CHANGEDISPLAY to bring the
 * controls in line with them. Exactly one of the seven zoom flags is meant to be set; the first
 * stands for the grid. The thumbnails and the zoomed view are created and destroyed as the display
 * switches, so only one kind exists at a time. The first display needs the page size that start()
 * works out.
 */
#include "Preview.h"

#include "core/Dialogs.h"
#include "print/ReportPage.h"
#include "core/Trovel.h"

#include <QFileInfo>
#include <QWidget>

namespace {

// Letter paper at the page images' natural size, for a page 1 that cannot be read.
constexpr double LetterAspectRatio = 11.0 / 8.5;

// The zoom choices in the order of the Zoom menu (PreviewWindow::zoomFlags): the character
// of the zoom button's menu text that marks the choice, the ratio (page width: the
// window's) and what the status bar says.
struct ZoomLevel {
    // Position of the "-" in zoomPopup's text that becomes "+" for the current choice. Any change
    // to that text, even a longer word, moves the marks after it.
    int mark; // 1-based
    // A 0 is never used as a ratio: the grid needs none, and for page width CONFIGUREZOOMRATIO
    // computes it from the window.
    double ratio;
    const char *text;
};
// The index is shared with zoomFlags(), so entry i must describe flag i. A choice added to one has
// to be added to the other at the same place.
constexpr ZoomLevel zoomLevels[] = {
    {1, 0, ""}, // no zoom: the grid of pages
    {12, 0, "Zoom (Page Width)"},
    {24, 0.5, "Zoom (50%)"},
    {29, 0.75, "Zoom (75%)"},
    {34, 1.0, "Zoom (100%)"},
    {40, 2.0, "Zoom (200%)"},
    {46, 3.0, "Zoom (300%)"},
};

WindowSpec previewSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Report Preview");
    spec.font = FontSpec{QStringLiteral("MS Sans Serif"), 10, false, false, QColor()};
    spec.iconName = QStringLiteral("STD:PRINTER");
    // The zoomed view takes its fill from this value too, so that the page lies on the same grey
    // as the window.
    spec.background = QColor(0x80, 0x80, 0x80);
    spec.maximized = true;
    spec.resizable = true;
    spec.mainWindow = true;
    // Three zones: the first takes the message after an export, the second the page text and the
    // third the zoom text.
    spec.statusZones = {-1, 90, 70};
    return spec;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The window and its start

PreviewWindow::PreviewWindow(const PreviewQueue &queue) : Window(previewSpec()), queue_(queue)
{
    // Only declares the fixed controls. Sizes, ranges and the first display wait for start(),
    // which runs on the OpenWindow event.
    declareWindow();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::declareWindow()
{
    using K = ControlKind;
    const auto L = [](const char *label) { return QString::fromLatin1(label); };
    // The spins and the zoom check items are bound to member variables, which is why the rest of
    // the class only sets those variables and lets CHANGEDISPLAY refresh the controls. The page
    // spin's range of 1 to 10 is provisional; start() replaces it with the number of pages.
    declare({
        ControlDecl(Ctl::FILEMENU, L("?FILEMENU"), K::Menu).text(QStringLiteral("&File")),
        ControlDecl(Ctl::PRINT, L("?PRINT"), K::Item)
            .in(Ctl::FILEMENU)
            .text(QStringLiteral("&Print"))
            .message(QStringLiteral("Print the report"))
            .key(QStringLiteral("Ctrl+P")),
        ControlDecl(Ctl::EXPORTPDF, L("?EXPORTPDF"), K::Item)
            .in(Ctl::FILEMENU)
            .text(QStringLiteral("&Export PDF..."))
            .message(QStringLiteral("Save the report as a PDF file")),
        ControlDecl(0, QString(), K::Separator).in(Ctl::FILEMENU),
        ControlDecl(Ctl::EXIT, L("?EXIT"), K::Item)
            .in(Ctl::FILEMENU)
            .text(QStringLiteral("E&xit"))
            .message(QStringLiteral("Exit without printing the report")),

        ControlDecl(Ctl::VIEWMENU, L("?VIEWMENU"), K::Menu).text(QStringLiteral("&View")),
        ControlDecl(Ctl::NEXT, L("?NEXT"), K::Item)
            .in(Ctl::VIEWMENU)
            .text(QStringLiteral("&Next Page(s)"))
            .message(QStringLiteral("View the next page or pages of the report")),
        ControlDecl(Ctl::PREVIOUS, L("?PREVIOUS"), K::Item)
            .in(Ctl::VIEWMENU)
            .text(QStringLiteral("&Previous Page(s)"))
            .disabled(),
        ControlDecl(0, QString(), K::Separator).in(Ctl::VIEWMENU),
        ControlDecl(Ctl::JUMP, L("?JUMP"), K::Item)
            .in(Ctl::VIEWMENU)
            .text(QStringLiteral("&Jump to a page"))
            .message(QStringLiteral("Jump to a specific page of the report")),
        ControlDecl(0, QString(), K::Separator).in(Ctl::VIEWMENU),
        ControlDecl(Ctl::CHANGEDISPLAY, L("?CHANGEDISPLAY"), K::Item)
            .in(Ctl::VIEWMENU)
            .text(QStringLiteral("&Change Display"))
            .message(QStringLiteral("Change the number of pages displayed")),

        ControlDecl(Ctl::ZOOMMENU, L("?ZOOMMENU"), K::Menu).text(QStringLiteral("&Zoom")),
        ControlDecl(Ctl::ZOOMNOZOOM, L("?ZOOMNOZOOM"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("No &Zoom"))
            .bind(ZOOMNOZOOM),
        ControlDecl(0, QString(), K::Separator).in(Ctl::ZOOMMENU),
        ControlDecl(Ctl::ZOOMPAGEWIDTH, L("?ZOOMPAGEWIDTH"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("Page &Width"))
            .bind(ZOOMPAGEWIDTH),
        ControlDecl(0, QString(), K::Separator).in(Ctl::ZOOMMENU),
        ControlDecl(Ctl::ZOOM50, L("?ZOOM50"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("&50 Percent"))
            .bind(ZOOM50),
        ControlDecl(Ctl::ZOOM75, L("?ZOOM75"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("&75 Percent"))
            .bind(ZOOM75),
        ControlDecl(Ctl::ZOOM100, L("?ZOOM100"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("&100 Percent"))
            .bind(ZOOM100),
        ControlDecl(Ctl::ZOOM200, L("?ZOOM200"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("&200 Percent"))
            .bind(ZOOM200),
        ControlDecl(Ctl::ZOOM300, L("?ZOOM300"), K::CheckItem)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("&300 Percent"))
            .bind(ZOOM300),
        ControlDecl(0, QString(), K::Separator).in(Ctl::ZOOMMENU),
        ControlDecl(Ctl::ZOOMIN, L("?ZOOMIN"), K::Item)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("Zoom &In"))
            .key(QStringLiteral("Ctrl++")),
        ControlDecl(Ctl::ZOOMOUT, L("?ZOOMOUT"), K::Item)
            .in(Ctl::ZOOMMENU)
            .text(QStringLiteral("Zoom &Out"))
            .key(QStringLiteral("Ctrl+-")),

        ControlDecl(Ctl::TOOLBAR, L("?TOOLBAR"), K::Toolbar, {0, 0, 341, TOOLBARHEIGHT}),
        ControlDecl(Ctl::PRINTBUTTON, L("?PRINTBUTTON"), K::Button, {3, 2, 14, 14})
            .in(Ctl::TOOLBAR)
            .icon(QStringLiteral("STD:PRINTER"))
            .tip(QStringLiteral("Print this report")),
        ControlDecl(Ctl::EXITBUTTON, L("?EXITBUTTON"), K::Button, {19, 2, 14, 14})
            .in(Ctl::TOOLBAR)
            .icon(QStringLiteral("STD:CANCEL"))
            .tip(QStringLiteral("Exit without printing the report")),
        ControlDecl(Ctl::ZOOMBUTTON, L("?ZOOMBUTTON"), K::Button, {37, 2, 14, 14})
            .in(Ctl::TOOLBAR)
            .icon(QStringLiteral("STD:ZOOMIN"))
            .tip(QStringLiteral("Zoom in on a page of the report")),
        ControlDecl(0, QString(), K::Prompt, {60, 4, -1, -1})
            .in(Ctl::TOOLBAR)
            .text(QStringLiteral("&Page:")),
        ControlDecl(Ctl::CURRENTPAGE, L("?CURRENTPAGE"), K::Spin, {85, 3, 33, 12})
            .in(Ctl::TOOLBAR)
            .picture(QStringLiteral("n4"))
            .range(1, 10)
            .bind(CURRENTPAGE),
        ControlDecl(0, QString(), K::Prompt, {123, 4, -1, -1})
            .in(Ctl::TOOLBAR)
            .text(QStringLiteral("&Across:")),
        ControlDecl(Ctl::PAGESACROSS, L("?PAGESACROSS"), K::Spin, {152, 3, 20, 12})
            .in(Ctl::TOOLBAR)
            .picture(QStringLiteral("N2"))
            .range(1, 10)
            .bind(PAGESACROSS)
            .message(QStringLiteral("Select the number of thumbnails in a row")),
        ControlDecl(0, QString(), K::Prompt, {177, 4, -1, -1})
            .in(Ctl::TOOLBAR)
            .text(QStringLiteral("&Down:")),
        ControlDecl(Ctl::PAGESDOWN, L("?PAGESDOWN"), K::Spin, {202, 3, 20, 12})
            .in(Ctl::TOOLBAR)
            .picture(QStringLiteral("n2"))
            .range(1, 10)
            .bind(PAGESDOWN)
            .message(QStringLiteral("Select the number of thumbnails in a column")),
    });
    // These keys reach dispatch as AlertKey events, which posts the matching menu command for each
    // of them.
    setAlertKey(Qt::Key_PageUp);
    setAlertKey(Qt::Key_PageDown);
    setAlertKey(Qt::Key_Escape);
}

void PreviewWindow::start()
{
    // A repeated OpenWindow event must not reset the page, the grid and the zoom the user has
    // chosen.
    if (started_)
        return;
    started_ = true;
    // Cancelled unless the user prints: only the print commands set this to 1, so every other way
    // of closing leaves 0.
    RETURNVALUE = 0;
    open();
    setMinimumWidth(315);

    // Page 1 gives the size of every page.
    IMAGEWIDTH = IMAGEHEIGHT = 0;
    ReportPage first;
    QString why;
    // The queue counts from 1. The count is tested first, as an empty queue has no first page to
    // read.
    if (queue_.count() > 0 && readReportPage(queue_.at(1).PRINTPREVIEWIMAGE, first, why)) {
        const QSize natural = toUnits(naturalPixels(first));
        IMAGEWIDTH = natural.width();
        IMAGEHEIGHT = natural.height();
    }
    if (IMAGEWIDTH <= 0 || IMAGEHEIGHT <= 0) {
        // Page 1 is no readable picture: take letter paper, so that the other pages still
        // show in their places and nothing divides by zero.
        IMAGEWIDTH = toUnits(QSize(816, 1056)).width();
        // Worked out from the width so that the letter shape holds in the window's units: a width
        // of 400 gives 400 * 11 / 8.5 = 517.6, cut to 517.
        IMAGEHEIGHT = static_cast<qint32>(IMAGEWIDTH * LetterAspectRatio);
    }
    // Height over width, so above 1 for an upright page. POSITIONTHUMBNAILS fits the thumbnails to
    // it.
    IMAGEASPECTRATIO = static_cast<double>(IMAGEHEIGHT) / IMAGEWIDTH;

    IMAGECOUNT = queue_.count();
    CURRENTPAGE = PAGESACROSS = PAGESDOWN = 1;
    // With nothing displayed yet, the 0 by 0 grid differs from the 1 by 1 asked for, and that
    // difference makes CHANGEDISPLAY create the first thumbnail.
    DISPLAYEDPAGESACROSS = DISPLAYEDPAGESDOWN = THUMBNAILSPRESENT = 0;
    ZOOMPRESENT = 0;

    // With one page or none there is nowhere to go and no grid to fill, so the spins from the page
    // to Down and the View menu are disabled.
    if (IMAGECOUNT <= 1) {
        disable(Ctl::CURRENTPAGE, Ctl::PAGESDOWN);
        disable(Ctl::VIEWMENU);
    } else {
        setRange(Ctl::CURRENTPAGE, 1, IMAGECOUNT);
        setMessage(Ctl::CURRENTPAGE,
                   QStringLiteral("Enter a page number from 1 to ") + QString::number(IMAGECOUNT));
    }

    // The flags must be set before the first display, since CHANGEDISPLAY chooses between grid and
    // zoom by ZOOMNOZOOM.
    CLEARZOOMVALUES();
    ZOOMNOZOOM = 1;
    CHANGEDISPLAY();
}

QString PreviewWindow::pageFile(int page) const
{
    // Pages count from 1. A number outside the queue gives an empty name instead of reading past
    // its ends.
    if (page < 1 || page > queue_.count())
        return QString();
    return queue_.at(page).PRINTPREVIEWIMAGE;
}

// ---------------------------------------------------------------------------------------
// Events

qint32 *PreviewWindow::spinVariable(int control)
{
    // Finds the variable behind a spin, so that a rejected entry can be corrected in one place.
    // Other controls give null, which the caller tests.
    switch (control) {
    case Ctl::CURRENTPAGE: return &CURRENTPAGE;
    case Ctl::PAGESACROSS: return &PAGESACROSS;
    case Ctl::PAGESDOWN: return &PAGESDOWN;
    default: return nullptr;
    }
}

void PreviewWindow::dispatch(Event event, int control)
{
    switch (event) {
    case Event::OpenWindow:
        start();
        break;

    case Event::Accepted:
        switch (control) {
        case Ctl::PRINT:
        case Ctl::PRINTBUTTON:
            // The close is only posted, so the return value set after it is still in place when
            // REPORTPREVIEW reads it once run() has returned.
            postClose();
            RETURNVALUE = 1;
            break;
        case Ctl::EXIT:
        case Ctl::EXITBUTTON:
            postClose();
            break;
        case Ctl::EXPORTPDF:
            exportToPdf();
            break;
        case Ctl::NEXT:
            GETNEXTPAGE();
            CHANGEDISPLAY();
            break;
        case Ctl::PREVIOUS:
            GETPREVPAGE();
            CHANGEDISPLAY();
            break;
        case Ctl::JUMP:
            // The answer needs no check here, because CHANGEDISPLAY brings the page within the
            // report before anything is shown.
            CURRENTPAGE = PREVIEW_JUMPTOPAGE(CURRENTPAGE, IMAGECOUNT);
            CHANGEDISPLAY();
            break;
        case Ctl::CHANGEDISPLAY:
            PREVIEW_SELECTDISPLAY(PAGESACROSS, PAGESDOWN);
            // A larger grid may reach past the last page, so the first page is moved back before
            // the grid is drawn.
            fitGridInReport();
            CHANGEDISPLAY();
            break;
        case Ctl::ZOOMNOZOOM:
        case Ctl::ZOOMPAGEWIDTH:
        case Ctl::ZOOM50:
        case Ctl::ZOOM75:
        case Ctl::ZOOM100:
        case Ctl::ZOOM200:
        case Ctl::ZOOM300: {
            // All flags are cleared first so that only one stays set. The index comes from the
            // control's number, which requires the seven controls to be numbered consecutively in
            // the order of zoomFlags(): ZOOM100 is four after ZOOMNOZOOM and sets flag 4.
            CLEARZOOMVALUES();
            *zoomFlags()[size_t(control - Ctl::ZOOMNOZOOM)] = 1;
            CHANGEDISPLAY();
            break;
        }
        case Ctl::ZOOMBUTTON:
            zoomPopup();
            break;
        case Ctl::ZOOMIN:
        case Ctl::ZOOMOUT: {
            // The next choice of the Zoom menu, from no zoom through page width to 300%.
            const auto flags = zoomFlags();
            int chosen = 0;
            for (size_t i = 0; i < flags.size(); ++i)
                if (*flags[i])
                    chosen = int(i);
            // Held within the list, so zooming in at 300% (index 6) stays at 6 and zooming out
            // from the grid stays at 0. From 100% (index 4), zooming out gives 3, which is 75%.
            chosen = qBound(0, chosen + (control == Ctl::ZOOMIN ? 1 : -1), int(flags.size()) - 1);
            CLEARZOOMVALUES();
            *flags[size_t(chosen)] = 1;
            CHANGEDISPLAY();
            break;
        }
        case Ctl::CURRENTPAGE:
            CHANGEDISPLAY();
            break;
        default:
            break;
        }
        break;

    case Event::NewSelection:
        if (control == Ctl::CURRENTPAGE) {
            CHANGEDISPLAY();
        } else if (control == Ctl::PAGESACROSS || control == Ctl::PAGESDOWN) {
            // Choosing a grid size only makes sense in the grid, so it also leaves the zoomed
            // page.
            CLEARZOOMVALUES();
            ZOOMNOZOOM = 1;
            fitGridInReport();
            CHANGEDISPLAY();
        }
        break;

    case Event::AlertKey:
        if (keyCode() == Qt::Key_Escape) {
            // Posted as a menu command rather than handled here, so that key and menu share one
            // path.
            post(Event::Accepted, Ctl::EXIT);
        } else if (keyCode() == Qt::Key_PageUp) {
            post(Event::Accepted, Ctl::PREVIOUS);
        } else if (keyCode() == Qt::Key_PageDown) {
            post(Event::Accepted, Ctl::NEXT);
        } else if (keyCode() == MouseCode::Left && control == Ctl::ZOOMPAGE) {
            // A click on the zoomed page returns to the grid, with that page as its first
            // thumbnail.
            CLEARZOOMVALUES();
            ZOOMNOZOOM = 1;
            CHANGEDISPLAY();
        } else if (keyCode() == MouseCode::Left && control >= Ctl::FIRSTIMAGE
                   && control < Ctl::FIRSTIMAGE + THUMBNAILSPRESENT) {
            // The thumbnail's place counted from 0: with page 5 shown first, a click on the third
            // gives k = 2 and opens page 7.
            const qint32 k = control - Ctl::FIRSTIMAGE;
            if (CURRENTPAGE + k > IMAGECOUNT)
                break; // no page under this thumbnail
            CURRENTPAGE += k;
            // Clearing this one flag is enough: thumbnails exist only while the grid is chosen, so
            // the other six are already 0.
            ZOOMNOZOOM = 0;
            ZOOMPAGEWIDTH = 1;
            CHANGEDISPLAY();
        }
        break;

    case Event::Rejected:
        if (qint32 *value = spinVariable(control)) {
            // Code 1 takes the upper limit and code 2 the lower, so 50 typed where the limit is 10
            // becomes 10 when it is rejected with code 1. Any other code leaves the variable as it
            // is, and the redraw puts it back in the spin.
            if (rejectCode() == 1)
                *value = rangeHigh(control);
            else if (rejectCode() == 2)
                *value = rangeLow(control);
        }
        CHANGEDISPLAY();
        break;

    case Event::Resized:
        // Positions and, for page width, the ratio depend on the window's size, so both are worked
        // out again.
        CHANGEDISPLAY();
        break;

    default:
        break;
    }
}

void PreviewWindow::zoomPopup()
{
    // Each choice starts with "-" for unmarked. The lone "-" between the first two bars is the
    // separator and has no entry in zoomLevels.
    POPUPTEXT = QStringLiteral("-No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|-300%");
    const auto flags = zoomFlags();
    for (size_t i = 0; i < flags.size(); ++i)
        if (*flags[i]) {
            // The marks count from 1 and the string from 0: for 75% the mark is 29, so the
            // character at index 28 changes.
            POPUPTEXT[zoomLevels[i].mark - 1] = QLatin1Char('+');
            break;
        }

    POPUPSELECTION = static_cast<quint8>(popupMenu(POPUPTEXT));
    // Choices count from 1 without the separator, so 2 is page width and lands on flag 1 below.
    // Anything outside 1 to 7 must return before it is used as an index.
    if (POPUPSELECTION < 1 || POPUPSELECTION > 7)
        return; // dismissed
    CLEARZOOMVALUES();
    *flags[POPUPSELECTION - 1] = 1;
    CHANGEDISPLAY();
}

// ---------------------------------------------------------------------------------------
// Paging

void PreviewWindow::CLEARZOOMVALUES()
{
    // Leaves no choice set at all, so each caller has to set one before it calls CHANGEDISPLAY.
    for (quint8 *flag : zoomFlags())
        *flag = 0;
}

// The order is relied on elsewhere: as the index into zoomLevels, as the control's distance from
// ZOOMNOZOOM, as the popup's choices, and as the steps of Zoom In and Zoom Out. The pointers lead
// to the members themselves, so writing through them changes the window's state.
std::array<quint8 *, 7> PreviewWindow::zoomFlags()
{
    return {&ZOOMNOZOOM, &ZOOMPAGEWIDTH, &ZOOM50, &ZOOM75, &ZOOM100, &ZOOM200, &ZOOM300};
}

void PreviewWindow::GETNEXTPAGE()
{
    // The grid moves on by a whole block, and only if the next block has at least one page. With
    // 10 pages and 4 thumbnails, page 5 leads to 9, where two places stay empty; from 9 the next
    // would be 13, so it stays.
    if (ZOOMNOZOOM) {
        if (CURRENTPAGE + THUMBNAILSPRESENT <= IMAGECOUNT)
            CURRENTPAGE += THUMBNAILSPRESENT;
    } else if (CURRENTPAGE < IMAGECOUNT) {
        ++CURRENTPAGE;
    }
}

// A grid chosen anew that would run past the last page starts earlier, so that it shows as
// many pages as it holds: Across 2 on the last page shows that page and the one before.
void PreviewWindow::fitGridInReport()
{
    // The sizes are limited here as well, because this runs before CHANGEDISPLAY limits the
    // variables themselves.
    const qint32 across = qBound<qint32>(1, PAGESACROSS, 10), down = qBound<qint32>(1, PAGESDOWN, 10);
    // With 10 pages and a 2 by 2 grid, starting at page 9 becomes 10 - 4 + 1 = 7, which shows 7 to
    // 10. With 3 pages the sum is 0, and the outer limit makes it 1.
    CURRENTPAGE = qMax<qint32>(1, qMin(CURRENTPAGE, IMAGECOUNT - across * down + 1));
}

void PreviewWindow::GETPREVPAGE()
{
    if (ZOOMNOZOOM) {
        // A full block back may pass the beginning: from page 3 with 4 thumbnails it gives -1,
        // which becomes page 1.
        CURRENTPAGE -= THUMBNAILSPRESENT;
        if (CURRENTPAGE <= 0)
            CURRENTPAGE = 1;
    } else if (CURRENTPAGE > 1) {
        --CURRENTPAGE;
    }
}

// ---------------------------------------------------------------------------------------
// Display

int PreviewWindow::windowWidthUnits() const { return widthUnits(); }

// The tool bar lies above the client area here, so the window's height is the client's
// and the tool bar's together.
int PreviewWindow::windowHeightUnits() const { return heightUnits() + TOOLBARHEIGHT; }

void PreviewWindow::setPageText(const QString &text)
{
    pageText_ = text;
    setStatus(2, text);
}

void PreviewWindow::setZoomText(const QString &text)
{
    zoomText_ = text;
    setStatus(3, text);
}

// Makes the controls match the page, grid and zoom variables, and may be called after any change
// to them, also when nothing changed. It first corrects the variables, then builds or removes
// controls as the mode requires, fills them, and at the end shows the corrected values in the menu
// and the spins.
void PreviewWindow::CHANGEDISPLAY()
{
    // A page outside the report (a value kept from before) never reaches the display.
    CURRENTPAGE = qBound<qint32>(1, CURRENTPAGE, qMax<qint32>(1, IMAGECOUNT));
    PAGESACROSS = qBound<qint32>(1, PAGESACROSS, 10);
    PAGESDOWN = qBound<qint32>(1, PAGESDOWN, 10);

    if (ZOOMNOZOOM) {
        if (ZOOMPRESENT)
            DESTROYZOOMCONTROL();
        // Controls are rebuilt only when the grid's shape changed. Paging and resizing keep the
        // thumbnails and merely place and fill them again.
        if (DISPLAYEDPAGESACROSS != PAGESACROSS || DISPLAYEDPAGESDOWN != PAGESDOWN) {
            if (THUMBNAILSPRESENT > 0)
                DESTROYTHUMBNAILS();
            CREATETHUMBNAILS();
            DISPLAYEDPAGESACROSS = PAGESACROSS;
            DISPLAYEDPAGESDOWN = PAGESDOWN;
        }
        // Placed before they are filled, since the pictures asked for at the end of FILLTHUMBNAILS
        // take their size from the first thumbnail.
        POSITIONTHUMBNAILS();
        FILLTHUMBNAILS();
        setZoomText(QStringLiteral("No Zoom"));
    } else {
        if (THUMBNAILSPRESENT > 0)
            DESTROYTHUMBNAILS();
        if (!ZOOMPRESENT)
            CREATEZOOMCONTROL();
        // Comes after the creation above, because it positions and sizes the zoom control.
        FILLZOOMCONTROL();
        // The thumbnails are gone, so the remembered shape is cleared. Otherwise a return to the
        // same grid would look unchanged and no thumbnails would be created.
        DISPLAYEDPAGESACROSS = DISPLAYEDPAGESDOWN = 0;
    }
    display(Ctl::ZOOMNOZOOM, Ctl::ZOOM300);
    display(Ctl::CURRENTPAGE, Ctl::PAGESDOWN);
}

void PreviewWindow::CREATETHUMBNAILS()
{
    // Taken after CHANGEDISPLAY has limited both numbers to 10, so at most 100 thumbnails are
    // created.
    THUMBNAILSREQUIRED = PAGESACROSS * PAGESDOWN;
    thumbnails_.clear();
    for (int k = 1; k <= THUMBNAILSREQUIRED; ++k) {
        // Every place has two controls under parallel numbers: a box for the white sheet with its
        // black border, and the image that receives the clicks.
        create(ControlDecl(Ctl::FIRSTBOX + k - 1, QString(), ControlKind::Box));
        create(ControlDecl(Ctl::FIRSTIMAGE + k - 1, QString(), ControlKind::Image));
        // The page is drawn by a picture of our own over the image control, from pictures
        // drawn once per page and size.
        QWidget *image = widget(Ctl::FIRSTIMAGE + k - 1);
        // An image without a widget still gets an entry, a null one, so that thumbnail(k) keeps
        // matching the k-th place.
        thumbnails_.push_back(image ? new PageThumbnail(&renderer_, image) : nullptr);
    }
    THUMBNAILSPRESENT = THUMBNAILSREQUIRED;
}

void PreviewWindow::DESTROYTHUMBNAILS()
{
    // The whole range is removed whatever the size of the old grid, as the shape asked for may
    // already have changed by now.
    hide(Ctl::FIRSTBOX, Ctl::LASTTHUMBNAIL);
    destroy(Ctl::FIRSTBOX, Ctl::LASTTHUMBNAIL);
    thumbnails_.clear();
    THUMBNAILSPRESENT = 0;
}

void PreviewWindow::POSITIONTHUMBNAILS()
{
    // Three units lie between neighbours and one at each outer edge: for two pages across that is
    // 3 + 2 = 5, the same as 3 * 2 - 1.
    TOTALXSEPARATION = 3 * PAGESACROSS - 1;
    TOTALYSEPARATION = 3 * PAGESDOWN - 1;
    // The cell a page may fill, before its shape is considered: 400 units and two across give (400
    // - 5) / 2 = 197.
    THUMBNAILWIDTH = (windowWidthUnits() - TOTALXSEPARATION) / PAGESACROSS;
    THUMBNAILHEIGHT = (windowHeightUnits() - TOOLBARHEIGHT - TOTALYSEPARATION) / PAGESDOWN;
    // A window too small for the grid still gets thumbnails of one unit rather than none
    // or of a negative size.
    THUMBNAILWIDTH = qMax<qint32>(1, THUMBNAILWIDTH);
    THUMBNAILHEIGHT = qMax<qint32>(1, THUMBNAILHEIGHT);
    THUMBNAILASPECTRATIO = static_cast<double>(THUMBNAILHEIGHT) / THUMBNAILWIDTH;
    // A page taller in shape than the cell is limited by the height, otherwise by the width. A
    // cell of 197 by 250 has the ratio 1.27; a letter page with 1.29 keeps the height of 250 and
    // becomes 193 wide.
    if (IMAGEASPECTRATIO > THUMBNAILASPECTRATIO)
        THUMBNAILWIDTH = static_cast<qint32>(THUMBNAILHEIGHT / IMAGEASPECTRATIO);
    else
        THUMBNAILHEIGHT = static_cast<qint32>(THUMBNAILWIDTH * IMAGEASPECTRATIO);
    // Limited a second time, because cutting the fraction off can bring a very small side down to
    // 0.
    THUMBNAILWIDTH = qMax<qint32>(1, THUMBNAILWIDTH);
    THUMBNAILHEIGHT = qMax<qint32>(1, THUMBNAILHEIGHT);

    // The grid is centred in the client area: the room the pages' shape leaves over is
    // shared on both sides rather than left on the right or at the bottom.
    const qint32 firstX =
        1 + qMax<qint32>(
                0, (windowWidthUnits() - (PAGESACROSS * THUMBNAILWIDTH + TOTALXSEPARATION)) / 2);
    // Half of what is left over goes before the first row, after the one unit of edge. Across
    // works the same way: 400 units with two pages of 193 leave 400 - 391 = 9, so the first column
    // starts at 1 + 4 = 5.
    const qint32 firstY = 1 + qMax<qint32>(0, (windowHeightUnits() - TOOLBARHEIGHT -
                                               (PAGESDOWN * THUMBNAILHEIGHT + TOTALYSEPARATION)) /
                                                  2);
    THUMBNAILXPOSITION = firstX;
    THUMBNAILYPOSITION = firstY;
    CURRENTTHUMBNAIL = 0;
    for (THUMBNAILROW = 1; THUMBNAILROW <= PAGESDOWN; ++THUMBNAILROW) {
        for (THUMBNAILCOLUMN = 1; THUMBNAILCOLUMN <= PAGESACROSS; ++THUMBNAILCOLUMN) {
            ++CURRENTTHUMBNAIL;
            if (CURRENTTHUMBNAIL > THUMBNAILSPRESENT)
                break;
            CURRENTBORDERBOX = Ctl::FIRSTBOX + CURRENTTHUMBNAIL - 1;
            CURRENTIMAGEBOX = Ctl::FIRSTIMAGE + CURRENTTHUMBNAIL - 1;
            // Box and image get the same rectangle, so the box's border and white sheet lie
            // exactly where the page is drawn.
            setPosition(CURRENTBORDERBOX, THUMBNAILXPOSITION, THUMBNAILYPOSITION, THUMBNAILWIDTH,
                        THUMBNAILHEIGHT);
            setPosition(CURRENTIMAGEBOX, THUMBNAILXPOSITION, THUMBNAILYPOSITION, THUMBNAILWIDTH,
                        THUMBNAILHEIGHT);
            setBoxColors(CURRENTBORDERBOX, QColor(0, 0, 0), QColor(0xFF, 0xFF, 0xFF));
            setZoomCursor(CURRENTIMAGEBOX);
            // Without this a click on the page would not come to dispatch as the AlertKey event
            // that opens it in zoom.
            setAlertMouse(CURRENTIMAGEBOX);
            THUMBNAILXPOSITION += THUMBNAILWIDTH + 3;
        }
        // Back to the first column for the next row; the step down includes the same three units
        // as between columns.
        THUMBNAILXPOSITION = firstX;
        THUMBNAILYPOSITION += THUMBNAILHEIGHT + 3;
    }
}

void PreviewWindow::FILLTHUMBNAILS()
{
    for (int k = 1; k <= THUMBNAILSPRESENT; ++k) {
        // The first thumbnail shows CURRENTPAGE and the others the pages after it, row by row.
        const qint32 page = CURRENTPAGE + k - 1;
        const int box = Ctl::FIRSTBOX + k - 1;
        const int image = Ctl::FIRSTIMAGE + k - 1;
        PageThumbnail *picture = thumbnail(k);
        if (page > IMAGECOUNT) {
            // Places past the last page are hidden, not destroyed, so that paging back can show
            // them again without building the grid anew.
            if (!isHidden(image)) {
                hide(box);
                hide(image);
            }
        } else {
            if (picture)
                picture->setPage(pageFile(page));
            // Shown only after its page is set, so that a place coming back into use does not
            // appear with the page it held before.
            if (isHidden(image)) {
                unhide(box);
                unhide(image);
            }
        }
    }

    // A report of one page or none has its whole View menu disabled, so its items are left alone.
    if (IMAGECOUNT > 1) {
        if (CURRENTPAGE == 1)
            disable(Ctl::PREVIOUS);
        else
            enable(Ctl::PREVIOUS);
        // The same limit as in GETNEXTPAGE: with 10 pages and 4 thumbnails, page 7 gives 11, so
        // nothing follows and Next is disabled.
        if (IMAGECOUNT < CURRENTPAGE + THUMBNAILSPRESENT)
            disable(Ctl::NEXT);
        else
            enable(Ctl::NEXT);
    }

    const QString of = QStringLiteral(" of ") + QString::number(IMAGECOUNT);
    if (THUMBNAILSPRESENT < 2) {
        setPageText(QStringLiteral("Page ") + QString::number(CURRENTPAGE) + of);
    } else {
        // The last page shown, not the last place: from page 9 with 4 thumbnails of a 10-page
        // report the text is "Pages 9-10 of 10". When the first page shown is also the last of the
        // report, it is named alone.
        PROCESSEDPAGE = qMin(CURRENTPAGE + THUMBNAILSPRESENT - 1, IMAGECOUNT);
        if (CURRENTPAGE == IMAGECOUNT)
            setPageText(QStringLiteral("Page ") + QString::number(CURRENTPAGE) + of);
        else
            setPageText(QStringLiteral("Pages ") + QString::number(CURRENTPAGE) + QLatin1Char('-')
                        + QString::number(PROCESSEDPAGE) + of);
    }
    wantThumbnails();
}

// Asks for the pictures of the pages shown, then of the next block and the one before,
// so that paging on finds them drawn.
void PreviewWindow::wantThumbnails()
{
    PageThumbnail *first = thumbnail(1);
    if (THUMBNAILSPRESENT <= 0 || !first)
        return;
    const QSize pixels = first->pixelSize(); // every thumbnail has the first one's size
    std::vector<PageRequest> wanted;
    // Cuts each span to the pages that exist, so the blocks before the first page and after the
    // last add nothing.
    const auto add = [&](qint32 from, qint32 to) {
        for (qint32 p = qMax<qint32>(1, from); p <= qMin(to, IMAGECOUNT); ++p)
            wanted.push_back({pageFile(p), pixels});
    };
    // The visible pages go first in the list. With page 5 and 4 thumbnails the spans are 5 to 8,
    // then 9 to 12, then 1 to 4.
    add(CURRENTPAGE, CURRENTPAGE + THUMBNAILSPRESENT - 1);
    add(CURRENTPAGE + THUMBNAILSPRESENT, CURRENTPAGE + 2 * THUMBNAILSPRESENT - 1);
    add(CURRENTPAGE - THUMBNAILSPRESENT, CURRENTPAGE - 1);
    renderer_.want(wanted);
}

PageThumbnail *PreviewWindow::thumbnail(int k) const
{
    // k counts from 1. The result may be null within the range too, for a place whose image has no
    // widget, so callers test it.
    if (k < 1 || k > static_cast<int>(thumbnails_.size()))
        return nullptr;
    return thumbnails_[static_cast<size_t>(k - 1)].data();
}

// ---------------------------------------------------------------------------------------
// Zoom

void PreviewWindow::CREATEZOOMCONTROL()
{
    create(ControlDecl(Ctl::ZOOMPAGE, QString(), ControlKind::Image, {0, 0, -1, -1}));
    setPosition(Ctl::ZOOMPAGE, 0, 0, widthUnits(), heightUnits());
    setScrollBars(Ctl::ZOOMPAGE, true, true);
    // The page lies on the window's grey, so that a page smaller than the view shows its edge.
    setFill(Ctl::ZOOMPAGE, previewSpec().background);
    // Lets a click on the page arrive as an AlertKey event, which leads back to the grid.
    setAlertMouse(Ctl::ZOOMPAGE);
    setZoomCursor(Ctl::ZOOMPAGE);
    unhide(Ctl::ZOOMPAGE);
    zoomView_ = widget(Ctl::ZOOMPAGE) ? new PageView(widget(Ctl::ZOOMPAGE)) : nullptr;
    // Tells CHANGEDISPLAY to reuse the control for the next page or ratio instead of creating it
    // again.
    ZOOMPRESENT = 1;
}

void PreviewWindow::DESTROYZOOMCONTROL()
{
    hide(Ctl::ZOOMPAGE);
    destroy(Ctl::ZOOMPAGE);
    ZOOMPRESENT = 0;
}

void PreviewWindow::CONFIGUREZOOMRATIO()
{
    // The first zoom chosen, no zoom aside: page width fits the window and scrolls down
    // only; a ratio scrolls both ways.
    const auto flags = zoomFlags();
    // Starts at 1 to pass over the grid's flag, which has no ratio. If no zoom flag were set, the
    // last ratio and text would stay.
    for (size_t i = 1; i < flags.size(); ++i) {
        if (!*flags[i])
            continue;
        const bool pageWidth = flags[i] == &ZOOMPAGEWIDTH;
        // A window 800 units wide and a page of 400 give 2.0. The division relies on start()
        // having made IMAGEWIDTH greater than 0.
        ZOOMMODIFIER = pageWidth ? static_cast<double>(windowWidthUnits()) / IMAGEWIDTH
                                 : zoomLevels[i].ratio;
        setScrollBars(Ctl::ZOOMPAGE, !pageWidth, true);
        setZoomText(QString::fromLatin1(zoomLevels[i].text));
        return;
    }
}

void PreviewWindow::FILLZOOMCONTROL()
{
    // Must run before the picture's size is set at the end, which multiplies by the ratio chosen
    // here.
    CONFIGUREZOOMRATIO();
    // The zoomed page fills the client area, also after the window was resized.
    setPosition(Ctl::ZOOMPAGE, 0, 0, widthUnits(), heightUnits());
    if (zoomView_)
        zoomView_->setPage(pageFile(CURRENTPAGE));
    setPageText(QStringLiteral("Page ") + QString::number(CURRENTPAGE) + QStringLiteral(" of ")
                + QString::number(IMAGECOUNT));
    // The size the picture scrolls over, in whole units: a page of 400 by 517 at 75% becomes 300
    // by 387.
    setPictureSize(Ctl::ZOOMPAGE, static_cast<int>(IMAGEWIDTH * ZOOMMODIFIER),
                   static_cast<int>(IMAGEHEIGHT * ZOOMMODIFIER));
}

// ---------------------------------------------------------------------------------------
// Export

void PreviewWindow::exportToPdf()
{
    // The open collection only supplies names: the suggested path next to its file, as in
    // "birds.pdf" for a file whose base name is "birds", and the name passed on to the export.
    // Without a collection file the dialog starts with no suggestion.
    const QFileInfo collection(TROVEL::file().name());
    FileDialog dialog;
    dialog.kind = FileDialogKind::Save;
    dialog.title = QStringLiteral("Export PDF");
    dialog.filter = QStringLiteral("PDF|*.pdf|ALL|*.*");
    dialog.startPath = collection.fileName().isEmpty()
        ? QString()
        : collection.absolutePath() + QLatin1Char('/') + collection.completeBaseName()
            + QStringLiteral(".pdf");
    const QString chosen = Dialogs::service().fileDialog(dialog);
    // An empty answer means that the dialog was cancelled.
    if (chosen.isEmpty())
        return;
    const QString path = pdfPathFor(chosen);
    // The file dialog asked about the name it was given; a name we lengthened is asked here.
    if (path != chosen && QFileInfo::exists(path)) {
        if (!Dialogs::service().ask(
                QStringLiteral("Export PDF"),
                QStringLiteral("%1 already exists. Do you want to replace it?").arg(path)))
            return;
    }
    // The pages go out in the queue's order, all of them, whatever page or zoom is on display.
    QStringList pages;
    for (const PreviewImage &image : queue_.rows())
        pages << image.PRINTPREVIEWIMAGE;
    QString error;
    // On failure the user gets the reason and the preview stays open, so another place can be
    // tried or the report printed.
    if (!exportPdf(pages, path, collection.fileName(), error)) {
        Dialogs::service().tell(QStringLiteral("Report Not Exported"), error);
        return;
    }
    setStatus(1, QStringLiteral("Exported to ") + path);
}

QString pdfPathFor(const QString &chosen)
{
    // Only a name without a suffix is lengthened: "list" becomes "list.pdf", while "list.txt"
    // stays as chosen.
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".pdf") : chosen;
}

// ---------------------------------------------------------------------------------------
// The procedure

void REPORTPREVIEW(PreviewQueue &PRINTPREVIEWQUEUE)
{
    // The window prints nothing itself. It lives only for this call, and the caller learns from
    // GLOBALRESPONSE whether to go on with the report.
    PreviewWindow window(PRINTPREVIEWQUEUE);
    window.run(); // starts on its OpenWindow event
    GLOBALRESPONSE = window.RETURNVALUE == 1 ? Response::Completed : Response::Cancelled;
}
