#pragma once
// What each stored field of the collection file holds, for the code that reads or writes
// its values as text outside the window (import, export): the one place that says which
// fields are amounts, dates and stamps.
enum class FieldKind {
    Text,   // stored as it is
    Amount, // plain decimal ("1250.00")
    Date,   // day number text
    Stamp,  // a created or changed date: the day number, its clock value in the next field
    Other,  // flags, keys and the stamps' clock values, which no one types
};

// The kind of the field at that index of trovelDeclaration().
FieldKind trovelFieldKind(int field);
