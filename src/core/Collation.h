#pragma once
// The one order of text in the program: every comparison of text, every key of a
// collection file and every sorted list comes here, so that all of them agree.
//
// Texts compare level by level; a later level counts only where the earlier ones are equal:
//   1. base letters, case and accents set aside: blanks first, then other signs (by code
//      point), then digits (by value), then the Latin letters a..z, then the letters of
//      other scripts (by code point);
//   2. accents: a letter without one before the same letter with one;
//   3. case and form: small before capital, the plain letter before its compatibility form;
//   4. code points, so that only equal texts are equal.
// Trailing blanks carry no weight. "No case" compares levels 1 and 2 only.
//
// The order depends neither on the machine's language nor on library versions: letters are
// taken apart (é into e and its accent, ﬁ into f and i) and case-folded with the Unicode
// data up to version 14.0, which Unicode's stability rules keep as it is; a character that a
// later version added weighs by its code point alone, so a newer Qt never reorders a key.
//
// Amounts and day numbers (plain decimal text) have an order of their own, as have series
// numbers and years, which are mostly numbers with some text.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace Collation {

// <0, 0, >0 in the order above.
int compare(QStringView a, QStringView b);
int compareNoCase(QStringView a, QStringView b);
// The same on UTF-8.
int compareUtf8(const char *a, int aBytes, const char *b, int bBytes, bool noCase);

// The sort key of a text: two keys compare byte by byte (shorter first) as their texts
// compare. The reference the comparisons above are tested against.
QByteArray sortKey(QStringView text, bool noCase = false);

// The first level of a text in short (a byte for each ASCII character), its first `size`
// bytes, zero-padded: where two prefixes differ, their texts order as the prefixes do;
// where they are equal, the texts must be compared.
void primaryPrefix(const char *utf8, int bytes, uchar *out, int size);
void primaryPrefix(QStringView text, uchar *out, int size);

// The initial of a text as the letter buttons see it: 1 for A to 26 for Z, accented or not
// and either case; below 1 for blanks, signs and digits, above 26 for other scripts. Rises
// with the order of the texts.
int initialLetter(QStringView text);

// The text as a search that ignores case and accents sees it: the base letters of the
// first level in small letters (É as e, ß as ss, ﬁ as fi, a digit of any script as its
// ASCII digit), accents left out, blanks and signs as they are. A text holds another
// under the search when its search form holds the other's. With `sourceAt`, each unit of
// the result gets the index in `text` of the character it came from, so that a match can
// be marked in the text itself.
QString searchForm(QStringView text, std::vector<int> *sourceAt = nullptr);

// Amounts and day numbers: decimal numbers (an optional sign, digits, an optional decimal
// point) by value, then any other text in the text order.
int compareNumbers(QStringView a, QStringView b);
int compareNumbersUtf8(const char *a, int aBytes, const char *b, int bBytes);

// Series numbers and years: a leading number by its value (2 before 2a before 10), the
// rest in the text order; texts without a leading number after those with one, and blank
// after everything.
int compareNumbered(QStringView a, QStringView b);
int compareNumberedUtf8(const char *a, int aBytes, const char *b, int bBytes);

// The order of the keys of files written before this order: code points, blank-padded;
// `noCase` compares both sides upper-cased. Kept so that such files read correctly until
// their keys are upgraded.
int compareCodePointsUtf8(const char *a, int aBytes, const char *b, int bBytes, bool noCase);

} // namespace Collation
