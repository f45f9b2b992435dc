#include "FindWindow.h"

#include "core/Collation.h"

#include "CatalogueWindow.h"
#include "core/Text.h"
#include "windows/DetailWindows.h"

#include <utility>
#include <vector>

namespace {
WindowSpec findSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Find Matching Entries");
    spec.at = QRect(-1, -1, 202, 72);
    spec.iconName = logoImageName();
    spec.systemMenu = true;
    return spec;
}
} // namespace

FindWindow::FindWindow(QString &findString, quint8 &ignoreCase)
    : Window(findSpec()), findString_(findString), ignoreCase_(ignoreCase),
      ignoreCaseBefore_(ignoreCase)
{
    using C = Ctl;
    declare({
        ControlDecl(0, QString(), ControlKind::Prompt, {7, 14, -1, -1})
            .text(QStringLiteral("&Find what:")),
        ControlDecl(C::FINDSTRING, QStringLiteral("?FINDSTRING"), ControlKind::Entry, {47, 12, 129, 12})
            .picture(QStringLiteral("s20")).bind(findString_),
        ControlDecl(C::IGNORECASE, QStringLiteral("?IGNORECASE"), ControlKind::Check, {47, 33, -1, -1})
            .text(QStringLiteral("&Ignore Upper/Lower Case")).bind(ignoreCase_),
        ControlDecl(C::OK, QStringLiteral("?OK"), ControlKind::Button, {47, 51, 40, 14})
            .text(QStringLiteral("&OK")).defaultButton(),
        ControlDecl(C::CANCEL, QStringLiteral("?CANCEL"), ControlKind::Button, {119, 51, 40, 14})
            .text(QStringLiteral("&Cancel")),
    });
}

FindWindow::~FindWindow() = default;

void FindWindow::dispatch(Event event, int control)
{
    switch (event) {
    case Event::OpenWindow:
        setWindowIcon(logoImageName());
        // The last find's text, selected, so that typing replaces it.
        selectText(Ctl::FINDSTRING, 1, static_cast<int>(text(Ctl::FINDSTRING).size()));
        break;
    case Event::Accepted:
        if (control == Ctl::OK) {
            // The text as it stands in the field, also when OK came by the Enter key
            // before the field handed its value over.
            findString_ = fitted(text(Ctl::FINDSTRING), FINDLENGTH);
            ignoreCase_ = isChecked(Ctl::IGNORECASE) ? 1 : 0;
            accepted_ = true;
            postClose();
        } else if (control == Ctl::CANCEL) {
            postClose();
        }
        break;
    case Event::CloseWindow:
        // Cancel, Escape and the close box all end the find without a text, and leave
        // the case choice as it was.
        if (!accepted_) {
            findString_.clear();
            ignoreCase_ = ignoreCaseBefore_;
        }
        break;
    default:
        break;
    }
}

void CatalogueWindow::GETFINDSTRING()
{
    FindWindow window(catalogue_.FINDSTRING, catalogue_.IGNORECASE);
    window.run();
}

void CatalogueWindow::findEntries()
{
    GETFINDSTRING();
    catalogue_.findEntries();
}

namespace {

// Characters first..last (from 1) of `shown` that hold `needle`, or {0, 0}. Under no case
// the needle is already in its search form and the field's search form maps each of its
// units back to the character it came from (a sharp s read as ss, an accent dropped).
std::pair<int, int> locate(const QString &shown, const QString &needle, bool noCase)
{
    if (!noCase) {
        const auto at = shown.indexOf(needle);
        if (at < 0)
            return {0, 0};
        return {static_cast<int>(at) + 1, static_cast<int>(at + needle.size())};
    }
    std::vector<int> from; // for each unit of the form: the index of its character
    const QString form = Collation::searchForm(shown, &from);
    const auto at = form.indexOf(needle);
    if (at < 0 || needle.isEmpty())
        return {0, 0};
    const int last = from[static_cast<size_t>(at + needle.size() - 1)];
    const bool pair = shown.at(last).isHighSurrogate() && last + 1 < shown.size();
    return {from[static_cast<size_t>(at)] + 1, last + (pair ? 2 : 1)};
}

} // namespace

void CatalogueWindow::markMatches()
{
    const QString needle = catalogue_.searchedText();
    if (needle.isEmpty())
        return;
    // In this order; the last field that holds the text keeps the focus.
    static const int fields[] = {
        Ctl::TL_SERIES, Ctl::TL_MANUF, Ctl::TL_ARTIST, Ctl::TL_YEAR, Ctl::TL_PURDATE,
        Ctl::TL_VALUE, Ctl::TL_LOCATION, Ctl::TL_PURFROM, Ctl::TL_PURPRICE,
        Ctl::TL_SERIESNUM, Ctl::TL_CONDITION, Ctl::TL_CUSTOM3, Ctl::TL_CUSTOM1,
        Ctl::TL_CUSTOM2,
    };
    for (int control : fields) {
        // The text as the field shows it: for a date or an amount the stored digits are
        // not what the user sees, and only what is shown can be marked.
        const auto [first, last] = locate(text(control), needle, catalogue_.IGNORECASE == 1);
        if (first == 0)
            continue;
        select(control);
        selectText(control, first, last);
    }
}
