/*
 * Checks the texts and choices around the transport controls: who receives commands, which warning
 * comes first, what the next cue is and which route speeds are offered. Most cases are tables fed
 * to a make function whose result is compared field by field or as a whole. Names are ordered by
 * the default ICU locale, which is state shared by the whole process, so tests that depend on it
 * set it through a scoped guard. The order of the checks inside each make function matters, since
 * several rows meet more than one condition.
 */
#include "RemoteSurfaceModel/Presentation/RemoteCommandScopePresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteFocusedTransport.hpp"
#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRecipientCueSummary.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// Runs a block under another default ICU locale, restoring the previous one.
class RemoteCommandScopeLocale {
public:
    // The previous locale is copied in the initializer list, before the body replaces the default.
    // Later tests in the same process would otherwise sort by whichever locale ran last.
    explicit RemoteCommandScopeLocale(const char* locale) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
    }
    ~RemoteCommandScopeLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    // A copy would restore the old locale a second time, possibly while another guard is still
    // active.
    RemoteCommandScopeLocale(const RemoteCommandScopeLocale&) = delete;
    RemoteCommandScopeLocale& operator=(const RemoteCommandScopeLocale&) = delete;

private:
    icu::Locale previous_;
};

using RemoteCommandScopeNames = std::vector<std::string>;

// Case is ignored but accents are not, and names that compare equal must keep their input order,
// so the sort has to be stable. Digits are compared one by one: "Phone 10" comes before "Phone 2"
// because 1 sorts before 2.
TEST(RemoteCommandScopeNameOrder, SortedByTheCurrentLocaleIgnoringCaseAndKeepingTies) {
    struct Case {
        const char* locale;
        RemoteCommandScopeNames names;
        RemoteCommandScopeNames expected;
    };
    const Case cases[] = {
        // A lower-case name can precede a capitalised one: not code point order.
        {"en_US", {"Beta", "alpha"}, {"alpha", "Beta"}},
        {"en_US", {"Zelda", "\u00d6land", "oak"}, {"oak", "\u00d6land", "Zelda"}},
        // Swedish puts Ö after Z.
        {"sv_SE", {"Zelda", "\u00d6land", "oak"}, {"oak", "Zelda", "\u00d6land"}},
        // Names that differ only in case are equal and keep their input order.
        {"en_US", {"phone", "PHONE", "Phone"}, {"phone", "PHONE", "Phone"}},
        {"sv_SE", {"Phone", "phone"}, {"Phone", "phone"}},
        // An accent is a difference of its own: the plain name first.
        {"en_US", {"R\u00e9sum\u00e9", "Resume", "resume"}, {"Resume", "resume", "R\u00e9sum\u00e9"}},
        // Digits compare as text in a list of names.
        {"en_US", {"Phone 2", "Phone 10"}, {"Phone 10", "Phone 2"}},
    };
    for (const Case& c : cases) {
        // The guard lives for one pass of the loop, so each row starts from the original default
        // locale.
        const RemoteCommandScopeLocale locale(c.locale);
        // The list is sorted in place, so a copy is needed to leave the constant case intact.
        RemoteCommandScopeNames sorted = c.names;
        RemoteNameCollation::sortNameList(sorted);
        EXPECT_EQ(sorted, c.expected) << c.locale << " " << c.names.front();
    }
    const RemoteCommandScopeLocale swedish("sv_SE");
    EXPECT_EQ(RemoteCommandScopePresentation::make("Hall", true, {"\u00d6land", "Zelda"}).keyboardBanner,
              "Computer keyboard is controlling Zelda, \u00d6land");
}

