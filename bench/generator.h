#pragma once
// Generated collections for the benchmarks: realistic field lengths and a description on
// every entry.
#include <QString>

struct TrovelRecord;

// Creates a collection file at `path` with its header record and `entries` entries.
void generateCollection(const QString &path, int entries, unsigned seed = 1);

// Fills `record` with generated entry number `index` (the same index and seed give the
// same entry): most fields filled, the custom, lending and gift fields on a minority.
void generateEntry(TrovelRecord &record, int index, unsigned seed = 1);
