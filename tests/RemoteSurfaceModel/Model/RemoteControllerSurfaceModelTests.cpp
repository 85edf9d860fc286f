/*
 * Exercises the controller surface model against in-memory defaults, fake hosts and a test rig
 * whose clock and scheduler move by hand. Most cases build the rig, store any defaults, then make
 * the model, because saved state is read at construction. Phones arrive either through the rig's
 * engine links or as snapshot lists given straight to syncPeers, and the effects are read from the
 * model's observable values or through the test access class. The cases run from identity and
 * restoring, through change signals, selection, checked devices and drafts, to what is written
 * back at exit.
 */
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Model/RemoteRecipientStore.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Model = RemoteControllerSurfaceModel;
using ModelAccess = RemoteControllerSurfaceModelTestAccess;
using testing::lanPhone;
using testing::relayPhone;
using testing::snapshotOf;
using testing::stateNamed;
using testing::SurfaceTestRig;
using testing::syncPeers;

// --- Identity -------------------------------------------------------------------

TEST(RemoteControllerSurfaceModelIdentity, DeviceIDIsMadeOnceAndKept) {
    // These defaults outlive each makeOperatorIdentity call below, and that is how a later call
    // finds the id made by the first one.
    InMemoryUserDefaults defaults;
    testing::FakeOperatorHost host;
    host.name = "  Stage Left\n";
    host.version = "2.3";

    // The device name comes back trimmed at both ends: "  Stage Left\n" becomes "Stage Left", with
    // the inner space kept.
    const ControllerIdentity first = Model::makeOperatorIdentity(defaults, host);
    EXPECT_EQ(first.deviceId.rfind("linux-", 0), 0u);
    // The prefix "linux-" takes 6 characters and the generated part 36, which makes 42. The
    // substr(6) below skips the prefix, so the case check looks at the generated part alone.
    EXPECT_EQ(first.deviceId.size(), 42u);
    EXPECT_EQ(first.deviceId, defaults.text(Model::operatorDeviceIDKey));
    for (const char c : first.deviceId.substr(6)) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(first.deviceName, "Stage Left");
    EXPECT_EQ(first.appVersion, "2.3");
    EXPECT_EQ(first.platform, "linux");

    // The second call must read the stored id rather than make another; a fresh id at each start
    // would make one controller look like a new device every time.
    EXPECT_EQ(Model::makeOperatorIdentity(defaults, host).deviceId, first.deviceId);

    // A stored empty id is replaced.
    ASSERT_TRUE(defaults.set(Model::operatorDeviceIDKey, UserDefaultsValue::text("")).has_value());
    // An empty string is present but unusable, so it must not count as a stored id. The
    // replacement has to differ from the first id and have the full 42 characters again.
    const std::string replaced = Model::makeOperatorIdentity(defaults, host).deviceId;
    EXPECT_NE(replaced, first.deviceId);
    EXPECT_EQ(replaced.size(), 42u);
}

// A name that is blank after trimming and a name that is absent lead to the same fallback, and an
// empty version is treated like one that gives no usable text.
TEST(RemoteControllerSurfaceModelIdentity, FallbackNameAndVersion) {
    InMemoryUserDefaults defaults;
    testing::FakeOperatorHost host;
    host.name = " \t ";
    EXPECT_EQ(Model::makeOperatorIdentity(defaults, host).deviceName, "VeskController");
    EXPECT_EQ(Model::makeOperatorIdentity(defaults, host).appVersion, "1.0");
    host.name.reset();
    host.version = "";
    EXPECT_EQ(Model::makeOperatorIdentity(defaults, host).deviceName, "VeskController");
    EXPECT_EQ(Model::makeOperatorIdentity(defaults, host).appVersion, "1.0");
}

// --- Construction -----------------------------------------------------------------

TEST(RemoteControllerSurfaceModel, StartsFromTheInitialValues) {
    // No phone is linked and no default is stored, so each value read below is the model's own
    // starting value and not something restored or synced.
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    EXPECT_TRUE(model->peers().value().empty());
    EXPECT_EQ(model->selectedID().value(), std::nullopt);
    EXPECT_FALSE(model->keyboardForwardingEnabled().value());
    EXPECT_TRUE(model->touchForwardingEnabled().value());
    EXPECT_EQ(model->colorGrading().value(), WireColorGrading::neutral);
    const WireVFXSettings vfx = model->vfxSettings().value();
    EXPECT_EQ(vfx.markerShape, WireVFXMarkerShape::plus);
    EXPECT_EQ(vfx.backgroundColor, (WireColorRGBA{0, 0.71, 0.29, 1}));
    // The marker colour is the background colour with green and blue scaled by 0.85, roughly
    // 0.6035 and 0.2465. The expectation repeats the multiplication so that the doubles compare
    // exactly.
    EXPECT_EQ(vfx.markerColor, (WireColorRGBA{0, 0.71 * 0.85, 0.29 * 0.85, 1}));
    EXPECT_TRUE(vfx.markersEnabled);
    EXPECT_FALSE(ModelAccess::hasChosenCommandRecipients(*model));
    // With no saved monitors the resume call is left out altogether, rather than made with an
    // empty set.
    EXPECT_TRUE(rig.monitors->resumed.empty());
}

