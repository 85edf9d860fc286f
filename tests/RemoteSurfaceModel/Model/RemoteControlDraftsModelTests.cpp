// The picture controls over the real engine with fake links: what the
// controls show, what each device is sent and when, and how edits give way
// to the devices' reports.

#include "RemoteSurfaceModel/Presentation/RemoteGradingReadout.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace vesk {
namespace {

using namespace vesk::testing;
using Model = RemoteControllerSurfaceModel;
using ModelAccess = RemoteControllerSurfaceModelTestAccess;

constexpr double draftsNaN = std::numeric_limits<double>::quiet_NaN();

struct DraftsRig {
    SurfaceTestRig rig;
    std::map<PhoneID, std::shared_ptr<FakeLinkChannel>> channels;
    std::unique_ptr<Model> model;
    std::int64_t seq = 1;

    explicit DraftsRig(const std::vector<PhoneID>& phones) {
        for (const PhoneID& phone : phones) channels[phone] = rig.linkPhone(phone, "Phone " + phone.value);
        model = rig.makeModel();
        for (const PhoneID& phone : phones) model->setControlled(phone.description(), true);
    }

    // Both clocks move together, as they do in the running program.
    void advance(double seconds) {
        rig.clock->advance(seconds);
        rig.scheduler->advance(seconds);
    }

    std::vector<WireColorGrading> gradingsSentTo(const PhoneID& phone) const {
        std::vector<WireColorGrading> sent;
        for (const WireFrame& frame : channels.at(phone)->sent) {
            const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
            if (!request) continue;
            if (const auto* grading = std::get_if<WireCommand::SetColorGrading>(&request->request.command.payload)) {
                sent.push_back(grading->grading);
            }
        }
        return sent;
    }
    // VFX settings are cue-timed, so a phone without clock sync has them
    // refused by the engine; what counts here is that the model sent them.
    std::size_t vfxSendsTo(const PhoneID& phone) const {
        std::size_t count = 0;
        for (const CommandRecordRef& record : rig.engine->ledger().allRecordsForPhone(phone)) {
            if (record->kind == WireCommandKind::setVFXSettings) ++count;
        }
        return count;
    }

    // The device reports a state of its own.
    void report(const PhoneID& phone, WireColorGrading grading, std::optional<WireVFXSettings> vfx = std::nullopt) {
        WireState state = phoneStateFor("Phone " + phone.value, ++seq);
        state.colorGrading = grading;
        state.vfxSettings = vfx;
        ControllerCoreTestAccess::deliver(*rig.engine, phone, WireFrame{WireFrame::State{state}}, rig.clock->now());
    }

    void reportBrightness(const PhoneID& phone, double level, std::optional<bool> clicks = std::nullopt) {
        WireState state = phoneStateFor("Phone " + phone.value, ++seq);
        state.brightness = level;
        state.keyboardClicks = clicks;
        ControllerCoreTestAccess::deliver(*rig.engine, phone, WireFrame{WireFrame::State{state}}, rig.clock->now());
    }

