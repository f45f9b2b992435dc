#pragma once
// In-memory lists ("queues"): rows addressed from 1, appended, inserted at their sorted
// place, read by row number, deleted. Reads and deletes leave the error state as the
// file operations do (30 "Entry Not Found" for a row that is not there).
#include "Errors.h"

#include <algorithm>
#include <functional>
#include <vector>

template <typename Row>
class Queue {
public:
    using Less = std::function<bool(const Row &, const Row &)>;

    int count() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }

    // Copies row n (1-based) into `out`; false and error 30 when there is none.
    bool get(int n, Row &out) const
    {
        if (n < 1 || n > count()) {
            Errors::set(Errors::EntryNotFound);
            return false;
        }
        out = rows_[static_cast<size_t>(n - 1)];
        Errors::clear();
        return true;
    }
    const Row &at(int n) const { return rows_[static_cast<size_t>(n - 1)]; }
    Row &at(int n) { return rows_[static_cast<size_t>(n - 1)]; }

    void append(const Row &row)
    {
        rows_.push_back(row);
        Errors::clear();
    }

    // Inserts after every row that does not sort after it; returns the new row's number.
    int insertSorted(const Row &row, const Less &less)
    {
        auto place = std::upper_bound(rows_.begin(), rows_.end(), row, less);
        place = rows_.insert(place, row);
        Errors::clear();
        return static_cast<int>(place - rows_.begin()) + 1;
    }

    // First row (1-based) equal to `row` under `less`, or 0.
    int find(const Row &row, const Less &less) const
    {
        auto place = std::lower_bound(rows_.begin(), rows_.end(), row, less);
        if (place == rows_.end() || less(row, *place))
            return 0;
        return static_cast<int>(place - rows_.begin()) + 1;
    }

    bool remove(int n)
    {
        if (n < 1 || n > count()) {
            Errors::set(Errors::EntryNotFound);
            return false;
        }
        rows_.erase(rows_.begin() + (n - 1));
        Errors::clear();
        return true;
    }

    void clear() { rows_.clear(); }

    const std::vector<Row> &rows() const { return rows_; }
    std::vector<Row> &rows() { return rows_; }

private:
    std::vector<Row> rows_;
};
