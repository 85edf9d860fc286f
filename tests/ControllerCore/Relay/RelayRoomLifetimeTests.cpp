/*
 * Checks when a relay room ends and which sentence announces it. The first test gives a creation
 * time and an optional second time to expiry() and compares both the end and the flag that says
 * whether idleness caused it. The others pass an end, that flag, a current time and a calendar to
 * make(). All times are fixed UTC instants, so the real clock and the machine's time zone play no
 * part.
 */
#include "ControllerCore/Relay/RelayRoomLifetime.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Date = RelayRoomLifetime::Date;

// The parts are read as UTC, and the clock part is added as plain durations on top of midnight.
Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0, int second = 0) {
    const std::chrono::sys_days days = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    return Date(days) + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

// New York is five hours behind UTC on the winter dates used here, so 15:00 UTC reads as 10:00.
const RelayExpiryCalendar newYork{"en_US", "America/New_York"};

TEST(RelayRoomLifetime, TheEarlierOfTheHardAndIdleEndsWinsTiesGoHard) {
    const Date created = utc(2026, 12, 16, 10);
    EXPECT_EQ(RelayRoomLifetime::expiry(created, std::nullopt), (RelayRoomLifetime::Expiry{utc(2026, 12, 17, 10), false}));
    EXPECT_EQ(RelayRoomLifetime::expiry(created, created), (RelayRoomLifetime::Expiry{utc(2026, 12, 17, 2), true}));
    // Idle time runs 16 hours: 18:00 plus 16 hours is 10:00 the next day, exactly the 24-hour hard
    // end, and the tie clears the idle flag.
    EXPECT_EQ(RelayRoomLifetime::expiry(created, utc(2026, 12, 16, 18)),
              (RelayRoomLifetime::Expiry{utc(2026, 12, 17, 10), false}));
    EXPECT_EQ(RelayRoomLifetime::expiry(created, utc(2026, 12, 16, 17, 59, 59)),
              (RelayRoomLifetime::Expiry{utc(2026, 12, 17, 9, 59, 59), true}));
}

TEST(RelayRoomExpiryLine, SentencesAtEachBoundary) {
    const Date now = utc(2026, 12, 16, 15);  // 10:00 in New York
    struct Case {
        std::chrono::seconds remaining;
        bool idle;
        const char* text;
        bool warning;
    };
    // Minutes are rounded down, so 3599 s gives 59 min. From 3600 s on, a clock time replaces the
    // countdown and the warning stops.
    const Case cases[] = {
        {0s, false, "This room has reached its time limit. Create a new room and have the devices join it.", true},
        {-5s, true, "This room has reached its time limit. Create a new room and have the devices join it.", true},
        {59s, true, "Room ends in less than a minute unless a device uses it first.", true},
        {59s, false,
         "Room ends in less than a minute. Create a new room before then; every device will need the new code.", true},
        {60s, true, "Room ends in 1 min unless a device uses it first.", true},
        {3599s, false, "Room ends in 59 min. Create a new room before then; every device will need the new code.", true},
        {3600s, false, "Room ends at 11:00\u202fAM.", false},
        {3600s, true, "Room ends at 11:00\u202fAM unless a device uses it first.", false},
    };
    for (const Case& c : cases) {
        const auto line = RelayRoomExpiryLine::make(now + c.remaining, c.idle, now, newYork);
        EXPECT_EQ(line.text, c.text) << c.remaining.count();
        EXPECT_EQ(line.isWarning, c.warning) << c.remaining.count();
    }
}

TEST(RelayRoomExpiryLine, NamesTomorrowOrTheDateInTheCalendarsTimeZone) {
    const Date elevenPM = utc(2026, 12, 17, 4);  // 23:00 on the 16th in New York
    // 05:05 UTC is 00:05 on the 17th in New York, just over an hour away but already the next
    // local day.
    EXPECT_EQ(RelayRoomExpiryLine::make(utc(2026, 12, 17, 5, 5), false, elevenPM, newYork).text,
              "Room ends tomorrow at 12:05\u202fAM.");
    EXPECT_EQ(RelayRoomExpiryLine::make(utc(2026, 12, 18, 17, 30), true, elevenPM, newYork).text,
              "Room ends Dec 18, 2026 at 12:30\u202fPM unless a device uses it first.");
    // The same instants in UTC fall on other days.
    EXPECT_EQ(RelayRoomExpiryLine::make(utc(2026, 12, 17, 5, 5), false, elevenPM, {"en_GB", "UTC"}).text,
              "Room ends at 05:05.");
    // Across the new year: the first of January is tomorrow, the second is named.
    const Date newYearsEve = utc(2027, 1, 1, 4);  // 23:00 on 31 December in New York
    EXPECT_EQ(RelayRoomExpiryLine::make(utc(2027, 1, 1, 6), false, newYearsEve, newYork).text,
              "Room ends tomorrow at 1:00\u202fAM.");
    EXPECT_EQ(RelayRoomExpiryLine::make(utc(2027, 1, 2, 6), false, newYearsEve, newYork).text,
              "Room ends Jan 2, 2027 at 1:00\u202fAM.");
}

}  // namespace
}  // namespace vesk