    const RemoteControlDraft<WireColorGrading>& grading(const PhoneID& phone) const {
        return ModelAccess::gradingDrafts(*model).at(phone.description());
    }
};

TEST(RemoteControlDraftsModel, SliderSendsAreThrottledPerDeviceWithOneTrailingSend) {
    const PhoneID near = lanPhone("a");
    const PhoneID far = relayPhone("b");
    DraftsRig drafts({near, far});

    // The first change after a quiet interval goes out at once to each device,
    // and the engine publishes the sends once.
    int publications = 0;
    const auto counting = drafts.rig.engine->phones().subscribe([&](const PhoneSnapshotList&) { ++publications; });
    drafts.model->setGradingValue(RemoteGradingField::contrast, 0.1);
    ASSERT_EQ(drafts.gradingsSentTo(near).size(), 1u);
    ASSERT_EQ(drafts.gradingsSentTo(far).size(), 1u);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(drafts.gradingsSentTo(near)[0].contrast, 0.1);

    drafts.advance(0.03);
    drafts.model->setGradingValue(RemoteGradingField::contrast, 0.2);
    drafts.advance(0.03);
    drafts.model->setGradingValue(RemoteGradingField::contrast, 0.3);
    EXPECT_EQ(drafts.gradingsSentTo(near).size(), 1u);

    // The nearby device gets one trailing send with the latest value at 0.1 s.
    drafts.advance(0.039);
    EXPECT_EQ(drafts.gradingsSentTo(near).size(), 1u);
    drafts.advance(0.002);
    ASSERT_EQ(drafts.gradingsSentTo(near).size(), 2u);
    EXPECT_EQ(drafts.gradingsSentTo(near)[1].contrast, 0.3);
    EXPECT_EQ(drafts.gradingsSentTo(far).size(), 1u);

    // The relay device waits out its own 1 s interval, then gets the latest.
    drafts.advance(0.9);
    ASSERT_EQ(drafts.gradingsSentTo(far).size(), 2u);
    EXPECT_EQ(drafts.gradingsSentTo(far)[1].contrast, 0.3);

    // Quiet again: nothing more goes out.
    drafts.advance(2);
    EXPECT_EQ(drafts.gradingsSentTo(near).size(), 2u);
    EXPECT_EQ(drafts.gradingsSentTo(far).size(), 2u);
}

TEST(RemoteControlDraftsModel, TheSendThrottleForgetsDevicesThatLeave) {
    const PhoneID stays = lanPhone("a");
    DraftsRig drafts({stays});
    const auto leave = [&](const PhoneID& phone) {
        ControllerCoreTestAccess::dropLink(*drafts.rig.engine, phone, PeerSessionClose::dead(), true, false);
        drafts.rig.engine->publish();
    };

    // Phones come and go over a long day, each moved by a slider while there,
    // each leaving with a trailing send still waiting.
    for (int n = 0; n < 20; ++n) {
        const std::string value = "visitor-" + std::to_string(n);
        const PhoneID visitor = n % 2 == 0 ? lanPhone(value) : relayPhone(value);
        drafts.channels[visitor] = drafts.rig.linkPhone(visitor, "Visitor");
        drafts.model->setControlled(visitor.description(), true);
        drafts.model->setGradingValue(RemoteGradingField::contrast, 0.1 * (n % 5));
        drafts.advance(0.01);
        drafts.model->setGradingValue(RemoteGradingField::contrast, 0.5);
        EXPECT_EQ(ModelAccess::gradingThrottledDeviceCount(*drafts.model), 2u);
        leave(visitor);
        EXPECT_EQ(ModelAccess::gradingThrottledDeviceCount(*drafts.model), 1u) << value;
        drafts.advance(1.5);
    }

    // A relay device back within its interval starts quiet: its first change goes out at once.
    const PhoneID far = relayPhone("b");
    drafts.channels[far] = drafts.rig.linkPhone(far, "Far");
    drafts.model->setControlled(far.description(), true);
    drafts.model->setGradingValue(RemoteGradingField::saturation, 0.2);
    ASSERT_EQ(drafts.gradingsSentTo(far).size(), 1u);
    leave(far);
    drafts.advance(0.3);
    drafts.channels[far] = drafts.rig.linkPhone(far, "Far");
    ASSERT_TRUE(drafts.model->controlledIDs().value().contains(far.description()));
    // (The engine may resend what the old link left unanswered; only the new change counts here.)
    const std::size_t before = drafts.gradingsSentTo(far).size();
    drafts.model->setGradingValue(RemoteGradingField::saturation, 0.4);
    ASSERT_EQ(drafts.gradingsSentTo(far).size(), before + 1);
    EXPECT_EQ(drafts.gradingsSentTo(far).back().saturation, 0.4);
}

TEST(RemoteControlDraftsModel, AWholeGradingGoesAtOnceAndCancelsATrailingSend) {
    const PhoneID near = lanPhone("a");
    DraftsRig drafts({near});
    drafts.model->setGradingValue(RemoteGradingField::saturation, 0.5);
    drafts.advance(0.02);
    drafts.model->setGradingValue(RemoteGradingField::saturation, 0.6);
    ASSERT_EQ(drafts.gradingsSentTo(near).size(), 1u);

    WireColorGrading given = WireColorGrading::neutral;
    given.brightness = 0.7;
    given.contrast = 5;
    drafts.model->setColorGrading(given);
    const auto sent = drafts.gradingsSentTo(near);
    ASSERT_EQ(sent.size(), 2u);
    // Clamped as the wire carries it, the grading's own brightness always 0.
    EXPECT_EQ(sent[1].contrast, 1);
    EXPECT_EQ(sent[1].brightness, 0);
    EXPECT_EQ(sent[1].saturation, 0);

    drafts.advance(1);
    EXPECT_EQ(drafts.gradingsSentTo(near).size(), 2u);
}

TEST(RemoteControlDraftsModel, UnconfirmedEditsFallBackAfterTheLastSendEvenWithTheWallClockSteppedBack) {
    const PhoneID near = lanPhone("a");
    DraftsRig drafts({near});
    drafts.model->setGradingValue(RemoteGradingField::gamma, 1.5);
    EXPECT_EQ(drafts.model->colorGrading().value().gamma, 1.5);

    // A wall clock stepped back an hour has no say in edit ages.
    drafts.rig.wallNow -= std::chrono::hours(1);
    drafts.advance(3.0);
    EXPECT_EQ(drafts.model->colorGrading().value().gamma, 1.5);
    drafts.advance(0.11);
    EXPECT_EQ(drafts.model->colorGrading().value().gamma, 1);
    EXPECT_FALSE(drafts.grading(near).hasEdits());
}

TEST(RemoteControlDraftsModel, ADifferentReportIsKeptAsideUntilTheEditAges) {
    const PhoneID near = lanPhone("a");
    DraftsRig drafts({near});
    drafts.model->setGradingValue(RemoteGradingField::temperature, 0.4);

    WireColorGrading older = WireColorGrading::neutral;
    older.temperature = 0.1;
    drafts.advance(1);
    drafts.report(near, older);
    EXPECT_EQ(drafts.model->colorGrading().value().temperature, 0.4);
    EXPECT_EQ(drafts.grading(near).lastReport().temperature, 0.1);

    older.contrast = 0.2;  // another report, now past the hold
    drafts.advance(2);
    drafts.report(near, older);
    EXPECT_EQ(drafts.model->colorGrading().value().temperature, 0.1);
}

TEST(RemoteControlDraftsModel, ValuesAreClampedOnceAsTheWireCarriesThem) {
    struct Case {
        RemoteGradingField field;
        double given;
        double clamped;
    };
    const Case cases[] = {
        {RemoteGradingField::contrast, draftsNaN, 0},
        {RemoteGradingField::contrast, -3, -1},
        {RemoteGradingField::contrast, 3, 1},
        {RemoteGradingField::gamma, draftsNaN, 1},
        {RemoteGradingField::gamma, 0.1, 0.5},
        {RemoteGradingField::gamma, 9, 2},
        {RemoteGradingField::whitePoint, -0.5, 0},
        {RemoteGradingField::temperature, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        const PhoneID near = lanPhone("a");
        DraftsRig drafts({near});
        const auto member = gradingMember(c.field);
        drafts.model->setGradingValue(c.field, c.given);

        EXPECT_EQ(drafts.model->colorGrading().value().*member, c.clamped) << c.given;
        EXPECT_EQ(drafts.grading(near).value().*member, c.clamped) << c.given;
        ASSERT_EQ(drafts.gradingsSentTo(near).size(), 1u);
        EXPECT_EQ(drafts.gradingsSentTo(near)[0].*member, c.clamped) << c.given;

        // The device taking the clamped value releases the edit at once.
        WireColorGrading taken = WireColorGrading::neutral;
        taken.*member = c.clamped;
        drafts.advance(0.2);
        drafts.report(near, taken);
        EXPECT_FALSE(drafts.grading(near).hasEdits()) << c.given;
    }
}

TEST(RemoteControlDraftsModel, TheGradingBrightnessSliderStandsForAScreenLevel) {
    const std::pair<double, double> cases[] = {
        {-0.25, 0.75}, {0, 1}, {0.6, 1}, {-1, 0}, {-4, 0}, {draftsNaN, 0},
    };
    for (const auto& [value, level] : cases) {
        EXPECT_EQ(RemotePictureDrafts::brightnessLevelForGradingValue(value), level) << value;
    }
    // It is no grading edit: nothing is drafted or sent as a grading.
    const PhoneID near = lanPhone("a");
    DraftsRig drafts({near});
    drafts.model->setGradingValue(RemoteGradingField::brightness, -0.5);
    EXPECT_TRUE(drafts.gradingsSentTo(near).empty());
    EXPECT_FALSE(drafts.grading(near).hasEdits());
}

TEST(RemoteControlDraftsModel, NoCheckedDeviceStillShowsTheValueAndSendsNothing) {
    const PhoneID near = lanPhone("a");
    DraftsRig drafts({near});
    drafts.model->setControlled(near.description(), false);
    drafts.model->setGradingValue(RemoteGradingField::contrast, 0.3);
    EXPECT_TRUE(drafts.gradingsSentTo(near).empty());
}

TEST(RemoteControlDraftsModel, ForcedVFXStampsTheColoursAndPresetAndSendsAtOnce) {
    const PhoneID near = lanPhone("a");
    DraftsRig drafts({near});
    drafts.report(near, WireColorGrading::neutral, WireVFXSettings{});
    ASSERT_TRUE(ModelAccess::vfxDrafts(*drafts.model).contains(near.description()));
    const WireVFXSettings shown = drafts.model->vfxSettings().value();

    drafts.model->applyVFXSettingsForced(shown, true);
    const auto& vfx = ModelAccess::vfxDrafts(*drafts.model).at(near.description());
    EXPECT_TRUE(vfx.isHeld(&WireVFXSettings::backgroundPreset));
    EXPECT_TRUE(vfx.isHeld(&WireVFXSettings::backgroundColor));
    EXPECT_TRUE(vfx.isHeld(&WireVFXSettings::markerColor));
    EXPECT_FALSE(vfx.isHeld(&WireVFXSettings::markerShape));
    EXPECT_FALSE(vfx.isHeld(&WireVFXSettings::markerSize));
    EXPECT_EQ(drafts.vfxSendsTo(near), 1u);

    // Unforced, an unchanged setting stamps nothing; a changed one is held.
    drafts.advance(3.2);
    WireVFXSettings changed = shown;
    changed.markersEnabled = !shown.markersEnabled;
    drafts.model->applyVFXSettings(changed);
    const auto& after = ModelAccess::vfxDrafts(*drafts.model).at(near.description());
    EXPECT_FALSE(after.isHeld(&WireVFXSettings::backgroundPreset));
    EXPECT_TRUE(after.isHeld(&WireVFXSettings::markersEnabled));
    EXPECT_EQ(drafts.vfxSendsTo(near), 2u);
}

TEST(RemoteBrightnessHolds, AHoldStandsUntilTheDeviceReportsItOrAgesOut) {
    const PhoneID a = lanPhone("a");
    const PhoneID b = lanPhone("b");
    DraftsRig drafts({a, b});
    ModelAccess::recordBrightnessHolds(*drafts.model, {a, b}, 0.4);
    EXPECT_EQ(drafts.model->brightnessReadout(), (RemoteBrightnessReadout{0.4, false}));

    // Within 0.001 counts as taken; b still holds its pressed level.
    drafts.advance(0.5);
    drafts.reportBrightness(a, 0.4003);
    EXPECT_EQ(ModelAccess::brightnessHoldCount(*drafts.model), 1u);
    EXPECT_EQ(drafts.model->brightnessReadout(), (RemoteBrightnessReadout{0.4003, false}));

    // b never answers: about 3.1 s after the press it shows its report again.
    drafts.advance(2.55);
    EXPECT_EQ(ModelAccess::brightnessHoldCount(*drafts.model), 1u);
    drafts.advance(0.06);
    EXPECT_EQ(ModelAccess::brightnessHoldCount(*drafts.model), 0u);
    EXPECT_EQ(drafts.model->brightnessReadout(), (RemoteBrightnessReadout{0.4003, true}));
}

TEST(RemoteBrightnessHolds, OneReleaseTaskWakesAfterTheLatestPress) {
    const PhoneID a = lanPhone("a");
    DraftsRig drafts({a});
    drafts.advance(1);  // let the model's own start-up work settle
    for (int press = 0; press < 3; ++press) {
        ModelAccess::recordBrightnessHolds(*drafts.model, {a}, 0.2 + 0.1 * press);
        if (press < 2) drafts.advance(1);
    }
    // A later press replaces the device's hold and the release task.
    EXPECT_EQ(drafts.model->brightnessReadout().level, 0.4);
    drafts.advance(3.05);
    EXPECT_EQ(ModelAccess::brightnessHoldCount(*drafts.model), 1u);
    drafts.advance(0.1);
    EXPECT_EQ(ModelAccess::brightnessHoldCount(*drafts.model), 0u);
    EXPECT_EQ(drafts.model->brightnessReadout().level, 1);
}

TEST(RemoteBrightnessHolds, PressedLevelsAreHeldAsTheWireSendsThem) {
    const std::pair<double, double> cases[] = {{draftsNaN, 0}, {-0.5, 0}, {1.7, 1}, {0.25, 0.25}};
    for (const auto& [pressed, held] : cases) {
        const PhoneID a = lanPhone("a");
        DraftsRig drafts({a});
        ModelAccess::recordBrightnessHolds(*drafts.model, {a}, pressed);
        EXPECT_EQ(drafts.model->brightnessReadout().level, held) << pressed;

        // The brightness press itself holds the clamped level and goes to the device (brightness is cue-timed,
        // so a phone without clock sync has it refused by the engine: the ledger shows it was sent).
        DraftsRig pressedRig({a});
        pressedRig.model->setBrightness(pressed);
        EXPECT_EQ(pressedRig.model->brightnessReadout().level, held) << pressed;
        std::size_t brightnessRecords = 0;
        for (const CommandRecordRef& record : pressedRig.rig.engine->ledger().allRecordsForPhone(a)) {
            if (record->kind == WireCommandKind::setBrightness) ++brightnessRecords;
        }
        EXPECT_EQ(brightnessRecords, 1u) << pressed;
    }
}

TEST(RemoteBrightnessHolds, ReadoutMixesOnlyBeyondHalfAThousandth) {
    struct Case {
        double first;
        double second;
        bool mixed;
    };
    const Case cases[] = {{0.5, 0.5004, false}, {0.5, 0.501, true}, {0.3, 0.3, false}};
    for (const Case& c : cases) {
        const PhoneID a = lanPhone("a");
        const PhoneID b = lanPhone("b");
        DraftsRig drafts({a, b});
        drafts.reportBrightness(a, c.first);
        drafts.reportBrightness(b, c.second);
        EXPECT_EQ(drafts.model->brightnessReadout(), (RemoteBrightnessReadout{c.first, c.mixed})) << c.second;
    }
}

TEST(RemoteBrightnessHolds, WithoutCheckedDevicesTheSelectedOneOrFullIsShown) {
    const PhoneID a = lanPhone("a");
    DraftsRig drafts({a});
    drafts.reportBrightness(a, 0.6, std::nullopt);
    drafts.model->setControlled(a.description(), false);
    EXPECT_EQ(drafts.model->brightnessReadout(), (RemoteBrightnessReadout{0.6, false}));
    // A state without the clicks flag says nothing about it, not false.
    EXPECT_EQ(ModelAccess::peerKeyboardClicksFlag(*drafts.model, a.description()), std::nullopt);
    EXPECT_EQ(ModelAccess::peerMutedFlag(*drafts.model, a.description()), false);
    EXPECT_EQ(ModelAccess::peerMutedFlag(*drafts.model, "lan:nobody"), std::nullopt);

    SurfaceTestRig empty;
    EXPECT_EQ(empty.makeModel()->brightnessReadout(), (RemoteBrightnessReadout{1.0, false}));
}

TEST(RemoteDeviceFlags, AggregatesReadEveryCheckedDeviceThroughItsReader) {
    const auto flagged = [](const std::string& name, bool on, std::optional<bool> clicks) {
        WireState state = stateNamed(name);
        state.isMuted = on;
        state.isVFXMode = !on;
        state.isBlackScreen = on;
        state.keyboardClicks = clicks;
        return state;
    };
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    syncPeers(*model, {snapshotOf(lanPhone("a"), flagged("Ana", true, true), "A"),
                       snapshotOf(lanPhone("b"), flagged("Bea", false, std::nullopt), "B"),
                       snapshotOf(lanPhone("o"), flagged("Oz", true, true), "O",
                                  PhoneLinkStatus{PhoneLinkStatus::Offline{std::nullopt}})});

    using Agg = RemoteBooleanAggregate;
    struct Case {
        std::set<std::string> checked;
        Agg muted;
        Agg clicks;
        Agg vfx;
    };
    const Case cases[] = {
        {{}, Agg::unavailable, Agg::unavailable, Agg::unavailable},
        {{"lan:a"}, Agg::on, Agg::on, Agg::off},
        // A checked device that is offline still counts with what it last reported.
        {{"lan:a", "lan:o"}, Agg::on, Agg::on, Agg::off},
        // A state without the clicks flag leaves it unknown, not off.
        {{"lan:a", "lan:b"}, Agg::mixed, Agg::unknown, Agg::mixed},
        // A checked id without a peer has reported nothing.
        {{"lan:a", "lan:gone"}, Agg::unknown, Agg::unknown, Agg::unknown},
    };
    for (const Case& c : cases) {
        model->setControlledIDs(c.checked);
        std::string label;
        for (const std::string& id : c.checked) label += id + " ";
        EXPECT_EQ(model->muteAggregate(), c.muted) << label;
        EXPECT_EQ(model->keyboardClicksAggregate(), c.clicks) << label;
        EXPECT_EQ(model->vfxModeAggregate(), c.vfx) << label;
    }

    const std::pair<const char*, std::optional<bool>> blackScreens[] = {
        {"lan:a", true}, {"lan:b", false}, {"lan:o", true}, {"lan:gone", std::nullopt}};
    for (const auto& [id, black] : blackScreens) {
        EXPECT_EQ(ModelAccess::peerBlackScreenFlag(*model, id), black) << id;
        EXPECT_EQ(ModelAccess::peerVFXModeFlag(*model, id), black ? std::optional<bool>(!*black) : std::nullopt) << id;
    }
}

TEST(RemoteGradingReadout, TemperatureTextIsGuardedLikePercentText) {
    const std::pair<double, const char*> cases[] = {
        {0, "6500K"},         {0.5, "4350K"},     {-0.5, "8250K"},
        {1, "2200K"},         {-1, "10000K"},     {7, "2200K"},
        {draftsNaN, "6500K"}, {-1e300, "10000K"}, {std::numeric_limits<double>::infinity(), "6500K"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(RemoteGradingReadout::temperatureText(value), text) << value;
}

}  // namespace
}  // namespace vesk
