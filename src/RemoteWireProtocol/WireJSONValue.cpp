/*
 * Keeps an object's members in one vector, in strictly ascending key order with no key twice. The
 * constructors set up that order, the changing methods preserve it, and lowerBound depends on it
 * for its binary search. Pointers and references handed out point into the vector, so a later
 * insertion or erasure can invalidate them.
 */
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vesk {

WireJSONObject::WireJSONObject(std::initializer_list<WireJSONMember> members)
    : WireJSONObject(std::vector<WireJSONMember>(members)) {}

WireJSONObject::WireJSONObject(std::vector<WireJSONMember> members) : members_(std::move(members)) {
    // Comparing the UTF-8 bytes would give another order: U+1F600 starts with the unit D83D and so
    // precedes U+FFFD in UTF-16, yet its first byte F0 sorts after EF.
    const auto precedes = [](const WireJSONMember& a, const WireJSONMember& b) {
        return WireCanonicalJSON::utf16Precedes(a.key, b.key);
    };
    // Equal neighbours count as out of order too, so a list with a repeated key does not leave
    // early and reaches the pass that removes repeats.
    const auto outOfOrder = [&](const WireJSONMember& a, const WireJSONMember& b) { return !precedes(a, b); };
    if (std::adjacent_find(members_.begin(), members_.end(), outOfOrder) == members_.end()) return;
    // Records give a few dozen members at most, mostly in order but for a
    // few: an insertion sort in place puts them in order without another
    // array. Both sorts keep equal keys in the order given.
    constexpr std::size_t fewMembers = 64;
    const std::size_t count = members_.size();
    if (count > fewMembers) {
        std::stable_sort(members_.begin(), members_.end(), precedes);
    } else {
        for (std::size_t i = 1; i < count; ++i) {
            if (!precedes(members_[i], members_[i - 1])) continue;
            // Everything before i is sorted by now. Taking this member out leaves a gap that
            // later-sorting ones shift into: for b, c, a the c moves to slot 2, b to slot 1, and a
            // lands in slot 0.
            WireJSONMember moving = std::move(members_[i]);
            std::size_t j = i;
            for (; j > 0 && precedes(moving, members_[j - 1]); --j) members_[j] = std::move(members_[j - 1]);
            members_[j] = std::move(moving);
        }
    }
    // Of members that share a key, the last one given stays.
    std::size_t kept = 0;
    // Equal keys are adjacent after sorting, so a member is skipped when the next one shares its
    // key. From a=1, a=2, b=3 the first is passed over, a=2 goes to slot 0, b=3 to slot 1, and
    // kept ends at 2.
    for (std::size_t k = 0; k < count; ++k) {
        if (k + 1 < count && members_[k + 1].key == members_[k].key) continue;
        if (kept != k) members_[kept] = std::move(members_[k]);
        ++kept;
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(kept), members_.end());
}

// The index of the first member whose key does not precede the given one, or the size when there
// is none; callers check the bound before comparing keys.
std::size_t WireJSONObject::lowerBound(std::string_view key) const {
    const auto it = std::lower_bound(
        members_.begin(), members_.end(), key,
        [](const WireJSONMember& m, std::string_view k) { return WireCanonicalJSON::utf16Precedes(m.key, k); });
    return static_cast<std::size_t>(it - members_.begin());
}

const WireJSONMember* WireJSONObject::findMember(std::string_view key) const {
    const std::size_t i = lowerBound(key);
    return i < members_.size() && WireCanonicalJSON::sameKey(members_[i].key, key) ? &members_[i] : nullptr;
}

const WireJSONValue* WireJSONObject::find(std::string_view key) const {
    const WireJSONMember* member = findMember(key);
    return member != nullptr ? &member->value : nullptr;
}

WireJSONValue* WireJSONObject::find(std::string_view key) {
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<WireJSONValue*>(std::as_const(*this).find(key));
}

void WireJSONObject::set(std::string key, WireJSONValue value) {
    // Keys added in ascending order are appended without a search.
    if (members_.empty() || WireCanonicalJSON::utf16Precedes(members_.back().key, key)) {
        members_.push_back(WireJSONMember{std::move(key), std::move(value)});
        return;
    }
    const std::size_t i = lowerBound(key);
    if (i < members_.size() && members_[i].key == key) {
        members_[i].value = std::move(value);
        return;
    }
    members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(i),
                    WireJSONMember{std::move(key), std::move(value)});
}

WireJSONValue& WireJSONObject::operator[](std::string_view key) {
    const std::size_t i = lowerBound(key);
    if (i < members_.size() && members_[i].key == key) return members_[i].value;
    return members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(i), WireJSONMember{std::string(key), {}})
        ->value;
}

bool WireJSONObject::erase(std::string_view key) {
    const std::size_t i = lowerBound(key);
    if (i >= members_.size() || members_[i].key != key) return false;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool WireJSONObject::appendInOrder(std::string key, WireJSONValue value) {
    // An equal key is refused as well, so this never replaces a value as set does.
    if (!members_.empty() && !WireCanonicalJSON::utf16Precedes(members_.back().key, key)) return false;
    members_.push_back(WireJSONMember{std::move(key), std::move(value)});
    return true;
}

// Comparing position by position is enough, since equal sets of members stand in the same order
// however they were added.
bool operator==(const WireJSONObject& a, const WireJSONObject& b) {
    return a.members_ == b.members_;
}

}  // namespace vesk
