#pragma once

#include "ControllerCore/Engine/PhoneSnapshot.hpp"

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vesk {

// A published list of phone rows. Each row is an immutable snapshot held by
// shared pointer, and the engine hands on the very same snapshot for a row that
// did not change: a subscriber can tell the changed rows by comparing pointers
// (`sharesRowWith`) before comparing values. Reads like a vector of snapshots.
class PhoneSnapshotList {
public:
    using Row = std::shared_ptr<const PhoneSnapshot>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PhoneSnapshot;
        using difference_type = std::ptrdiff_t;
        using pointer = const PhoneSnapshot*;
        using reference = const PhoneSnapshot&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Row>::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

        // The shared row the iterator stands on.
        const Row& row() const { return *at_; }

    private:
        std::vector<Row>::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = PhoneSnapshot;
    using size_type = std::size_t;

    PhoneSnapshotList() = default;
    // Every row must be set.
    explicit PhoneSnapshotList(std::vector<Row> rows) : rows_(std::move(rows)) {}
    // Each snapshot in a row of its own.
    static PhoneSnapshotList of(std::vector<PhoneSnapshot> snapshots) {
        std::vector<Row> rows;
        rows.reserve(snapshots.size());
        for (PhoneSnapshot& snapshot : snapshots)
            rows.push_back(std::make_shared<const PhoneSnapshot>(std::move(snapshot)));
        return PhoneSnapshotList(std::move(rows));
    }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const PhoneSnapshot& operator[](std::size_t i) const { return *rows_[i]; }
    const PhoneSnapshot& at(std::size_t i) const { return *rows_.at(i); }
    const PhoneSnapshot& front() const { return *rows_.front(); }
    const PhoneSnapshot& back() const { return *rows_.back(); }
    const_iterator begin() const { return const_iterator(rows_.begin()); }
    const_iterator end() const { return const_iterator(rows_.end()); }

    // The shared rows themselves.
    const std::vector<Row>& rows() const { return rows_; }
    const Row& row(std::size_t i) const { return rows_[i]; }
    // A copy of every snapshot, for a caller that wants to change them.
    std::vector<PhoneSnapshot> snapshots() const {
        std::vector<PhoneSnapshot> copies;
        copies.reserve(rows_.size());
        for (const Row& row : rows_) copies.push_back(*row);
        return copies;
    }

    // Rows compare by pointer first, by value only where the pointers differ.
    friend bool operator==(const PhoneSnapshotList& a, const PhoneSnapshotList& b) {
        if (a.rows_.size() != b.rows_.size()) return false;
        for (std::size_t i = 0; i < a.rows_.size(); ++i) {
            if (a.rows_[i] != b.rows_[i] && !(*a.rows_[i] == *b.rows_[i])) return false;
        }
        return true;
    }

private:
    std::vector<Row> rows_;
};

}  // namespace vesk
