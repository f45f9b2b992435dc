#pragma once
// The print preview of a finished report: its pages as a grid of thumbnails (up to 10
// across and 10 down) or one page at a chosen magnification, paged through until the user
// chooses Print or leaves. REPORTPREVIEW (PreviewQueue.h) runs PreviewWindow modally; the
// two small dialogs ask for a page to jump to and for the size of the grid.
#include "PreviewPages.h"
#include "PreviewQueue.h"
#include "ui/Window.h"

#include <QPointer>
#include <QString>

#include <array>
#include <vector>

// Asks for a page from 1 to totalPages; the page entered when OK is pressed, otherwise
// currentPage unchanged.
qint32 PREVIEW_JUMPTOPAGE(qint32 INPUT_CURRENTPAGE, qint32 INPUT_TOTALPAGES);
// Edits the caller's grid size in place (1..10 each): what was typed or spun stays in the
// variables however the dialog is closed.
void PREVIEW_SELECTDISPLAY(qint32 &INPUT_PAGESACROSS, qint32 &INPUT_PAGESDOWN);

class PreviewWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int {
            FILEMENU = 1,
            PRINT = 2,
            EXIT = 3,
            VIEWMENU = 4,
            NEXT = 5,
            PREVIOUS = 6,
            JUMP = 7,
            CHANGEDISPLAY = 8,
            ZOOMMENU = 9,
            ZOOMNOZOOM = 10,
            ZOOMPAGEWIDTH = 11,
            ZOOM50 = 12,
            ZOOM75 = 13,
            ZOOM100 = 14,
            ZOOM200 = 15,
            ZOOM300 = 16,
            PRINTBUTTON = 17,
            EXITBUTTON = 18,
            ZOOMBUTTON = 19,
            CURRENTPAGE = 20,
            PAGESACROSS = 21,
            PAGESDOWN = 22,
            TOOLBAR = 23, // the tool bar band, numbered so its controls can sit in it
            EXPORTPDF = 24,
            ZOOMIN = 25,
            ZOOMOUT = 26,     // one zoom choice up or down the Zoom menu
            MEASURE = 100,    // measures page 1, then goes
            ZOOMPAGE = 102,   // the zoomed page
            FIRSTBOX = 104,   // frames of the thumbnails, 104 .. 203
            FIRSTIMAGE = 204, // pictures of the thumbnails, 204 .. 303
            LASTTHUMBNAIL = 404,
        };
    };
    static constexpr int TOOLBARHEIGHT = 18; // dialog units

    explicit PreviewWindow(const PreviewQueue &queue);
    ~PreviewWindow() override;

    // Opens the window and does what comes before the event loop: minimum width, page 1
    // measured, ranges, the first display. run() calls it on OpenWindow; a test may call
    // it first to drive the window without its loop. Once per window.
    void start();
    void dispatch(Event event, int control) override;

    // Routines on the state below.
    void GETPREVPAGE();
    void GETNEXTPAGE();
    void CLEARZOOMVALUES();
    void CONFIGUREZOOMRATIO();
    void FILLZOOMCONTROL();
    void CREATEZOOMCONTROL();
    void DESTROYZOOMCONTROL();
    void CREATETHUMBNAILS();
    void POSITIONTHUMBNAILS();
    void FILLTHUMBNAILS();
    void DESTROYTHUMBNAILS();
    void CHANGEDISPLAY();
    void zoomPopup();
    // File > Export PDF...: asks for a file and writes the pages to it; a failure is told
    // in words and the preview stays open.
    void exportToPdf();
    void fitGridInReport();

    // State of the preview.
    qint32 CURRENTPAGE = 1;
    qint32 PAGESACROSS = 1, PAGESDOWN = 1;
    qint32 DISPLAYEDPAGESACROSS = 0, DISPLAYEDPAGESDOWN = 0;
    quint8 ZOOMNOZOOM = 0, ZOOMPAGEWIDTH = 0, ZOOM50 = 0, ZOOM75 = 0, ZOOM100 = 0,
           ZOOM200 = 0, ZOOM300 = 0;
    double ZOOMMODIFIER = 1.0;
    qint32 IMAGECOUNT = 0;
    qint32 IMAGEWIDTH = 0, IMAGEHEIGHT = 0;
    double IMAGEASPECTRATIO = 1.0;
    qint32 THUMBNAILSREQUIRED = 0, THUMBNAILSPRESENT = 0;
    quint8 ZOOMPRESENT = 0;
    qint32 THUMBNAILWIDTH = 0, THUMBNAILHEIGHT = 0;
    double THUMBNAILASPECTRATIO = 1.0;
    qint32 TOTALXSEPARATION = 0, TOTALYSEPARATION = 0;
    qint32 THUMBNAILXPOSITION = 0, THUMBNAILYPOSITION = 0;
    qint32 THUMBNAILROW = 0, THUMBNAILCOLUMN = 0, CURRENTTHUMBNAIL = 0, PROCESSEDPAGE = 0;
    qint32 CURRENTBORDERBOX = 0, CURRENTIMAGEBOX = 0;
    QString POPUPTEXT;
    quint8 POPUPSELECTION = 0;
    quint8 RETURNVALUE = 0;

    // What the status zones show: the page text (zone 2) and the zoom text (zone 3).
    QString pageText() const { return pageText_; }
    QString zoomText() const { return zoomText_; }
    // Thumbnail k (1-based) as drawn: its picture, or null when there is none.
    PageThumbnail *thumbnail(int k) const;
    // The page image file of page p (1-based), empty when there is none.
    QString pageFile(int page) const;
    PageRenderer &renderer() { return renderer_; }

private:
    void declareWindow();
    void setPageText(const QString &text);
    void setZoomText(const QString &text);
    int windowWidthUnits() const;
    int windowHeightUnits() const;
    qint32 *spinVariable(int control);
    // ZOOMNOZOOM to ZOOM300, in the order of the Zoom menu.
    std::array<quint8 *, 7> zoomFlags();
    void wantThumbnails();

    const PreviewQueue &queue_;
    bool started_ = false;
    PageRenderer renderer_;
    std::vector<QPointer<PageThumbnail>> thumbnails_;
    QString pageText_, zoomText_;
    QPointer<PageView> zoomView_;
};

// The PDF file a name chosen for an export stands for: ".pdf" added to a bare name.
QString pdfPathFor(const QString &chosen);

// The jump dialog of PREVIEW_JUMPTOPAGE.
class JumpWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { JUMPPROMPT = 1, JUMPPAGE = 2, OKBUTTON = 3, CANCELBUTTON = 4 };
    };
    JumpWindow(qint32 currentPage, qint32 totalPages);
    ~JumpWindow() override;
    void dispatch(Event event, int control) override;

    qint32 JUMPPAGE = 1;
    qint32 RETURNPAGE = 1;
    qint32 TOTALPAGES = 1;
};

// The display dialog of PREVIEW_SELECTDISPLAY.
class SelectWindow : public Window {
    Q_OBJECT
public:
    struct Ctl {
        enum : int { GROUP1 = 1, INPUT_PAGESACROSS = 2, INPUT_PAGESDOWN = 3, OK = 4 };
    };
    SelectWindow(qint32 &pagesAcross, qint32 &pagesDown);
    ~SelectWindow() override;
    void dispatch(Event event, int control) override;

    qint32 &PAGESACROSS;
    qint32 &PAGESDOWN;
};
