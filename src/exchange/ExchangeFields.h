#pragma once
// The fields of an entry as a spreadsheet or another catalogue sees them: the columns that
// export writes, in order, under their captions, and the matching of a column's name to a
// field on import.
#include "core/FieldKinds.h"

#include "core/FieldCaptions.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct TrovelRecord;

namespace Exchange {

// Text as it is; an amount written as a plain decimal, read in any currency's form; a date
// written as ISO 8601, read in the file's date order; a stamp (created or changed) likewise,
// with its time.

struct ExchangeField {
    QString caption;   // the column's name on export, as the window labels the field
    int field;         // index into the declaration; for a stamp, its date field
    FieldKind kind;
    QVector<QString> aliases; // other names a column may have, already normalised
};

// Every field export writes, in the order it writes them.
const QVector<ExchangeField> &exchangeFields();

// The captions of every field export writes, with the names the collection gave its
// custom fields (FieldCaptions.h).
QStringList captionsIn(const FieldCaptions &captions);

// The index into exchangeFields() of the fields called Name and Description.
int nameField();
int descriptionField();

// A column name reduced for matching: lower case, "#" as "number", letters and digits only.
QString normalisedName(const QString &name);

// The field a column of this name goes to, or -1: its caption first, then the field's
// own name and the other names it is known by.
int matchColumn(const QString &columnName);

// The column that names each entry's photo file: its caption ("Photo"), its target on
// import (one past the fields, where the fields' targets are their indexes), and whether
// a column of this name is one ("Photo", "Picture", "Image", in any case).
QString photoCaption();
int photoTarget();
bool namesPhotos(const QString &columnName);

// The target of a column that goes into the description as "Column: value" lines: one
// that matches no field, or a field another column already fills.
int otherColumnsTarget();
// "Description as \"Column: value\"", the dialog's choice of otherColumnsTarget().
QString otherColumnsCaption();

} // namespace Exchange
