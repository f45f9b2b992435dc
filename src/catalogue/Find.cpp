// The find command: every live entry whose record contains a text, listed on a temporary
// tab, and the text marked in the fields of the entry shown.
#include "CatalogueWindow.h"

#include "FindWindow.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Appends the record as find searches it: every field in stored order, strings padded to
// their width, numbers as their little-endian bytes. A run of padding blanks longer than
// the find text can never be part of a match whole, so at most `keepBlanks` of each are
// kept; the result contains a text of that length exactly when the full image does.
void appendImage(QString &out, const TrovelRecord &record, const FileDecl &decl, int keepBlanks)
{
    const int fieldCount = static_cast<int>(decl.fields.size());
    for (int i = 0; i < fieldCount; ++i) {
        const FieldDecl &field = decl.fields.at(i);
        switch (field.type) {
        case FieldType::String: {
            const QString value = clipped(fitted(record.text(i), field.width));
            out += value;
            const int blanks = std::min(field.width - static_cast<int>(value.size()), keepBlanks);
            if (blanks > 0)
                out.append(QString(blanks, QLatin1Char(' ')));
            break;
        }
        case FieldType::Byte:
            out += QChar(static_cast<ushort>(static_cast<quint8>(record.number(i))));
            break;
        case FieldType::Long: {
            const auto value = static_cast<quint32>(static_cast<qint32>(record.number(i)));
            for (int b = 0; b < 4; ++b)
                out += QChar(static_cast<ushort>((value >> (8 * b)) & 0xFF));
            break;
        }
        }
    }
}

bool findOrder(const IndexRow &a, const IndexRow &b)
{
    const int bySortKey = compareText(a.SORTKEY, b.SORTKEY);
    if (bySortKey != 0)
        return bySortKey < 0;
    return compareText(a.NAME, b.NAME) < 0;
}

// Characters first..last (from 1) of `shown` that hold `needle`, or {0, 0}. Under no case
// the needle is already upper-cased and the field is upper-cased character by character,
// so that a character whose capital is longer (German sharp s) still maps back to its own
// place in the field.
std::pair<int, int> locate(const QString &shown, const QString &needle, bool noCase)
{
    if (!noCase) {
        const auto at = shown.indexOf(needle);
        if (at < 0)
            return {0, 0};
        return {static_cast<int>(at) + 1, static_cast<int>(at + needle.size())};
    }
    QString upper;
    std::vector<int> from; // for each character of `upper`: first index of its source
    std::vector<int> to;   // ... and one past its source's end
    upper.reserve(shown.size());
    for (int i = 0; i < shown.size();) {
        const int width = shown.at(i).isHighSurrogate() && i + 1 < shown.size()
                && shown.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString capital = upperText(shown.mid(i, width));
        for (QChar c : capital) {
            upper += c;
            from.push_back(i);
            to.push_back(i + width);
        }
        i += width;
    }
    const auto at = upper.indexOf(needle);
    if (at < 0)
        return {0, 0};
    const auto end = at + needle.size() - 1;
    return {from[static_cast<size_t>(at)] + 1, to[static_cast<size_t>(end)]};
}

} // namespace

void CatalogueWindow::findEntries()
{
    GETFINDSTRING();
    if (isBlank(FINDSTRING))
        return;

    const QString findText = fitted(QStringLiteral("Has \"") + clipped(FINDSTRING)
                                        + QLatin1Char('"'),
                                    24);
    QString needle = clipped(FINDSTRING);
    if (IGNORECASE == 1) {
        needle = upperText(needle);
        FINDSTRING = fitted(needle, FindWindow::FINDLENGTH);
    }

    // The search reads into the record buffer; the entry shown (with any edits not yet
    // saved) and the file's last position are put back when nothing is found.
    const TrovelRecord shown = TL;

    std::vector<IndexRow> found;
    KeyedFile &file = TROVEL::file();
    const FileDecl &decl = file.declaration();
    const int keepBlanks = static_cast<int>(needle.size());
    QString image;
    file.setToStart();
    file.next(); // the header record
    if (Errors::code() == Errors::NoError) {
        for (;;) {
            file.next();
            if (Errors::code() != Errors::NoError)
                break; // the end of the file, or a read that failed
            if (TL.DELETED != 0)
                continue;
            image.resize(0);
            appendImage(image, TL, decl, keepBlanks);
            const bool hit = IGNORECASE == 1 ? upperText(image).contains(needle)
                                             : image.contains(needle);
            if (!hit)
                continue;
            IndexRow row;
            row.POINTER = file.position();
            if (!isBlank(TL.NAMEKEY)) {
                row.SORTKEY = TL.NAMEKEY;
                row.KEYTYPE = 1;
            } else {
                row.SORTKEY = TL.SERIESKEY;
                row.NAME = TL.NAME;
                row.KEYTYPE = 2;
            }
            found.push_back(std::move(row));
        }
    }

    if (found.empty()) {
        if (CURRENTPOINTER != 0)
            file.get(CURRENTPOINTER);
        TL = shown;
        Errors::clear();
        MessageBox box;
        box.title = QStringLiteral("Find Matching Keepsel Entries");
        box.text = QStringLiteral("No Matching Keepsels Were Found");
        box.icon = MessageIcon::None;
        box.buttons = Button::OK;
        box.defaultButton = Button::OK;
        Dialogs::service().message(box);
        if (PENDINGFIND != 0) {
            if (tabExists(PENDINGFIND))
                destroyTab(PENDINGFIND);
            PENDINGFIND = 0;
            // Leaving the find tab gives Undo back, as every other way of leaving it does.
            if (!UNDOQUEUE.isEmpty())
                setUndoEnabled(true);
            post(Event::NewSelection, Ctl::SHEET);
        }
        return;
    }

    // Sorted once by (display key, name); equal rows keep their file order, as inserting
    // each row after its equals would.
    std::stable_sort(found.begin(), found.end(), findOrder);

    // The find list replaces the tab shown: a pending entry ends as on any tab change.
    // Its row is on the list being replaced, so that list is not rebuilt on the way.
    if (PENDINGADD != 0) {
        const QString tabShown = CURRENTTEXT;
        CURRENTTEXT = QStringLiteral("ALL");
        DELETEPENDINGADD();
        CURRENTTEXT = tabShown;
    }

    const int number = categoryCount() + 33;
    if (PENDINGFIND != 0 && PENDINGFIND != number && tabExists(PENDINGFIND))
        destroyTab(PENDINGFIND);
    if (!tabExists(number))
        createTab(number);
    setTabText(number, findText);

    setSaveEnabled(false);
    setUndoEnabled(false);

    selectTabNumber(number);
    CURRENTTAB = static_cast<qint16>(number);
    PENDINGFIND = static_cast<qint16>(number);
    CURRENTTEXT = findText;

    TABQUEUE.clear();
    TABQUEUE.rows() = std::move(found);
    makeActive(TABQUEUE, ShownKey::SortKey);

    selectListRow(1);
    DISPLAYSELECTION();
}

void CatalogueWindow::markMatches()
{
    const QString needle = clipped(FINDSTRING);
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
        const auto [first, last] = locate(text(control), needle, IGNORECASE == 1);
        if (first == 0)
            continue;
        select(control);
        selectText(control, first, last);
    }
}
