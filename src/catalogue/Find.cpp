// The find command: every live entry whose record contains a text, listed on a temporary
// tab. The view marks the text in the fields of the entry shown.
#include "Catalogue.h"

#include "core/Collation.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Text.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Copies n bytes, A to Z as small letters (their search form); false when a byte is not
// ASCII (what was copied is then to be dropped).
inline bool copyLowerAscii(char *to, const char *from, int n)
{
    unsigned char any = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        any |= c;
        to[i] = char(c + ((static_cast<unsigned char>(c - 'A') < 26u) ? 32 : 0));
    }
    return any < 0x80;
}

inline bool isAscii(const char *p, int n)
{
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

// UTF-16 length of UTF-8 text: what a field's width counts.
int utf16Length(const char *p, int n)
{
    int length = 0;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0) != 0x80)
            length += b >= 0xF0 ? 2 : 1;
    }
    return length;
}

// The record image find searches, built as UTF-8 straight from the stored fields: every
// field in stored order, strings padded with blanks to their width, numbers as blanks of
// their byte width, all in their search form under no case (Collation::searchForm: case
// and accents set aside). A run of padding
// blanks longer than the find text can never lie inside a match whole, so at most
// `keepBlanks` of each run are kept: the result holds the find text exactly when the full
// image does. UTF-8 text holds UTF-8 text exactly where the characters hold them, so a
// byte search is a character search.
class ImageBuilder {
public:
    ImageBuilder(const FileDecl &decl, int keepBlanks, bool noCase)
        : keepBlanks_(keepBlanks), noCase_(noCase)
    {
        size_t bound = 0;
        for (const FieldDecl &field : decl.fields) {
            fields_.push_back({field.type, field.width});
            // A character takes at most 3 bytes, its search form mostly at most 3 characters.
            bound += field.type == FieldType::String ? size_t(9 * field.width + keepBlanks) : 16;
        }
        buffer_.resize(bound);
    }

    // The image of one record; valid until the next call.
    std::pair<const char *, size_t> build(const KeyedFile::StoredField *fields)
    {
        char *out = buffer_.data();
        const int count = int(fields_.size());
        for (int i = 0; i < count; ++i) {
            const Field &decl = fields_[size_t(i)];
            const KeyedFile::StoredField &field = fields[i];
            switch (decl.type) {
            case FieldType::String:
                out = appendText(out, field.utf8, field.bytes, decl.width);
                break;
            case FieldType::Byte:
                out = appendBlanks(out, 1);
                break;
            case FieldType::Long:
                out = appendBlanks(out, 4);
                break;
            }
        }
        return {buffer_.data(), size_t(out - buffer_.data())};
    }

private:
    struct Field {
        FieldType type;
        int width;
    };
    // Numbers are no text: they stand in the image as blanks of their width, so a letter
    // never matches the bytes of a date stamp.
    char *appendBlanks(char *out, int count)
    {
        const int blanks = std::min(count, keepBlanks_);
        std::memset(out, ' ', size_t(blanks));
        return out + blanks;
    }

    char *appendText(char *out, const char *p, int n, int width)
    {
        while (n > 0 && p[n - 1] == ' ')
            --n;
        // Fewer bytes than characters is impossible, so only text near its width needs
        // its characters counted.
        int length = n;
        if (n > width - keepBlanks_ && !isAscii(p, n))
            length = utf16Length(p, n);
        if (length > width) {
            // Longer than its field (never written so): counted as the field holds it.
            const QString cut = clipped(fitted(QString::fromUtf8(p, n), width));
            out = appendUnicode(out, cut, width);
            length = int(cut.size());
        } else if (!noCase_) {
            std::memcpy(out, p, size_t(n));
            out += n;
        } else if (copyLowerAscii(out, p, n)) {
            out += n;
        } else {
            out = appendUnicode(out, QString::fromUtf8(p, n), width);
        }
        const int blanks = std::min(width - length, keepBlanks_);
        if (blanks > 0) {
            std::memset(out, ' ', size_t(blanks));
            out += blanks;
        }
        return out;
    }

    char *appendUnicode(char *out, const QString &text, int width)
    {
        const QByteArray utf8 = (noCase_ ? Collation::searchForm(text) : text).toUtf8();
        const size_t room = size_t(9 * width);
        const size_t n = std::min(size_t(utf8.size()), room);
        std::memcpy(out, utf8.constData(), n);
        return out + n;
    }

    const int keepBlanks_;
    const bool noCase_;
    std::vector<Field> fields_;
    std::vector<char> buffer_;
};

QString textOf(const KeyedFile::StoredField &field)
{
    return field.bytes > 0 ? QString::fromUtf8(field.utf8, field.bytes) : QString();
}

