// Presses through the model on the real engine, with fake channels and manual clocks.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Model/RemoteCueAsNext.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using ModelAccess = RemoteControllerSurfaceModelTestAccess;
using testing::lanPhone;
using testing::relayPhone;

// Written out here so that a change of wording in the model fails the test. The operator reads
// these sentences word for word.
const char* const startSentence = "GO not sent: waiting for the take to start. Press GO again once it is recording.";
const char* const finishSentence = "GO not sent: waiting for the take to finish. Press GO again once it has finished.";

// A model over an engine whose phones are live, clock-synchronised and mid-scene.
struct PressRig {
    // The model is built from the rig, so the rig has to be declared first; it is then also
    // destroyed last, after the model that uses its engine.
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model = rig.makeModel();
    // Filled by live(). Asking for the requests of a phone that did not go through live() throws,
    // because the lookup uses at().
    std::map<PhoneID, std::shared_ptr<testing::FakeLinkChannel>> channels;

    // The baseline has a current and a next beat on "rev-1", which is what lets a GO be sent.
    // Tests take single fields away to bring about a refusal.
    static WireState midScene(const std::string& name, std::int64_t seq) {
        return WireState{.stateSeq = seq,
                         .deviceName = name,
                         .timelineRevision = "rev-1",
                         .step = 1,
                         .beatIndex = 0,
                         .currentBeatId = "beat-1",
                         .nextBeatId = "beat-2",
                         .surface = "messages"};
    }

    // Puts the frame into the engine as if the phone had sent it at the clock's present time,
    // without going through the fake channel.
    void deliver(const PhoneID& phone, WireFrame frame) {
        Access::deliver(*rig.engine, phone, frame, rig.clock->now());
    }

    // Each state starts again from the baseline and not from the phone's last one, so a change has
    // to be repeated in a later call if it is to last. The sequence number is raised first, which
    // keeps every new state newer than those before it.
    void state(const PhoneID& phone, const std::function<void(WireState&)>& change) {
        WireState next = midScene(phone.value, ++seq);
        if (change) change(next);
        deliver(phone, WireFrame{WireFrame::State{next}});
    }

    // Brings a phone up in a fixed order: link, first state, clearing of the channel, then the
    // check mark. With check set to false the phone is connected but not made a target by this
    // call.
    void live(const PhoneID& phone, const std::function<void(WireState&)>& change = nullptr, bool check = true) {
        auto channel = rig.linkClockSyncedPhone(
            phone, phone.value,
            {std::string(PeerSession::clockSyncFeature), std::string(WireOperatorControl::feature)});
        channels[phone] = channel;
        state(phone, change);
        // Drops what linking and the first state made the engine send, so that tests count from
        // zero. The check mark comes afterwards and may add a SetControlled command, which
        // requestsTo() leaves out.
        channel->sent.clear();
        if (check) model->setControlled(phone.description(), true);
    }

    // Returns the commands in the order they were sent, so index 0 is the oldest since live() and
    // back() the newest. Frames that are not command requests are skipped.
    std::vector<WireCommandRequest> requestsTo(const PhoneID& phone) const {
        std::vector<WireCommandRequest> requests;
        for (const WireFrame& frame : channels.at(phone)->sent) {
            const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
            // The engine tells each phone whether it is checked; that is no press.
            if (request && !std::holds_alternative<WireCommand::SetControlled>(request->request.command.payload)) {
                requests.push_back(request->request);
            }
        }
        return requests;
    }
    // Adds up all phones that live() brought up, so a test can show that nobody received a
    // command, not just the phone it looks at.
    std::size_t requestCount() const {
        std::size_t count = 0;
        for (const auto& [phone, channel] : channels) count += requestsTo(phone).size();
        return count;
    }

    // The scene's rundown as the phone pages it: four beats, the third disabled.
    void rundown(const PhoneID& phone, const std::string& revision = "rev-1") {
        std::vector<WireBeatSummary> beats;
        for (int n = 1; n <= 4; ++n) {
            // Beat numbers start at 1 but cue indexes at 0: the disabled "beat-3" is index 2, and
            // "beat-4" is index 3, the last valid one.
            beats.push_back(
                WireBeatSummary::make("beat-" + std::to_string(n), "message", "Beat", std::nullopt, n == 3, 40));
        }
        deliver(phone, WireFrame{WireFrame::Rundown{WireRundownPage::make(revision, "Scene", 4, 0, std::move(beats))}});
    }
    const RemotePeer& peer(const std::string& id) const {
        for (const RemotePeer& peer : model->peers().value()) {
            if (peer.id == id) return peer;
        }
        // An unknown id throws and so fails the test at once, as there is no peer to return a
        // reference to.
        throw std::out_of_range(id);
    }

    void answer(const PhoneID& phone, WireOutcome outcome) {
        // Answers the newest request, matched by its id; with two open requests the older one
        // stays unanswered. The assertion below leaves only this helper, so the calling test goes
        // on after a failure.
        const auto requests = requestsTo(phone);
        ASSERT_FALSE(requests.empty());
        deliver(phone, WireFrame{WireFrame::CommandReceipt{WireReceipt{requests.back().id, std::move(outcome)}}});
    }

    // One counter for all phones. It is raised before use, so the first state delivered carries 2.
    std::int64_t seq = 1;
};

// --- Dispatch ----------------------------------------------------------------------

