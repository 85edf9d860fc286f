/*
 * Checks name ordering and clock texts against ICU's process-wide defaults. A guard object swaps
 * the default locale, and the time zone where asked, then puts both back at the end of its scope,
 * so one test can pass through several locales. Two orders are told apart: the roster compares
 * runs of digits as numbers, while joined name lists compare them as text. The formatter is
 * checked with an explicit context and through a use site that follows the defaults.
 */
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTimeFormatter.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace vesk {
namespace {

// Sets ICU's default locale (and optionally its time zone) for one test.
class RemoteNameCollationLocale {
public:
    // The old defaults are saved before the body replaces them. createDefault() returns a zone the
    // caller owns, and the destructor hands it on to adoptDefault(), which takes ownership, so
    // nothing here deletes it. Use the guard as a named local and do not copy it.
    explicit RemoteNameCollationLocale(const char* locale, const char* zone = nullptr)
        : locale_(icu::Locale::getDefault()), zone_(icu::TimeZone::createDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        if (zone) icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~RemoteNameCollationLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale_, status);
        icu::TimeZone::adoptDefault(zone_);
    }

private:
    icu::Locale locale_;
    icu::TimeZone* zone_;
};

// Strictly less: names the collator finds equivalent, such as "HERO" and "hero", give false both
// ways round.
bool rosterLess(std::string_view a, std::string_view b) {
    return RemoteNameCollation::rosterCollator().compare(a, b) == std::weak_ordering::less;
}

TEST(RemoteNameCollation, RosterOrderFollowsTheCurrentLocaleAndComparesNumbersByValue) {
    {
        const RemoteNameCollationLocale english("en_US");
        // As text "10" would come before "2". By value 2 is less than 10, and the differing case
        // of the P does not matter.
        EXPECT_TRUE(rosterLess("Phone 2", "phone 10"));
        EXPECT_TRUE(rosterLess("\u00D6sten", "Zoe"));
        EXPECT_EQ(RemoteNameCollation::rosterCollator().compare("HERO", "hero"), std::weak_ordering::equivalent);
    }
    {
        // Swedish puts Ö after Z: the collator is made again for the new locale.
        const RemoteNameCollationLocale swedish("sv_SE");
        EXPECT_TRUE(rosterLess("Zoe", "\u00D6sten"));
        EXPECT_TRUE(rosterLess("Phone 2", "Phone 10"));
        // The roster sorts by collation keys; they order as the collator does.
        const auto peer = [](std::string id, std::string name) {
            return RemotePeer::make(std::move(id), std::nullopt, std::move(name), std::nullopt, {}, std::nullopt,
                                    std::nullopt, std::nullopt, RemotePeer::ConnectionKind::localNetwork, {},
                                    std::nullopt);
        };
        std::vector<RemotePeer> peers{peer("lan:1", "\u00D6sten"), peer("lan:2", "phone 10"), peer("lan:3", "Zoe"),
                                      peer("lan:4", "Phone 2"), peer("lan:5", "\u00E5sa")};
        RemotePeer::sortForDisplay(peers);
        std::vector<std::string> names;
        for (const RemotePeer& p : peers) names.push_back(p.name);
        // Swedish has å and ö as letters after z, in that order. The ids run in another order than
        // the names, so sorting by id would not pass.
        EXPECT_EQ(names, (std::vector<std::string>{"Phone 2", "phone 10", "Zoe", "\u00E5sa", "\u00D6sten"}));
    }
}

TEST(RemoteNameCollation, NameListsIgnoreCaseKeepDigitsAsTextAndKeepTiesInOrder) {
    const RemoteNameCollationLocale english("en_US");
    // Here "10" comes before "2" because the character 1 is less than 2.
    EXPECT_EQ(RemoteNameCollation::joinedNameList({"phone 2", "Phone 10", "alpha", "ALPHA", "Beta"}),
              "alpha, ALPHA, Beta, Phone 10, phone 2");
    // An empty name sorts first and still gets its separator, so the text begins with the comma.
    EXPECT_EQ(RemoteNameCollation::joinedNameList({"B", ""}), ", B");
    EXPECT_EQ(RemoteNameCollation::joinedNameList({}), "");
}

TEST(RemoteTimeFormatter, WritesTheLocalesHourAndMinutes) {
    // 2026-12-17 21:41:30 UTC.
    const RemoteTimeFormatter::Date date{std::chrono::seconds(1797543690)};
    struct Case {
        PhoneDateContext context;
        std::string expected;
    };
    // The 30 seconds are dropped, not rounded up. Berlin is one hour ahead of UTC in December, and
    // Tokyo is nine, which gives 6:41 the next morning with no leading zero.
    const Case cases[] = {
        {{"en_US", "UTC"}, "9:41\u202FPM"},
        {{"de_DE", "UTC"}, "21:41"},
        {{"de_DE", "Europe/Berlin"}, "22:41"},
        {{"ja_JP", "Asia/Tokyo"}, "6:41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteTimeFormatter(c.context).text(date), c.expected) << c.context.locale;
    }
    // Declared outside both scopes, so that one use site lives through the change of locale and
    // has to notice it.
    RemoteTimeFormatter::UseSite site;
    {
        const RemoteNameCollationLocale english("en_US", "UTC");
        EXPECT_EQ(site.text(date), "9:41\u202FPM");
    }
    {
        const RemoteNameCollationLocale german("de_DE", "UTC");
        EXPECT_EQ(site.text(date), "21:41");
    }
}

}  // namespace
}  // namespace vesk
