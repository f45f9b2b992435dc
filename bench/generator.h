#pragma once
// Generated collections for the benchmarks: realistic field lengths and a description on
// every entry.
#include <QString>

// Creates a collection file at `path` with its header record and `entries` entries.
void generateCollection(const QString &path, int entries, unsigned seed = 1);