// The stored values must be in place before makeModel, since the constructor restores them and no
// sync is run here.
TEST(RemoteControllerSurfaceModel, ConstructionRestoresRecipientsNamesAndMonitors) {
    SurfaceTestRig rig;
    auto& d = *rig.defaults;
    ASSERT_TRUE(
        d.set(RemoteRecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"DEV-A", "DEV-B"})));
    // DEV-B gets no route on purpose: a recipient without a stored route must still be restored
    // among the ids.
    ASSERT_TRUE(d.set(RemoteRecipientStore::checkedRecipientRoutesKey,
                      UserDefaultsValue::stringDictionary({{"DEV-A", "relay"}})));
    ASSERT_TRUE(
        d.set(RemoteRecipientStore::checkedRecipientNamesKey, UserDefaultsValue::stringDictionary({{"DEV-A", "Ana"}})));
    // The first two entries parse as a link kind and a phone id. The prefix "missing" and the text
    // without a colon name no phone, so they are dropped without spoiling the rest.
    ASSERT_TRUE(d.set(Model::liveMonitorPhoneIDsKey,
                      UserDefaultsValue::stringArray({"lan:one", "relay:two", "missing:x", "nonsense"})));

    const auto model = rig.makeModel();
    EXPECT_TRUE(ModelAccess::hasChosenCommandRecipients(*model));
    // No phone list has named these devices yet, so both restored ids still count as unseen. The
    // exit save relies on this set to drop recipients that never came back.
    EXPECT_EQ(ModelAccess::restoredUnseenIDs(*model), (std::set<std::string>{"DEV-A", "DEV-B"}));
    EXPECT_EQ(ModelAccess::controlGroupCoordinator(*model).desiredStableDeviceIDs(),
              (std::vector<std::string>{"DEV-A", "DEV-B"}));
    EXPECT_EQ(ModelAccess::controlGroupCoordinator(*model).targetRoutesForStorage().at("DEV-A"), "relay");
    EXPECT_EQ(ModelAccess::lastKnownDeviceNames(*model), (std::map<std::string, std::string>{{"DEV-A", "Ana"}}));
    // The saved monitors are resumed in one call carrying the whole set, not in one call per
    // phone.
    ASSERT_EQ(rig.monitors->resumed.size(), 1u);
    EXPECT_EQ(rig.monitors->resumed.front(), (std::set<PhoneID>{lanPhone("one"), relayPhone("two")}));
}

TEST(RemoteControllerSurfaceModel, IllTypedOrEmptyStoredRecipients) {
    {
        SurfaceTestRig rig;
        // One integer among the strings makes the whole array unusable. The valid "A" is not
        // salvaged, and the model behaves as if no recipients had been chosen.
        ASSERT_TRUE(
            rig.defaults->set(RemoteRecipientStore::checkedRecipientIDsKey,
                              UserDefaultsValue::array({UserDefaultsValue::text("A"), UserDefaultsValue::integer(3)})));
        ASSERT_TRUE(rig.defaults->set(RemoteRecipientStore::checkedRecipientNamesKey, UserDefaultsValue::integer(3)));
        const auto model = rig.makeModel();
        EXPECT_FALSE(ModelAccess::hasChosenCommandRecipients(*model));
        EXPECT_TRUE(ModelAccess::lastKnownDeviceNames(*model).empty());
    }
    {
        SurfaceTestRig rig;
        // An empty array differs from an absent key: it records a choice of nobody, so the chosen
        // flag is true while there is nothing to wait for. The ill-typed routes beside it do not
        // undo that.
        ASSERT_TRUE(
            rig.defaults->set(RemoteRecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({})));
        ASSERT_TRUE(rig.defaults->set(RemoteRecipientStore::checkedRecipientRoutesKey,
                                      UserDefaultsValue::dictionary({{"A", UserDefaultsValue::integer(1)}})));
        const auto model = rig.makeModel();
        EXPECT_TRUE(ModelAccess::hasChosenCommandRecipients(*model));
        EXPECT_TRUE(ModelAccess::restoredUnseenIDs(*model).empty());
    }
}

TEST(RemoteControllerSurfaceModel, PeersFollowTheEnginesPhoneList) {
    SurfaceTestRig rig;
    // This phone is linked before the model exists, so its peer must come from the list the engine
    // already holds at construction.
    rig.linkPhone(lanPhone("p1"), "Ana");
    const auto model = rig.makeModel();
    ASSERT_EQ(model->peers().value().size(), 1u);
    EXPECT_EQ(model->peers().value()[0].id, "lan:p1");
    EXPECT_EQ(model->peers().value()[0].name, "Ana");
    // The first sync selects the connected device.
    EXPECT_EQ(model->selectedID().value(), "lan:p1");

    // Linking after construction needs no explicit sync, because the model follows the engine's
    // list by itself. The name is remembered under "p2", without the link prefix that the peer id
    // "lan:p2" carries.
    rig.linkPhone(lanPhone("p2"), "Bea");
    ASSERT_EQ(model->peers().value().size(), 2u);
    EXPECT_EQ(ModelAccess::lastKnownDeviceNames(*model).at("p2"), "Bea");
    EXPECT_EQ(ModelAccess::gradingDrafts(*model).size(), 2u);
}

