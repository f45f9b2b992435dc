/*
 * Gives the tests one record type and the declaration of the file that holds it. Item hands its
 * members out by field number, text through one pair of methods and numbers through another, while
 * itemDeclaration describes the same fields and the keys built from them. The two halves meet only
 * in the enum values, so a field added to one has to be added to the other in the same place.
 */
#pragma once
// A small keyed file used by the keyed file tests and their child process: text fields of
// different widths, a byte, a long, a no-case optional key, a case-sensitive key that
// holds blanks, an optional number key and a key of two components.
#include "core/KeyedFile.h"

#include <QString>

struct Item : RecordAccess {
    QString NAME;   // STRING(10)
    QString CODE;   // STRING(8)
    quint8 FLAG = 0;
    qint32 AMOUNT = 0;
    QString NOTE;   // STRING(40)

    // Field follows the order of d.fields and Key the order of d.keys in itemDeclaration; the key
    // components are written with these values too.
    enum Field { NameField, CodeField, FlagField, AmountField, NoteField };
    enum Key { ByName, ByCode, ByFlag, ByAmountName };

    QString text(int field) const override
    {
        switch (field) {
        case NameField: return NAME;
        case CodeField: return CODE;
        case NoteField: return NOTE;
        default: return QString();
        }
    }
    void setText(int field, const QString &value) override
    {
        switch (field) {
        case NameField: NAME = value; break;
        case CodeField: CODE = value; break;
        case NoteField: NOTE = value; break;
        default: break;
        }
    }
    qint64 number(int field) const override
    {
        // Both members widen to qint64 without loss; a text field answers 0, just as text()
        // answers an empty string for a number field.
        return field == FlagField ? FLAG : field == AmountField ? AMOUNT : 0;
    }
    void setNumber(int field, qint64 value) override
    {
        if (field == FlagField)
            FLAG = quint8(value);
        else if (field == AmountField)
            AMOUNT = qint32(value);
    }
    void clear()
    {
        NAME.clear();
        CODE.clear();
        NOTE.clear();
        FLAG = 0;
        AMOUNT = 0;
    }
};

inline const FileDecl &itemDeclaration()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const FileDecl decl = [] {
        FileDecl d;
        d.label = QStringLiteral("ITEMS");
        d.fields = {
            {QStringLiteral("NAME"), FieldType::String, 10},
            {QStringLiteral("CODE"), FieldType::String, 8},
            {QStringLiteral("FLAG"), FieldType::Byte, 1},
            {QStringLiteral("AMOUNT"), FieldType::Long, 4},
            {QStringLiteral("NOTE"), FieldType::String, 40},
        };
        KeyDecl byName;
        byName.name = QStringLiteral("BYNAME");
        byName.components = {Item::NameField};
        byName.noCase = true;
        byName.optional = true;
        KeyDecl byCode;
        byCode.name = QStringLiteral("BYCODE");
        byCode.components = {Item::CodeField};
        KeyDecl byFlag;
        byFlag.name = QStringLiteral("BYFLAG");
        byFlag.components = {Item::FlagField};
        byFlag.optional = true;
        KeyDecl byAmountName;
        byAmountName.name = QStringLiteral("BYAMOUNTNAME");
        // The order of the components matters: the amount comes first, the name second.
        byAmountName.components = {Item::AmountField, Item::NameField};
        byAmountName.noCase = true;
        d.keys = {byName, byCode, byFlag, byAmountName};
        return d;
    }();
    return decl;
}
