#include "ControllerCore/Link/PhoneID.hpp"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace vesk {

namespace {

// Code points of the NFC form. Text that ICU cannot normalise (it never fails
// on well-formed input) is compared as it stands.
std::u32string nfcCodePoints(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString normalized = U_SUCCESS(status) ? nfc->normalize(source, status) : source;
    if (U_FAILURE(status)) normalized = source;
    std::u32string result;
    result.reserve(static_cast<std::size_t>(normalized.length()));
    for (int32_t i = 0; i < normalized.length(); i = normalized.moveIndex32(i, 1)) {
        result.push_back(static_cast<char32_t>(normalized.char32At(i)));
    }
    return result;
}

bool isPhoneIDASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view PhoneID::rawValue(Route route) {
    switch (route) {
        case Route::lan:
            return "lan";
        case Route::relay:
            return "relay";
    }
    return "lan";
}

std::optional<PhoneID::Route> PhoneID::routeFromRawValue(std::string_view text) {
    if (text == "lan") return Route::lan;
    if (text == "relay") return Route::relay;
    return std::nullopt;
}

std::string PhoneID::description() const {
    std::string text(rawValue(route));
    text += ':';
    text += value;
    return text;
}

std::optional<PhoneID> PhoneID::fromDescription(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<Route> route = routeFromRawValue(text.substr(0, colon));
    if (!route) return std::nullopt;
    std::string_view value = text.substr(colon + 1);
    if (value.empty()) return std::nullopt;
    return PhoneID{*route, std::string(value)};
}

std::strong_ordering operator<=>(const PhoneID& a, const PhoneID& b) {
    if (a == b) return std::strong_ordering::equal;
    // The route word decides first: "lan:" and "relay:" differ in their first
    // letter, which no normalisation touches.
    if (a.route != b.route) return a.route == PhoneID::Route::lan ? std::strong_ordering::less
                                                                  : std::strong_ordering::greater;
    // ASCII is its own NFC form, so plain bytes give the same order without
    // ICU; engine tables and presses sort such ids all the time.
    if (isPhoneIDASCII(a.value) && isPhoneIDASCII(b.value)) {
        return a.value < b.value ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    const std::u32string left = nfcCodePoints(a.description());
    const std::u32string right = nfcCodePoints(b.description());
    if (left != right) return left < right ? std::strong_ordering::less : std::strong_ordering::greater;
    // Canonically equal but different bytes: fall back to the bytes so that the
    // order stays strict and agrees with equality.
    return a.description() < b.description() ? std::strong_ordering::less : std::strong_ordering::greater;
}

}  // namespace vesk