TEST(RemoteControllerSurfaceModel, ChangesAreToldOncePerFrame) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // Both time sources are moved: the clock puts the last telling more than a frame back, and the
    // scheduler runs whatever construction had queued. Without this, an early signal could be
    // counted or the first telling delayed.
    rig.clock->advance(1);
    rig.scheduler->advance(1);
    int told = 0;
    QObject::connect(model.get(), &Model::changed, [&] { ++told; });

    // After a quiet spell, the next turn tells every change made in this one.
    model->dockNotice().set("Take starting");
    model->lastError().set("Oops");
    // Linking a phone changes several values at once, peers and selection among them, yet together
    // with the two sets above it must end in a single signal.
    rig.linkPhone(lanPhone("p1"), "Ana");
    EXPECT_EQ(told, 0);
    rig.scheduler->advance(0);
    EXPECT_EQ(told, 1);
    // A further second on the scheduler shows that no extra telling was left queued behind the
    // first.
    rig.scheduler->advance(1);
    EXPECT_EQ(told, 1);

    // Within the frame of that telling, the next change waits for the frame's
    // end; the monitors' changes are the model's too.
    rig.monitors->startPreview(lanPhone("p1"));
    model->dockNotice().set(std::nullopt);
    // A zero advance runs work that is due now. The count stays at 1 because the telling was
    // queued for the end of the frame, not for the next turn.
    rig.scheduler->advance(0);
    EXPECT_EQ(told, 1);
    rig.scheduler->advance(Model::changeFrameInterval);
    EXPECT_EQ(told, 2);

    // A frame later on the engine's clock, it is told at once again.
    rig.clock->advance(Model::changeFrameInterval);
    model->lastError().set(std::nullopt);
    rig.scheduler->advance(0);
    EXPECT_EQ(told, 3);
}

TEST(RemoteControllerSurfaceModel, AFrameThatMovesOnlyTheContactTimeTellsNothing) {
    SurfaceTestRig rig;
    const auto channel = rig.linkPhone(lanPhone("p1"), "Ana");
    const auto model = rig.makeModel();
    // Tellings queued by construction are run before the counter is connected, so that told starts
    // from a quiet model.
    rig.scheduler->advance(1);
    int told = 0;
    QObject::connect(model.get(), &Model::changed, [&] { ++told; });

    // Phones answer every ping; the contact time is read from the engine's
    // row when a pane shows it.
    rig.clock->advance(2);
    channel->deliver(LinkEvent{LinkEvent::Frame{WireFrame{WireFrame::Pong{std::nullopt}}}});
    // This proves that the engine did take in the pong. Without it, a count of zero could just as
    // well mean that the frame never arrived.
    EXPECT_EQ(rig.engine->phoneSnapshot(lanPhone("p1"))->lastSeen, rig.clock->now());
    rig.scheduler->advance(1);
    EXPECT_EQ(told, 0);

    // An extension's table state is read from the engine, not from a peer.
    std::vector<PhoneSnapshot> list{snapshotOf(lanPhone("p1"), stateNamed("Ana"), "Ana")};
    syncPeers(*model, list);
    rig.scheduler->advance(1);
    // The hand-made snapshot may differ from the row of the linked phone, so the sync above may
    // signal. The count is reset to isolate the change of extension state.
    told = 0;
    list[0].extState = std::map<std::string, WireExtensionState>{{"rig", WireExtensionState{"rig", 1, {}}}};
    syncPeers(*model, list);
    rig.scheduler->advance(1);
    // Unlike the contact time, a change in the extension state must signal, since views read it
    // from the engine and would otherwise not know to look again.
    EXPECT_EQ(told, 1);
}

// --- Banner ------------------------------------------------------------------------

TEST(RemoteControllerSurfaceModel, BannerMirrorsTheEnginesError) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();

    // The plain case: an engine error is copied to the banner, and when the engine clears it the
    // copy goes too.
    rig.engine->setLastError("Engine trouble");
    EXPECT_EQ(model->lastError().value(), "Engine trouble");
    rig.engine->setLastError(std::nullopt);
    EXPECT_EQ(model->lastError().value(), std::nullopt);

    // Clearing the engine's error removes the banner only while it still shows the mirrored text.
    // Here the operator's text has replaced it, so it must survive the clear.
    rig.engine->setLastError("Engine trouble");
    model->lastError().set("The operator's own text");
    rig.engine->setLastError(std::nullopt);
    EXPECT_EQ(model->lastError().value(), "The operator's own text");

    // A newer engine error replaces the mirrored one. The model has to remember "Newer" and not
    // "Old", or the final clear would find no match and leave the banner up.
    rig.engine->setLastError("Old");
    rig.engine->setLastError("Newer");
    rig.engine->setLastError(std::nullopt);
    EXPECT_EQ(model->lastError().value(), std::nullopt);
}

TEST(RemoteControllerSurfaceModel, AnErrorRaisedBeforeTheModelShowsAtOnce) {
    SurfaceTestRig rig;
    rig.engine->setLastError("Early");
    const auto model = rig.makeModel();
    EXPECT_EQ(model->lastError().value(), "Early");
    // Recording the mirrored text at construction matters as much as showing it, since a later
    // clear is matched against that record.
    EXPECT_EQ(ModelAccess::mirroredCoreError(*model), "Early");
}

// --- Observers -------------------------------------------------------------------------

