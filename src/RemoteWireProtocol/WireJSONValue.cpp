#include "RemoteWireProtocol/WireJSONValue.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <algorithm>

namespace vesk {

WireJSONObject::WireJSONObject(std::initializer_list<WireJSONMember> members) {
    for (const WireJSONMember& member : members) set(member.key, member.value);
}

std::size_t WireJSONObject::lowerBound(std::string_view key) const {
    const auto it = std::lower_bound(
        members_.begin(), members_.end(), key,
        [](const WireJSONMember& m, std::string_view k) { return WireCanonicalJSON::utf16Precedes(m.key, k); });
    return static_cast<std::size_t>(it - members_.begin());
}

const WireJSONValue* WireJSONObject::find(std::string_view key) const {
    const std::size_t i = lowerBound(key);
    return i < members_.size() && members_[i].key == key ? &members_[i].value : nullptr;
}

WireJSONValue* WireJSONObject::find(std::string_view key) {
    return const_cast<WireJSONValue*>(std::as_const(*this).find(key));
}

void WireJSONObject::set(std::string key, WireJSONValue value) {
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
