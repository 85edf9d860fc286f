#pragma once

#include <array>
#include <string>
#include <string_view>

// Take recording on the phone.
namespace vesk::WireTakeRecording {

inline constexpr std::string_view feature = "record-take-v1";

// How long a phone may take to answer recordTake and finishTake, in seconds.
inline constexpr double recordTakeAnswerLifetime = 60;
inline constexpr double finishTakeAnswerLifetime = 180;

// The rates offered for recording, in frames per second; a state that is
// built reports no other.
inline constexpr std::array<double, 4> frameRates{23.976, 24, 25, 30};

// The rate for display in the user's current locale: 0 to 3 fraction digits,
// no trailing zeros, no grouping ("23.976", "24" in English). Displays put
// " fps" after it.
std::string frameRateText(double rate);

// The same in the named ICU locale ("de_DE").
std::string frameRateText(double rate, const std::string& localeName);

}  // namespace vesk::WireTakeRecording
