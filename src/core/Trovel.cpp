/*
 * One table ties the number of a stored field to the record member that holds it, and the rest
 * reads that table: the declaration given to the store, clearing, comparing, the search image and
 * the access by field number. The table and the enumeration of indexes must stay in the same
 * order, and the key() calls in the order of the key numbers in the header. Table and declaration
 * are built at first use and then shared. TROVEL::file() binds the store to TL, while CHG is a
 * separate record of the same type.
 */
#include "Trovel.h"

#include <QtEndian>

#include <array>

namespace {

// Stored fields in record order. Text fields name their member, number fields their
// member and type; the index into this table is the field index of the declaration.
// What the user types holds 255 characters (the file's columns have no width, so a file
// written when they held fewer opens as it is); a display key holds a name and a series.
struct FieldSlot {
    const char *name;
    FieldType type;
    int width;
    // Exactly one of the three member pointers is set in a slot. The loops below test text, then
    // byte, and take number for granted when both are null.
    QString TrovelRecord::*text;
    quint8 TrovelRecord::*byte;
    qint32 TrovelRecord::*number;
};

// The member's own name becomes the field's name in the declaration, so renaming a member renames
// the stored field too.
#define TRV_TEXT(field, width) {#field, FieldType::String, width, &TrovelRecord::field, nullptr, nullptr}
#define TRV_BYTE(field) {#field, FieldType::Byte, 1, nullptr, &TrovelRecord::field, nullptr}
#define TRV_LONG(field) {#field, FieldType::Long, 4, nullptr, nullptr, &TrovelRecord::field}

const std::array<FieldSlot, 30> &fieldSlots()
{
    // The size must match the entries: a slot left over would be zero-filled, and clear(), finding
    // neither text nor byte, would write through a null number pointer.
    static const std::array<FieldSlot, 30> table = {{
        TRV_TEXT(NAME, 255),         TRV_TEXT(CATEGORY, 255),   TRV_TEXT(SERIES, 255),
        TRV_TEXT(SERIESNUM, 15),     TRV_TEXT(MANUF, 255),      TRV_TEXT(CONDITION, 255),
        TRV_TEXT(ARTIST, 255),       TRV_TEXT(VALUE, 20),       TRV_TEXT(YEAR, 20),
        TRV_TEXT(LOCATION, 255),     TRV_TEXT(PURDATE, 15),     TRV_TEXT(CUSTOM1, 255),
        TRV_TEXT(PURFROM, 255),      TRV_TEXT(CUSTOM2, 255),    TRV_TEXT(PURPRICE, 20),
        TRV_TEXT(CUSTOM3, 255),      TRV_BYTE(DELETED),         TRV_LONG(CREATEDDATE),
        TRV_LONG(CREATEDTIME),       TRV_LONG(CHANGEDDATE),     TRV_LONG(CHANGEDTIME),
        TRV_TEXT(SERIESKEY, 513),    TRV_TEXT(NAMEKEY, 513),    TRV_BYTE(LISTBYSERIES),
        TRV_TEXT(DESCRIPTION, 3000), TRV_TEXT(LIBRARIAN, 8000), TRV_TEXT(DATELENT, 20),
        TRV_TEXT(LENTTO, 255),       TRV_TEXT(DATEGIVEN, 20),   TRV_TEXT(GIVENTO, 255),
    }};
    return table;
}

#undef TRV_TEXT
#undef TRV_BYTE
#undef TRV_LONG

// Field indexes of the declaration, for the key components.
enum F {
    // Same order as the table, counted from 0: NAME is 0, DELETED 16, CREATEDDATE 17, GIVENTO 29.
    // A field inserted in one place alone would shift the key components onto the wrong fields.
    NAME, CATEGORY, SERIES, SERIESNUM, MANUF, CONDITION, ARTIST, VALUE, YEAR, LOCATION, PURDATE,
    CUSTOM1, PURFROM, CUSTOM2, PURPRICE, CUSTOM3, DELETED, CREATEDDATE, CREATEDTIME, CHANGEDDATE,
    CHANGEDTIME, SERIESKEY, NAMEKEY, LISTBYSERIES, DESCRIPTION, LIBRARIAN, DATELENT, LENTTO,
    DATEGIVEN, GIVENTO
};

// Text cut to `width` UTF-16 units without splitting a surrogate pair.
QString cut(const QString &value, int width)
{
    if (value.size() <= width)
        return value;
    // If the last unit kept is the first half of a pair, it goes too: at width 15, a high
    // surrogate at index 14 leaves 14 units.
    int n = width;
    if (n > 0 && value.at(n - 1).isHighSurrogate())
        --n;
    return value.left(n);
}

} // namespace

