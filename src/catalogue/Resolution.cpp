// The enlarged layout for windows wider than the 429 dialog units the window is drawn for:
// every control moves, and the large ones grow, by the factor 1.55.
#include "CatalogueWindow.h"

#include "platform/Dialogs.h"

namespace {

// trunc(value x 1.550) in exact decimal arithmetic; every base value is non-negative.
int scaled(int base)
{
    return base < 0 ? -1 : base * 155 / 100;
}

// Base coordinates of the controls scaled one by one; -1 leaves a coordinate as it is.
struct Base {
    int number, x, y, w, h;
};

using C = CatalogueWindow::Ctl;

const Base scaledControls[] = {
    {C::TRVLIST, 9, 21, 175, 193},
    {C::PANELUSE, 187, 57, 230, 158},
    {C::BEGIN, 190, 64, -1, 12},
    {C::TL_NAME, 246, 62, 150, 12},
    {C::CATE, 190, 81, -1, 12},
    {C::TL_CATEGORY, 246, 79, 100, 12},
    {C::S1, 190, 98, -1, 12},
    {C::TL_SERIES, 246, 96, 70, 12},
    {C::REV, 324, 98, -1, 12},
    {C::TL_SERIESNUM, 361, 96, 50, 12},
    {C::S2, 190, 115, -1, 12},
    {C::TL_MANUF, 246, 113, 70, 12},
    {C::LEN, 324, 115, -1, 12},
    {C::TL_CONDITION, 361, 113, 50, 12},
    {C::S3, 190, 132, -1, 12},
    {C::TL_ARTIST, 246, 130, 70, 12},
    {C::VAL, 324, 132, -1, 12},
    {C::TL_VALUE, 361, 130, 50, 12},
    {C::LOC, 190, 149, -1, 12},
    {C::TL_YEAR, 246, 147, 70, 12},
    {C::DATE, 324, 149, -1, 12},
    {C::TL_LOCATION, 361, 147, 50, 12},
    {C::COND, 190, 166, -1, 12},
    {C::TL_PURDATE, 246, 164, 70, 12},
    {C::CUS1, 324, 166, -1, 12},
    {C::TL_CUSTOM1, 361, 164, 50, 12},
    {C::PRO, 190, 183, -1, 12},
    {C::TL_PURFROM, 246, 181, 70, 12},
    {C::CUS2, 324, 183, -1, 12},
    {C::TL_CUSTOM2, 361, 181, 50, 12},
    {C::DIR, 190, 200, -1, 12}, // one unit lower than its defined place
    {C::TL_PURPRICE, 246, 198, 70, 12},
    {C::RATE, 324, 200, -1, 12},
    {C::TL_CUSTOM3, 361, 198, 50, 12},
    {C::LISTBYSERIES, 60, 217, -1, -1},
};

} // namespace

void CatalogueWindow::RESOLUTION()
{
    // 1. The sheet.
    setPosition(Ctl::SHEET, scaled(3), scaled(3), scaled(418), scaled(249));

    // 2. The letter row, moved 10 units right before scaling; sizes stay.
    for (int k = 0; k < 26; ++k)
        setPosition(Ctl::A + k, scaled(19 + 13 * k), scaled(235));

    // 3. The icon buttons: the first one's place scaled, then 25 x 1.55 apart.
    for (int k = 0; k < 8; ++k)
        setPosition(Ctl::NEW + k, scaled(205) + 3875 * k / 100, scaled(22));

    // 4. The captions under them.
    const int captionX[] = {207, 232, 257, 282, 307, 332, 357, 379};
    for (int k = 0; k < 8; ++k)
        setPosition(Ctl::ADDPIC + k, scaled(captionX[k]), scaled(45));

    // 5. Everything else, coordinate by coordinate.
    for (const Base &b : scaledControls)
        setPosition(b.number, scaled(b.x), scaled(b.y), scaled(b.w), scaled(b.h));
}

bool CatalogueWindow::applyWideLayoutIfWide(int widthUnits)
{
    if (widthUnits <= 429)
        return false;
    RESOLUTION();
    Dialogs::service().sound(Sound::Exclamation);
    return true;
}
