#pragma once
// Writing a collection out as a spreadsheet file (.xlsx, Office Open XML, through
// libxlsxwriter): one sheet, a header row of the export's captions, frozen and filtered,
// then every live entry in record order with typed cells: amounts as numbers in the
// currency's format, dates (and the created and changed stamps) as dates, every other
// field as text. No cell is ever a formula, whatever it holds. A value that is not what its
// field holds (an amount that is no number, a date before March 1900, which spreadsheets
// count differently) is written as its text.
#include <QString>

class KeyedFile;
struct DisplayLocale;

namespace Exchange
{

// Writes the entries of `file` (open) to `path`, amounts in `form`'s currency symbol. The
// file at `path` is replaced only once the new one is whole; false with a message when it
// cannot be written.
bool exportXlsx(KeyedFile &file, const QString &path, const DisplayLocale &form, int *written,
                QString *error);

// The spreadsheet number format of amounts in `form`: its currency symbol on its side,
// thousands grouped and two decimals ("\"$\"#,##0.00").
QString currencyFormat(const DisplayLocale &form);

} // namespace Exchange
