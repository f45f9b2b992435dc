/*
 * Gives each column its least width, lets the weighted ones shrink or grow towards the given
 * width, then turns widths into positions by a running sum. Without a weighted column the row may
 * end short of the width or beyond it.
 */
#include "ColumnLayout.h"

#include <algorithm>

std::vector<ColumnPlace> layOutColumns(const std::vector<ColumnNeed> &needs, int left, int width,
                                       int gap)
{
    std::vector<int> widths;
    int taken = needs.empty() ? 0 : gap * int(needs.size() - 1);
    int weights = 0;
    for (const ColumnNeed &need : needs) {
        widths.push_back(std::max(0, need.least));
        taken += widths.back();
        weights += std::max(0, need.weight);
    }
    int rest = width - taken;
    if (rest < 0 && weights > 0) {
        // Too little room: the wrapping columns shrink, each by its share.
        int shrinkable = 0;
        // A width of 100 keeps 100 / 3 = 33, so it can give up 67.
        for (size_t i = 0; i < needs.size(); ++i)
            if (needs[i].weight > 0)
                shrinkable += widths[i] - widths[i] / 3;
        const int cut = std::min(-rest, shrinkable);
        int given = 0;
        for (size_t i = 0; i < needs.size() && shrinkable > 0; ++i) {
            if (needs[i].weight <= 0)
                continue;
            const int part =
                int(static_cast<long long>(widths[i] - widths[i] / 3) * cut / shrinkable);
            widths[i] -= part;
            given += part;
        }
        // Parts round down, so rest stays at or below zero and the sharing below is skipped.
        rest += given;
    }
    if (rest > 0 && weights > 0) {
        int shared = 0;
        int last = -1;
        for (size_t i = 0; i < needs.size(); ++i) {
            if (needs[i].weight <= 0)
                continue;
            const int part = int(static_cast<long long>(rest) * needs[i].weight / weights);
            widths[i] += part;
            shared += part;
            last = int(i);
        }
        // Positive weights guarantee that last was set; 100 shared by weights 1, 1, 1 gives 33,
        // 33, 34.
        widths[size_t(last)] += rest - shared; // what rounding left goes to the last one
    }
    std::vector<ColumnPlace> places;
    int x = left;
    for (int w : widths) {
        places.push_back({x, w});
        x += w + gap;
    }
    return places;
}
