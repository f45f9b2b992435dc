#pragma once
// Writing a collection out as CSV: every live entry (neither deleted nor an earlier
// version, never the header record), a header row of captions, every field including the
// description and the loan; dates as ISO 8601, amounts as plain decimals, UTF-8. A
// collection with photos gets a last column "Photo" naming each entry's main photo, written
// as it is stored into a folder beside the CSV file ("NAME photos/POSITION.jpg").
// Every cell is written exactly as it is stored, so that an import reads the same entries
// back, unless formulas are to be protected (CsvWriter).
#include <QString>

class KeyedFile;

namespace Exchange {

enum class CsvCells {
    Exact,             // byte for byte as stored
    FormulasProtected, // a cell a spreadsheet would take for a formula gets a leading apostrophe
};

// Writes the entries of `file` (open) to `path`. The file at `path` is replaced only once
// the new one is whole; false with a message when it cannot be written.
bool exportCsv(KeyedFile &file, const QString &path, int *written, QString *error,
               CsvCells cells = CsvCells::Exact);

} // namespace Exchange