const FileDecl &trovelDeclaration()
{
    static const FileDecl decl = [] {
        FileDecl d;
        d.label = QStringLiteral("TROVEL");
        for (const FieldSlot &s : fieldSlots())
            d.fields.push_back(FieldDecl{QString::fromLatin1(s.name), s.type, s.width});
        // Amounts and day numbers order as numbers, series numbers and years as numbered text.
        for (int f : {VALUE, PURPRICE, PURDATE, DATELENT, DATEGIVEN})
            d.fields[f].order = TextOrder::Numbers;
        for (int f : {SERIESNUM, YEAR})
            d.fields[f].order = TextOrder::Numbered;
        // Appends one key, so the order of the calls below gives the key numbers that the header's
        // constants name. Duplicates are allowed in every key.
        auto key = [&d](const char *name, QVector<int> components, bool noCase, bool optional) {
            KeyDecl k;
            k.name = QString::fromLatin1(name);
            k.components = std::move(components);
            k.duplicates = true;
            k.noCase = noCase;
            k.optional = optional;
            d.keys.push_back(k);
        };
        // The one key that is neither optional nor blind to case. Its components are all numbers.
        key("CREATEDKEY", {CREATEDDATE, CREATEDTIME, DELETED}, false, false);
        key("DELETEKEY", {DELETED}, true, true);
        key("DATELENTKEY", {DATELENT}, true, true);
        key("NAMEKEYKEY", {NAME}, true, true);
        key("SERIESKEYKEY", {SERIES}, true, true);
        // Applies to the key appended last, so this line must directly follow the SERIESKEYKEY
        // call.
        d.keys.last().thenBy = {SERIESNUM, NAME}; // within a series: by number, then name
        key("MANUFKEY", {MANUF}, true, true);
        key("PURFROMKEY", {PURFROM}, true, true);
        key("PURDATEKEY", {PURDATE}, true, true);
        key("CATEGORYKEY", {CATEGORY}, true, true);
        key("SERIESNUMKEY", {SERIESNUM}, true, true);
        key("CUSTOM2KEY", {CUSTOM2}, true, true);
        key("ARTISTKEY", {ARTIST}, true, true);
        key("CUSTOM3KEY", {CUSTOM3}, true, true);
        key("CONDITIONKEY", {CONDITION}, true, true);
        key("LOCATIONKEY", {LOCATION}, true, true);
        key("CUSTOM1KEY", {CUSTOM1}, true, true);
        key("PURPRICEKEY", {PURPRICE}, true, true);
        key("VALUEKEY", {VALUE}, true, true);
        key("YEARKEY", {YEAR}, true, true);
        key("LENTOKEY", {LENTTO}, true, true);
        key("GIVENTOKEY", {GIVENTO}, true, true);
        key("DATEGIVENKEY", {DATEGIVEN}, true, true);
        return d;
    }();
    return decl;
}

void TrovelRecord::clear()
{
    // Walking the table means that a new field is cleared as soon as it has a slot.
    for (const FieldSlot &s : fieldSlots()) {
        if (s.text)
            (this->*s.text).clear();
        else if (s.byte)
            this->*s.byte = 0;
        else
            this->*s.number = 0;
    }
}