// The plural follows the checked count, so one checked device that is offline reads "0 of 1
// checked device". A count of zero or less gives the short text and drops the group name, and an
// empty group name is treated as no group.
TEST(RemoteCommandScopeSummary, LabelCountsCheckedAndConnectedDevices) {
    struct Case {
        std::int64_t checked;
        std::int64_t connected;
        std::optional<std::string> group;
        const char* label;
    };
    const Case cases[] = {
        {3, 1, "Stage Left", "Commands: Stage Left \u00b7 1 of 3 checked devices connected"},
        {3, 1, "", "Commands: 1 of 3 checked devices connected"},
        {1, 0, std::nullopt, "Commands: 0 of 1 checked device connected"},
        {4, 0, std::nullopt, "Commands: 0 of 4 checked devices connected"},
        {2, 2, std::nullopt, "Commands: 2 checked devices connected"},
        {1, 1, "Solo", "Commands: Solo \u00b7 1 checked device connected"},
        // More connected than checked (a count taken between two updates) reads as all connected.
        {2, 5, std::nullopt, "Commands: 2 checked devices connected"},
        {0, 0, "Stage Left", "Commands: No devices checked"},
        {-1, 0, std::nullopt, "Commands: No devices checked"},
    };
    for (const Case& c : cases) {
        // One name is made for each connected device so that list and count agree. The lower bound
        // of zero matters because a negative count would become a huge size in the cast.
        std::vector<std::string> names(static_cast<std::size_t>(std::max<std::int64_t>(c.connected, 0)), "Phone");
        EXPECT_EQ(RemoteCommandScopeSummary::make(c.checked, c.connected, names, c.group).label, c.label)
            << c.checked << " " << c.connected;
    }
}

// Only connected devices are named: with three checked and two connected, the third is not
// mentioned. Having nothing checked and having nothing connected are told apart by different
// texts.
TEST(RemoteCommandScopeSummary, AccessibilityTextNamesTheConnectedDevicesInNameOrder) {
    EXPECT_EQ(RemoteCommandScopeSummary::make(3, 2, {"Zed", "alpha"}, std::nullopt).recipientsAccessibilityText,
              "Checked devices: alpha, Zed");
    EXPECT_EQ(RemoteCommandScopeSummary::make(0, 0, {}, std::nullopt).recipientsAccessibilityText,
              "No devices checked");
    EXPECT_EQ(RemoteCommandScopeSummary::make(2, 0, {}, std::nullopt).recipientsAccessibilityText,
              "No checked devices connected");
}

// Both lines list the targets in name order without regard to case, so attic comes before Hall.
// With true as the second argument there is no mismatch to report and the line is absent.
TEST(RemoteCommandScopePresentation, BannerAndMismatchLine) {
    const auto both = RemoteCommandScopePresentation::make("Kitchen", false, {"Hall", "attic"});
    EXPECT_EQ(both.keyboardBanner, "Computer keyboard is controlling attic, Hall");
    EXPECT_EQ(both.sourceTargetMismatchLabel, "Status from Kitchen \u00b7 changes go to attic, Hall");

    const auto none = RemoteCommandScopePresentation::make("Kitchen", false, {});
    EXPECT_EQ(none.keyboardBanner, "Computer keyboard has no checked devices");
    EXPECT_EQ(none.sourceTargetMismatchLabel, "Status from Kitchen \u00b7 no devices checked");

    EXPECT_EQ(RemoteCommandScopePresentation::make("Hall", true, {"Hall"}).sourceTargetMismatchLabel, std::nullopt);
}

// The focused device is lan:a throughout. "Other" appears only when the single checked device is
// not the focused one; with several, the label gives the plain count whether or not lan:a is among
// them. The last row is limited to the focused device, so Hall counts as receiving although only
// lan:b is checked.
TEST(RemoteTransportTargetDisclosure, CommandLabelByCheckedDevices) {
    struct Case {
        std::set<std::string> checked;
        bool selectedOnly;
        const char* label;
        bool receives;
    };
    const Case cases[] = {
        {{}, false, "No devices checked for commands", false},
        {{"lan:a"}, false, "Commands go to this device", true},
        {{"lan:b"}, false, "Commands go to 1 other checked device", false},
        {{"lan:a", "lan:b"}, false, "Commands go to 2 checked devices", true},
        {{"lan:b", "lan:c", "relay:d"}, false, "Commands go to 3 checked devices", false},
        {{"lan:b"}, true, "Media controls affect only Hall", true},
    };
    for (const Case& c : cases) {
        const auto disclosure = RemoteTransportTargetDisclosure::make("Hall", "lan:a", c.checked, c.selectedOnly);
        EXPECT_EQ(disclosure.readoutLabel, "Status from Hall");
        EXPECT_EQ(disclosure.commandLabel, c.label);
        EXPECT_EQ(disclosure.focusedPhoneReceivesCommands, c.receives) << c.label;
    }
}

