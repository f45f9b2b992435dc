#pragma once
// Tellico collections (https://tellico-project.org): a zip archive (.tc) holding
// tellico.xml, or the bare XML. Each entry becomes a row, each of the collection's fields
// a column named by its title.
#include <QString>

namespace Exchange {

struct ImportPlan;

// Fills the plan's columns, rows and source from the collection; false with a message for
// a file that is not a readable Tellico collection.
bool readTellico(const QString &path, ImportPlan *plan, QString *error);

} // namespace Exchange
