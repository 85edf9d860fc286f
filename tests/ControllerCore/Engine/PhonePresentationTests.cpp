#include "ControllerCore/Engine/PhoneLinkStatus.hpp"
#include "ControllerCore/Engine/PhonePresentation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk {
namespace {

using Status = PhoneLinkStatus;
using Date = PhonePresentation::Date;

// Seconds after 2026-12-16 00:00 UTC.
Date december16(int hour, int minute) {
    return Date(std::chrono::seconds(1797379200 + hour * 3600 + minute * 60));
}

TEST(PhoneLinkStatus, TitlesAndTests) {
    struct Case {
        Status status;
        const char* title;
        bool connected;
        bool offline;
    };
    const Case cases[] = {
        {{Status::Offline{}}, "Offline", false, true},
        {{Status::Failed{"The device did not answer in time."}}, "The device did not answer in time.", false, false},
        {{Status::Available{}}, "Available", false, false},
        {{Status::Connecting{}}, "Connecting\u2026", false, false},
        {{Status::Syncing{}}, "Waiting for state\u2026", false, false},
        {{Status::Connected{}}, "Connected", true, false},
        {{Status::NotResponding{}}, "Not responding", true, false},
        {{Status::Reconnecting{}}, "Reconnecting\u2026", false, false},
        {{Status::Disconnected{}}, "Disconnected", false, false},
        {{Status::IdentityConflict{}}, "Conflicting device identity", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.title(), c.title);
        EXPECT_EQ(c.status.isConnected(), c.connected) << c.title;
        EXPECT_EQ(c.status.isOffline(), c.offline) << c.title;
    }
    const Status seen{Status::Offline{december16(9, 5)}};
    EXPECT_TRUE(seen.isOffline());
    EXPECT_TRUE(seen.title().starts_with("Offline \u2014 last seen ")) << seen.title();
    EXPECT_NE(seen, (Status{Status::Offline{}}));
    EXPECT_NE(seen, (Status{Status::Offline{december16(9, 6)}}));
    EXPECT_NE((Status{Status::Failed{"a"}}), (Status{Status::Failed{"b"}}));
}

TEST(PhonePresentation, OfflineLineShowsTheTimeAloneOnTheSameDay) {
    const PhoneDateContext london{.locale = "en_GB", .timeZone = "Europe/London"};
    const Date now = december16(15, 0);
    EXPECT_EQ(PhonePresentation::statusText(std::nullopt, now, london), "Offline");
    EXPECT_EQ(PhonePresentation::statusText(december16(9, 5), now, london), "Offline \u2014 last seen 09:05");
    EXPECT_EQ(PhonePresentation::shortTimestamp(december16(-15, -30), now, london), "15 Dec 2026, 08:30");

    // 23:30 and 00:30 UTC are different days in London and the same day in Tokyo.
    const PhoneDateContext tokyo{.locale = "en_GB", .timeZone = "Asia/Tokyo"};
    EXPECT_EQ(PhonePresentation::shortTimestamp(december16(-1, 30), december16(0, 30), london), "15 Dec 2026, 23:30");
    EXPECT_EQ(PhonePresentation::shortTimestamp(december16(-1, 30), december16(0, 30), tokyo), "08:30");

    // The locale's own conventions: a 12-hour clock and month-first dates.
    const PhoneDateContext newYork{.locale = "en_US", .timeZone = "America/New_York"};
    const std::string other = PhonePresentation::shortTimestamp(december16(-15, -30), now, newYork);
    EXPECT_TRUE(other.starts_with("Dec 15, 2026")) << other;
    EXPECT_NE(other.find("AM"), std::string::npos) << other;
}

TEST(PhonePresentation, ShortTagKeepsTheLastFourLettersOrDigits) {
    struct Case {
        const char* text;
        const char* tag;
    };
    const Case cases[] = {
        {"ab-12cd", "12CD"},
        {"peer-7f3e-9a1b", "9A1B"},
        {"ab", "AB"},
        {"---", ""},
        {"", ""},
        {"x-\xC3\xA9t\xC3\xA9", "X\xC3\x89T\xC3\x89"},                              // accented letters count
        {"x-e\xCC\x81t\xC3\xA9", "XE\xCC\x81T\xC3\x89"},                            // an accent keeps to its letter
        {"\xCE\xB1\xCE\xB2-\xD9\xA3\xD9\xA4", "\xCE\x91\xCE\x92\xD9\xA3\xD9\xA4"},  // Greek letters, Arabic digits
        {"a b\tc\n1!", "ABC1"},
        {"a1\r\nb2", "A1B2"},
        {"\xC3\xA9-abcd", "ABCD"},
    };
    for (const Case& c : cases) EXPECT_EQ(PhonePresentation::shortIDTag(c.text), c.tag) << c.text;
}

// Tags made at once on several threads read as they do on one.
TEST(PhonePresentationThreads, ShortTagsOnSeveralThreadsAtOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"x-e\xCC\x81t\xC3\xA9", "XE\xCC\x81T\xC3\x89"},
        {"\xCE\xB1\xCE\xB2-\xD9\xA3\xD9\xA4", "\xCE\x91\xCE\x92\xD9\xA3\xD9\xA4"},
        {"peer-\xC3\xA9-9a1b", "9A1B"},
    };
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < 300; ++round) {
                const auto& [text, tag] = cases[(round + t) % std::size(cases)];
                if (PhonePresentation::shortIDTag(text) != tag) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(PhonePresentation, NamesMatchIgnoringCaseAndAccents) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    const Case cases[] = {
        {"Phone", "PHONE", true},
        {"Caf\xC3\xA9", "cafe", true},
        {"Caf\xC3\xA9", "cafe\xCC\x81", true},
        {"stra\xC3\x9F"
         "e",
         "STRASSE", true},
        {"\xC4\xB0stanbul", "istanbul", true},
        {"\xC3\x85sa", "asa", true},
        {"Phone 2", "Phone 10", false},
        {"Phone", "Phone ", false},
        {"VeskPlayer", "VeskPlayer", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhonePresentation::namesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
        EXPECT_EQ(PhonePresentation::namesMatch(c.b, c.a), c.match) << c.b << " / " << c.a;
        // The folded forms agree, whether a name is plain ASCII or not.
        EXPECT_EQ(PhonePresentation::foldedName(c.a) == PhonePresentation::foldedName(c.b), c.match)
            << c.a << " / " << c.b;
    }
}

TEST(PhoneNameCollator, NumbersByValueAndCaseIgnored) {
    const PhoneNameCollator collator(std::string("en_US"));
    struct Case {
        const char* a;
        const char* b;
        std::weak_ordering order;
    };
    const Case cases[] = {
        {"Phone 2", "Phone 10", std::weak_ordering::less},
        {"Phone 10", "Phone 9", std::weak_ordering::greater},
        {"phone 2", "Phone 10", std::weak_ordering::less},
        {"Phone A", "phone a", std::weak_ordering::equivalent},
        {"alpha", "Beta", std::weak_ordering::less},
        {"Caf\xC3\xA9", "cafe\xCC\x81", std::weak_ordering::equivalent},
        {"Cafe", "Caf\xC3\xA9", std::weak_ordering::less},
        {"Phone 02", "Phone 3", std::weak_ordering::less},
    };
    for (const Case& c : cases) EXPECT_EQ(collator.compare(c.a, c.b), c.order) << c.a << " / " << c.b;

    // Under the C locale's POSIX order every capital would come before every small letter.
    const PhoneNameCollator posix(std::string("en_US_POSIX"));
    EXPECT_EQ(posix.compare("phone 2", "Phone 2"), std::weak_ordering::equivalent);
    EXPECT_EQ(posix.compare("apple", "Banana"), std::weak_ordering::less);
}

}  // namespace
}  // namespace vesk
