#pragma once
// Columns across a band laid out from what they show, for the layouts that are measured
// from their content: every column at least as wide as it needs (its caption, its widest
// amount or date, each measured in the font it prints in), and the columns of text that
// may wrap sharing what is left by their weights. Thousandths of an inch.
#include <vector>

struct ColumnNeed {
    int least = 0;  // what the column needs at least
    int weight = 0; // > 0: a column of text that wraps, taking a share of what is left
};

struct ColumnPlace {
    int x = 0;
    int width = 0;
    int right() const { return x + width; }
};

// The columns from `left` across `width`, `gap` apart. Where the columns need more than
// there is, the ones that wrap give up room down to a third of what they asked for;
// the others never do.
std::vector<ColumnPlace> layOutColumns(const std::vector<ColumnNeed> &needs, int left, int width,
                                       int gap);
