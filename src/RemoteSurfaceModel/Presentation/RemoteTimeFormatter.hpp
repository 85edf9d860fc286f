#pragma once

#include "ControllerCore/Engine/PhonePresentation.hpp"

#include <unicode/datefmt.h>

#include <chrono>
#include <memory>
#include <string>

namespace vesk {

// A time of day the way a locale writes hours and minutes (ICU's best pattern
// for the skeleton "jmm"): "9:41 PM" in en_US (ICU puts U+202F before the day
// period), "21:41" in de_DE. Formatting is not safe from two threads at once.
class RemoteTimeFormatter {
public:
    using Date = std::chrono::system_clock::time_point;

    explicit RemoteTimeFormatter(const PhoneDateContext& context);
    ~RemoteTimeFormatter();
    RemoteTimeFormatter(const RemoteTimeFormatter&) = delete;
    RemoteTimeFormatter& operator=(const RemoteTimeFormatter&) = delete;

    std::string text(Date date) const;
    const PhoneDateContext& context() const { return context_; }

    // The formatter of one place that shows times, for the computer's current
    // locale and time zone: made on first use and made again only when either
    // has changed. Each use site keeps its own (a function-local static).
    class UseSite {
    public:
        std::string text(Date date);

    private:
        std::unique_ptr<RemoteTimeFormatter> formatter_;
    };

private:
    PhoneDateContext context_;
    std::unique_ptr<icu::DateFormat> format_;
};

}  // namespace vesk
