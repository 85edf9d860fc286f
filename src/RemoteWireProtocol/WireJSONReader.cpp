#include "RemoteWireProtocol/WireJSONReader.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace vesk {
namespace {

// Objects up to this size are searched member by member.
constexpr std::size_t wireJSONReaderScannedMembers = 64;

// Where a key was last found, by the address of the key's text. A record
// asks for its keys from the same places in its code, with text that stays
// where it is, in objects of much the same shape each time; so where a key
// was found the last time is mostly where it is again, even when the record
// does not read in key order. A guess is only ever taken after its key is
// compared with the member's.
class WireJSONKeyPlaces {
public:
    std::size_t& of(std::string_view key) { return places_[WireCanonicalJSON::textSlot<slotCount>(key.data())]; }

private:
    static constexpr std::size_t slotCount = 256;
    std::array<std::size_t, slotCount> places_{};
};

WireJSONKeyPlaces& keyPlaces() {
    thread_local WireJSONKeyPlaces places;
    return places;
}

}  // namespace

WireJSONReader::WireJSONReader(const WireJSONValue& value) : object_(value.object()) {
    if (object_ == nullptr) fail("", "expected object");
}

const WireJSONValue* WireJSONReader::search(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    // The member after the last one found is tried inline already. A record
    // that asks whether a member is there and then reads it asks again for
    // the one last found.
    const std::size_t count = object_->size();
    if (count == 0) return nullptr;
    const WireJSONMember* members = &*object_->begin();
    if (next_ > 0 && WireCanonicalJSON::sameKey(members[next_ - 1].key, key)) return &members[next_ - 1].value;
    std::size_t& place = keyPlaces().of(key);
    if (place < count && WireCanonicalJSON::sameKey(members[place].key, key)) {
        next_ = place + 1;
        return &members[place].value;
    }
    // A record that reads in another order finds its members in a small
    // object faster by walking on from there, wrapping round, than by a search
    // that compares keys in UTF-16 order: most keys differ in length.
    if (count <= wireJSONReaderScannedMembers) {
        for (std::size_t step = 0; step < count; ++step) {
            std::size_t i = next_ + step;
            if (i >= count) i -= count;
            if (WireCanonicalJSON::sameKey(members[i].key, key)) {
                place = i;
                next_ = i + 1;
                return &members[i].value;
            }
        }
        return nullptr;
    }
    const WireJSONMember* found = object_->findMember(key);
    if (found == nullptr) return nullptr;
    place = static_cast<std::size_t>(found - members);
    next_ = place + 1;
    return &found->value;
}

const WireJSONValue* WireJSONReader::required(std::string_view key) {
    if (failure_) return nullptr;
    const WireJSONValue* value = member(key);
    if (value == nullptr) fail(std::string(key), "missing");
    return value;
}

void WireJSONReader::take(std::string_view key, const WireJSONValue& value, std::string& out) {
    if (const std::string* text = value.string()) {
        out = *text;
    } else {
        fail(std::string(key), "expected string");
    }
}

void WireJSONReader::take(std::string_view key, const WireJSONValue& value, double& out) {
    if (const double* number = value.number()) {
        out = *number;
    } else {
        fail(std::string(key), "expected number");
    }
}

void WireJSONReader::take(std::string_view key, const WireJSONValue& value, std::int64_t& out) {
    if (const std::optional<std::int64_t> whole = integer(value)) {
        out = *whole;
    } else {
        fail(std::string(key), "expected integer");
    }
}

void WireJSONReader::take(std::string_view key, const WireJSONValue& value, bool& out) {
    if (const bool* flag = value.boolean()) {
        out = *flag;
    } else {
        fail(std::string(key), "expected bool");
    }
}

std::optional<std::int64_t> WireJSONReader::integer(const WireJSONValue& value) {
    const double* number = value.number();
    // Only a whole number inside the signed 64-bit range converts without loss
    // or undefined behaviour; 2^63 itself is already outside.
    constexpr double limit = 9223372036854775808.0;
    if (number == nullptr || std::trunc(*number) != *number || *number < -limit || *number >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

void WireJSONReader::fail(std::string path, std::string problem) {
    if (!failure_) failure_ = WireDecodingError{std::move(path), std::move(problem)};
}

void WireJSONReader::failNested(std::string_view key, const WireDecodingError& inner) {
    fail(inner.path.empty() ? std::string(key) : std::string(key) + "." + inner.path, inner.problem);
}

}  // namespace vesk
