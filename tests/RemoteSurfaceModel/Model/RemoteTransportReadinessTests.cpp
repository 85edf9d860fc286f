/*
 * Exercises the gates of the beat transport: which actions are open for the checked devices, what
 * their cues read, and when touch and key presses are taken. Phone snapshots enter through
 * syncPeers or a linked phone, targets are chosen by checking ids, and the tests then read the
 * model's answers. Shown windows and an open rename sheet are shared state that can close all the
 * menu gates at once, so the order of appear, begin, end and disappear calls matters. The key
 * monitor is driven through a recording double, where one shared token decides whether a press
 * still reaches the model.
 */
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using ModelAccess = RemoteControllerSurfaceModelTestAccess;

using testing::lanPhone;
using testing::snapshotOf;
using testing::stateNamed;

// The Beats menu and the shortcuts over what the command targets report.
struct TransportReadiness : ::testing::Test {
    // Declared before the model because the model's initializer calls makeModel on it, and members
    // are destroyed in reverse order, so the model goes first.
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model = rig.makeModel();
    const Uuid window = Uuid::random();

    // Device n is named "p" plus n and is checked under "lan:p" plus n; nullopt stands for a phone
    // that has not reported a state. Checks from an earlier call are not cleared here, so a caller
    // that wants exactly these targets clears them first.
    void devices(std::vector<std::optional<WireState>> states) {
        std::vector<PhoneSnapshot> snapshots;
        for (std::size_t n = 0; n < states.size(); ++n) {
            snapshots.push_back(snapshotOf(lanPhone("p" + std::to_string(n)), states[n]));
        }
        testing::syncPeers(*model, std::move(snapshots));
        for (std::size_t n = 0; n < states.size(); ++n) model->setControlled("lan:p" + std::to_string(n), true);
    }
    // The expected vectors compare by position: first the order of remoteBeatActionAllCases, then
    // the skip gate. A new or moved action shifts every expected row.
    std::vector<bool> menu() const {
        std::vector<bool> enabled;
        for (RemoteBeatAction action : remoteBeatActionAllCases) enabled.push_back(model->canPerformBeatAction(action));
        enabled.push_back(model->canSkipDeclinedBeat());
        return enabled;
    }
};

// Each state differs from the plain "Phone" state only by what the lambda sets, so a changed gate
// can be put down to that one field.
WireState readinessState(const std::function<void(WireState&)>& change) {
    WireState state = stateNamed("Phone");
    change(state);
    return state;
}

// One target without a next beat closes GO and nothing else, while a device with no state at all
// leaves GO open. A held decline opens GO even though that state sets no nextBeatId, and it is the
// one case that opens the skip gate.
TEST_F(TransportReadiness, BeatsMenuGates) {
    const WireState atEnd = stateNamed("End");
    const WireState withNext = readinessState([](WireState& s) { s.nextBeatId = "beat-2"; });
    const WireState starting = readinessState([](WireState& s) { s.takeState = WireTakeState::starting; });
    const WireState holding =
        readinessState([](WireState& s) { s.heldDecline = WireHeldDecline::make("beat-2", 1, WireDecline{}); });
    struct Case {
        const char* what;
        std::vector<std::optional<WireState>> states;
        // GO, Back, Black out, Restart, Skip Declined Beat
        std::vector<bool> enabled;
    };
    const Case cases[] = {
        {"nothing checked", {}, {false, false, false, false, false}},
        {"at the end of the scene", {atEnd}, {false, true, true, true, false}},
        {"with a next beat", {withNext}, {true, true, true, true, false}},
        {"no state yet", {std::nullopt}, {true, true, true, true, false}},
        {"a take starting beside a next beat", {withNext, starting}, {false, true, true, true, false}},
        {"a held declined beat", {holding}, {true, true, true, true, true}},
    };
    // The gates stay closed without a shown surface, so the window has to appear before the first
    // row is read.
    model->surfaceDidAppear(window);
    for (const Case& c : cases) {
        // The ids are copied because setControlled changes the checked set while the loop walks
        // it. Without this clearing, lan:p1 from the two-device row would still be checked in the
        // one-device row after it.
        const std::set<std::string> checked = model->controlledIDs().value();
        for (const std::string& id : checked) model->setControlled(id, false);
        devices(c.states);
        EXPECT_EQ(menu(), c.enabled) << c.what;
    }

    // The last row left all five gates open, so the five false values here come from the sheet
    // alone. The returned id has to be handed back to end the same presentation.
    const Uuid sheet = model->beginRenamePresentation();
    EXPECT_EQ(menu(), (std::vector<bool>(5, false))) << "a rename sheet is open";
    model->endRenamePresentation(sheet);
    EXPECT_TRUE(model->surfaceDidDisappear(window));
    EXPECT_EQ(menu(), (std::vector<bool>(5, false))) << "the window is closed";
}