QString TrovelRecord::image() const
{
    QString out;
    // The sum of all widths: 13 texts of 255, two of 15, five of 20, two of 513, 3000 and 8000,
    // two bytes and four numbers of 4. It merely saves reallocation; the loop decides the real
    // length.
    out.reserve(15489);
    for (const FieldSlot &s : fieldSlots()) {
        if (s.text) {
            const QString &t = this->*s.text;
            // Members can be assigned directly, past the cut in setText(), so a text may exceed
            // its width. The limit keeps the fill below from going negative and the next field at
            // its offset: CATEGORY starts at 255, SERIES at 510.
            const int n = int(qMin<qsizetype>(t.size(), s.width));
            out.append(QStringView(t).left(n));
            out.append(QString(s.width - n, QLatin1Char(' ')));
        } else {
            // Numbers are no text: blanks of their byte width keep every field at its offset.
            out.append(QString(s.byte ? 1 : 4, QLatin1Char(' ')));
        }
    }
    return out;
}

bool TrovelRecord::operator==(const TrovelRecord &other) const
{
    // Texts are compared exactly, case and trailing blanks included: "Abc" differs from "abc" and
    // from "Abc ". This is stricter than the text order of the keys.
    for (const FieldSlot &s : fieldSlots()) {
        if (s.text) {
            if (this->*s.text != other.*s.text)
                return false;
        } else if (s.byte) {
            if (this->*s.byte != other.*s.byte)
                return false;
        } else if (this->*s.number != other.*s.number) {
            return false;
        }
    }
    return true;
}

QString TrovelRecord::text(int field) const
{
    // The range is tested before the table is indexed. A number field gives an empty text, just as
    // an index out of range does.
    if (field < 0 || field >= int(fieldSlots().size()) || !fieldSlots()[size_t(field)].text)
        return QString();
    return this->*fieldSlots()[size_t(field)].text;
}

void TrovelRecord::setText(int field, const QString &value)
{
    if (field < 0 || field >= int(fieldSlots().size()) || !fieldSlots()[size_t(field)].text)
        return;
    const FieldSlot &s = fieldSlots()[size_t(field)];
    // A text too long is shortened without any sign to the caller, who must compare afterwards to
    // notice it.
    this->*s.text = cut(value, s.width);
}

qint64 TrovelRecord::number(int field) const
{
    if (field < 0 || field >= int(fieldSlots().size()))
        return 0;
    const FieldSlot &s = fieldSlots()[size_t(field)];
    if (s.byte)
        return this->*s.byte;
    if (s.number)
        return this->*s.number;
    // A text field reads as 0, even when its text is a number such as a price.
    return 0;
}

void TrovelRecord::setNumber(int field, qint64 value)
{
    if (field < 0 || field >= int(fieldSlots().size()))
        return;
    const FieldSlot &s = fieldSlots()[size_t(field)];
    // The value is narrowed to the member's type: 256 put into a byte field is stored as 0. A text
    // field is left as it is.
    if (s.byte)
        this->*s.byte = quint8(value);
    else if (s.number)
        this->*s.number = qint32(value);
}

QString *TrovelRecord::textField(int field)
{
    // The result points at the member itself, so it lives as long as the record, and writing
    // through it skips the cut to the field's width. Number fields and bad indexes give nullptr.
    if (field < 0 || field >= int(fieldSlots().size()) || !fieldSlots()[size_t(field)].text)
        return nullptr;
    return &(this->*fieldSlots()[size_t(field)].text);
}

const QString *TrovelRecord::textField(int field) const
{
    if (field < 0 || field >= int(fieldSlots().size()) || !fieldSlots()[size_t(field)].text)
        return nullptr;
    return &(this->*fieldSlots()[size_t(field)].text);
}

TrovelRecord TL;
TrovelRecord CHG;

namespace TROVEL {
KeyedFile &file()
{
    // Built at the first call and kept to the end of the program. It holds to TL, so a caller who
    // needs the old contents of TL must copy them before the store reads into it.
    static KeyedFile f(trovelDeclaration(), TL);
    return f;
}
qint32 USED = 0;
} // namespace TROVEL

qint32 GLOBALREQUEST = 0;
Response GLOBALRESPONSE = Response::None;
