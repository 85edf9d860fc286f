#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vesk {

// How long a relay room lives: at most a day from its creation, and at most sixteen hours after its last
// activity, whichever ends first.
namespace RelayRoomLifetime {

using Date = std::chrono::system_clock::time_point;

inline constexpr double maximumLifetime = 86400;
inline constexpr double idleLifetime = 57600;
// New activity is recorded (and the claim saved) only this long after the last recorded one.
inline constexpr double activityRefreshInterval = 900;
// Less than this left turns the expiry line into a warning.
inline constexpr double warningWindow = 3600;

struct Expiry {
    Date end;
    bool isIdle = false;
    friend bool operator==(const Expiry&, const Expiry&) = default;
};

// The idle end wins only when strictly earlier than the hard end.
Expiry expiry(Date createdAt, std::optional<Date> lastActivityAt);

}  // namespace RelayRoomLifetime

// The locale and time zone a room's end is shown in, as ICU names them ("en_US", "Europe/Paris").
struct RelayExpiryCalendar {
    std::string locale;
    std::string timeZone;
    // The user's own, from the environment.
    static RelayExpiryCalendar current();
};

// The sentence that tells the operator when the room ends.
struct RelayRoomExpiryLine {
    std::string text;
    bool isWarning = false;

    static RelayRoomExpiryLine make(RelayRoomLifetime::Date end, bool isIdle, RelayRoomLifetime::Date now,
                                    const RelayExpiryCalendar& calendar = RelayExpiryCalendar::current());

    friend bool operator==(const RelayRoomExpiryLine&, const RelayRoomExpiryLine&) = default;
};

}  // namespace vesk
