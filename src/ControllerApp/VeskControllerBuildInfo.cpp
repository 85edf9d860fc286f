/*
 * Turns the text macros set by the build into the application's name, its versions and two
 * addresses. An empty name or version becomes a missing value, and the readers put a fallback in
 * its place. The addresses have no fallback: each is checked at its first use, and one that fails
 * ends the process. Results are kept in function statics, so the references handed out stay good
 * while the program runs.
 */
#include "ControllerApp/VeskControllerBuildInfo.hpp"

#include <cstdio>
#include <cstdlib>

#if !defined(VESK_PRIVACY_PAGE_URL) || !defined(VESK_SUPPORT_EMAIL) || !defined(VESK_DISPLAY_NAME) || \
    !defined(VESK_SHORT_VERSION) || !defined(VESK_BUILD_VERSION)
#error "the application's names, versions and addresses must be set by the build"
#endif

namespace vesk::VeskControllerBuildInfo {
namespace {

std::optional<std::string> buildSetting(const char* text) {
    std::string value = text;
    if (value.empty()) return std::nullopt;
    return value;
}

// An optional that holds an empty string also takes the fallback, which matters for BundleValues
// filled in without buildSetting.
std::string valueOr(const std::optional<std::string>& value, const char* fallback) {
    return value && !value->empty() ? *value : std::string(fallback);
}

// A wrong setting is the deployment's fault: stop before any window shows it.
[[noreturn]] void refuseSetting(const char* what) {
    std::fprintf(stderr, "VeskController: the %s set by the build is not usable\n", what);
    std::abort();
}

// One address, nothing a mail link could carry besides it (no query, no second address, no spaces).
bool isPlainMailAddress(const std::string& address) {
    const std::size_t at = address.find('@');
    // Both sides of the '@' need a character: "@b" fails because at is 0, and "a@" because at + 1
    // equals the size, 2.
    if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return false;
    if (address.find('@', at + 1) != std::string::npos) return false;
    for (const char c : address) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_' || c == '+' || c == '@';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

const BundleValues& BundleValues::fromBuild() {
    static const BundleValues values{.displayName = buildSetting(VESK_DISPLAY_NAME),
                                     .shortVersion = buildSetting(VESK_SHORT_VERSION),
                                     .buildVersion = buildSetting(VESK_BUILD_VERSION)};
    return values;
}

std::string displayName(const BundleValues& values) {
    return valueOr(values.displayName, fallbackDisplayName);
}
std::string shortVersion(const BundleValues& values) {
    return valueOr(values.shortVersion, fallbackShortVersion);
}
std::string buildVersion(const BundleValues& values) {
    return valueOr(values.buildVersion, fallbackBuildVersion);
}

std::string versionLine(const BundleValues& values) {
    std::string line = "Version ";
    line += shortVersion(values);
    line += " (";
    line += buildVersion(values);
    line += ")";
    return line;
}

const std::string& privacyPageURL() {
    static const std::string url = [] {
        const std::string text = VESK_PRIVACY_PAGE_URL;
        // The prefix is 8 characters long, so a size of 8 or less means that nothing follows it.
        // The match is case-sensitive.
        if (text.rfind("https://", 0) != 0 || text.size() <= 8) refuseSetting("privacy page address");
        return text;
    }();
    return url;
}

const std::string& supportEmailAddress() {
    static const std::string address = [] {
        const std::string text = VESK_SUPPORT_EMAIL;
        if (!isPlainMailAddress(text)) refuseSetting("support mail address");
        return text;
    }();
    return address;
}

// The query goes in as given, with no percent-encoding here, and the '?' is written even before an
// empty query.
std::string supportMailLink(const std::string& query) {
    std::string link = "mailto:";
    link += supportEmailAddress();
    link += "?";
    link += query;
    return link;
}

}  // namespace vesk::VeskControllerBuildInfo