// The first 16 bytes of the first level of a text's sort key, as two numbers.
std::pair<quint64, quint64> primaryOf(const QString &text)
{
    uchar prefix[16];
    Collation::primaryPrefix(text, prefix, 16);
    return {qFromBigEndian<quint64>(prefix), qFromBigEndian<quint64>(prefix + 8)};
}

// Sorts the find results by (display key, name), keeping the file order among equal rows
// as inserting each row after its equals would. The start of each key's first level is
// compared from one compact array, so most comparisons touch no text.
void sortFound(std::vector<IndexRow> &rows)
{
    struct Entry {
        quint64 first, second;
        int row;
    };
    std::vector<Entry> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto prefix = primaryOf(rows[i].SORTKEY);
        order.push_back({prefix.first, prefix.second, int(i)});
    }
    std::sort(order.begin(), order.end(), [&rows](const Entry &a, const Entry &b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        const IndexRow &x = rows[size_t(a.row)];
        const IndexRow &y = rows[size_t(b.row)];
        if (const int c = Collation::compare(x.SORTKEY, y.SORTKEY))
            return c < 0;
        if (const int c = Collation::compare(x.NAME, y.NAME))
            return c < 0;
        return a.row < b.row;
    });
    std::vector<IndexRow> sorted;
    sorted.reserve(rows.size());
    for (const Entry &e : order)
        sorted.push_back(std::move(rows[size_t(e.row)]));
    rows.swap(sorted);
}

} // namespace

void Catalogue::findEntries()
{
    if (isBlank(FINDSTRING))
        return;

    const QString findText = fitted(QStringLiteral("Has \"") + clipped(FINDSTRING)
                                        + QLatin1Char('"'),
                                    24);
    // FINDSTRING keeps the text as the user typed it, for the next find to offer.
    const QString needle = searchedText();

    // The search reads the file itself, not the index, and leaves the record buffer (the
    // entry shown, with any edits not yet saved) as it is.
    std::vector<IndexRow> found;
    KeyedFile &file = this->file();
    const FileDecl &decl = file.declaration();
    const int deletedField = decl.fieldIndex(QLatin1String("DELETED"));
    const int nameField = decl.fieldIndex(QLatin1String("NAME"));
    const int nameKeyField = decl.fieldIndex(QLatin1String("NAMEKEY"));
    const int seriesKeyField = decl.fieldIndex(QLatin1String("SERIESKEY"));
    const QByteArray target = needle.toUtf8();
    ImageBuilder builder(decl, static_cast<int>(needle.size()), IGNORECASE == 1);
    bool header = true;
    file.scan([&](qint64 position, const KeyedFile::StoredField *fields) {
        if (header) { // the first record is the header record
            header = false;
            return true;
        }
        if (fields[deletedField].number != 0)
            return true;
        const auto [image, size] = builder.build(fields);
        if (!memmem(image, size, target.constData(), size_t(target.size())))
            return true;
        IndexRow row;
        row.POINTER = position;
        row.SORTKEY = textOf(fields[nameKeyField]);
        row.KEYTYPE = 1;
        if (isBlank(row.SORTKEY)) {
            row.SORTKEY = textOf(fields[seriesKeyField]);
            row.NAME = textOf(fields[nameField]);
            row.KEYTYPE = 2;
        }
        found.push_back(std::move(row));
        return true;
    });
    // A read that fails ends the search as the end of the file does.
    Errors::clear();

    if (found.empty()) {
        Dialogs::service().tell(QStringLiteral("Find Matching Keepsel Entries"),
                                QStringLiteral("No Matching Keepsels Were Found"),
                                MessageIcon::None);
        if (PENDINGFIND != 0) {
            if (tabExists(PENDINGFIND))
                destroyTab(PENDINGFIND);
            PENDINGFIND = 0;
            // Leaving the find tab gives Undo back, as every other way of leaving it does.
            holdUndo(false);
            emit tabChangeWanted();
        }
        return;
    }

    sortFound(found);

    // The find list replaces the tab shown: a pending entry ends as on any tab change.
    // Its row is on the list being replaced, so that list is not rebuilt on the way.
    if (shown_.PENDINGADD() != 0) {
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
    holdUndo(true); // not while the find tab is shown

    selectTabNumber(number);
    CURRENTTAB = static_cast<qint16>(number);
    PENDINGFIND = static_cast<qint16>(number);
    CURRENTTEXT = findText;

    lists_.setFound(std::move(found));
    makeActive(EntryLists::List::Tab, ShownKey::SortKey);

    selectListRow(1);
    DISPLAYSELECTION();
}