struct TwoPhones : ::testing::Test {
    // The rig is declared before the model because members are initialised in order of declaration
    // and destroyed in reverse: the model is built from the rig and is gone before it.
    SurfaceTestRig rig;
    std::unique_ptr<Model> model = rig.makeModel();

    void SetUp() override {
        // Both phones are connected, and the first sync selects the first of them, so every test
        // on this fixture starts with "lan:a" selected and nothing checked.
        syncPeers(*model, {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A"),
                           snapshotOf(lanPhone("b"), stateNamed("Bea"), "B")});
    }
};

TEST_F(TwoPhones, SelectingAnotherDeviceStopsKeyboardForwarding) {
    ASSERT_EQ(model->selectedID().value(), "lan:a");
    model->setKeyboardForwardingEnabled(true);
    // Setting the id that is already selected is not a change, so forwarding must stay on.
    model->setSelectedID("lan:a");
    EXPECT_TRUE(model->keyboardForwardingEnabled().value());
    // An edit in place has to trigger the same reaction as the setter. Otherwise keystrokes could
    // go on flowing after the operator had moved to another device.
    model->modifySelectedID([](std::optional<std::string>& id) { id = "lan:b"; });
    EXPECT_FALSE(model->keyboardForwardingEnabled().value());
}

// Recipients are held as device identities, "A" and "B", not as peer ids such as "lan:a". They are
// taken from the checked set when forwarding is turned on.
TEST_F(TwoPhones, KeyboardRecipientsFollowTheCheckedSet) {
    model->setControlledIDs({"lan:a", "lan:b"});
    model->setKeyboardForwardingEnabled(true);
    EXPECT_EQ(ModelAccess::keyboardRecipientIdentities(*model), (std::set<std::string>{"A", "B"}));

    // Unchecking a device narrows the recipients and leaves forwarding on for those that remain.
    ModelAccess::modifyControlledIDs(*model, [](std::set<std::string>& ids) { ids.erase("lan:b"); });
    EXPECT_TRUE(model->keyboardForwardingEnabled().value());
    EXPECT_EQ(ModelAccess::keyboardRecipientIdentities(*model), (std::set<std::string>{"A"}));

    // Checking a device again does not widen the recipients. They are {A} while the checked set
    // becomes {A, B}, so forwarding turns off and the operator has to turn it on afresh to include
    // B.
    model->setControlledIDs({"lan:a", "lan:b"});
    EXPECT_FALSE(model->keyboardForwardingEnabled().value());
    // Turning it off leaves the recipients as they were.
    EXPECT_EQ(ModelAccess::keyboardRecipientIdentities(*model), (std::set<std::string>{"A"}));
}

TEST_F(TwoPhones, CheckedSetReachesTheEngine) {
    // The engine gets the ids that parse as phones. "missing:X" has no link kind and is dropped,
    // while "relay:r" goes through although no peer in the list has that id.
    model->setControlledIDs({"lan:a", "missing:X", "relay:r"});
    EXPECT_EQ(rig.engine->controlledPhones(), (std::set<PhoneID>{lanPhone("a"), relayPhone("r")}));
}

TEST_F(TwoPhones, SelectionOrCheckedChangesCancelAMapsDrag) {
    auto& seeks = ControllerCoreTestAccess::mapsSeeks(*rig.engine);
    model->setControlledIDs({"lan:a"});
    ModelAccess::openRouteSeek(*model, {lanPhone("a")});
    // The queued seek is for a phone that is neither a peer nor checked, so an empty pending queue
    // later shows that the whole queue is cleared and not just the entries of the current targets.
    seeks.queueSeek(relayPhone("r"), 0.5, ControllerInstant(0));
    // "lan:a" has been selected since SetUp, so this sets the same value and must leave both the
    // open drag and the queue alone.
    model->setSelectedID("lan:a");
    EXPECT_FALSE(ModelAccess::routeSeek(*model).isCancelled());
    EXPECT_FALSE(seeks.pending.empty());

    model->setSelectedID("lan:b");
    EXPECT_TRUE(ModelAccess::routeSeek(*model).isCancelled());
    EXPECT_TRUE(seeks.pending.empty());

    // The earlier drag is already cancelled, so a new one is opened and queued to test the checked
    // set separately from the selection.
    ModelAccess::openRouteSeek(*model, {lanPhone("a")});
    seeks.queueSeek(relayPhone("r"), 0.5, ControllerInstant(0));
    model->setControlledIDs({"lan:a", "lan:b"});
    EXPECT_TRUE(ModelAccess::routeSeek(*model).isCancelled());
    EXPECT_TRUE(seeks.pending.empty());
}

TEST_F(TwoPhones, ADragWhoseTargetsMovedIsCancelledAtTheNextSync) {
    model->setControlled("lan:a", true);
    model->setControlled("lan:b", true);
    ModelAccess::openRouteSeek(*model, {lanPhone("a"), lanPhone("b")});
    // The same two connected phones give the same targets, {a, b}, so a sync alone does not end
    // the drag.
    syncPeers(*model,
              {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A"), snapshotOf(lanPhone("b"), stateNamed("Bea"), "B")});
    EXPECT_FALSE(ModelAccess::routeSeek(*model).isCancelled());
    // With b reconnecting, the reachable targets shrink from {a, b} to {a} and no longer match
    // those the drag was opened with. The cancelled drag keeps its original two, as the last check
    // shows.
    syncPeers(*model,
              {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A"),
               snapshotOf(lanPhone("b"), stateNamed("Bea"), "B", PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}})});
    EXPECT_TRUE(ModelAccess::routeSeek(*model).isCancelled());
    EXPECT_EQ(ModelAccess::routeSeek(*model).targets()->size(), 2u);
}