// With nothing checked, a GO intent has no command targets but a black screen intent still reports
// some, although the menu keeps its Black out entry closed in that state.
TEST_F(TransportReadiness, NoTargetMeansNoBeatAnywhere) {
    EXPECT_FALSE(model->targetsHaveNextBeat());
    EXPECT_FALSE(model->targetsCanGoBack());
    EXPECT_FALSE(model->targetsHoldDeclinedBeat());
    EXPECT_FALSE(model->intentHasCommandTargets(OperatorIntent::go()));
    EXPECT_TRUE(model->intentHasCommandTargets(OperatorIntent::blackScreen(true)));
    // The surface is shown first, so the two zeros below come from the lack of targets and not
    // from a closed window.
    model->surfaceDidAppear(window);
    EXPECT_EQ(model->performBeatAction(RemoteBeatAction::go), 0);
    EXPECT_EQ(model->skipDeclinedBeat(), 0);
}

// The real model and the fake answer the same questions through their common interface, which
// keeps the fake usable in place of the model in other tests.
TEST_F(TransportReadiness, CueSummariesReadTheCommandTargetsAsAnyControllerWould) {
    const WireState atNext = readinessState([](WireState& s) {
        s.beatIndex = 1;
        s.currentBeatId = "beat-1";
        s.nextBeatId = "beat-2";
    });
    // The rundown supplies the title for beat-2, which is where the expected cue "Reply" comes
    // from. Device b is at the end, and c has the same state as a but is offline.
    PhoneSnapshot withRundown = snapshotOf(lanPhone("a"), atNext);
    withRundown.rundown = PhoneRundown{.timelineRevision = "rev-1",
                                       .beats = {WireBeatSummary{.id = "beat-1", .type = "message", .title = "Hi"},
                                                 WireBeatSummary{.id = "beat-2", .type = "message", .title = "Reply"}}};
    testing::syncPeers(*model,
                       {withRundown, snapshotOf(lanPhone("b"), stateNamed("End")),
                        snapshotOf(lanPhone("c"), atNext, std::nullopt, PhoneLinkStatus{PhoneLinkStatus::Offline{}})});
    testing::FakeRemoteSurfaceController fake;
    fake.peersField.set(model->peers().value());

    using Summary = RemoteRecipientCueSummary;
    struct Case {
        const char* what;
        std::set<std::string> checked;
        Summary next;
        Summary back;
    };
    // Checking a and c reads exactly like checking a alone, since c drops out. Adding b gives
    // Mixed in both directions, because its cues differ from those of a.
    const Case cases[] = {
        {"nothing checked", {}, {Summary::None{}}, {Summary::None{}}},
        {"one device", {"lan:a"}, {Summary::Shared{"Reply"}}, {Summary::Shared{"Undo last step"}}},
        {"an offline device is no target",
         {"lan:a", "lan:c"},
         {Summary::Shared{"Reply"}},
         {Summary::Shared{"Undo last step"}}},
        {"one at the end", {"lan:a", "lan:b"}, {Summary::Mixed{}}, {Summary::Mixed{}}},
    };
    for (const Case& c : cases) {
        model->setControlledIDs(c.checked);
        fake.controlledIDsField.set(c.checked);
        // The casts give both entries one pointer type, which the braced list needs for its
        // element type to be deduced.
        for (const RemoteSurfaceControlling* controller : {static_cast<const RemoteSurfaceControlling*>(model.get()),
                                                           static_cast<const RemoteSurfaceControlling*>(&fake)}) {
            EXPECT_EQ(controller->nextActionCueSummary(), c.next) << c.what;
            EXPECT_EQ(controller->backActionCueSummary(), c.back) << c.what;
            // The readings at once answer as the one-by-one readings do.
            const RemoteSurfaceControlling::TargetReadings all = controller->targetReadings();
            EXPECT_EQ(all.peers, controller->controlledTargetPeers()) << c.what;
            EXPECT_EQ(all.nextCue, c.next) << c.what;
            EXPECT_EQ(all.backCue, c.back) << c.what;
            EXPECT_EQ(all.haveNextBeat, controller->targetsHaveNextBeat()) << c.what;
            EXPECT_EQ(all.canGoBack, controller->targetsCanGoBack()) << c.what;
            EXPECT_EQ(all.holdDeclinedBeat, controller->targetsHoldDeclinedBeat()) << c.what;
        }
    }
}

// Closing is two steps: surfaceDidDisappear tells whether that was the last shown window, and the
// pause then acts only if none is left. The next surfaceDidAppear brings back the value saved at
// the pause.
TEST_F(TransportReadiness, ClosingAndReopeningKeepsTouchButNotTheLastSurfaceFlag) {
    const Uuid second = Uuid::random();
    model->surfaceDidAppear(window);
    model->surfaceDidAppear(second);
    EXPECT_FALSE(model->surfaceDidDisappear(second));
    model->pauseTouchForwardingIfNoSurface();
    EXPECT_TRUE(model->touchForwardingEnabled().value()) << "a surface is still shown";
    EXPECT_TRUE(model->surfaceDidDisappear(window));
    model->pauseTouchForwardingIfNoSurface();
    EXPECT_FALSE(model->touchForwardingEnabled().value());
    // A second close before the reopen keeps the first saved value.
    model->pauseTouchForwardingIfNoSurface();
    // Had the second pause saved again, it would have stored the false set by the first one, and
    // touch would come back switched off.
    model->surfaceDidAppear(window);
    EXPECT_TRUE(model->touchForwardingEnabled().value());

    // Reopening restores the saved value and does not simply switch touch on, so a choice of off
    // survives the close.
    model->setTouchForwardingEnabled(false);
    EXPECT_TRUE(model->surfaceDidDisappear(window));
    model->pauseTouchForwardingIfNoSurface();
    model->surfaceDidAppear(window);
    EXPECT_FALSE(model->touchForwardingEnabled().value());
}

