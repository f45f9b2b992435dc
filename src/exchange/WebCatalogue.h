#pragma once
// Writing a collection out as a web catalogue: a folder that a browser opens from the disk,
// with no server and no network, and that a web host serves as it is.
//
//   index.html               the table of the entries, grouped by category, with a filter
//                            box and sortable columns (web/catalogue.js, web/catalogue.css)
//   catalogue.js, catalogue.css
//   data/catalogue.js        the table's columns, the categories, how many rows and pieces
//   data/rows-N.js           the rows, 2,000 a piece, loaded one after another so
//                            that the table is there from the first piece on
//   entries/POSITION.html    a page per entry: its fields, its description and its photo
//   photos/POSITION.EXT      the entry's main photo as stored
//   thumbs/POSITION.jpg      its small copy, as the table shows it
//
// The rows come in the catalogue's order (by category, then by name); each carries, per
// column, its rank in the program's order of that column (Collation.h: texts as people
// expect, amounts by value, series numbers and years by number), by which the table sorts.
// Every text is escaped: as HTML in the pages, as JavaScript strings in the data, which the
// table puts into the page as text, never as markup. The purchase data (date, seller and
// price) are left out unless asked for; the loan, the gift and the librarian's notes always
// are, and so is a table column that no entry fills.
#include "core/DisplayLocale.h"

#include <QString>

#include <functional>

class KeyedFile;

namespace Exchange
{

struct WebCatalogueOptions {
    QString title;               // the catalogue's heading: the collection's name
    bool purchasePrices = false; // shows the purchase date, seller and price too
    DisplayLocale form;          // how amounts and dates are shown
};

// What a path holds for a web catalogue: nothing yet, an empty folder, a catalogue written
// before (which may be replaced), or something else, which is never touched.
enum class WebFolder { Absent, Empty, Catalogue, Other };
WebFolder webFolderAt(const QString &path);

// Writes the entries of `file` (open) as a web catalogue into the folder `path`, which
// must be absent, empty or a catalogue written before. The catalogue is made beside it and
// takes its place once whole. `progress` (0 to 1000) returns false to cancel, which writes
// nothing and leaves *error empty. False with a message when it cannot be written.
bool exportWebCatalogue(KeyedFile &file, const QString &path, const WebCatalogueOptions &options,
                        int *written, QString *error,
                        const std::function<bool(int permille)> &progress = {});

} // namespace Exchange
