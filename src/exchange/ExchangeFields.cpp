#include "ExchangeFields.h"

#include "core/Trovel.h"

namespace Exchange {

namespace {

ExchangeField make(const char *caption, const char *field,
                   std::initializer_list<const char *> aliases = {})
{
    const int index = trovelDeclaration().fieldIndex(QLatin1String(field));
    ExchangeField f{QString::fromUtf8(caption), index, trovelFieldKind(index), {}};
    for (const char *a : aliases)
        f.aliases.push_back(QString::fromLatin1(a));
    return f;
}

} // namespace

const QVector<ExchangeField> &exchangeFields()
{
    static const QVector<ExchangeField> fields = {
        make("Name", "NAME", {"title", "item", "itemname"}),
        make("Category", "CATEGORY", {"type", "kind"}),
        make("Series", "SERIES", {"collection"}),
        make("Series #", "SERIESNUM", {"seriesnum", "seriesno", "seriesnr", "number"}),
        make("Manufacturer", "MANUF", {"manuf", "maker", "make", "brand", "publisher"}),
        make("Condition", "CONDITION", {"grade", "state"}),
        make("Artist", "ARTIST", {"designer", "author", "creator"}),
        make("Value", "VALUE", {"estimatedvalue", "currentvalue", "worth"}),
        make("Year Made", "YEAR", {"year", "made"}),
        make("Location", "LOCATION", {"place", "where", "storedat"}),
        make("Purchase Date", "PURDATE",
             {"datepurchased", "dateofpurchase", "bought", "purchased"}),
        make("Stock #", "CUSTOM1", {"stocknum", "stockno", "stocknr", "itemnumber", "sku"}),
        make("Purchased From", "PURFROM", {"boughtfrom", "seller", "vendor", "source"}),
        make("Custom1", "CUSTOM2"),
        make("Purchase Price", "PURPRICE", {"price", "cost", "paid", "pricepaid"}),
        make("Custom2", "CUSTOM3"),
        make("Description", "DESCRIPTION", {"notes", "comments", "comment", "review"}),
        make("Librarian", "LIBRARIAN", {"librariannotes"}),
        make("Date Lent", "DATELENT", {"lentdate", "loandate"}),
        make("Lent To", "LENTTO", {"loanedto", "borrower"}),
        make("Date Given", "DATEGIVEN", {"givendate", "giftdate"}),
        make("Given To", "GIVENTO", {"giftto"}),
        make("Created", "CREATEDDATE", {"createddate", "datecreated", "dateadded", "added"}),
        make("Changed", "CHANGEDDATE", {"changeddate", "modified", "datemodified", "lastchanged"}),
    };
    return fields;
}

int nameField() { return 0; }

int descriptionField()
{
    static const int index = [] {
        const int description = trovelDeclaration().fieldIndex(QLatin1String("DESCRIPTION"));
        for (int i = 0; i < exchangeFields().size(); ++i)
            if (exchangeFields().at(i).field == description)
                return i;
        return -1;
    }();
    return index;
}

QString normalisedName(const QString &name)
{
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

int otherColumnsTarget()
{
    return photoTarget() + 1;
}

QString otherColumnsCaption()
{
    return QStringLiteral("Description as \"Column: value\"");
}

bool namesPhotos(const QString &columnName)
{
    const QString name = normalisedName(columnName);
    return name == QLatin1String("photo") || name == QLatin1String("picture") || name == QLatin1String("image");
}

} // namespace Exchange