TEST(RemotePressDispatch, TakeGuardRefusesGoWhileATakeChangesState) {
    struct Case {
        const char* name;
        WireTakeState first;
        WireTakeState second;
        const char* notice;
    };
    // One phone in a changing take is enough to stop the GO for all three, the idle third phone
    // included. In the second row the other phone is already recording and adds no reason of its
    // own. When one phone is finishing and another starting, the sentence about starting wins.
    for (const Case& c : {Case{"starting", WireTakeState::starting, WireTakeState::idle, startSentence},
                          Case{"finishing", WireTakeState::finishing, WireTakeState::recording, finishSentence},
                          Case{"both", WireTakeState::finishing, WireTakeState::starting, startSentence}}) {
        SCOPED_TRACE(c.name);
        PressRig press;
        press.live(lanPhone("a"), [&](WireState& s) { s.takeState = c.first; });
        press.live(lanPhone("b"), [&](WireState& s) { s.takeState = c.second; });
        press.live(lanPhone("c"));
        // Set beforehand so the test can tell that a refused GO leaves the banner alone; only the
        // dock notice may change.
        press.model->lastError().set("Earlier problem");

        EXPECT_EQ(press.model->perform(OperatorIntent::go()), 0);
        EXPECT_EQ(press.model->dockNotice().value(), c.notice);
        EXPECT_EQ(press.requestCount(), 0u);
        EXPECT_EQ(press.model->lastError().value(), "Earlier problem");
        EXPECT_FALSE(press.model->lastGoPress().value().has_value());
        // The refused GO must leave no trace as a press: no id, no verb, no request. Otherwise the
        // dock would show a result for something that did not go out.
        EXPECT_TRUE(ModelAccess::lastPressVerb(*press.model).empty());

        // Back is no cue into the take and goes out.
        EXPECT_EQ(press.model->perform(OperatorIntent::back()), 3);
        EXPECT_FALSE(press.model->dockNotice().value().has_value());
        EXPECT_EQ(ModelAccess::lastPressVerb(*press.model), "Back");
    }
}

TEST(RemotePressDispatch, NoTargetsChangesNothingAndATargetedPressClearsMessages) {
    PressRig press;
    press.live(lanPhone("a"), nullptr, false);
    press.live(lanPhone("b"), nullptr, false);
    // Both phones are connected but none is a target, so the 0 below comes from the empty
    // selection and not from missing links.
    press.model->setControlledIDs({});
    press.model->dockNotice().set("Earlier notice");
    press.model->lastError().set("Model error");

    EXPECT_EQ(press.model->perform(OperatorIntent::go()), 0);
    // With nobody to send to, the press is no press at all: both earlier messages stay. The same
    // GO with one target, further down, clears both and is recorded.
    EXPECT_EQ(press.model->dockNotice().value(), "Earlier notice");
    EXPECT_EQ(press.model->lastError().value(), "Model error");
    EXPECT_FALSE(press.model->lastGoPress().value().has_value());

    press.model->setControlled("lan:a", true);
    EXPECT_EQ(press.model->perform(OperatorIntent::go()), 1);
    EXPECT_FALSE(press.model->dockNotice().value().has_value());
    EXPECT_FALSE(press.model->lastError().value().has_value());
    EXPECT_EQ(ModelAccess::lastPressVerb(*press.model), "GO");

    // The engine's own error stays on the banner.
    ModelAccess::mirrorCoreError(*press.model, "Engine says no");
    // Unlike the model's own message above, which the GO removed, an error mirrored from the
    // engine outlives a press that went out.
    EXPECT_EQ(press.model->perform(OperatorIntent::mute(true)), 1);
    EXPECT_EQ(press.model->lastError().value(), "Engine says no");
}

TEST(RemotePressDispatch, BlackOutVerbsAndTheToggleSendsEachItsOpposite) {
    struct Case {
        const char* name;
        std::vector<bool> black;
        const char* verb;
    };
    // The verb follows from all checked phones together, while the command is chosen for each
    // phone. In the mixed row the phones are black, black and lit, and they receive false, false
    // and true.
    for (const Case& c : {Case{"mixed", {true, true, false}, "Toggle Black Out"},
                          Case{"all black", {true, true, true}, "Show Screen Again"},
                          Case{"all lit", {false, false, false}, "Black Out Screen"}}) {
        SCOPED_TRACE(c.name);
        PressRig press;
        const std::vector<PhoneID> phones{lanPhone("a"), lanPhone("b"), lanPhone("c")};
        for (std::size_t i = 0; i < phones.size(); ++i) {
            press.live(phones[i], [&](WireState& s) { s.isBlackScreen = c.black[i]; });
        }
        EXPECT_EQ(press.model->toggleBlackOut(), 3);
        EXPECT_EQ(ModelAccess::lastPressVerb(*press.model), c.verb);
        for (std::size_t i = 0; i < phones.size(); ++i) {
            const auto requests = press.requestsTo(phones[i]);
            // The count is checked before the index is used; one command for each phone also rules
            // out a toggle sent as two steps.
            ASSERT_EQ(requests.size(), 1u);
            const auto* black = std::get_if<WireCommand::BlackScreen>(&requests[0].command.payload);
            ASSERT_NE(black, nullptr);
            // Every phone gets the opposite of its own state. Sending one shared value would leave
            // a mixed group partly unchanged.
            EXPECT_EQ(black->enabled, !c.black[i]);
        }
        // The black-out result shows even though it is no transport press.
        ASSERT_TRUE(press.model->lastPressPresentation().has_value());
        // Only the start of the headline is compared, so the text after the verb is free to
        // change.
        EXPECT_EQ(press.model->lastPressPresentation()->headline.rfind(c.verb, 0), 0u);
    }
}