// --- Picture aggregates ---------------------------------------------------------------

WireState stateWith(const std::string& name, WireColorGrading grading,
                    std::optional<WireVFXSettings> vfx = std::nullopt) {
    // The VFX settings are assigned even when the argument is left out, so a state built here
    // without them reports none, whatever stateNamed put there.
    WireState state = stateNamed(name);
    state.colorGrading = grading;
    state.vfxSettings = vfx;
    return state;
}

// Fields other than contrast and brightness keep their defaults, so two gradings made here can
// differ in those two alone.
WireColorGrading grading(double contrast, double brightness = 0) {
    WireColorGrading g;
    g.contrast = contrast;
    g.brightness = brightness;
    return g;
}

TEST(RemoteControllerSurfaceModel, PictureAggregatesOverTheConnectedCheckedDevices) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    WireVFXSettings blue;
    blue.backgroundPreset = WireVFXBackgroundPreset::blue;
    WireVFXSettings gray;
    gray.backgroundPreset = WireVFXBackgroundPreset::gray;
    // The values are picked to separate the rules: a and b share contrast 0.2 but differ in
    // brightness and preset, while c has contrast 0.7 and is offline.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateWith("Ana", grading(0.2, 0.1), blue), "A"),
                       snapshotOf(lanPhone("b"), stateWith("Bea", grading(0.2, 0.9), gray), "B"),
                       snapshotOf(lanPhone("c"), stateWith("Cy", grading(0.7), gray), "C",
                                  PhoneLinkStatus{PhoneLinkStatus::Offline{std::nullopt}})});
    // The sync selected a device by itself, so the selection has to be cleared to reach the state
    // with nothing selected and nothing checked, where the defaults show.
    model->setSelectedID(std::nullopt);
    EXPECT_EQ(model->colorGrading().value(), WireColorGrading::neutral);
    EXPECT_EQ(model->vfxSettings().value(), Model::defaultVFXSettings());

    // Only a selection: its drafts.
    model->setSelectedID("lan:b");
    EXPECT_EQ(model->colorGrading().value(), grading(0.2, 0.9));
    EXPECT_EQ(model->vfxSettings().value(), gray);

    // "lan:b" is still selected, yet the picture now comes from a: once a connected device is
    // checked, the checked set takes precedence over the selection. A single device cannot be
    // mixed.
    model->setControlled("lan:a", true);
    EXPECT_EQ(model->colorGrading().value(), grading(0.2, 0.1));
    EXPECT_TRUE(model->colorGradingMixedFields().value().empty());
    EXPECT_FALSE(model->vfxSettingsMixed().value());

    // Brightness alone never counts as mixed; a VFX difference does, and the first device's shows.
    model->setControlled("lan:b", true);
    EXPECT_TRUE(model->colorGradingMixedFields().value().empty());
    EXPECT_TRUE(model->vfxSettingsMixed().value());
    EXPECT_EQ(model->vfxSettings().value(), blue);

    // An offline checked device does not count (the checked set as it may stand between two syncs).
    model->setControlledIDs({"lan:a", "lan:c"});
    EXPECT_TRUE(model->colorGradingMixedFields().value().empty());
    EXPECT_FALSE(model->vfxSettingsMixed().value());

    model->setControlled("lan:b", false);
    // Now c is connected, so checking it below brings its 0.7 into the comparison with 0.2.
    // Contrast is reported as mixed, while brightness, 0.1 against 0, still is not.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateWith("Ana", grading(0.2, 0.1), blue), "A"),
                       snapshotOf(lanPhone("c"), stateWith("Cy", grading(0.7), gray), "C")});
    model->setControlled("lan:c", true);
    EXPECT_EQ(model->colorGradingMixedFields().value(), (std::set<RemoteGradingField>{RemoteGradingField::contrast}));
}

// --- Peers from engine snapshots --------------------------------------------------------

TEST(RemoteControllerSurfaceModelSync, AnEmptyListClearsPeersDraftsAndSelection) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A")});
    ASSERT_EQ(model->selectedID().value(), "lan:a");
    // An empty list is a valid report that no phones are left. Drafts and selection must go with
    // the peers, or they would refer to devices that no longer exist.
    syncPeers(*model, {});
    EXPECT_TRUE(model->peers().value().empty());
    EXPECT_TRUE(ModelAccess::gradingDrafts(*model).empty());
    EXPECT_EQ(model->selectedID().value(), std::nullopt);
}

