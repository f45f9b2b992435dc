/*
 * Assigns every declared field a kind by name, once, in a table that later calls read by index.
 */
#include "FieldKinds.h"

#include "Trovel.h"

FieldKind trovelFieldKind(int field)
{
    static const QVector<FieldKind> kinds = [] {
        const FileDecl &decl = trovelDeclaration();
        // A field that none of the lists below names stays Text.
        QVector<FieldKind> k(decl.fields.size(), FieldKind::Text);
        auto set = [&](const char *name, FieldKind kind) {
            // The name must be a declared field: fieldIndex() gives -1 otherwise, which is no
            // valid index here.
            k[decl.fieldIndex(QLatin1String(name))] = kind;
        };
        for (const char *name : {"VALUE", "PURPRICE"})
            set(name, FieldKind::Amount);
        for (const char *name : {"PURDATE", "DATELENT", "DATEGIVEN"})
            set(name, FieldKind::Date);
        for (const char *name : {"CREATEDDATE", "CHANGEDDATE"})
            set(name, FieldKind::Stamp);
        for (const char *name :
             {"DELETED", "CREATEDTIME", "CHANGEDTIME", "SERIESKEY", "NAMEKEY", "LISTBYSERIES"})
            set(name, FieldKind::Other);
        return k;
    }();
    // An index out of range, such as -1 from fieldIndex(), gives Other.
    return field >= 0 && field < kinds.size() ? kinds.at(field) : FieldKind::Other;
}