TEST(RemotePressDispatch, CountsOnlyCommandsThatWentOut) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"), [](WireState& s) { s.nextBeatId.reset(); });  // end of scene: refused here
    press.live(lanPhone("c"));
    press.model->setSelectedID("lan:b");

    // Three phones are targets, but b has no next beat and is refused before sending, so the count
    // is 2. The refusal is still recorded, which is why the log further down holds three records
    // for this GO.
    EXPECT_EQ(press.model->perform(OperatorIntent::go()), 2);
    EXPECT_EQ(press.model->performOnSelected(OperatorIntent::go()), 0);
    press.model->setSelectedID("lan:a");
    EXPECT_EQ(press.model->performOnSelected(OperatorIntent::go()), 1);
    // The selected-device press leaves the dock's records alone.
    EXPECT_EQ(ModelAccess::pressLog(*press.model).goRecords().size(), 3u);

    // Extension take commands reach command targets only.
    EXPECT_EQ(press.model->sendTakeCommand(RemoteInspectorTakeIntent::roll, lanPhone("zz")), 0);
    EXPECT_FALSE(ModelAccess::pressLog(*press.model).takePress().value().has_value());
}

TEST(RemotePressDispatch, PerformOnSelectedCountsTheSelectedDevicesCommandOnly) {
    struct Case {
        const char* what;
        std::optional<std::string> selected;
        int sent;
    };
    // a and b are checked, c is not, d went offline, e is at the end of its scene.
    const Case cases[] = {
        {"nothing selected", std::nullopt, 0},        {"a checked device", "lan:a", 1},
        {"a device that is not checked", "lan:c", 1}, {"an offline device", "lan:d", 0},
        {"a device the engine refuses", "lan:e", 0},  {"a saved member's placeholder", "missing:zz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressRig press;
        press.live(lanPhone("a"));
        press.live(lanPhone("b"));
        press.live(lanPhone("c"), nullptr, false);
        press.live(lanPhone("d"), nullptr, false);
        // This phone is connected and has a current beat but no next one, so its 0 is a refusal by
        // the engine. The phone d also gives 0, but because its link is gone.
        press.live(
            lanPhone("e"), [](WireState& s) { s.nextBeatId.reset(); }, false);
        Access::dropLink(*press.rig.engine, lanPhone("d"), PeerSessionClose::dead(), true, false);
        // The model learns of the lost link when the engine publishes. Without this call the next
        // assertion could still see the phone as connected.
        press.rig.engine->publish();
        ASSERT_FALSE(press.peer("lan:d").status.isConnected());
        press.model->setControlledIDs({"lan:a", "lan:b"});
        press.model->setSelectedID(c.selected);
        press.model->lastError().set("Model error");

        EXPECT_EQ(press.model->performOnSelected(OperatorIntent::go()), c.sent);
        // Counted over all phones: a and b are checked, and a press on the selected device must
        // not reach them by that route.
        EXPECT_EQ(press.requestCount(), static_cast<std::size_t>(c.sent));
        if (c.selected && c.sent > 0) {
            EXPECT_EQ(press.requestsTo(*PhoneID::fromDescription(*c.selected)).size(), 1u);
        }
        // No message clearing and no record: the dock is not told.
        EXPECT_EQ(press.model->lastError().value(), "Model error");
        EXPECT_FALSE(press.model->lastGoPress().value().has_value());
        // The dock's records stay empty even when the command was sent, which separates this call
        // from perform(), where a sent GO is recorded.
        EXPECT_TRUE(ModelAccess::lastPressVerb(*press.model).empty());
    }
}

TEST(RemotePressDispatch, BeatsMenuAndCtrlBBlackOutAsTheDocksToggle) {
    // Ctrl+B arrives with the control character 2 as its text, as Qt delivers it, so this press
    // also relies on the key code being used for the letter.
    const RemoteKeyPress ctrlB{Qt::Key_B, QString(QChar(2)), Qt::ControlModifier, false};
    const std::function<int(RemoteControllerSurfaceModel&)> presses[] = {
        [](RemoteControllerSurfaceModel& model) { return model.performBeatAction(RemoteBeatAction::blackout); },
        [&](RemoteControllerSurfaceModel& model) {
            // handleKeyDown() says only whether it took the key. The answer is mapped to 2 so both
            // ways share one expectation; the real count of commands is checked on the phones
            // below. The surface window is left out of the facts because a shortcut does not need
            // it.
            return model.handleKeyDown(ctrlB, RemoteKeyDownFacts{.applicationActive = true}) ? 2 : 0;
        },
    };
    for (const auto& pressBlackOut : presses) {
        PressRig press;
        press.live(lanPhone("a"), [](WireState& s) { s.isBlackScreen = true; });
        press.live(lanPhone("b"));
        press.model->surfaceDidAppear(Uuid::random());
        // The mixed state is what makes the test tell something: with both phones alike, a single
        // shared value sent to all would pass as well.
        ASSERT_EQ(press.model->blackScreenAggregate(), RemoteBooleanAggregate::mixed);

        EXPECT_EQ(pressBlackOut(*press.model), 2);
        EXPECT_EQ(ModelAccess::lastPressVerb(*press.model), "Toggle Black Out");
        // The second value is the one the phone must receive, not the one it had: a was black and
        // gets false, b was lit and gets true.
        for (const auto& [phone, black] : {std::pair{lanPhone("a"), false}, std::pair{lanPhone("b"), true}}) {
            const auto requests = press.requestsTo(phone);
            ASSERT_EQ(requests.size(), 1u) << phone.value;
            const auto* screen = std::get_if<WireCommand::BlackScreen>(&requests[0].command.payload);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->enabled, black) << phone.value;
        }
    }
}