// The conditions are tried in a fixed order: no focused device, nothing checked, nothing
// connected, then a status source that differs from the targets. The first match supplies the
// warning, and only when none matches is it absent.
TEST(RemoteTransportDockPresentation, WarningAndHintFollowTheFirstMatchingCase) {
    using Dock = RemoteTransportDockPresentation;
    using Warning = Dock::Warning;
    struct Case {
        Dock::Inputs inputs;
        std::optional<Warning> warning;
        const char* hint;
    };
    // Kept as a named string because one row uses it as both warning and hint. It also has to
    // outlive the table, which stores a pointer to its characters.
    const std::string noSelection = "Select a device to inspect its status. Check a connected device to send actions.";
    // The first two rows have a connected target and still ask for a selection. In the third, the
    // mismatch text "ignored" must not show up, because an empty selection of targets is reported
    // first. The final flag switches the wording between Back with GO and Previous, Next with GO.
    const Case cases[] = {
        {{std::nullopt, 2, {"A"}, std::nullopt, std::nullopt, true},
         Warning{noSelection, "iphone", false},
         noSelection.c_str()},
        {{std::nullopt, 2, {"A"}, std::nullopt, std::nullopt, false},
         Warning{"Select a device to use Previous, Next, and GO.", "iphone", false},
         "Select a device to use Previous, Next, and GO."},
        {{"Hall", 0, {}, std::nullopt, "ignored", true},
         Warning{"Status is from Hall. Check at least one device to use Back and GO.", "info.circle.fill", false},
         "Status is from Hall. Check at least one device to use Back and GO."},
        {{"Hall", 2, {}, std::nullopt, std::nullopt, true},
         Warning{"Status is from Hall. No checked device is connected, so Back and GO are unavailable.",
                 "exclamationmark.triangle.fill", true},
         "GO has no connected checked devices."},
        {{"Hall", 2, {}, std::nullopt, std::nullopt, false},
         Warning{"Status is from Hall. No checked device is connected, so Previous, Next, and GO are unavailable.",
                 "exclamationmark.triangle.fill", true},
         "GO has no connected checked devices."},
        {{"Hall", 2, {"Attic"}, std::nullopt, "Status from Hall \u00b7 changes go to Attic", true},
         Warning{"Status from Hall \u00b7 changes go to Attic", "info.circle", false},
         "Status from Hall \u00b7 changes go to Attic. GO advances the connected checked devices."},
        {{"Hall", 1, {"Hall"}, std::nullopt, std::nullopt, true},
         std::nullopt,
         "GO performs the next action on connected checked devices."},
        {{"Hall", 1, {"Hall"}, std::nullopt, std::nullopt, false},
         std::nullopt,
         "GO advances the connected checked devices. Its label comes from the focused device."},
    };
    for (const Case& c : cases) {
        const Dock dock = Dock::make(c.inputs);
        EXPECT_EQ(dock.warning, c.warning) << c.hint;
        EXPECT_EQ(dock.goAccessibilityHint, c.hint);
        // This flag depends on the connected names alone, so it is true even in the rows where no
        // device is selected.
        EXPECT_EQ(dock.hasConnectedCommandTargets, !c.inputs.connectedNames.empty()) << c.hint;
    }
}