TEST_F(TransportReadiness, KeysPassWhileTheApplicationIsInTheBackgroundOrARenameIsOpen) {
    // With a checked device and a shown surface in place, the active flag is the only difference
    // between the two handleKeyDown calls.
    devices({stateNamed("A")});
    model->surfaceDidAppear(window);
    const RemoteKeyPress go{Qt::Key_Return, "\r", Qt::ControlModifier, false};
    EXPECT_FALSE(model->handleKeyDown(go, RemoteKeyDownFacts{.applicationActive = false}));
    EXPECT_TRUE(model->handleKeyDown(go, RemoteKeyDownFacts{.applicationActive = true}));
    const Uuid sheet = model->beginRenamePresentation();
    EXPECT_FALSE(model->routeForwardedKey(*forwardedKeyFromEvent(go), false));
    model->endRenamePresentation(sheet);
    // Holding the shortcut down: the repeats are handled and do nothing.
    EXPECT_TRUE(model->routeForwardedKey(*forwardedKeyFromEvent(go), true));
}

// Hands each key press to the installed handler, as the window's filter does.
struct RecordingKeyMonitoring final : RemoteKeyMonitoring {
    // Held weakly so that this double never prolongs the handler's life: once the holder of the
    // token lets go, press finds nothing and passes the key on.
    std::weak_ptr<Handler> installed;
    int installs = 0;
    // The caller gets the only lasting owner. Even as shared_ptr<void> the token destroys the
    // Handler correctly, because the deleter was fixed when it was made.
    std::shared_ptr<void> install(Handler handler) override {
        ++installs;
        auto token = std::make_shared<Handler>(std::move(handler));
        installed = token;
        return token;
    }
    // Swallowed, or passed on (also when nothing is installed).
    bool press(const RemoteKeyPress& press) const {
        // The locked pointer keeps the handler alive for the whole call, even if the token is
        // dropped while it runs.
        const std::shared_ptr<Handler> handler = installed.lock();
        return handler && (*handler)(press, RemoteKeyDownFacts{.applicationActive = true});
    }
};

TEST(TransportKeyMonitor, InstalledOnceRemovedByTheWindowAndNeverKeepsTheModel) {
    testing::SurfaceTestRig rig;
    auto monitoring = std::make_shared<RecordingKeyMonitoring>();
    // Built from its parts so that the recording monitor can be passed in. The clock lambda refers
    // to the rig, which is declared first and therefore outlives the model.
    auto model = std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
        .core = rig.engine,
        .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(rig.defaults),
        .recipientDefaults = rig.defaults,
        .now = [&rig] { return rig.wallNow; },
        .scheduler = rig.scheduler,
        .liveMonitors = rig.monitors,
        .termination = rig.termination,
        .keyMonitoring = monitoring,
    });
    rig.linkPhone(lanPhone("p0"), "A");
    rig.engine->publish();
    model->setControlled("lan:p0", true);
    model->surfaceDidAppear(Uuid::random());
    // Control with B yields the control character 0x02 as its text, so the press carries that and
    // not a plain letter.
    const RemoteKeyPress blackOut{Qt::Key_B, "\x02", Qt::ControlModifier, false};

    EXPECT_FALSE(monitoring->press(blackOut)) << "nothing installed yet";
    EXPECT_FALSE(model->lastOperatorPress().value().has_value());
    model->installKeyMonitor();
    model->installKeyMonitor();
    EXPECT_EQ(monitoring->installs, 1);
    EXPECT_TRUE(ModelAccess::hasKeyMonitor(*model));
    EXPECT_TRUE(monitoring->press(blackOut));
    // The id of this press is kept so that the check after the removal can show that no newer
    // press was recorded.
    const std::optional<Uuid> pressed = model->lastOperatorPress().value();
    EXPECT_TRUE(pressed.has_value()) << "the shortcut reached the press dispatch";

    model->removeKeyMonitor();
    EXPECT_FALSE(ModelAccess::hasKeyMonitor(*model));
    EXPECT_FALSE(monitoring->press(blackOut));
    EXPECT_EQ(model->lastOperatorPress().value(), pressed);

    model->installKeyMonitor();
    // Taking a strong reference lets the handler outlive the model. Calling it after the reset
    // shows that it notices the missing model and passes the key on.
    const std::shared_ptr<RemoteKeyMonitoring::Handler> handler = monitoring->installed.lock();
    model.reset();
    ASSERT_TRUE(handler);
    EXPECT_FALSE((*handler)(blackOut, RemoteKeyDownFacts{.applicationActive = true})) << "the model is gone";
}

}  // namespace
}  // namespace vesk
