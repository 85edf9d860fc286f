#include "RemoteSurfaceModel/Presentation/RemoteTimeFormatter.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace vesk {

RemoteTimeFormatter::RemoteTimeFormatter(const PhoneDateContext& context) : context_(context) {
    const icu::Locale locale(context.locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) return;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("jmm"), status);
    if (U_FAILURE(status)) return;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return;
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(context.timeZone)));
    format_ = std::move(format);
}

RemoteTimeFormatter::~RemoteTimeFormatter() = default;

std::string RemoteTimeFormatter::text(Date date) const {
    if (!format_) return {};
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString formatted;
    format_->format(static_cast<UDate>(millis), formatted);
    std::string result;
    formatted.toUTF8String(result);
    return result;
}

std::string RemoteTimeFormatter::UseSite::text(Date date) {
    PhoneDateContext current = PhoneDateContext::current();
    if (!formatter_ || formatter_->context().locale != current.locale ||
        formatter_->context().timeZone != current.timeZone) {
        formatter_ = std::make_unique<RemoteTimeFormatter>(current);
    }
    return formatter_->text(date);
}

}  // namespace vesk
