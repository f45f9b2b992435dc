#pragma once
// Text rules shared by the whole program: fixed-width fields compare as if the shorter
// were padded with blanks, then by code point; "no case" compares both sides upper-cased.
#include <QString>

// Text without its trailing blanks.
QString clipped(const QString &text);

// Text cut to at most `width` characters (a field never holds more than its width).
QString fitted(const QString &text, int width);

// Text padded with blanks (or cut) to exactly `width` characters.
QString padded(const QString &text, int width);

// Upper-cased text, Unicode-aware.
QString upperText(const QString &text);

// Blank-padded comparison in code point order: <0, 0, >0.
int compareText(const QString &a, const QString &b);

// As compareText, with letters compared as capitals.
int compareTextNoCase(const QString &a, const QString &b);

// True when the text is empty or only blanks.
bool isBlank(const QString &text);