TEST(RemoteControllerSurfaceModelSync, DraftsExistForReportingDevicesOnly) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    WireVFXSettings vfx;
    // Phone b is listed without a state, so it becomes a peer but has no values from which a draft
    // could start.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateWith("Ana", grading(0), vfx), "A"),
                       snapshotOf(lanPhone("b"), std::nullopt, "B")});
    EXPECT_TRUE(ModelAccess::gradingDrafts(*model).contains("lan:a"));
    EXPECT_TRUE(ModelAccess::vfxDrafts(*model).contains("lan:a"));
    EXPECT_FALSE(ModelAccess::gradingDrafts(*model).contains("lan:b"));

    // A state without VFX settings keeps the grading draft only; no state drops both.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateWith("Ana", grading(0)), "A"),
                       snapshotOf(lanPhone("b"), std::nullopt, "B")});
    EXPECT_TRUE(ModelAccess::gradingDrafts(*model).contains("lan:a"));
    EXPECT_FALSE(ModelAccess::vfxDrafts(*model).contains("lan:a"));
    syncPeers(*model, {snapshotOf(lanPhone("a"), std::nullopt, "A"), snapshotOf(lanPhone("b"), std::nullopt, "B")});
    EXPECT_TRUE(ModelAccess::gradingDrafts(*model).empty());
}

TEST(RemoteControllerSurfaceModelSync, AnUnchangedListWritesNothing) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    const std::vector<PhoneSnapshot> list{snapshotOf(lanPhone("a"), stateNamed("Ana"), "A"),
                                          snapshotOf(relayPhone("r"), stateNamed("Ray"))};
    syncPeers(*model, list);
    int writes = 0;
    // The subscription is made after the first sync, and the zero expected below also shows that
    // subscribing does not call back with the current value.
    auto watch = model->peers().subscribe([&](const std::vector<RemotePeer>&) { ++writes; });
    syncPeers(*model, list);
    std::vector<PhoneSnapshot> seen = list;
    seen[1].lastSeen = ControllerInstant(99);  // not part of a peer
    syncPeers(*model, seen);
    EXPECT_EQ(writes, 0);

    // Kept from before the next change, so that sharing can be checked against the very state
    // object and not just an equal value.
    const SharedOptional<WireState> unchangedState = model->peers().value()[0].state;
    seen[1].state->batteryLevel = 0.5;
    syncPeers(*model, seen);
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(model->peers().value().size(), 2u);
    EXPECT_EQ(model->peers().value()[1].state->batteryLevel, 0.5);
    // The unchanged peer shares its state with the one before, rather than a copy.
    EXPECT_TRUE(model->peers().value()[0].state.sharesWith(unchangedState));

    // Order is part of the list: the same two peers swapped count as a change, and the peers
    // follow the order of the snapshots.
    std::swap(seen[0], seen[1]);
    syncPeers(*model, seen);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(model->peers().value()[0].id, "relay:r");
}

TEST(RemoteControllerSurfaceModelSync, AnIdenticalReportKeepsPendingEditsAndANewOneLetsThemGo) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    std::vector<PhoneSnapshot> list{snapshotOf(lanPhone("a"), stateWith("Ana", grading(0.1)), "A")};
    syncPeers(*model, list);
    // An edit as the grading slider makes it, straight on the model's draft.
    auto& draft = const_cast<RemoteControlDraft<WireColorGrading>&>(ModelAccess::gradingDrafts(*model).at("lan:a"));
    draft.edit(&WireColorGrading::contrast, 0.6, rig.clock->now());

    // The report still says 0.1, but it equals the one before and is not passed to the draft, so
    // the pending 0.6 stays.
    syncPeers(*model, list);
    EXPECT_EQ(ModelAccess::gradingDrafts(*model).at("lan:a").value().contrast, 0.6);

    // Any other member changing lets the report through; the edit still holds for 3 s.
    list[0].state->batteryLevel = 0.4;
    syncPeers(*model, list);
    EXPECT_EQ(ModelAccess::gradingDrafts(*model).at("lan:a").value().contrast, 0.6);
    EXPECT_EQ(ModelAccess::gradingDrafts(*model).at("lan:a").lastReport().contrast, 0.1);
    // Time alone does not drop the edit in this test: the battery level has to change too, so that
    // a report reaches the draft. The hold is then over, and 0.6 gives way to the reported 0.1.
    rig.clock->advance(3);
    list[0].state->batteryLevel = 0.3;
    syncPeers(*model, list);
    EXPECT_EQ(ModelAccess::gradingDrafts(*model).at("lan:a").value().contrast, 0.1);
}

TEST(RemoteControllerSurfaceModelSync, SelectionFollowsTheDeviceToItsOtherLink) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    const PhoneSnapshot relay = snapshotOf(relayPhone("r"), stateNamed("Ana"), "DEV");
    const PhoneSnapshot nearby = snapshotOf(lanPhone("n"), stateNamed("Ana"), "DEV");
    const PhoneSnapshot other =
        snapshotOf(lanPhone("o"), stateNamed("Bea"), "OTHER", PhoneLinkStatus{PhoneLinkStatus::Offline{std::nullopt}});
    const PhoneSnapshot third = snapshotOf(lanPhone("t"), stateNamed("Cy"), "THIRD");
    // The offline phone comes first in the list, yet the selection goes to the connected relay
    // entry.
    syncPeers(*model, {other, relay});
    ASSERT_EQ(model->selectedID().value(), "relay:r");
    // Forwarding serves as a probe here: it turns off when the selection changes, so its value
    // tells whether the selection observer acted.
    model->setKeyboardForwardingEnabled(true);

    // The same selection through a sync: the observer does nothing.
    syncPeers(*model, {other, relay});
    EXPECT_TRUE(model->keyboardForwardingEnabled().value());

    // The relay entry is gone while both n and t are connected. The choice falls on n because it
    // shares the identity "DEV" with the lost entry, and the new id counts as a change that stops
    // forwarding.
    syncPeers(*model, {other, nearby, third});
    EXPECT_EQ(model->selectedID().value(), "lan:n");
    EXPECT_FALSE(model->keyboardForwardingEnabled().value());

    // No other link of the device: the first connected entry, else the first.
    syncPeers(*model, {other, third});
    EXPECT_EQ(model->selectedID().value(), "lan:t");
    // With no connected entry left, the first one is selected even though it is offline, rather
    // than leaving nothing selected.
    syncPeers(*model, {other});
    EXPECT_EQ(model->selectedID().value(), "lan:o");
}

