// The two small dialogs of the print preview: jump to a page, and the size of the grid.
#include "Preview.h"

namespace {

const FontSpec DialogFont{QStringLiteral("MS Sans Serif"), 10, false, false, QColor()};

WindowSpec jumpSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Jump to a Report Page");
    spec.at = QRect(-1, -1, 181, 26);
    spec.font = DialogFont;
    spec.statusZones = {-1};
    return spec;
}

WindowSpec selectSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Change the Report Display");
    spec.at = QRect(-1, -1, 141, 64);
    spec.font = DialogFont;
    return spec;
}

// A number outside the spin's range becomes the nearest page or grid size, as in the
// preview window itself: the user hears the refusal and sees the value that counts, and
// OK, Cancel and the close box all work again at once.
void clampRefused(Window &window, int control, qint32 &value)
{
    if (window.rejectCode() == 1)
        value = window.rangeHigh(control);
    else if (window.rejectCode() == 2)
        value = window.rangeLow(control);
    window.display(control);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Jump to a page

JumpWindow::JumpWindow(qint32 currentPage, qint32 totalPages)
    : Window(jumpSpec()), JUMPPAGE(currentPage), RETURNPAGE(currentPage),
      TOTALPAGES(qMax<qint32>(1, totalPages))
{
    using K = ControlKind;
    declare({
        ControlDecl(Ctl::JUMPPROMPT, QStringLiteral("?JUMPPROMPT"), K::Prompt, {5, 8, -1, -1})
            .text(QStringLiteral("&Page:")),
        ControlDecl(Ctl::JUMPPAGE, QStringLiteral("?JUMPPAGE"), K::Spin, {30, 7, 50, 12})
            .picture(QStringLiteral("n5")).bind(JUMPPAGE)
            .message(QStringLiteral("Select a page of the report")),
        ControlDecl(Ctl::OKBUTTON, QStringLiteral("?OKBUTTON"), K::Button, {89, 7, 40, 12})
            .text(QStringLiteral("OK")).defaultButton()
            .message(QStringLiteral("Jump to the selected page")),
        ControlDecl(Ctl::CANCELBUTTON, QStringLiteral("?CANCELBUTTON"), K::Button, {134, 7, 40, 12})
            .text(QStringLiteral("Cancel")).message(QStringLiteral("Cancel this selection")),
    });
}

JumpWindow::~JumpWindow() = default;

void JumpWindow::dispatch(Event event, int control)
{
    switch (event) {
    case Event::OpenWindow:
        setRange(Ctl::JUMPPAGE, 1, TOTALPAGES);
        break;
    case Event::Rejected:
        if (control == Ctl::JUMPPAGE)
            clampRefused(*this, control, JUMPPAGE);
        break;
    case Event::Accepted:
        if (control == Ctl::OKBUTTON) {
            // The spin refuses a page outside the report, so JUMPPAGE is one of its pages;
            // kept inside them all the same, since the preview reads the page it names.
            RETURNPAGE = qBound<qint32>(1, JUMPPAGE, TOTALPAGES);
            postClose();
        } else if (control == Ctl::CANCELBUTTON) {
            postClose();
        }
        break;
    default:
        break;
    }
}

qint32 PREVIEW_JUMPTOPAGE(qint32 INPUT_CURRENTPAGE, qint32 INPUT_TOTALPAGES)
{
    JumpWindow window(INPUT_CURRENTPAGE, INPUT_TOTALPAGES);
    window.run();
    return window.RETURNPAGE;
}

// ---------------------------------------------------------------------------------------
// The size of the grid

SelectWindow::SelectWindow(qint32 &pagesAcross, qint32 &pagesDown)
    : Window(selectSpec()), PAGESACROSS(pagesAcross), PAGESDOWN(pagesDown)
{
    using K = ControlKind;
    declare({
        ControlDecl(Ctl::GROUP1, QStringLiteral("?GROUP1"), K::Group, {3, 2, 135, 43})
            .text(QStringLiteral("Pages Displayed")),
        ControlDecl(0, QString(), K::Group, {7, 10, 62, 32}).in(Ctl::GROUP1)
            .text(QStringLiteral("Across")),
        ControlDecl(Ctl::INPUT_PAGESACROSS, QStringLiteral("?INPUT:PAGESACROSS"), K::Spin, {13, 22, 50, 12})
            .in(Ctl::GROUP1).picture(QStringLiteral("N2")).range(1, 10).bind(PAGESACROSS),
        ControlDecl(0, QString(), K::Group, {72, 10, 62, 32}).in(Ctl::GROUP1)
            .text(QStringLiteral("Down")),
        ControlDecl(Ctl::INPUT_PAGESDOWN, QStringLiteral("?INPUT:PAGESDOWN"), K::Spin, {79, 22, 50, 12})
            .in(Ctl::GROUP1).picture(QStringLiteral("N2")).range(1, 10).bind(PAGESDOWN),
        ControlDecl(Ctl::OK, QStringLiteral("?OK"), K::Button, {98, 47, 40, 14})
            .text(QStringLiteral("OK")).defaultButton(),
    });
}

SelectWindow::~SelectWindow() = default;

void SelectWindow::dispatch(Event event, int control)
{
    switch (event) {
    case Event::Accepted:
        if (control == Ctl::OK)
            postClose();
        break;
    case Event::Rejected:
        if (control == Ctl::INPUT_PAGESACROSS)
            clampRefused(*this, control, PAGESACROSS);
        else if (control == Ctl::INPUT_PAGESDOWN)
            clampRefused(*this, control, PAGESDOWN);
        break;
    default:
        break;
    }
}

void PREVIEW_SELECTDISPLAY(qint32 &INPUT_PAGESACROSS, qint32 &INPUT_PAGESDOWN)
{
    SelectWindow window(INPUT_PAGESACROSS, INPUT_PAGESDOWN);
    window.run();
}
