#include "ControllerCore/Link/CalendarDay.hpp"

namespace vesk::CalendarDay {

bool same(icu::Calendar& calendar, UDate a, UDate b) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(a, status);
    const int32_t eraA = calendar.get(UCAL_ERA, status);
    const int32_t yearA = calendar.get(UCAL_EXTENDED_YEAR, status);
    const int32_t dayA = calendar.get(UCAL_DAY_OF_YEAR, status);
    calendar.setTime(b, status);
    const bool same = eraA == calendar.get(UCAL_ERA, status) && yearA == calendar.get(UCAL_EXTENDED_YEAR, status) &&
                      dayA == calendar.get(UCAL_DAY_OF_YEAR, status);
    return U_SUCCESS(status) && same;
}

}  // namespace vesk::CalendarDay
