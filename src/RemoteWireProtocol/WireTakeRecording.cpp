#include "RemoteWireProtocol/WireTakeRecording.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace vesk::WireTakeRecording {

namespace {

std::string formatted(double rate, const icu::Locale& locale) {
    namespace number = icu::number;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = number::NumberFormatter::withLocale(locale)
                                        .precision(number::Precision::minMaxFraction(0, 3))
                                        .grouping(UNUM_GROUPING_OFF)
                                        .formatDouble(rate, status)
                                        .toString(status);
    if (U_FAILURE(status)) return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace

std::string frameRateText(double rate) {
    return formatted(rate, icu::Locale::getDefault());
}

std::string frameRateText(double rate, const std::string& localeName) {
    return formatted(rate, icu::Locale(localeName.c_str()));
}

}  // namespace vesk::WireTakeRecording