// The connected count is taken from the number of names: one name against three checked gives "1
// of 3". Empty inputs still produce a source line.
TEST(RemoteTransportDockPresentation, SourceAndScopeLines) {
    const auto focused = RemoteTransportDockPresentation::make({"Hall", 3, {"Hall"}, "Left", std::nullopt, true});
    EXPECT_EQ(focused.sourceLabel, "Status from: Hall");
    EXPECT_EQ(focused.scopeSummary, RemoteCommandScopeSummary::make(3, 1, {"Hall"}, "Left"));
    EXPECT_EQ(focused.scopeSummary.label, "Commands: Left \u00b7 1 of 3 checked devices connected");
    EXPECT_EQ(RemoteTransportDockPresentation::make({}).sourceLabel, "Status from: No device selected");
}

// The offline count is checked minus connected, so 3 and 1 give "2 of 3". The total is left out
// when all are offline, and there is no text at all when the difference is zero.
TEST(RemoteCommandScope, CheckedDevicesOfflineText) {
    EXPECT_EQ(checkedDevicesOfflineText(3, 0), "3 checked devices offline");
    EXPECT_EQ(checkedDevicesOfflineText(1, 0), "1 checked device offline");
    EXPECT_EQ(checkedDevicesOfflineText(3, 1), "2 of 3 checked devices offline");
    EXPECT_EQ(checkedDevicesOfflineText(2, 2), std::nullopt);
    EXPECT_EQ(checkedDevicesOfflineText(0, 0), std::nullopt);
}

// Texts are trimmed before they are compared, so padding does not make two equal cues look mixed.
// A cue that is blank after trimming counts as waiting. Because waiting outranks a mix, finding
// two different texts is not enough to settle the answer: the later entries still have to be
// looked at.
TEST(RemoteRecipientCueSummary, CombinesTheCheckedDevicesCues) {
    using D = RemoteRecipientCueDescriptor;
    using S = RemoteRecipientCueSummary;
    const auto action = [](std::string text) { return D{D::Action{std::move(text)}}; };
    struct Case {
        std::vector<D> descriptors;
        S expected;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{}, {S::None{}}, std::nullopt},
        {{action("  Phone Rings\n"), action("Phone Rings")}, {S::Shared{"Phone Rings"}}, "Phone Rings"},
        {{action("Phone Rings"), action("Message")}, {S::Mixed{}}, "Mixed next actions"},
        {{action("Phone Rings"), D{D::WaitingForState{}}}, {S::Waiting{}}, "Waiting for target state"},
        // Waiting wins over a mix met earlier.
        {{action("A"), action("B"), action(" \t")}, {S::Waiting{}}, "Waiting for target state"},
    };
    for (const Case& c : cases) {
        const S summary = S::make(c.descriptors);
        EXPECT_EQ(summary, c.expected) << c.text.value_or("<none>");
        EXPECT_EQ(summary.text(), c.text);
    }
}

// Case, blanks, underscores and line breaks are dropped from the surface word before it is
// compared, so "Driver_Navigation\n" and "driver navigation" become the same word. A state with
// route playback is settled before that step, which is why "messages" can still give navigation.
TEST(RemoteFocusedTransport, RoutePlaybackFirstThenTheSurfaceWordsLetters) {
    using T = RemoteFocusedTransport;
    const WireMapsTelemetry playing = WireMapsTelemetry::make(false, 0.4, 2.0);
    struct Case {
        std::string surface;
        std::optional<WireMapsTelemetry> maps;
        T expected;
    };
    const Case cases[] = {
        {"  Maps", std::nullopt, {T::MapsViewing{}}},
        {"Driver_Navigation\n", std::nullopt, {T::MapsViewing{}}},
        {"driver navigation", std::nullopt, {T::MapsViewing{}}},
        {"messages", playing, {T::MapsNavigation{playing}}},
        {"messages", std::nullopt, {T::None{}}},
        // Letters outside ASCII are kept, so they do not fold into a maps word.
        {"Mapsé", std::nullopt, {T::None{}}},
        {"", std::nullopt, {T::None{}}},
    };
    for (const Case& c : cases) {
        WireState state;
        state.surface = c.surface;
        state.maps = c.maps;
        EXPECT_EQ(T::make(state), c.expected) << c.surface;
    }
    // A missing state gives the same answer as a surface that matches nothing.
    EXPECT_EQ(T::make(std::nullopt), T{T::None{}});
}

