#pragma once

#include "ControllerCore/Engine/PhonePresentation.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The texts of one device's roster row that are not its status line.
namespace RemoteRosterRowPresentation {

using Date = std::chrono::system_clock::time_point;

// "Focus <name>", or "Connect <name> without clearing the checked devices".
std::string primaryActionLabel(bool focuses, std::string_view name);

// Why an offline device receives nothing, led by when it was last seen (a
// short timestamp relative to `now`, in the given locale and time zone).
std::string offlineExplanation(std::string_view name, std::optional<Date> lastSeen, Date now,
                               const PhoneDateContext& context);

// Why a device in Remote Mode receives nothing.
std::string remoteModeExplanation(std::string_view name);

// What the row reads to assistive technology, part by part.
struct AccessibilityParts {
    // "Focus", "Connect" or "Offline".
    std::string leadWord;
    std::string name;
    std::string statusText;
    bool isBlackedOut = false;
    bool isRelay = false;
    std::optional<std::string> holdText;
    // The frame rate while a take records.
    std::optional<double> recordingFrameRate;
    std::optional<std::string> actorTapRefusal;
    std::optional<std::string> extraLine;
    std::vector<std::string> furtherLines;
};

// The parts joined with ", "; a relay device is said to be one unless its
// name or its status already says so.
std::string accessibilityLabel(const AccessibilityParts& parts);

}  // namespace RemoteRosterRowPresentation

}  // namespace vesk