// A checked device with nothing reported (no peer left, or never a state) is
// left out once another checked device has reported; alone it reads unknown.
TEST(RemotePressDispatch, BlackScreenAggregateLeavesOutDevicesThatHaveNotReported) {
    struct Case {
        std::set<std::string> checked;
        RemoteBooleanAggregate expected;
    };
    const Case cases[] = {
        {{}, RemoteBooleanAggregate::unavailable},
        {{"lan:gone"}, RemoteBooleanAggregate::unknown},
        {{"lan:a", "lan:gone"}, RemoteBooleanAggregate::on},
        {{"lan:b", "lan:gone"}, RemoteBooleanAggregate::off},
        {{"lan:a", "lan:b", "lan:gone"}, RemoteBooleanAggregate::mixed},
    };
    // One rig serves all rows, because each row replaces the whole set of checked ids and no
    // commands are sent in between.
    PressRig press;
    press.live(
        lanPhone("a"), [](WireState& s) { s.isBlackScreen = true; }, false);
    press.live(lanPhone("b"), nullptr, false);
    press.model->surfaceDidAppear(Uuid::random());
    for (const Case& c : cases) {
        // The id "lan:gone" belongs to no phone of the rig, so it stands for a checked device
        // without a peer. With a, which is black, the result is on; with a and b it is mixed, just
        // as it would be without the missing one.
        press.model->setControlledIDs(c.checked);
        EXPECT_EQ(press.model->blackScreenAggregate(), c.expected) << c.checked.size();
    }

    // So the toggle over a blacked-out device and a silent one shows the screen again.
    press.model->setControlledIDs({"lan:a", "lan:gone"});
    // The silent device does not count as lit. If it did, the pair would read as mixed instead of
    // black.
    EXPECT_FALSE(press.model->nextToggleBlacksOut());
}

TEST(RemotePressDispatch, TypedKeysGoToTheCheckedDevicesAndTouchesToTheSelectedOne) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    press.model->surfaceDidAppear(Uuid::random());
    // Both phones are checked but only b is selected, so the two routes can be told apart: a key
    // has to reach both, a touch only b.
    press.model->setSelectedID("lan:b");
    press.model->setKeyboardForwardingEnabled(true);

    const RemoteKeyDownFacts facts{.applicationActive = true, .focusedSurfaceWindow = true};
    EXPECT_TRUE(press.model->handleKeyDown(RemoteKeyPress{Qt::Key_A, "A", Qt::ShiftModifier, false}, facts));
    for (const PhoneID& phone : {lanPhone("a"), lanPhone("b")}) {
        const auto requests = press.requestsTo(phone);
        ASSERT_EQ(requests.size(), 1u) << phone.value;
        const auto* keyboard = std::get_if<WireCommand::Keyboard>(&requests[0].command.payload);
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard->event.key, "A");
        // Shift is bit 1 and is sent along even though the key is already the capital letter.
        EXPECT_EQ(keyboard->event.modifiers.rawValue(), 1);
        EXPECT_TRUE(keyboard->event.isKeyDown);
    }

    const WireGesture tap{WireGesture::Ended{WirePoint::make(0.25, 0.75), WirePoint::make(0.25, 0.75)}};
    press.model->sendTouch(tap);
    // The count is still 1 from the key press, so the touch did not follow the check marks.
    EXPECT_EQ(press.requestsTo(lanPhone("a")).size(), 1u) << "a checked device that is not selected";
    const auto requests = press.requestsTo(lanPhone("b"));
    // The channel is not cleared between the two steps: index 0 is the key from before and index 1
    // the touch.
    ASSERT_EQ(requests.size(), 2u);
    const auto* touch = std::get_if<WireCommand::Touch>(&requests[1].command.payload);
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->gesture, tap);
    // Neither typing nor touches are presses the dock reports.
    EXPECT_TRUE(ModelAccess::lastPressVerb(*press.model).empty());
}

TEST(RemotePressDispatch, TouchesReachOnlyTheSelectedNearbyDeviceWhileTouchIsOn) {
    const WireGesture tap{WireGesture::Ended{WirePoint::make(0.5, 0.5), WirePoint::make(0.5, 0.5)}};
    struct Case {
        const char* what;
        std::optional<std::string> selected;
        bool touchOn;
        WireGesture gesture;
        std::size_t sent;
    };
    // The check mark plays no part: c is unchecked and still gets the touch because it is
    // selected. A relay phone gets none even though it is checked and selected. A cancelled touch
    // has nothing to deliver and is not sent.
    const Case cases[] = {
        {"the selected nearby device", "lan:a", true, tap, 1},
        {"an unchecked selected nearby device", "lan:c", true, tap, 1},
        {"nothing selected", std::nullopt, true, tap, 0},
        {"a device selected over the relay", "relay:r", true, tap, 0},
        {"Touch switched off", "lan:a", false, tap, 0},
        {"a cancelled touch", "lan:a", true, WireGesture{WireGesture::Cancelled{}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressRig press;
        press.live(lanPhone("a"));
        press.live(relayPhone("r"));
        press.live(lanPhone("c"), nullptr, false);
        press.model->setSelectedID(c.selected);
        press.model->setTouchForwardingEnabled(c.touchOn);
        press.model->sendTouch(c.gesture);
        EXPECT_EQ(press.requestCount(), c.sent);
        // A gated touch never reaches the engine: no refusal is recorded for it either.
        const auto& records = press.rig.engine->ledger().records();
        // Looks at the engine's ledger and not only at the channels, because a touch refused by
        // the engine would leave a record without being sent.
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                      records.begin(), records.end(),
                      [](const CommandRecordRef& record) { return record->kind == WireCommandKind::touch; })),
                  c.sent);
    }
}

