/*
 * Works out when a relay room ends and phrases that moment for the operator. The end is the
 * earlier of two deadlines, and the flag saying which one won travels with it into the sentence,
 * where it adds the hint that use by a device can postpone the end. The sentence counts minutes
 * when the end is near and otherwise gives a clock time in the chosen ICU locale and time zone.
 */
#include "ControllerCore/Relay/RelayRoomLifetime.hpp"

#include "ControllerCore/Link/CalendarDay.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk {
namespace {

using Seconds = std::chrono::duration<double>;

RelayRoomLifetime::Date afterSeconds(RelayRoomLifetime::Date date, double seconds) {
    return date + std::chrono::duration_cast<RelayRoomLifetime::Date::duration>(Seconds(seconds));
}

// A UDate is a double of milliseconds since the Unix epoch, so the clock's own tick is converted
// here.
UDate icuDate(RelayRoomLifetime::Date date) {
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

// A null format gives an empty string. The zone is set explicitly because ICU creates formats in
// the process's default zone.
std::string formattedExpiry(icu::DateFormat* format, const icu::TimeZone& zone, RelayRoomLifetime::Date date) {
    if (!format) return {};
    format->setTimeZone(zone);
    icu::UnicodeString text;
    format->format(icuDate(date), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

// Created at 08:00 with last activity at 10:00, the room ends idle at 02:00 the next day; activity
// at 16:00 or later leaves the hard end at 08:00.
RelayRoomLifetime::Expiry RelayRoomLifetime::expiry(Date createdAt, std::optional<Date> lastActivityAt) {
    const Date hardEnd = afterSeconds(createdAt, maximumLifetime);
    if (!lastActivityAt) return {.end = hardEnd, .isIdle = false};
    const Date idleEnd = afterSeconds(*lastActivityAt, idleLifetime);
    if (idleEnd < hardEnd) return {.end = idleEnd, .isIdle = true};
    return {.end = hardEnd, .isIdle = false};
}

RelayExpiryCalendar RelayExpiryCalendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    std::string zoneName;
    if (zone) zone->getID(zoneID).toUTF8String(zoneName);
    return {icu::Locale::getDefault().getName(), zoneName};
}

RelayRoomExpiryLine RelayRoomExpiryLine::make(RelayRoomLifetime::Date end, bool isIdle, RelayRoomLifetime::Date now,
                                              const RelayExpiryCalendar& calendarChoice) {
    const double remaining = Seconds(end - now).count();
    const std::string suffix = isIdle ? " unless a device uses it first" : "";

    // Must precede the warning test, which a negative remainder would also pass and so read as
    // "less than a minute".
    if (remaining <= 0) {
        return {.text = "This room has reached its time limit. Create a new room and have the devices join it.",
                .isWarning = true};
    }
    if (remaining < RelayRoomLifetime::warningWindow) {
        // The cast rounds down: 119 s reads "1 min", 59 s gives 0 and reads "less than a minute".
        const auto minutes = static_cast<long long>(remaining / 60);
        const std::string phrase = minutes < 1 ? "less than a minute" : std::to_string(minutes) + " min";
        if (isIdle) return {.text = "Room ends in " + phrase + suffix + ".", .isWarning = true};
        return {.text = "Room ends in " + phrase +
                        ". Create a new room before then; every device will need the new code.",
                .isWarning = true};
    }

    const icu::Locale locale(calendarChoice.locale.c_str());
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendarChoice.timeZone)));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone->clone(), locale, status));
    std::unique_ptr<icu::DateFormat> timeFormat(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    const std::string time = formattedExpiry(timeFormat.get(), *zone, end);

    std::string phrase;
    // The status test comes first because a failed creation leaves no calendar to dereference; the
    // dated wording is then used.
    if (U_SUCCESS(status) && CalendarDay::same(*calendar, icuDate(now), icuDate(end))) {
        phrase = "at " + time;
    } else {
        bool tomorrow = false;
        if (U_SUCCESS(status)) {
            calendar->setTime(icuDate(now), status);
            // Steps a calendar day, not 24 hours, so "tomorrow" stays right when a clock change
            // makes a day shorter or longer.
            calendar->add(UCAL_DATE, 1, status);
            const UDate nextDay = calendar->getTime(status);
            tomorrow = U_SUCCESS(status) && CalendarDay::same(*calendar, nextDay, icuDate(end));
        }
        if (tomorrow) {
            phrase = "tomorrow at " + time;
        } else {
            std::unique_ptr<icu::DateFormat> dateFormat(
                icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
            phrase = formattedExpiry(dateFormat.get(), *zone, end) + " at " + time;
        }
    }
    return {.text = "Room ends " + phrase + suffix + ".", .isWarning = false};
}

}  // namespace vesk