TEST(RemoteControllerSurfaceModelSync, DockNoticeStaysWhileATakeIsMoving) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    WireState starting = stateNamed("Ana");
    starting.takeState = WireTakeState::starting;
    syncPeers(*model, {snapshotOf(lanPhone("a"), starting, "A")});
    // The device is checked before the notice is set, so the syncs that follow judge the notice by
    // the take state of a checked phone.
    model->setControlledIDs({"lan:a"});
    model->dockNotice().set("Starting take…");

    syncPeers(*model, {snapshotOf(lanPhone("a"), starting, "A")});
    EXPECT_EQ(model->dockNotice().value(), "Starting take…");
    WireState recording = starting;
    recording.takeState = WireTakeState::recording;
    // Moving from starting to recording settles the take, and this sync clears the notice. The
    // sync before it, still at starting, had to leave it alone.
    syncPeers(*model, {snapshotOf(lanPhone("a"), recording, "A")});
    EXPECT_EQ(model->dockNotice().value(), std::nullopt);
}

TEST(RemoteControllerSurfaceModelSync, TheLaterLinksNameIsRemembered) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // Two links of one device carry different names, and the one later in the list wins. The third
    // phone has no identity to file a name under, so it is not remembered.
    syncPeers(*model, {snapshotOf(lanPhone("n"), stateNamed("Near name"), "DEV"),
                       snapshotOf(relayPhone("r"), stateNamed("Relay name"), "DEV"),
                       snapshotOf(relayPhone("x"), stateNamed("No identity"))});
    EXPECT_EQ(ModelAccess::lastKnownDeviceNames(*model), (std::map<std::string, std::string>{{"DEV", "Relay name"}}));
}

// The names are kept while the phones only report new states (every phone does after a GO),
// and made again by the next sync that changes a name, a link or a connection.
TEST(RemoteControllerSurfaceModelSync, NamesOutliveStateReportsAndFollowTheRoster) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // Looks the peer up afresh on each call, because every sync may replace the peer list. An id
    // that is not found gives "(none)", which matches no expected name.
    const auto nameOf = [&](const std::string& id) {
        for (const RemotePeer& peer : model->peers().value()) {
            if (peer.id == id) return model->displayName(peer);
        }
        return std::string("(none)");
    };
    // Just the next beat id varies between calls with the same name, which makes the state differ
    // while name, link and connection stay the same.
    const auto stateAt = [](const std::string& name, const std::string& nextBeat) {
        WireState state = stateNamed(name);
        state.nextBeatId = nextBeat;
        return state;
    };
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateAt("Ana", "b1"), "DEV-A"),
                       snapshotOf(lanPhone("b"), stateAt("Bo", "b1"), "DEV-B")});
    model->setControlled("lan:a", true);
    model->setControlled("lan:b", true);
    EXPECT_EQ(nameOf("lan:a"), "Ana");

    syncPeers(*model, {snapshotOf(lanPhone("a"), stateAt("Ana", "b2"), "DEV-A"),
                       snapshotOf(lanPhone("b"), stateAt("Bo", "b2"), "DEV-B")});
    EXPECT_EQ(nameOf("lan:a"), "Ana");
    // This list covers the checked devices that are connected, and it must stay correct after a
    // sync that brought nothing but new states.
    EXPECT_EQ(model->connectedControlledPeerNames(), (std::vector<std::string>{"Ana", "Bo"}));

    // A rename after state-only syncs: both namesakes are told apart at once.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateAt("Ana", "b3"), "DEV-A"),
                       snapshotOf(lanPhone("b"), stateAt("Ana", "b3"), "DEV-B")});
    EXPECT_NE(nameOf("lan:a"), "Ana");
    EXPECT_NE(nameOf("lan:a"), nameOf("lan:b"));

    // A state report alone keeps them told apart; a changed connection is the roster changing again.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateAt("Ana", "b4"), "DEV-A"),
                       snapshotOf(lanPhone("b"), stateAt("Ana", "b4"), "DEV-B")});
    EXPECT_NE(nameOf("lan:a"), nameOf("lan:b"));
    // Phone b is still checked, but its link has failed, so the list of names shrinks from two to
    // one. Names kept from the earlier syncs would still give two.
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateAt("Ana", "b4"), "DEV-A"),
                       snapshotOf(lanPhone("b"), stateAt("Ana", "b4"), "DEV-B",
                                  PhoneLinkStatus{PhoneLinkStatus::Failed{"gone"}})});
    EXPECT_EQ(model->connectedControlledPeerNames().size(), 1u);
}

// --- Saving at exit and monitors -----------------------------------------------------------

