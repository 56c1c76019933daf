#pragma once
// Merge sorts by a caller's comparison (-1, 0 or 1 as its first argument
// sorts before, with or after its second), and merges of texts by their case
// folds. Index ranges are inclusive; a range outside the array, as count - 1
// gives for an empty one, sorts nothing.
//
// On equal elements the merge takes the right one first, so equal elements
// come out in the reverse of their input order.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/Utf16Text.h"

template <class T>
class UMergeSort {
public:
    using SortBlock = std::function<int(const T&, const T&)>;

    UMergeSort(std::vector<T> items, SortBlock sortBlock)
        : sortBlock_(std::move(sortBlock)), items_(std::move(items)), result_(items_.size()), tempResult_(items_)
    {
    }

    // A new array of `items` from `first` to `last`, sorted.
    std::vector<T> sortedItems(size_t first, size_t last) const
    {
        if (first > last || last >= items_.size())
            return {};
        if (auto base = getSortedItems(first, last))
            return std::move(*base);
        const size_t middle = first + (last - first) / 2;
        return combineItems(sortedItems(first, middle), sortedItems(middle + 1, last));
    }

    // One or two elements, sorted; nothing for a longer (or wrong) range.
    std::optional<std::vector<T>> getSortedItems(size_t first, size_t last) const
    {
        if (first > last || last >= items_.size() || last - first > 1)
            return std::nullopt;
        if (first == last)
            return std::vector<T>{items_[first]};
        const T& a = items_[first];
        const T& b = items_[last];
        if (sortBlock_(a, b) == -1)
            return std::vector<T>{a, b};
        return std::vector<T>{b, a};
    }

    std::vector<T> combineItems(const std::vector<T>& left, const std::vector<T>& right) const
    {
        std::vector<T> merged;
        merged.reserve(left.size() + right.size());
        size_t l = 0, r = 0;
        while (l < left.size() && r < right.size())
            merged.push_back(sortBlock_(left[l], right[r]) == -1 ? left[l++] : right[r++]);
        merged.insert(merged.end(), left.begin() + l, left.end());
        merged.insert(merged.end(), right.begin() + r, right.end());
        return merged;
    }

    // Merges `from`[start..middle] with `other`[middle + 1..end] into
    // `target` from `start` on by the texts' case folds, taking the right
    // one first on a tie. Writes nothing when either run is empty or an
    // index is outside its array; `target` must not be a source.
    std::vector<T>& combineItems(const std::vector<T>& from, const std::vector<T>& other, std::vector<T>& target,
                                 size_t start, size_t end, size_t middle) const
        requires std::convertible_to<const T&, std::u16string_view>
    {
        if (middle < start || end < middle + 1 || middle >= from.size() || end >= other.size() ||
            end >= target.size())
            return target;
        size_t p = start, q = middle + 1, k = start;
        while (p <= middle && q <= end)
            target[k++] = Utf16Text::caseInsensitiveCompare(from[p], other[q]) == -1 ? from[p++] : other[q++];
        while (p <= middle)
            target[k++] = from[p++];
        while (q <= end)
            target[k++] = other[q++];
        return target;
    }

    // Merges the adjacent sorted runs `target`[start..middle] and
    // [middle + 1..end] in place by the texts' case folds, moving each
    // element of the right run that comes first in front of the rest of the
    // left run.
    std::vector<T>& combineItems4(std::vector<T>& target, size_t start, size_t end, size_t middle) const
        requires std::convertible_to<const T&, std::u16string_view>
    {
        if (middle < start || end < middle + 1 || end >= target.size())
            return target;
        size_t left = start, right = middle + 1;
        while (left < right && right <= end) {
            if (Utf16Text::caseInsensitiveCompare(target[left], target[right]) != -1)
                exchangeValue(target, left, right++);
            ++left;
        }
        return target;
    }

    // `tempResult` with `items`[first..last] sorted by the texts' case folds
    // in its place; the leaves are copied into `result` too.
    const std::vector<T>& sortedItems6(size_t first, size_t last)
        requires std::convertible_to<const T&, std::u16string_view>
    {
        if (first > last || last >= items_.size())
            return tempResult_;
        scratch_.resize(items_.size());
        sortTextRun(first, last);
        return tempResult_;
    }

    // Moves the element at `j` to position `i`, shifting those between one
    // place on; nothing when `i` is above `j` or `j` is outside the array.
    static void exchangeValue(std::vector<T>& array, size_t i, size_t j)
    {
        if (i > j || j >= array.size())
            return;
        std::rotate(array.begin() + i, array.begin() + j, array.begin() + j + 1);
    }

    // What sortedItems6 copied: nothing where it has not been.
    const std::vector<std::optional<T>>& getResult() const { return result_; }
    const std::vector<std::optional<T>>& result() const { return result_; }
    void setResult(std::vector<std::optional<T>> result) { result_ = std::move(result); }
    const std::vector<T>& tempResult() const { return tempResult_; }
    void setTempResult(std::vector<T> tempResult) { tempResult_ = std::move(tempResult); }
    const std::vector<T>& items() const { return items_; }
    // New items start a new `result` and `tempResult`, as a new sorter would.
    void setItems(std::vector<T> items)
    {
        items_ = std::move(items);
        result_.assign(items_.size(), std::nullopt);
        tempResult_ = items_;
    }
    const SortBlock& sortBlock() const { return sortBlock_; }
    void setSortBlock(SortBlock sortBlock) { sortBlock_ = std::move(sortBlock); }

private:
    void sortTextRun(size_t first, size_t last)
    {
        if (first == last) {
            result_[first] = items_[first];
            tempResult_[first] = items_[first];
            return;
        }
        const size_t middle = first + (last - first) / 2;
        sortTextRun(first, middle);
        sortTextRun(middle + 1, last);
        // The merge reads the two runs from a copy: merging into the array
        // it reads would overwrite elements before they are read.
        std::copy(tempResult_.begin() + first, tempResult_.begin() + last + 1, scratch_.begin() + first);
        combineItems(scratch_, scratch_, tempResult_, first, last, middle);
    }

    SortBlock sortBlock_;
    std::vector<T> items_;
    std::vector<std::optional<T>> result_;
    std::vector<T> tempResult_;
    std::vector<T> scratch_;
};
