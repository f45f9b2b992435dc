/*
 * Keeps one table of fields that fixes both the order of the exported columns and the target
 * numbers of the imported ones, and finds the table index for a column's name. Names are compared
 * in reduced form only: captions and declared names are reduced at the comparison, the aliases
 * must already be written that way. The photo column has no row in the table, so code that indexes
 * the table with a target has to rule out the photo target first.
 */
#include "ExchangeFields.h"

#include "core/Trovel.h"

namespace Exchange {

namespace {

ExchangeField make(const char *caption, const char *field, FieldKind kind,
                   std::initializer_list<const char *> aliases = {})
{
    // The declaration is searched by field name once, while the table is being built.
    ExchangeField f{QString::fromUtf8(caption), trovelDeclaration().fieldIndex(QLatin1String(field)), kind, {}};
    // Aliases are stored as typed, so one with a capital, a blank or a "#" would never equal a
    // reduced column name.
    for (const char *a : aliases)
        f.aliases.push_back(QString::fromLatin1(a));
    return f;
}

} // namespace

const QVector<ExchangeField> &exchangeFields()
{
    // Built on the first call and then kept. Name must stay first, as nameField counts on it, and
    // Changed last, as import tells the two stamps apart by comparing with the last row.
    static const QVector<ExchangeField> fields = {
        make("Name", "NAME", FieldKind::Text, {"title", "item", "itemname"}),
        make("Category", "CATEGORY", FieldKind::Text, {"type", "kind"}),
        make("Series", "SERIES", FieldKind::Text, {"collection"}),
        make("Series #", "SERIESNUM", FieldKind::Text, {"seriesnum", "seriesno", "seriesnr", "number"}),
        make("Manufacturer", "MANUF", FieldKind::Text, {"manuf", "maker", "make", "brand", "publisher"}),
        make("Condition", "CONDITION", FieldKind::Text, {"grade", "state"}),
        make("Artist", "ARTIST", FieldKind::Text, {"designer", "author", "creator"}),
        make("Value", "VALUE", FieldKind::Amount, {"estimatedvalue", "currentvalue", "worth"}),
        make("Year Made", "YEAR", FieldKind::Text, {"year", "made"}),
        make("Location", "LOCATION", FieldKind::Text, {"place", "where", "storedat"}),
        make("Purchase Date", "PURDATE", FieldKind::Date, {"datepurchased", "dateofpurchase", "bought", "purchased"}),
        make("Stock #", "CUSTOM1", FieldKind::Text, {"stocknum", "stockno", "stocknr", "itemnumber", "sku"}),
        make("Purchased From", "PURFROM", FieldKind::Text, {"boughtfrom", "seller", "vendor", "source"}),
        make("Custom1", "CUSTOM2", FieldKind::Text),
        make("Purchase Price", "PURPRICE", FieldKind::Amount, {"price", "cost", "paid", "pricepaid"}),
        make("Custom2", "CUSTOM3", FieldKind::Text),
        make("Description", "DESCRIPTION", FieldKind::Text, {"notes", "comments", "comment", "review"}),
        make("Librarian", "LIBRARIAN", FieldKind::Text, {"librariannotes"}),
        make("Date Lent", "DATELENT", FieldKind::Date, {"lentdate", "loandate"}),
        make("Lent To", "LENTTO", FieldKind::Text, {"loanedto", "borrower"}),
        make("Date Given", "DATEGIVEN", FieldKind::Date, {"givendate", "giftdate"}),
        make("Given To", "GIVENTO", FieldKind::Text, {"giftto"}),
        make("Created", "CREATEDDATE", FieldKind::Stamp, {"createddate", "datecreated", "dateadded", "added"}),
        make("Changed", "CHANGEDDATE", FieldKind::Stamp, {"changeddate", "modified", "datemodified", "lastchanged"}),
    };
    return fields;
}

int nameField() { return 0; }

QString normalisedName(const QString &name)
{
    // "Stock #" becomes "stocknumber" and "Purchase_Date" becomes "purchasedate"; a name of blanks
    // and punctuation alone becomes empty.
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('#'))
            out += QStringLiteral("number");
        else if (c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

int matchColumn(const QString &columnName)
{
    const QString wanted = normalisedName(columnName);
    if (wanted.isEmpty())
        return -1;
    // Captions are tried over the whole table before other names. A column called Custom2 needs
    // this: it is the caption of the row for CUSTOM3, but the earlier row captioned Custom1 stands
    // for CUSTOM2 and would win in a single pass.
    const QVector<ExchangeField> &fields = exchangeFields();
    for (int i = 0; i < fields.size(); ++i)
        if (normalisedName(fields.at(i).caption) == wanted)
            return i;
    const FileDecl &decl = trovelDeclaration();
    for (int i = 0; i < fields.size(); ++i) {
        if (normalisedName(decl.fields.at(fields.at(i).field).name) == wanted
            || fields.at(i).aliases.contains(wanted))
            return i;
    }
    return -1;
}

QString photoCaption() { return QStringLiteral("Photo"); }

int photoTarget() { return int(exchangeFields().size()); }

bool namesPhotos(const QString &columnName)
{
    // The whole reduced name has to match: "Photo:" does, "Photos" and "Photo file" do not.
    const QString name = normalisedName(columnName);
    return name == QLatin1String("photo") || name == QLatin1String("picture") || name == QLatin1String("image");
}

} // namespace Exchange
