/*
 * Converts a relay credential to JSON bytes and back. Writing leaves out optional members that are
 * not set. Reading goes in stages, first the syntax, then the object, the three required texts and
 * at last the optional members, and stops at the first failure with a reason. Dates pass through a
 * pair of helpers that shift between Unix time and seconds counted from 2001, so both directions
 * must use the same offset.
 */
#include "ControllerCore/Relay/RelayCredential.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vesk {
namespace {

// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double referenceDateUnixSeconds = 978307200;

// A date before 2001 gives a negative number: Unix second 978307199 becomes -1. Fractions of a
// second are kept as far as a double holds them, so a date read back may differ slightly from the
// one saved.
double credentialDateNumber(RelayCredential::Date date) {
    const std::chrono::duration<double> sinceEpoch = date.time_since_epoch();
    return sinceEpoch.count() - referenceDateUnixSeconds;
}

std::optional<RelayCredential::Date> credentialDateFromNumber(double seconds) {
    // The limit applies to the shifted value: 9e9 seconds are 9e18 nanoseconds, just under the
    // 2^63 (about 9.22e18) at which a signed 64-bit count overflows. The finite test is needed as
    // well, because a comparison with NaN is false and would let it through.
    const double unixSeconds = seconds + referenceDateUnixSeconds;
    // Beyond a few hundred years either way the nanosecond clock would overflow; such a date is not a date.
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 9e9) return std::nullopt;
    return RelayCredential::Date(
        std::chrono::duration_cast<RelayCredential::Date::duration>(std::chrono::duration<double>(unixSeconds)));
}

Expected<std::string, std::string> requiredCredentialText(const nlohmann::json& document, const char* key) {
    const auto member = document.find(key);
    if (member == document.end()) return Unexpected(std::string("missing \"") + key + "\"");
    if (!member->is_string()) return Unexpected(std::string("\"") + key + "\" is not text");
    return member->get<std::string>();
}

}  // namespace

Bytes RelayCredential::toJSON() const {
    nlohmann::json document = nlohmann::json::object();
    document["code"] = code;
    document["peerId"] = peerId;
    document["token"] = token;
    if (createdAt) document["createdAt"] = credentialDateNumber(*createdAt);
    if (endRequested) document["endRequested"] = *endRequested;
    if (lastActivityAt) document["lastActivityAt"] = credentialDateNumber(*lastActivityAt);
    return bytesOf(document.dump());
}

Expected<RelayCredential, std::string> RelayCredential::fromJSON(ByteView bytes) {
    // The last argument turns exceptions off, so malformed input comes back as a discarded value
    // to test for instead of being thrown.
    const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return Unexpected(std::string("not JSON"));
    if (!document.is_object()) return Unexpected(std::string("not an object"));

    RelayCredential credential;
    for (auto [key, field] : {std::pair{"code", &credential.code}, std::pair{"peerId", &credential.peerId},
                              std::pair{"token", &credential.token}}) {
        auto text = requiredCredentialText(document, key);
        if (!text) return Unexpected(text.error());
        *field = std::move(*text);
    }
    for (auto [key, field] : {std::pair{"createdAt", &credential.createdAt},
                              std::pair{"lastActivityAt", &credential.lastActivityAt}}) {
        const auto member = document.find(key);
        if (member == document.end() || member->is_null()) continue;
        // Integers count as numbers too, so 0 and 0.0 both read as the start of 2001.
        if (!member->is_number()) return Unexpected(std::string("\"") + key + "\" is not a date");
        *field = credentialDateFromNumber(member->get<double>());
        if (!*field) return Unexpected(std::string("\"") + key + "\" is out of range");
    }
    if (const auto member = document.find("endRequested"); member != document.end() && !member->is_null()) {
        if (!member->is_boolean()) return Unexpected(std::string("\"endRequested\" is not a Boolean"));
        credential.endRequested = member->get<bool>();
    }
    return credential;
}

}  // namespace vesk
