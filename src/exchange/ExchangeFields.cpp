/*
 * Ties CSV columns to fields of the entry declaration through one table and answers from it where
 * a column name read from a file belongs. The table is built on first use and only read after
 * that. Its order is both the column order on export and the numbering of import targets, with the
 * photo column and the description's extra lines numbered just past its end, so moving or adding a
 * row changes the exported layout and the target numbers together. Names from the table and from
 * the file go through the same normalisation before they are compared.
 */
#include "ExchangeFields.h"

#include "core/Trovel.h"

namespace Exchange {

namespace {

// The aliases are normalised here, once, so that matchColumn can compare them directly; the
// caption is kept as written because export shows it. Captions and aliases hold accented letters
// and are read as UTF-8, while the declaration's field name is plain Latin-1.
ExchangeField make(const char *caption, const char *field,
                   std::initializer_list<const char *> aliases = {})
{
    const int index = trovelDeclaration().fieldIndex(QLatin1String(field));
    ExchangeField f{QString::fromUtf8(caption), index, trovelFieldKind(index), {}};
    for (const char *a : aliases)
        f.aliases.push_back(normalisedName(QString::fromUtf8(a)));
    return f;
}

} // namespace

const QVector<ExchangeField> &exchangeFields()
{
    // A local static is built when first asked for, so the declaration is looked up then and not
    // during program start. When two rows would accept the same name in the same pass of
    // matchColumn, the one higher up gets it.
    static const QVector<ExchangeField> fields = {
        // Besides each caption: the names people and other programs give such columns, in
        // English, German, French, Spanish and Italian; Tellico's, Discogs', CLZ's, GCstar's
        // and Libib's exports among them.
        make("Name", "NAME",
             {"title", "item", "item name", "titel", "bezeichnung", "titre", "nom", "título",
              "nombre", "titolo", "nome", "objekt", "objet", "artículo", "oggetto"}),
        make("Category", "CATEGORY",
             {"type", "kind", "item type", "kategorie", "catégorie", "categoría", "categoria",
              "tipo", "genre", "genres", "format", "sorte"}),
        make("Series", "SERIES",
             {"collection", "serie", "série", "reihe", "sammlung", "colección", "collezione"}),
        make("Series #", "SERIESNUM",
             {"series num", "series no", "series nr", "number", "issue", "issue no", "issue nr",
              "numéro", "numero", "número", "folge"}),
        make("Manufacturer", "MANUF",
             {"manuf", "maker", "make", "brand", "publisher", "label", "hersteller", "marke",
              "verlag", "fabricant", "marque", "éditeur", "fabricante", "marca", "editorial",
              "produttore", "editore"}),
        make("Condition", "CONDITION",
             {"grade", "state", "media condition", "collection media condition", "zustand",
              "erhaltung", "état", "etat", "estado", "condición", "condizione", "stato"}),
        make("Artist", "ARTIST",
             {"designer", "author", "creator", "künstler", "autor", "artiste", "auteur", "artista",
              "autore", "creators", "sculptor", "bildhauer"}),
        make("Value", "VALUE",
             {"estimated value", "current value", "worth", "worth now", "value now", "estimate",
              "wert", "schätzwert", "zeitwert", "valeur", "valeur actuelle", "valor",
              "valor actual", "valore", "valore attuale"}),
        make("Year Made", "YEAR",
             {"year", "made", "released", "year released", "jahr", "baujahr", "erscheinungsjahr",
              "année", "annee", "año", "anno", "anno di produzione"}),
        make("Location", "LOCATION",
             {"place", "where", "stored at", "shelf", "storage", "standort", "ort", "lagerort",
              "regal", "emplacement", "lieu", "ubicación", "ubicacion", "lugar", "posizione",
              "collocazione"}),
        make("Purchase Date", "PURDATE",
             {"date purchased", "date of purchase", "bought", "bought on", "purchased", "kaufdatum",
              "gekauft am", "date d'achat", "date achat", "fecha de compra", "fecha compra",
              "data di acquisto", "data acquisto"}),
        make("Stock #", "CUSTOM1",
             {"stock num", "stock no", "stock nr", "item number", "sku", "no", "nr", "no.",
              "catalog#", "catalog number", "cat no", "inventory number", "inventarnummer",
              "inventar nr", "numéro d'inventaire", "número de inventario",
              "numero di inventario"}),
        make("Purchased From", "PURFROM",
             {"bought from",  "seller",      "vendor",      "source",   "dealer",
              "shop",         "store",       "gekauft bei", "händler",  "verkäufer",
              "bezugsquelle", "vendeur",     "boutique",    "acheté à", "vendedor",
              "tienda",       "comprado en", "venditore",   "negozio",  "acquistato da"}),
        make("Custom1", "CUSTOM2"),
        make("Purchase Price", "PURPRICE",
             {"price", "cost", "paid", "price paid", "kaufpreis", "preis", "einkaufspreis",
              "prix d'achat", "prix", "precio de compra", "precio", "prezzo d'acquisto",
              "prezzo di acquisto", "prezzo"}),
        make("Custom2", "CUSTOM3"),
        make("Description", "DESCRIPTION",
             {"notes",        "comments",    "comment",      "review",      "collection notes",
              "beschreibung", "notizen",     "bemerkung",    "bemerkungen", "anmerkungen",
              "kommentar",    "commentaire", "commentaires", "remarques",   "descripción",
              "descripcion",  "notas",       "comentarios",  "descrizione", "note",
              "commenti"}),
        make("Librarian", "LIBRARIAN", {"librarian notes"}),
        make("Date Lent", "DATELENT",
             {"lent date", "loan date", "verliehen am", "date de prêt", "fecha de préstamo",
              "data del prestito"}),
        make("Lent To", "LENTTO",
             {"loaned to", "borrower", "verliehen an", "prêté à", "prestado a", "prestato a"}),
        make("Date Given", "DATEGIVEN", {"given date", "gift date"}),
        make("Given To", "GIVENTO", {"gift to"}),
        make("Created", "CREATEDDATE",
             {"created date", "date created", "date added", "added", "added date", "added on",
              "hinzugefügt", "erstellt", "erstellt am", "date d'ajout", "ajouté le",
              "fecha de alta", "data di inserimento"}),
        make("Changed", "CHANGEDDATE",
             {"changed date", "modified", "date modified", "modified date", "last changed",
              "geändert", "geändert am", "date de modification", "modifié le",
              "fecha de modificación", "data di modifica"}),
    };
    return fields;
}

// Relies on the Name row standing first in the table; exportCsv uses it to find the entry's name
// for error messages.
int nameField() { return 0; }

int descriptionField()
{
    // Searched for once and kept. The lookup goes from the declaration's index for DESCRIPTION to
    // the row holding it, which are different numberings: with the table as it stands the result
    // is 16, whatever the index in the declaration is. It is -1 if no row holds the field.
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
        // "Series #" becomes "seriesnumber" and "Date d'achat" becomes "datedachat". Spaces and
        // punctuation vanish, but accents stay, which is why the table lists both "état" and
        // "etat". A name made of punctuation alone comes out empty.
        if (c == QLatin1Char('#'))
            out += QStringLiteral("number");
        else if (c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

QStringList captionsIn(const FieldCaptions &captions)
{
    const FileDecl &decl = trovelDeclaration();
    QStringList out;
    // One caption for each row, in table order, so that the header lines up with the cells
    // exportCsv builds from the same table. The photo column is not among them; exportCsv appends
    // it when it is needed.
    for (const ExchangeField &f : exchangeFields())
        out << captions.of(decl.fields.at(f.field).name, f.caption);
    return out;
}

int matchColumn(const QString &columnName)
{
    const QString wanted = normalisedName(columnName);
    if (wanted.isEmpty())
        return -1;
    const QVector<ExchangeField> &fields = exchangeFields();
    // Captions are tried over the whole table before any other name, because the two sets overlap:
    // "Custom1" is the caption of the row for CUSTOM2, while CUSTOM1 is the declared name behind
    // "Stock #", which stands earlier. In a single pass a column exported as "Custom1" would come
    // back into "Stock #". The captions compared here are the table's own, not names a collection
    // gave its fields.
    for (int i = 0; i < fields.size(); ++i)
        if (normalisedName(fields.at(i).caption) == wanted)
            return i;
    const FileDecl &decl = trovelDeclaration();
    for (int i = 0; i < fields.size(); ++i) {
        // The declared name is normalised on each call, the aliases were normalised by make.
        // "Custom3" finds no caption and arrives here, where it matches the declared name behind
        // the row captioned "Custom2".
        if (normalisedName(decl.fields.at(fields.at(i).field).name) == wanted
            || fields.at(i).aliases.contains(wanted))
            return i;
    }
    return -1;
}

QString photoCaption() { return QStringLiteral("Photo"); }

// With 24 rows numbered 0 to 23 this is 24, and otherColumnsTarget is 25. Both move when a row is
// added, so they are to be asked for and not written down as numbers.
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
    // The whole normalised name has to match: "Image:" is accepted, "Photos" and "Photo #" are
    // not, the latter having become "photonumber".
    return name == QLatin1String("photo") || name == QLatin1String("picture") || name == QLatin1String("image");
}

} // namespace Exchange