// The speed is limited to the range 0.1 to 16 and then merged into the presets, so 40 becomes 16
// and is added after 8. Values that are not finite are sorted out before the limits apply:
// negative infinity gives 1, not 0.1.
TEST(RemoteRouteSpeed, OptionsReadoutAndCurrentSpeed) {
    struct Case {
        double speed;
        std::vector<double> multipliers;
        double current;
        const char* readout;
        const char* accessibility;
    };
    // A speed very close to a preset takes that preset instead of adding an option: 0.2496 is
    // 0.0004 away and becomes 0.25, while 2.0006 is 0.0006 away and is inserted after 2.
    const std::vector<double> presets{0.25, 0.5, 1, 2, 4, 8};
    // The percentage is rounded to a whole number, so 0.125 reads 13% and 2.0006 reads 200%, the
    // same as its neighbour 2.
    const Case cases[] = {
        {1.5, {0.25, 0.5, 1, 1.5, 2, 4, 8}, 1.5, "Speed 150%", "150 percent"},
        {0.05, {0.1, 0.25, 0.5, 1, 2, 4, 8}, 0.1, "Speed 10%", "10 percent"},
        {1e-300, {0.1, 0.25, 0.5, 1, 2, 4, 8}, 0.1, "Speed 10%", "10 percent"},
        {40, {0.25, 0.5, 1, 2, 4, 8, 16}, 16, "Speed 1600%", "1600 percent"},
        {1e300, {0.25, 0.5, 1, 2, 4, 8, 16}, 16, "Speed 1600%", "1600 percent"},
        {std::numeric_limits<double>::quiet_NaN(), presets, 1, "Speed 100%", "100 percent"},
        {std::numeric_limits<double>::infinity(), presets, 1, "Speed 100%", "100 percent"},
        {-std::numeric_limits<double>::infinity(), presets, 1, "Speed 100%", "100 percent"},
        {2.0003, presets, 2, "Speed 200%", "200 percent"},
        {0.2496, presets, 0.25, "Speed 25%", "25 percent"},
        // Just outside the tolerance the speed gets an option of its own.
        {2.0006, {0.25, 0.5, 1, 2, 2.0006, 4, 8}, 2.0006, "Speed 200%", "200 percent"},
        {0.125, {0.125, 0.25, 0.5, 1, 2, 4, 8}, 0.125, "Speed 13%", "13 percent"},
    };
    for (const Case& c : cases) {
        const std::optional<RemoteRouteSpeed> speed = RemoteRouteSpeed::make(c.speed);
        // The rows below dereference the result, so the test has to stop here if there is none.
        ASSERT_TRUE(speed.has_value());
        EXPECT_EQ(speed->readout, c.readout) << c.speed;
        EXPECT_EQ(speed->accessibilityValue, c.accessibility) << c.speed;
        std::vector<double> multipliers;
        int currentCount = 0;
        for (const RemoteRouteSpeed::Option& option : speed->options) {
            multipliers.push_back(option.multiplier);
            EXPECT_EQ(option.title, WireMapsSpeed::percentText(option.multiplier));
            if (option.isCurrent) {
                ++currentCount;
                EXPECT_NEAR(option.multiplier, c.current, 0.0005) << c.speed;
            }
        }
        EXPECT_EQ(multipliers, c.multipliers) << c.speed;
        // There must be exactly one current option, even when an inserted speed sits right beside
        // a preset with the same title.
        EXPECT_EQ(currentCount, 1) << c.speed;
    }
    // A missing speed gives no control at all, unlike a speed that is not a number, which falls
    // back to 100%.
    EXPECT_EQ(RemoteRouteSpeed::make(std::nullopt), std::nullopt);
    // The inserted 1.5 lands after 0.25, 0.5 and 1, which makes it the option at index 3.
    EXPECT_EQ(RemoteRouteSpeed::make(1.5)->options[3].title, "150%");
}

}  // namespace
}  // namespace vesk