TEST(RemotePressDispatch, RouteDragHoldsRelaySeeksAndDropsMovesAfterTheTargetsChanged) {
    // Runs the same drag with two interruptions, a cancel for one device and a change of the
    // checked devices, since both must end in the same clean state.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "ended");
        PressRig press;
        press.live(relayPhone("a"));
        press.live(relayPhone("b"));
        // A reference to the engine's own map and not a copy, so each check below sees what the
        // last call did to it.
        auto& seeks = Access::mapsSeeks(*press.rig.engine).pending;

        press.model->beginRouteSeek();
        ASSERT_EQ(seeks.size(), 2u) << press.model->checkedTargetIDs().size();
        // A seek over the relay stays pending while the drag goes on, and the dragging mark tells
        // it from one that is ready to go.
        EXPECT_TRUE(seeks.at(relayPhone("a")).dragging);
        press.model->updateRouteSeek(0.3);
        ASSERT_TRUE(seeks.contains(relayPhone("b"))) << seeks.size();
        // A later move overwrites the progress held for the phone, so only the newest position is
        // kept.
        EXPECT_EQ(seeks.at(relayPhone("b")).progress, 0.3);

        if (cancelled) {
            press.model->cancelRouteSeek({"relay:b"});
            // The cancel is remembered until the drag ends, while the seek held for the named
            // phone goes at once.
            EXPECT_TRUE(ModelAccess::routeSeek(*press.model).isCancelled());
            EXPECT_FALSE(seeks.contains(relayPhone("b")));
        } else {
            // Unchecking b during the drag changes the targets. The drag was begun for two phones,
            // so the move to 0.8 is dropped and does not go on with the one left.
            press.model->setControlled("relay:b", false);
            EXPECT_FALSE(press.model->updateRouteSeek(0.8).has_value());
            EXPECT_FALSE(seeks.contains(relayPhone("a")) && seeks.at(relayPhone("a")).progress == 0.8)
                << "a move after the targets changed is dropped";
        }
        press.model->endRouteSeek();
        // Ending the drag forgets both the targets and the cancel mark. If the mark stayed, the
        // normal drag further down would begin as cancelled.
        EXPECT_FALSE(ModelAccess::routeSeek(*press.model).targets().has_value());
        EXPECT_FALSE(ModelAccess::routeSeek(*press.model).isCancelled());
        EXPECT_TRUE(seeks.empty()) << "a cancelled drag leaves no held seek";

        // A drag that ends normally lets its last position go.
        press.model->setControlled("relay:b", true);
        press.model->beginRouteSeek();
        press.model->updateRouteSeek(0.6);
        press.model->endRouteSeek();
        ASSERT_TRUE(seeks.contains(relayPhone("a")));
        // After a normal end the seek is still pending but no longer marked as dragging, and it
        // holds the last position, 0.6. That is the difference from the interrupted drags above,
        // which leave nothing behind.
        EXPECT_FALSE(seeks.at(relayPhone("a")).dragging);
        EXPECT_EQ(seeks.at(relayPhone("a")).progress, 0.6);
    }
}

