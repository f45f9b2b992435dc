#pragma once
// Spreadsheet files read as tables of text: Office Open XML (.xlsx, as Excel and LibreOffice
// write it) and OpenDocument (.ods), both zip archives of XML read with libzip and Qt's
// XML reader. One sheet at a time, the first unless one is named; each cell as the text an
// import reads: a number as a plain decimal ("1250.5"), a date as ISO 8601 ("2021-01-14",
// with " HH:mm:ss" when it has a time), a formula as its cached value, text as it is.
#include <QString>
#include <QStringList>

#include <vector>

namespace Exchange
{

enum class SheetFormat { None, Xlsx, Ods };

// The format of a file by its first bytes and its archive's members; None for anything else
// (a Tellico archive, a CSV file).
SheetFormat sheetFormatOf(const QString &path, const QByteArray &start);

// One row of a sheet: its number in the sheet (from 1), and its cells from column A.
struct SheetRow {
    int number = 0;
    QStringList cells;
};

struct Sheet {
    QStringList names;          // every sheet of the workbook, in order
    QString name;               // the one read
    std::vector<SheetRow> rows; // its rows that hold anything
    // Per column: whether every value it holds is a typed number (no text to decide a
    // decimal mark from), and whether the first row's cell is a number or a date.
    std::vector<bool> typedNumbers;
    bool headerTyped = false;
};

// Reads the sheet named `name` (the first when empty); false with a message in words for
// a file that is not such a workbook, is protected by a password, is far too large, or has
// no such sheet.
bool readSheet(const QString &path, SheetFormat format, const QString &name, Sheet *sheet,
               QString *error);

} // namespace Exchange
