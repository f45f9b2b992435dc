#pragma once
// Text rules shared by the whole program. Texts compare in the order of Collation.h, where
// trailing blanks carry no weight.
#include <QString>

// Text without its trailing blanks.
QString clipped(const QString &text);

// Text cut to at most `width` characters (a field never holds more than its width).
QString fitted(const QString &text, int width);

// Text padded with blanks (or cut) to exactly `width` characters.
QString padded(const QString &text, int width);

// Upper-cased text, Unicode-aware.
QString upperText(const QString &text);

// Comparison in the text order: <0, 0, >0; 0 only for equal texts.
int compareText(const QString &a, const QString &b);

// As compareText, with case set aside.
int compareTextNoCase(const QString &a, const QString &b);

// True when the text is empty or only blanks.
bool isBlank(const QString &text);
