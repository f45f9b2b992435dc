#pragma once
// The display keys the list shows an entry by, made from its name and series.
struct TrovelRecord;

// NAMEKEY "Name (Series)" (or the name alone) and SERIESKEY "Series (Name)", each cut to
// its width.
void buildDisplayKeys(TrovelRecord &record);
