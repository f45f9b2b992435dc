#pragma once
// Generated collections for the benchmarks: realistic field lengths and a description on
// every entry.
#include <QString>
#include <QtGlobal>

struct TrovelRecord;

// The private folder of this benchmark run, removed when the program ends.
QString benchFolder();

// A generated collection of `entries` entries in benchFolder(), made once per run (or kept
// between runs in the folder named by TROVELLA_BENCH_KEEP, so that profiling does not wait
// for it to be made again).
QString generatedCollection(int entries);

// Creates a collection file at `path` with its header record and `entries` entries.
void generateCollection(const QString &path, int entries, unsigned seed = 1);

// Fills `record` with generated entry number `index` (the same index and seed give the
// same entry): most fields filled, the custom, lending and gift fields on a minority.
void generateEntry(TrovelRecord &record, int index, unsigned seed = 1);

// A line of /proc/self/status (or of process `pid`'s) in kilobytes ("VmHWM" the peak
// resident size, "VmRSS" the current one); -1 when it cannot be read.
qint64 statusKilobytes(const char *field, qint64 pid = 0);