TEST(RemoteCueAsNext, RefusalsInOrderPutTheirSentenceOnTheBannerAndSendNothing) {
    const char* const select = "Select this device again before jumping to a cue.";
    const char* const sole = "Check only this device to jump within its rundown.";
    const char* const identity = "Waiting for this device's confirmed identity.";
    const char* const current = "Waiting for a matching current rundown from this device.";
    const char* const unavailable = "This cue is unavailable in the current rundown.";
    struct Case {
        const char* what;
        std::optional<std::string> selected;
        std::set<std::string> checked;
        std::optional<std::string> stable;
        // The rundown the pane shows, from the device's own.
        std::function<void(PhoneRundown&)> shown;
        // The device's state moved on after its rundown came.
        std::function<void(WireState&)> moved;
        int index;
        const char* sentence;
        // True when rundownJumpRefusal() gives the sentence itself. False when the jump as such is
        // allowed and cueBeat() refuses the single beat, so the sentence shows up only on the
        // banner.
        bool refused;
    };
    // The checks run in the order of the sentences above, and the first that fails decides: with
    // nothing selected and two devices checked, the sentence about selecting comes before the one
    // about checking only this device. Index 2 is the disabled beat, 4 is one past the last, and
    // -1 lies before the first.
    const Case cases[] = {
        {"nothing selected, two checked", std::nullopt, {"lan:a", "lan:b"}, "a", nullptr, nullptr, 1, select, true},
        {"another device selected", "lan:b", {"lan:a"}, "a", nullptr, nullptr, 1, select, true},
        {"two devices checked", "lan:a", {"lan:a", "lan:b"}, "a", nullptr, nullptr, 1, sole, true},
        {"only another device checked", "lan:a", {"lan:b"}, "a", nullptr, nullptr, 1, sole, true},
        {"no stable identity", "lan:a", {"lan:a"}, std::nullopt, nullptr, nullptr, 1, identity, true},
        {"a blank stable identity", "lan:a", {"lan:a"}, "", nullptr, nullptr, 1, identity, true},
        {"another device's identity", "lan:a", {"lan:a"}, "b", nullptr, nullptr, 1, identity, true},
        {"a rundown of another revision",
         "lan:a",
         {"lan:a"},
         "a",
         [](PhoneRundown& r) { r.timelineRevision = "rev-0"; },
         nullptr,
         1,
         current,
         true},
        {"a rundown with other beats",
         "lan:a",
         {"lan:a"},
         "a",
         [](PhoneRundown& r) {
             // The revision still matches here and only the list is shorter, so comparing
             // revisions alone would let this one through.
             r.beats = {r.beats[0], r.beats[1]};
         },
         nullptr,
         1,
         current,
         true},
        {"the device opened another scene",
         "lan:a",
         {"lan:a"},
         "a",
         nullptr,
         [](WireState& s) { s.timelineRevision = "rev-2"; },
         1,
         current,
         true},
        {"the device closed its scene",
         "lan:a",
         {"lan:a"},
         "a",
         nullptr,
         [](WireState& s) { s.timelineRevision.reset(); },
         1,
         current,
         true},
        {"a disabled beat", "lan:a", {"lan:a"}, "a", nullptr, nullptr, 2, unavailable, false},
        {"past the last beat", "lan:a", {"lan:a"}, "a", nullptr, nullptr, 4, unavailable, false},
        {"before the first beat", "lan:a", {"lan:a"}, "a", nullptr, nullptr, -1, unavailable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressRig press;
        press.live(lanPhone("a"));
        press.live(lanPhone("b"));
        press.rundown(lanPhone("a"));
        press.rundown(lanPhone("b"));
        ASSERT_TRUE(press.peer("lan:a").rundown.has_value());
        // A copy, so that a row can alter what the pane shows while the device's own rundown stays
        // as delivered.
        PhoneRundown shown = *press.peer("lan:a").rundown;
        if (c.shown) c.shown(shown);
        // Sent after the rundown, so the device still has a rundown but its newest state no longer
        // fits it.
        if (c.moved) press.state(lanPhone("a"), c.moved);
        press.model->setControlledIDs(c.checked);
        press.model->setSelectedID(c.selected);

        const std::optional<std::string> refusal = rundownJumpRefusal(*press.model, "lan:a", c.stable, shown);
        // The refusal is asked for before cueBeat() is called, because the pane can ask without
        // cueing anything.
        EXPECT_EQ(refusal, c.refused ? std::optional<std::string>(c.sentence) : std::nullopt);
        EXPECT_EQ(cueBeat(*press.model, c.index, "lan:a", c.stable, shown), 0);
        EXPECT_EQ(press.model->lastError().value(), c.sentence);
        // Both phones are counted: a refused cue must not be sent to the other device either.
        EXPECT_EQ(press.requestCount(), 0u);
    }
}

TEST(RemoteCueAsNext, CuesTheBeatOnTheOneDevice) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"), nullptr, false);
    press.rundown(lanPhone("a"));
    press.model->setControlledIDs({"lan:a"});
    press.model->setSelectedID("lan:a");
    // An old refusal is put on the banner first, so that its disappearance below can be seen.
    press.model->lastError().set("This cue is unavailable in the current rundown.");
    const PhoneRundown shown = *press.peer("lan:a").rundown;

    EXPECT_EQ(rundownJumpRefusal(*press.model, "lan:a", "a", shown), std::nullopt);
    // Index 3 is the fourth beat and sends "beat-4" as the expected beat. It lies behind the
    // disabled "beat-3", which does not block a jump past it.
    EXPECT_EQ(cueBeat(*press.model, 3, "lan:a", "a", shown), 1);
    const auto requests = press.requestsTo(lanPhone("a"));
    ASSERT_EQ(requests.size(), 1u);
    const auto* jump = std::get_if<WireCommand::Jump>(&requests[0].command.payload);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->target.expectedBeatId, "beat-4");
    EXPECT_EQ(press.requestCount(), 1u);
    // A cue is a press: the banner's earlier refusal goes, and the dock records nothing.
    EXPECT_FALSE(press.model->lastError().value().has_value());
    EXPECT_TRUE(ModelAccess::lastPressVerb(*press.model).empty());
}

// --- Records -------------------------------------------------------------------------

TEST(RemotePressRecords, GoRecordFollowsTheLedgerUntilSettledAndOutlivesEviction) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    ASSERT_EQ(press.model->perform(OperatorIntent::go()), 2);
    ASSERT_TRUE(ModelAccess::pressLog(*press.model).goPresentation().has_value());
    EXPECT_EQ(ModelAccess::pressLog(*press.model).goPresentation()->tone, RemotePressPresentation::Tone::pending);
    EXPECT_FALSE(ModelAccess::pressLog(*press.model).goSettled());

    // The answer of a phone that took the GO: it now stands at step 2 of the same revision, after
    // step 1 in the baseline.
    const WireOutcome moved{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 2}}};
    press.answer(lanPhone("a"), moved);
    // One answer out of two is not enough; the press counts as settled when each phone it went to
    // has answered.
    EXPECT_FALSE(ModelAccess::pressLog(*press.model).goSettled());
    press.answer(lanPhone("b"), moved);
    EXPECT_TRUE(ModelAccess::pressLog(*press.model).goSettled());
    const RemotePressPresentation settled = *ModelAccess::pressLog(*press.model).goPresentation();
    EXPECT_EQ(settled.tone, RemotePressPresentation::Tone::ok) << settled.label;
    EXPECT_EQ(settled.label.rfind("GO: 2 done \u00b7 ", 0), 0u);

    // Presses without a verb push the GO's records out of the ledger.
    for (std::size_t n = 0; n < CommandLedger::capacity; ++n) press.model->perform(OperatorIntent::mute(n % 2 == 0));
    // This shows that the loop above really pushed the GO out. Only then does the comparison below
    // prove that the settled result is kept outside the ledger and not worked out from it again.
    ASSERT_TRUE(press.rig.engine->ledger().pressSummary(*press.model->lastGoPress().value()).records.empty());
    ASSERT_TRUE(press.model->lastPressPresentation().has_value());
    EXPECT_EQ(*press.model->lastPressPresentation(), settled);
}

