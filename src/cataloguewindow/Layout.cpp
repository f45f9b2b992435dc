// The catalogue window's layout at any size. The declared places are the layout at the
// smallest size, which is also the window's minimum; a larger window keeps the
// arrangement and gives the room to the controls that can use it: the list takes the
// height (more rows) and part of the width, the fields widen with the rest, the buttons
// stay centred over the fields, the letter row spreads along the bottom
// to the fields' right edge.
#include "CatalogueWindow.h"

namespace {

using C = CatalogueWindow::Ctl;

// How a control follows the room the window has beyond its smallest size.
enum class Follows {
    Sheet,        // grows both ways
    List,         // grows by the list's share across and by all the height down
    SortCheck,    // stays under the middle of the list, at the bottom
    Letter,       // spreads along the bottom
    Buttons,      // keeps centred over the fields
    Panel,        // moves with the list, grows by the fields' share
    LeftPrompt,   // moves with the list
    LeftField,    // moves with the list, grows by half the fields' share
    WideField,    // moves with the list, grows by the whole fields' share (the name)
    RightPrompt,  // moves with the list and the left column
    RightField,   // moves with them, grows by the other half
};

struct Placed {
    int number;
    Follows follows;
};

std::vector<Placed> placedControls()
{
    std::vector<Placed> p = {
        {C::SHEET, Follows::Sheet},
        {C::TRVLIST, Follows::List},
        {C::LISTBYSERIES, Follows::SortCheck},
        {C::PANELUSE, Follows::Panel},
        {C::TL_NAME, Follows::WideField},
        {C::TL_CATEGORY, Follows::LeftField},
    };
    const int leftPrompts[] = {C::BEGIN, C::CATE, C::S1, C::S2, C::S3, C::LOC, C::COND, C::PRO, C::DIR};
    const int leftFields[] = {C::TL_SERIES, C::TL_MANUF, C::TL_ARTIST, C::TL_YEAR, C::TL_PURDATE,
                              C::TL_PURFROM, C::TL_PURPRICE};
    const int rightPrompts[] = {C::REV, C::LEN, C::VAL, C::DATE, C::CUS1, C::CUS2, C::RATE};
    const int rightFields[] = {C::TL_SERIESNUM, C::TL_CONDITION, C::TL_VALUE, C::TL_LOCATION,
                               C::TL_CUSTOM1, C::TL_CUSTOM2, C::TL_CUSTOM3};
    for (int n : leftPrompts)
        p.push_back({n, Follows::LeftPrompt});
    for (int n : leftFields)
        p.push_back({n, Follows::LeftField});
    for (int n : rightPrompts)
        p.push_back({n, Follows::RightPrompt});
    for (int n : rightFields)
        p.push_back({n, Follows::RightField});
    for (int n = C::A; n <= C::Z; ++n)
        p.push_back({n, Follows::Letter});
    for (int n = C::NEW; n <= C::LIBRARIANPIC; ++n)
        p.push_back({n, Follows::Buttons});
    return p;
}

} // namespace

QSize CatalogueWindow::smallestSize()
{
    // The sheet as declared, with its margin of 3 on every side.
    return QSize(3 + 418 + 3, 3 + 249 + 3);
}

void CatalogueWindow::rememberDeclaredPlaces()
{
    for (const Placed &p : placedControls()) {
        // Controls of natural size keep it: only their place is taken.
        QRect at = position(p.number);
        if (p.follows == Follows::SortCheck || p.follows == Follows::LeftPrompt
            || p.follows == Follows::RightPrompt || (p.number >= Ctl::ADDPIC && p.number <= Ctl::LIBRARIANPIC))
            at.setSize(QSize(-1, -1));
        declaredPlaces_[p.number] = at;
    }
    setMinimumWidth(smallestSize().width());
    setMinimumHeight(smallestSize().height());
}

void CatalogueWindow::layOut()
{
    const QSize room(qMax(0, widthUnits() - smallestSize().width()),
                     qMax(0, heightUnits() - smallestSize().height()));
    if (room == laidOutFor_)
        return;
    laidOutFor_ = room;

    // The list takes two fifths of the width there is to spare, the fields the rest, split
    // between the two columns.
    const int listShare = room.width() * 2 / 5;
    const int fieldsShare = room.width() - listShare;
    const int leftShare = fieldsShare / 2;
    const int rightShare = fieldsShare - leftShare;
    const int down = room.height();
    // The letter row ends short of the panel's right edge at the smallest size; it spreads
    // twice as fast as the window grows until it reaches that edge, then with the window.
    const QRect panel = declaredPlaces_[Ctl::PANELUSE], z = declaredPlaces_[Ctl::Z];
    const int rowShort = qMax(0, (panel.x() + panel.width()) - (z.x() + z.width()));
    const int rowSpread = qMin(room.width() * 2, room.width() + rowShort);

    for (const Placed &p : placedControls()) {
        const auto found = declaredPlaces_.find(p.number);
        if (found == declaredPlaces_.end())
            continue;
        const QRect at = found->second;
        int dx = 0, dy = 0, dw = 0, dh = 0;
        switch (p.follows) {
        case Follows::Sheet: dw = room.width(); dh = down; break;
        case Follows::List: dw = listShare; dh = down; break;
        case Follows::SortCheck: dx = listShare / 2; dy = down; break;
        case Follows::Letter: dx = rowSpread * (p.number - Ctl::A) / (Ctl::Z - Ctl::A); dy = down; break;
        case Follows::Buttons: dx = listShare + fieldsShare / 2; break;
        case Follows::Panel: dx = listShare; dw = fieldsShare; break;
        case Follows::LeftPrompt: dx = listShare; break;
        case Follows::LeftField: dx = listShare; dw = leftShare; break;
        case Follows::WideField: dx = listShare; dw = fieldsShare; break;
        case Follows::RightPrompt: dx = listShare + leftShare; break;
        case Follows::RightField: dx = listShare + leftShare; dw = rightShare; break;
        }
        setPosition(p.number, at.x() + dx, at.y() + dy, at.width() < 0 ? -1 : at.width() + dw,
                    at.height() < 0 ? -1 : at.height() + dh);
    }
    placeFilter();
}
