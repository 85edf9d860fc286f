/*
 * Checks that CalendarDay::same decides by the calendar's own day in its own time zone, not by the
 * UTC date or the time elapsed. Each table row gives a locale, a zone and two instants written in
 * UTC, and the one test compares them in both orders. Several rows put the instants one minute
 * apart, across a local midnight.
 */
#include "ControllerCore/Link/CalendarDay.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vesk {
namespace {

// A UDate counts milliseconds since the start of 1970 in UTC, so the time zone of the machine
// running the test does not enter.
UDate utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    const std::chrono::sys_days days = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    const auto at = days + std::chrono::hours(hour) + std::chrono::minutes(minute);
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

std::unique_ptr<icu::Calendar> calendar(const char* locale, const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the raw time zone pointer, so nothing deletes it here.
    std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale(locale), status));
    EXPECT_TRUE(U_SUCCESS(status)) << locale;
    return made;
}

// Tokyo is nine hours ahead of UTC, so 14:59 UTC is 23:59 there and 15:00 the next midnight;
// Bangkok, seven hours ahead, turns at 17:00.
TEST(CalendarDay, TheDayIsTheCalendarsOwnInItsTimeZone) {
    const struct {
        const char* what;
        const char* locale;
        const char* zone;
        UDate a;
        UDate b;
        bool same;
    } cases[] = {
        // New York is five hours behind UTC in winter.
        {"across the new year, local", "en_US", "America/New_York", utc(2027, 1, 1, 4, 59), utc(2027, 1, 1, 5), false},
        {"one local day over two UTC dates", "en_US", "America/New_York", utc(2027, 1, 1, 5), utc(2027, 1, 2, 4, 59),
         true},
        {"the same day of the year a year on", "en_US", "UTC", utc(2026, 3, 1, 12), utc(2027, 3, 1, 12), false},
        {"leap day and the next", "en_GB", "UTC", utc(2028, 2, 29, 23, 59), utc(2028, 3, 1, 0), false},
        // Heisei 31 ended on 30 April 2019 and Reiwa 1 began on 1 May: the era year starts again at 1.
        {"across an era", "ja_JP@calendar=japanese", "Asia/Tokyo", utc(2019, 4, 30, 14, 59), utc(2019, 4, 30, 15),
         false},
        {"within the first era year", "ja_JP@calendar=japanese", "Asia/Tokyo", utc(2019, 4, 30, 15),
         utc(2019, 5, 1, 14, 59), true},
        {"across a year of the Buddhist era", "th_TH@calendar=buddhist", "Asia/Bangkok", utc(2026, 12, 31, 16, 59),
         utc(2026, 12, 31, 17), false},
    };
    for (const auto& c : cases) {
        const auto shown = calendar(c.locale, c.zone);
        // The check inside calendar() does not stop the test, so this one guards the dereference
        // below.
        ASSERT_TRUE(shown) << c.what;
        EXPECT_EQ(CalendarDay::same(*shown, c.a, c.b), c.same) << c.what;
        EXPECT_EQ(CalendarDay::same(*shown, c.b, c.a), c.same) << c.what;
    }
}

}  // namespace
}  // namespace vesk