TEST(RemotePressRecords, ReceiptsOfOneTurnAreToldAtItsEndEvenWhenNothingReadThem) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    ASSERT_EQ(press.model->perform(OperatorIntent::go()), 2);
    // Runs what the setup and the GO have queued before the counter is connected, so that only the
    // receipts are counted.
    press.rig.scheduler->advance(1);
    int told = 0;
    QObject::connect(press.model.get(), &RemoteSurfaceControlling::changed, [&] { ++told; });

    const WireOutcome moved{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 2}}};
    press.answer(lanPhone("a"), moved);
    press.answer(lanPhone("b"), moved);
    // Both receipts are in, but the signal waits for the scheduler. Two receipts then make one
    // signal and not two.
    EXPECT_EQ(told, 0) << "the panes hear of a burst once it is over";
    press.rig.scheduler->advance(1);
    EXPECT_EQ(told, 1);
    // Made once for the turn, and what it made is the settled result.
    EXPECT_TRUE(ModelAccess::pressLog(*press.model).goSettled());
    EXPECT_EQ(ModelAccess::pressLog(*press.model).goPresentation()->tone, RemotePressPresentation::Tone::ok);
}

TEST(RemotePressRecords, ResultsReadDuringATellingAreNotToldAgain) {
    // The dock reads the press result while it is told of the receipts; a
    // second telling for the result it already showed redraws every pane.
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    ASSERT_EQ(press.model->perform(OperatorIntent::go()), 2);
    press.rig.scheduler->advance(1);
    std::vector<RemotePressPresentation::Tone> shown;
    // The handler reads the result while the signal is being sent, as a pane would. It notes what
    // it saw, so the list shows both how often it was told and with which result.
    QObject::connect(press.model.get(), &RemoteSurfaceControlling::changed,
                     [&] { shown.push_back(press.model->lastPressPresentation()->tone); });

    // A phone's new state comes first, a frame after the last telling: the
    // next telling is due before the results are made.
    press.rig.clock->advance(1);
    press.state(lanPhone("a"), [](WireState& s) { s.step = 2; });
    const WireOutcome moved{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 2}}};
    press.answer(lanPhone("a"), moved);
    press.answer(lanPhone("b"), moved);
    press.rig.scheduler->advance(1);
    // The second step gives a repeated telling the chance to arrive. Without it the test could end
    // before the extra one showed up.
    press.rig.scheduler->advance(1);
    EXPECT_EQ(shown, std::vector<RemotePressPresentation::Tone>{RemotePressPresentation::Tone::ok});
}

TEST(RemotePressRecords, SyncsAmongTheReceiptsLeaveTheResultsToTheTurnsEnd) {
    // Every receipt of a GO brings a sync of the peers; making the results
    // again in each one is the cost of the whole burst, many times over.
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    ASSERT_EQ(press.model->perform(OperatorIntent::go()), 2);
    press.rig.scheduler->advance(1);
    // This access shows the log as it was last made, without bringing it up to date. The ordinary
    // pressLog() read in the tests above already gives the settled result right after the last
    // receipt.
    ASSERT_EQ(ModelAccess::pressLogAsMade(*press.model).goPresentation()->tone, RemotePressPresentation::Tone::pending);

    const WireOutcome moved{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 2}}};
    press.answer(lanPhone("a"), moved);
    press.state(lanPhone("a"), [](WireState& s) { s.step = 2; });
    press.answer(lanPhone("b"), moved);
    press.state(lanPhone("b"), [](WireState& s) { s.step = 2; });
    // Both phones have answered and sent their new states, yet the log still reads pending. A
    // changed value here would mean that one of the syncs had made the results early.
    EXPECT_EQ(ModelAccess::pressLogAsMade(*press.model).goPresentation()->tone, RemotePressPresentation::Tone::pending);
    EXPECT_FALSE(ModelAccess::pressLogAsMade(*press.model).goSettled());
    press.rig.scheduler->advance(1);
    EXPECT_EQ(ModelAccess::pressLogAsMade(*press.model).goPresentation()->tone, RemotePressPresentation::Tone::ok);

    // When no target shows a scene any more the results decide at once: a
    // refusal that came in the same turn keeps the press line.
    ASSERT_EQ(press.model->perform(OperatorIntent::go()), 2);
    press.rig.scheduler->advance(1);
    press.answer(lanPhone("a"), moved);
    // One phone took the GO and the other refused it. The refusal has to be known when the scenes
    // disappear below, or the press line would be dropped.
    press.answer(lanPhone("b"), WireOutcome{WireOutcome::Rejected{WireRejection::busy()}});
    press.state(lanPhone("a"), [](WireState& s) { s.timelineRevision.reset(); });
    press.state(lanPhone("b"), [](WireState& s) { s.timelineRevision.reset(); });
    // Read before the scheduler moves: losing the last scene makes the results at once instead of
    // waiting for the end of the turn.
    EXPECT_TRUE(ModelAccess::pressLogAsMade(*press.model).lastKind().has_value());
}

