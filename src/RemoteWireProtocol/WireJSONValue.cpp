#include "RemoteWireProtocol/WireJSONValue.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace vesk {

WireJSONObject::WireJSONObject(std::initializer_list<WireJSONMember> members)
    : WireJSONObject(std::vector<WireJSONMember>(members)) {}

WireJSONObject::WireJSONObject(std::vector<WireJSONMember> members) {
    const auto precedes = [](const WireJSONMember& a, const WireJSONMember& b) {
        return WireCanonicalJSON::utf16Precedes(a.key, b.key);
    };
    const auto outOfOrder = [&](const WireJSONMember& a, const WireJSONMember& b) { return !precedes(a, b); };
    if (std::adjacent_find(members.begin(), members.end(), outOfOrder) == members.end()) {
        members_ = std::move(members);
        return;
    }
    // Sorting positions rather than members moves each member once. Records
    // have a few dozen members at most, which an insertion sort on the stack
    // puts in order without allocating; both sorts keep equal keys in the
    // order given.
    constexpr std::size_t fewMembers = 64;
    const std::size_t count = members.size();
    std::array<std::uint32_t, fewMembers> fewPositions;
    std::vector<std::uint32_t> manyPositions(count > fewMembers ? count : 0);
    const std::span<std::uint32_t> order(count > fewMembers ? manyPositions.data() : fewPositions.data(), count);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    const auto positionPrecedes = [&](std::uint32_t a, std::uint32_t b) { return precedes(members[a], members[b]); };
    if (count > fewMembers) {
        std::stable_sort(order.begin(), order.end(), positionPrecedes);
    } else {
        for (std::size_t i = 1; i < count; ++i) {
            const std::uint32_t position = order[i];
            std::size_t j = i;
            for (; j > 0 && positionPrecedes(position, order[j - 1]); --j) order[j] = order[j - 1];
            order[j] = position;
        }
    }
    members_.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + 1 < count && members[order[k + 1]].key == members[order[k]].key) continue;
        members_.push_back(std::move(members[order[k]]));
    }
}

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
    return const_cast<WireJSONValue*>(std::as_const(*this).find(key));
}

void WireJSONObject::set(std::string key, WireJSONValue value) {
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
    if (!members_.empty() && !WireCanonicalJSON::utf16Precedes(members_.back().key, key)) return false;
    members_.push_back(WireJSONMember{std::move(key), std::move(value)});
    return true;
}

bool operator==(const WireJSONObject& a, const WireJSONObject& b) {
    return a.members_ == b.members_;
}

}  // namespace vesk
