#pragma once
// Quick sorts of a copy of an array by a caller's comparison, which answers
// -1, 0 or 1 as its first argument sorts before, with or after its second.
//
// Each sort recurses into the smaller part and loops over the larger, so
// the stack stays shallow whatever the input (sorted input makes the first
// element a poor pivot). Index ranges are inclusive; a range outside the
// array, as count - 1 gives for an empty one, sorts nothing.

#include <cstddef>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

template <class T>
class UQuickSort {
public:
    using SortBlock = std::function<int(const T&, const T&)>;

    UQuickSort(std::vector<T> items, SortBlock sortBlock)
        : sortBlock_(std::move(sortBlock)), items_(std::move(items)), result_(items_)
    {
        resetTable();
    }

    // Sorts `result` from `first` to `last` in place, the first element of
    // each part its pivot, elements equal to it staying where they are.
    const std::vector<T>& sortedItems2(size_t first, size_t last)
    {
        if (first > last || last >= result_.size())
            return result_;
        while (first < last) {
            const size_t pivot = partitionResult(first, last);
            if (pivot - first < last - pivot) {
                if (pivot - first >= 2)
                    sortedItems2(first, pivot - 1);
                first = pivot + 1;
            } else {
                if (last - pivot >= 2)
                    sortedItems2(pivot + 1, last);
                last = pivot - 1;
            }
        }
        return result_;
    }

    // Sorts the table of references to `items` from `first` to `last` with
    // a median-of-three pivot; tableItems() shows the outcome.
    void sortedItems(size_t first, size_t last)
    {
        if (first > last || last >= table_.size())
            return;
        while (last - first > 2) {
            const size_t pivot = media3(first, last);
            size_t i = first, j = last, n = 0;
            for (;;) {
                // The bounds only matter to a comparison that contradicts
                // itself; the slots that media3 ordered stop a sound one.
                while (i + 1 < last && compareSlot(i + 1, pivot) == -1)
                    ++i;
                n = i + 1;
                while (j - 1 > first && compareSlot(j - 1, pivot) == 1)
                    --j;
                const size_t d = j - 1;
                if (n >= d)
                    break;
                std::swap(table_[n], table_[d]);
                i = n;
                j = d;
            }
            if (n - first < last - n + 1) {
                sortedItems(first, n - 1);
                first = n;
            } else {
                sortedItems(n, last);
                last = n - 1;
            }
        }
        if (last - first == 1)
            sort2Object(first, last);
        else if (last - first == 2)
            media3Void(first, last);
    }

    // Orders the slots left, middle and right and answers the element now in
    // the middle, as an index into `items`.
    size_t media3(size_t left, size_t right)
    {
        const size_t middle = left + (right - left) / 2;
        sort2Object(left, middle);
        sort2Object(left, right);
        sort2Object(middle, right);
        return table_[middle];
    }
    void media3Void(size_t left, size_t right) { (void)media3(left, right); }
    void sort2Object(size_t left, size_t right)
    {
        if (sortBlock_(items_[table_[left]], items_[table_[right]]) == 1)
            std::swap(table_[left], table_[right]);
    }

    // The items in the order of the reference table.
    std::vector<T> tableItems() const
    {
        std::vector<T> ordered;
        ordered.reserve(table_.size());
        for (size_t index : table_)
            ordered.push_back(items_[index]);
        return ordered;
    }

    const SortBlock& sortBlock() const { return sortBlock_; }
    void setSortBlock(SortBlock sortBlock) { sortBlock_ = std::move(sortBlock); }
    const std::vector<T>& items() const { return items_; }
    // New items start a new reference table; `result` is left to setResult.
    void setItems(std::vector<T> items)
    {
        items_ = std::move(items);
        resetTable();
    }
    const std::vector<T>& result() const { return result_; }
    void setResult(std::vector<T> result) { result_ = std::move(result); }

private:
    void resetTable()
    {
        table_.resize(items_.size());
        std::iota(table_.begin(), table_.end(), size_t{0});
    }

    int compareSlot(size_t slot, size_t pivot) const { return sortBlock_(items_[table_[slot]], items_[pivot]); }

    // Moves the pivot result[first] into a hole that walks between the two
    // scans and answers where it rests: what sorts before it on its left,
    // what sorts after it on its right.
    size_t partitionResult(size_t hole, size_t right)
    {
        T pivot = std::move(result_[hole]);
        while (hole < right) {
            while (hole < right && sortBlock_(pivot, result_[right]) != 1)
                --right;
            if (hole < right)
                result_[hole] = std::move(result_[right]);
            while (hole < right && sortBlock_(pivot, result_[hole]) != -1)
                ++hole;
            if (hole < right)
                result_[right] = std::move(result_[hole]);
        }
        result_[hole] = std::move(pivot);
        return hole;
    }

    SortBlock sortBlock_;
    std::vector<T> items_;
    std::vector<T> result_;
    std::vector<size_t> table_; // indexes into items_: the reference table
};