TEST(RemoteControllerSurfaceModelSaving, MonitoredPhonesAreWrittenOnlyWhenTheyChange) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    int writes = 0;
    auto observation = rig.defaults->observe(Model::liveMonitorPhoneIDsKey, [&] { ++writes; });

    // The previews are started in the order b, a, while the stored array reads "lan:a", "relay:b".
    // A fixed order keeps the same set from looking like a change.
    rig.monitors->startPreview(relayPhone("b"));
    rig.monitors->startPreview(lanPhone("a"));
    ModelAccess::persistLiveMonitorIDs(*model);
    EXPECT_EQ(rig.defaults->stringArray(Model::liveMonitorPhoneIDsKey), (std::vector<std::string>{"lan:a", "relay:b"}));
    ModelAccess::persistLiveMonitorIDs(*model);
    // Two saves of the same set cause one write, since the second finds nothing new.
    EXPECT_EQ(writes, 1);

    // Hidden panel: nothing streams, but the saved set still brings them back.
    rig.monitors->suspendForHiddenMonitor();
    EXPECT_TRUE(rig.monitors->activePhones().empty());
    ModelAccess::persistLiveMonitorIDs(*model);
    EXPECT_EQ(writes, 1);

    // Stopping differs from hiding: the set is now truly empty and is stored as an empty array,
    // not removed. The second save adds nothing, so the count goes from 1 to 2.
    rig.monitors->stopAll();
    ModelAccess::persistLiveMonitorIDs(*model);
    ModelAccess::persistLiveMonitorIDs(*model);
    EXPECT_EQ(rig.defaults->stringArray(Model::liveMonitorPhoneIDsKey), std::vector<std::string>{});
    EXPECT_EQ(writes, 2);
}

TEST(RemoteControllerSurfaceModelSaving, ExitSavesMonitorsAndDropsRecipientsThatNeverCameBack) {
    SurfaceTestRig rig;
    // A stored recipient is what marks "GONE" as restored but unseen, and it also counts as a
    // choice, without which the save below would be refused.
    ASSERT_TRUE(
        rig.defaults->set(RemoteRecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"GONE"})));
    const auto model = rig.makeModel();
    rig.monitors->startPreview(lanPhone("a"));
    // During the run "GONE" is saved along with the rest, since the device may still appear. It is
    // left out only when the program ends.
    ModelAccess::persistRecipients(*model, {.ids = {"GONE", "HERE"},
                                            .routes = {{"GONE", "relay"}, {"HERE", "localNetwork"}},
                                            .restrictions = {{"GONE", "relay"}},
                                            .names = {{"GONE", "Old"}, {"HERE", "New"}}});
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey),
              (std::vector<std::string>{"GONE", "HERE"}));

    // Termination removes "GONE" from the ids, routes and restrictions. "HERE" was never restored,
    // so it stays although no sync showed it, and the remembered names are kept for both.
    rig.termination->terminate();
    EXPECT_EQ(rig.defaults->stringArray(Model::liveMonitorPhoneIDsKey), (std::vector<std::string>{"lan:a"}));
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey),
              (std::vector<std::string>{"HERE"}));
    EXPECT_EQ(rig.defaults->stringDictionary(RemoteRecipientStore::checkedRecipientRoutesKey),
              (std::map<std::string, std::string>{{"HERE", "localNetwork"}}));
    EXPECT_EQ(rig.defaults->stringDictionary(RemoteRecipientStore::checkedRecipientRouteRestrictionsKey),
              (std::map<std::string, std::string>{}));
    EXPECT_EQ(rig.defaults->stringDictionary(RemoteRecipientStore::checkedRecipientNamesKey),
              (std::map<std::string, std::string>{{"GONE", "Old"}, {"HERE", "New"}}));
}

TEST(RemoteControllerSurfaceModelSaving, ExitWithoutASaveInThisRunLeavesTheStoredRecipients) {
    // Nothing restored and nothing chosen: no save happens in the run.
    SurfaceTestRig rig;
    // Names alone do not count as a choice of recipients; that depends on the stored ids, which
    // are absent here.
    ASSERT_TRUE(rig.defaults->set(RemoteRecipientStore::checkedRecipientNamesKey,
                                  UserDefaultsValue::stringDictionary({{"OLD", "Old"}})));
    const auto model = rig.makeModel();
    syncPeers(*model, {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A",
                                  PhoneLinkStatus{PhoneLinkStatus::Offline{std::nullopt}})});
    rig.termination->terminate();
    // The key must still be absent, not an empty array, because the next start would read an empty
    // array as a deliberate choice of nobody.
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey), std::nullopt);
    EXPECT_EQ(rig.defaults->stringDictionary(RemoteRecipientStore::checkedRecipientNamesKey),
              (std::map<std::string, std::string>{{"OLD", "Old"}}));
}

TEST(RemoteControllerSurfaceModelSaving, NothingIsSavedBeforeRecipientsWereChosen) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // With no stored ids and nothing checked, the request is ignored even though it names a
    // recipient. The record of the last save stays empty too, so a later real save is not mistaken
    // for a repeat.
    ModelAccess::persistRecipients(*model, {.ids = {"A"}, .routes = {}, .restrictions = {}, .names = {}});
    EXPECT_EQ(ModelAccess::lastPersistedRecipients(*model), std::nullopt);
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey), std::nullopt);
}

}  // namespace
}  // namespace vesk
