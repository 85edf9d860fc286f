#include "RemoteWireProtocol/WireJSONReader.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <cmath>

namespace vesk {
namespace {

// Objects up to this size are searched member by member.
constexpr std::size_t wireJSONReaderScannedMembers = 64;

}  // namespace

WireJSONReader::WireJSONReader(const WireJSONValue& value) : object_(value.object()) {
    if (object_ == nullptr) fail("", "expected object");
}

const WireJSONValue* WireJSONReader::member(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    // A record reading its members in the object's key order asks next for
    // the member after the last one found, and readOptional asks for that one
    // twice: trying those two first saves the search.
    const std::size_t count = object_->size();
    for (std::size_t i = next_ > 0 ? next_ - 1 : 0; i < count && i <= next_; ++i) {
        const WireJSONMember& candidate = object_->begin()[static_cast<std::ptrdiff_t>(i)];
        if (WireCanonicalJSON::sameKey(candidate.key, key)) {
            next_ = i + 1;
            return &candidate.value;
        }
    }
    // A record that reads in another order finds its members in a small
    // object faster by walking on from there, wrapping round, than by a search
    // that compares keys in UTF-16 order: most keys differ in length.
    if (count == 0) return nullptr;
    if (count <= wireJSONReaderScannedMembers) {
        const WireJSONMember* members = &*object_->begin();
        for (std::size_t step = 0; step < count; ++step) {
            std::size_t i = next_ + step;
            if (i >= count) i -= count;
            if (WireCanonicalJSON::sameKey(members[i].key, key)) {
                next_ = i + 1;
                return &members[i].value;
            }
        }
        return nullptr;
    }
    const WireJSONMember* found = object_->findMember(key);
    if (found == nullptr) return nullptr;
    next_ = static_cast<std::size_t>(found - &*object_->begin()) + 1;
    return &found->value;
}

const WireJSONValue* WireJSONReader::required(std::string_view key) {
    if (failure_) return nullptr;
    const WireJSONValue* value = member(key);
    if (value == nullptr) fail(std::string(key), "missing");
    return value;
}

void WireJSONReader::read(std::string_view key, std::string& out) {
    const WireJSONValue* value = required(key);
    if (value == nullptr) return;
    if (const std::string* text = value->string()) {
        out = *text;
    } else {
        fail(std::string(key), "expected string");
    }
}

void WireJSONReader::read(std::string_view key, double& out) {
    const WireJSONValue* value = required(key);
    if (value == nullptr) return;
    if (const double* number = value->number()) {
        out = *number;
    } else {
        fail(std::string(key), "expected number");
    }
}

void WireJSONReader::read(std::string_view key, std::int64_t& out) {
    const WireJSONValue* value = required(key);
    if (value == nullptr) return;
    if (const std::optional<std::int64_t> whole = integer(*value)) {
        out = *whole;
    } else {
        fail(std::string(key), "expected integer");
    }
}

void WireJSONReader::read(std::string_view key, bool& out) {
    const WireJSONValue* value = required(key);
    if (value == nullptr) return;
    if (const bool* flag = value->boolean()) {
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
