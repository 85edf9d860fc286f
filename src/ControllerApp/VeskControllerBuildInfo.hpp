#pragma once

#include <optional>
#include <string>

namespace vesk {

// What the build says about the application: its name and versions, and the
// addresses the Help menu, the help page and About offer. The addresses are
// deployment settings, like the relay's; only https pages and one mail
// address can be built in.
namespace VeskControllerBuildInfo {

inline constexpr const char* fallbackDisplayName = "VeskController";
inline constexpr const char* fallbackShortVersion = "1.0";
inline constexpr const char* fallbackBuildVersion = "1";

// The three values as the build gives them; an empty setting is a missing value.
struct BundleValues {
    std::optional<std::string> displayName;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildVersion;

    static const BundleValues& fromBuild();
};

// Each value, or its fallback when it is missing.
std::string displayName(const BundleValues& values);
std::string shortVersion(const BundleValues& values);
std::string buildVersion(const BundleValues& values);
// "Version 0.1 (7)".
std::string versionLine(const BundleValues& values);

// The privacy page's https address.
const std::string& privacyPageURL();
// The support mail address (no "mailto:").
const std::string& supportEmailAddress();
// "mailto:" + the address + "?" + the query.
std::string supportMailLink(const std::string& query);

}  // namespace VeskControllerBuildInfo
}  // namespace vesk
