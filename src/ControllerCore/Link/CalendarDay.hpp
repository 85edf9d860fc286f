#pragma once

#include <unicode/calendar.h>

// Day arithmetic in the calendar, locale and time zone that a date is shown in.
namespace vesk::CalendarDay {

// Whether two instants fall on the same day as the calendar names it in its time zone: the same era, extended
// year and day of the year. The extended year numbers years straight through, where the era year starts again
// with each era (the Japanese calendar's). False when the calendar cannot tell.
bool same(icu::Calendar& calendar, UDate a, UDate b);

}  // namespace vesk::CalendarDay