TEST(RemotePressRecords, PressesOfOneTurnAreRecordedInTheirOrderAfterTheirCommandsWent) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    std::vector<std::optional<Uuid>> told;
    // The returned subscription is held in a variable for the whole test so that the callback
    // stays connected.
    const auto subscription =
        press.model->lastOperatorPress().subscribe([&](const std::optional<Uuid>& id) { told.push_back(id); });
    // Both in one turn, nothing read between them.
    ASSERT_EQ(press.model->perform(OperatorIntent::go()), 2);
    ASSERT_EQ(press.model->perform(OperatorIntent::back()), 2);
    EXPECT_EQ(press.requestCount(), 4u) << "the commands do not wait for the records";

    // Reading the presentation is what brings the waiting records up to date, and the later press,
    // Back, must be the one shown.
    ASSERT_TRUE(press.model->lastPressPresentation().has_value());
    EXPECT_EQ(press.model->lastPressPresentation()->headline.rfind("Back \u00b7 ", 0), 0u);
    ASSERT_TRUE(ModelAccess::pressLog(*press.model).goPresentation().has_value());
    // The GO keeps its own result next to the latest press, so the Back that followed has not
    // replaced it.
    EXPECT_EQ(ModelAccess::pressLog(*press.model).goPresentation()->headline.rfind("GO \u00b7 ", 0), 0u);
    // One id for each press, told in order: the last one told is the current value, and the two
    // differ.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back(), press.model->lastOperatorPress().value());
    EXPECT_NE(told.front(), told.back());
}

TEST(RemotePressRecords, ACheckedDeviceThatWentOfflineIsNamedInTheResult) {
    PressRig press;
    press.live(lanPhone("a"));
    press.live(lanPhone("b"));
    // Picks the lines of the current result that name an offline device. It reads the result
    // without checking that there is one, so it must be called after a press.
    const auto offlineLines = [&] {
        std::vector<std::string> offline;
        const std::optional<RemotePressPresentation> shown = press.model->lastPressPresentation();
        for (const std::string& line : shown->lines) {
            if (line.find(" offline") != std::string::npos) offline.push_back(line);
        }
        return offline;
    };
    press.model->perform(OperatorIntent::back());
    ASSERT_TRUE(press.model->lastPressPresentation().has_value());
    EXPECT_TRUE(offlineLines().empty());

    Access::dropLink(*press.rig.engine, lanPhone("b"), PeerSessionClose::dead(), true, false);
    press.rig.engine->publish();
    // Losing the link does not take the check mark away. That is why the device belongs in the
    // result although no command can reach it.
    ASSERT_TRUE(press.model->isControlled("lan:b"));
    // Two devices are checked but only a is connected, so one command goes out and b appears as a
    // line instead.
    ASSERT_EQ(press.model->perform(OperatorIntent::back()), 1);
    ASSERT_EQ(offlineLines().size(), 1u);
    EXPECT_EQ(offlineLines().front().rfind("b offline", 0), 0u) << offlineLines().front();
}

TEST(RemotePressRecords, GoClearsTheTakeLineAndBackAfterGoIsShown) {
    PressRig press;
    press.live(lanPhone("a"));
    press.model->perform(OperatorIntent::recordTake());
    // The take line has to be there first, or its absence after the GO would prove nothing.
    ASSERT_TRUE(press.model->takePressPresentation().has_value());
    EXPECT_EQ(press.model->takePressPresentation()->headline.rfind("Record Take \u00b7 ", 0), 0u);

    press.model->perform(OperatorIntent::go());
    EXPECT_FALSE(press.model->takePressPresentation().has_value());
    // The record itself is cleared and not just hidden, so a later redraw cannot bring the take
    // line back.
    EXPECT_FALSE(ModelAccess::pressLog(*press.model).takePress().value().has_value());

    press.model->perform(OperatorIntent::back());
    ASSERT_TRUE(press.model->lastPressPresentation().has_value());
    EXPECT_EQ(press.model->lastPressPresentation()->headline.rfind("Back \u00b7 ", 0), 0u);
    // Back becomes the shown press but leaves the GO result in the log. GO clears the take line;
    // Back does not clear the GO.
    EXPECT_TRUE(ModelAccess::pressLog(*press.model).goPresentation().has_value());
}

TEST(RemotePressRecords, ResultWithoutAnySceneShowsOnlyWhenADeviceRefused) {
    // No device has a scene: every GO is refused before sending, and that
    // refusal is exactly what the operator must read.
    PressRig press;
    press.live(lanPhone("a"), [](WireState& s) {
        s.timelineRevision.reset();
        s.nextBeatId.reset();
    });
    // Nothing was sent, but the press is still recorded, because the refusal is its result. This
    // differs from a press without any target, which leaves no record.
    EXPECT_EQ(press.model->perform(OperatorIntent::go()), 0);
    ASSERT_TRUE(press.model->lastPressPresentation().has_value());
    EXPECT_EQ(press.model->lastPressPresentation()->tone, RemotePressPresentation::Tone::attention);
    // A later sync of the peers keeps it.
    press.state(lanPhone("a"), [](WireState& s) {
        // Both fields are cleared again because each state starts from the baseline; otherwise
        // this sync would give the phone a scene and the test would check something else.
        s.timelineRevision.reset();
        s.nextBeatId.reset();
    });
    EXPECT_TRUE(press.model->lastPressPresentation().has_value());

    // A press the devices took says little once their scenes are gone.
    PressRig quiet;
    quiet.live(lanPhone("a"));
    quiet.model->perform(OperatorIntent::back());
    EXPECT_TRUE(quiet.model->lastPressPresentation().has_value());
    // Only the scene goes away here, and the Back was not refused. Without a scene and without a
    // refusal the line is withdrawn, the opposite of the case above.
    quiet.state(lanPhone("a"), [](WireState& s) { s.timelineRevision.reset(); });
    EXPECT_FALSE(quiet.model->lastPressPresentation().has_value());
}

}  // namespace
}  // namespace vesk
