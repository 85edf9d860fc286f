/*
 * Drives the devices pane against a fake controller, with time moved by hand. Tests set the
 * controller's fields, let the pane react, and read the result back from its widgets; what a user
 * does in the pane comes out as entries in the controller's call list. Rows are made and redrawn
 * in shares spread over turns of the event loop and scheduler delays, so a test with a long roster
 * has to run those turns before it reads a row. Remembered expansion goes through a defaults store
 * that outlives the pane, which lets a test rebuild the pane and see what was kept.
 */
#include "RemoteSurfaceKit/Devices/RemotePlayersAndBeatsPanel.hpp"
#include "RemoteSurfaceKit/RecordingAnnouncer.hpp"

#include "RemoteSurfaceKit/Devices/DevicesTestPeers.hpp"
#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"
#include "RemoteSurfaceKit/Devices/RemoteDeviceRenameSheet.hpp"
#include "RemoteSurfaceKit/Devices/RemoteDiscoveryEmptyState.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDiscoveryEmptyStateCopy.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

using testing::devicePeer;
using testing::DevicePeerOptions;
using Status = RemotePeer::ConnectionStatus;

using testing::RecordingAnnouncer;

// Owns what the pane is built from. The pane is declared last and so destroyed first, while the
// controller it was given and the announcer it holds a pointer to still exist.
struct PaneFixture {
    testing::FakeRemoteSurfaceController controller;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    // Null unless a test sets it before build(). Without a clock a turn's share of rows is a
    // count; with one it is a length of time.
    std::shared_ptr<ControllerClock> clock;
    RecordingAnnouncer announcer;
    std::vector<std::string>& announced = announcer.said;
    std::unique_ptr<RemotePlayersAndBeatsPanel> pane;

    RemotePlayersAndBeatsPanel& build() {
        // The old pane has to go first: make_unique alone would build the new one while the old
        // was still attached to the same controller and defaults. A reference returned by an
        // earlier build() dangles after this, which is why tests that rebuild read through f.pane.
        pane.reset();
        RemoteDevicesPaneEnvironment environment;
        environment.scheduler = scheduler;
        environment.clock = clock;
        environment.defaults = defaults;
        environment.announcer = &announcer;
        environment.now = testing::fixedWallClock();
        pane = std::make_unique<RemotePlayersAndBeatsPanel>(controller, environment);
        pane->resize(360, 700);
        pane->show();
        return *pane;
    }
    std::string stored() const { return defaults->text(RemoteDevicesPaneRules::expandedDevicesKey).value_or("<none>"); }
    // Lets the rows still to be made come: those in view turn by turn, those below it at a walk.
    void makeRows(std::size_t count) {
        // The limit of 200 steps ends the loop when the count is never reached, so the caller's
        // own check fails instead of the test hanging.
        for (int step = 0; step < 200 && pane->visibleEntryIDs().size() < count; ++step) {
            QCoreApplication::processEvents();
            // The scheduler is used unchecked, so a test that sets it to null has to run its turns
            // itself.
            scheduler->advance(RemotePlayersAndBeatsPanel::belowTheViewRowDelay);
        }
        // The list takes its new height on the next turn.
        QCoreApplication::processEvents();
    }
};

TEST(RemotePlayersAndBeatsPanel, EmptyRosterShowsOnlyTheEmptyStateAndItsHintWaitsTenSeconds) {
    PaneFixture f;
    f.controller.browsing = true;
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_FALSE(pane.searchRow()->isVisible());
    EXPECT_FALSE(pane.hintLabel()->isVisible());
    EXPECT_FALSE(pane.warningLabel()->isVisible());
    EXPECT_TRUE(pane.tabBar()->isVisible());
    ASSERT_TRUE(pane.emptyState()->isVisible());
    EXPECT_EQ(pane.emptyState()->title()->text(), "Searching for Devices");

    RemoteDiscoveryWiFiHint* hint = pane.emptyState()->hint();
    // 9.9 s and then 0.2 s more step across the ten-second mark, so the hint is seen both just
    // before and just after it.
    f.scheduler->advance(9.9);
    EXPECT_FALSE(hint->label()->isVisible());
    f.scheduler->advance(0.2);
    EXPECT_TRUE(hint->label()->isVisible());

    // Stopping hides it at once; 9 s, a stop and a restart need 10 s more.
    f.controller.browsing = false;
    f.controller.peersField.set({});
    // The browsing flag is a plain member that tells nobody of its change, so the pane has to be
    // asked to read it again.
    pane.refresh();
    EXPECT_EQ(pane.emptyState()->title()->text(), "No Devices Found");
    EXPECT_FALSE(hint->label()->isVisible());
    f.controller.browsing = true;
    pane.refresh();
    f.scheduler->advance(9);
    f.controller.browsing = false;
    pane.refresh();
    f.controller.browsing = true;
    pane.refresh();
    // By now 18 s of searching have passed, but just 9 s since the restart. The hint stays hidden,
    // and 1.1 s more, 10.1 s in this search, brings it up.
    f.scheduler->advance(9);
    EXPECT_FALSE(hint->label()->isVisible());
    f.scheduler->advance(1.1);
    EXPECT_TRUE(hint->label()->isVisible());

    QTest::mouseClick(pane.emptyState()->rescanButton(), Qt::LeftButton);
    EXPECT_EQ(f.controller.calls.back(), std::vector<std::string>{"reconnectAll"});
}

// Checks the empty state by itself, without a pane: for a set of flags, which title, advice and
// hint it shows. The flags are given by position, so a change in their order changes the meaning
// of each row in the table.
TEST(RemotePlayersAndBeatsPanel, EmptyStateRows) {
    struct Case {
        const char* what;
        RemoteDiscoveryEmptyState::State state;
        QString title;
        std::string detail;
        // Whether the hint is expected once its ten seconds are over. It is, in the one case that
        // is searching with neither a missing network nor a blocked search.
        bool hintSearches;
    };
    // A std::string, so that the relay case can append its suffix with a plus.
    const std::string advice = RemoteDiscoveryEmptyStateCopy::searchingAdvice;
    // The first case sets every flag and still gets the network text, which shows that a missing
    // network outranks a blocked search and a usable relay.
    const std::vector<Case> cases{
        {"no network wins",
         {true, true, true, true},
         "No Network on This Computer",
         RemoteDiscoveryEmptyStateCopy::noNetwork,
         false},
        {"blocked",
         {true, true, false, true},
         "Searching for Devices",
         RemoteDiscoveryEmptyStateCopy::blockedSearch,
         false},
        {"relay usable",
         {true, false, false, true},
         "Searching for Devices",
         advice + RemoteDiscoveryEmptyStateCopy::relaySuffix,
         true},
        {"relay off", {false, false, false, false}, "No Devices Found", advice, false},
    };
    auto scheduler = std::make_shared<ManualScheduler>();
    for (const Case& c : cases) {
        // A new widget for each case starts its own wait, although the scheduler is shared and its
        // time runs on from case to case.
        RemoteDiscoveryEmptyState empty(scheduler, [] {});
        empty.show();
        empty.setState(c.state);
        EXPECT_EQ(empty.title()->text(), c.title) << c.what;
        EXPECT_EQ(empty.detail()->text().toStdString(), c.detail) << c.what;
        scheduler->advance(10.5);
        EXPECT_EQ(empty.hint()->label()->isVisible(), c.hintSearches) << c.what;
        EXPECT_TRUE(empty.rescanButton()->isVisible()) << c.what;
    }
}

TEST(RemotePlayersAndBeatsPanel, SearchFilterAndWarningOverAListedRoster) {
    PaneFixture f;
    f.controller.peersField.set({devicePeer("lan:a", "Alpha"), devicePeer("lan:b", "Bravo")});
    // Set before build(), so the pane finds the block on its first reading and no refresh is
    // needed.
    f.controller.discoveryBlocked = true;
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_TRUE(pane.searchRow()->isVisible());
    EXPECT_TRUE(pane.hintLabel()->isVisible());
    ASSERT_TRUE(pane.warningLabel()->isVisible());
    EXPECT_EQ(pane.warningLabel()->text().toStdString(), RemoteDiscoveryEmptyStateCopy::blockedFind);
    EXPECT_EQ(pane.visibleEntryIDs(), (std::vector<std::string>{"lan:a", "lan:b"}));

    // Two spaces are text enough to show the clear button, but a blank search filters nothing, so
    // both rows stay.
    QTest::keyClicks(pane.searchField(), "  ");
    EXPECT_TRUE(pane.clearSearchButton()->isVisible());
    EXPECT_EQ(pane.visibleEntryIDs().size(), 2u);
    // The keys are added to the two spaces already there, so the field holds "  brav " and still
    // finds Bravo: spaces at either end and letter case don't count.
    QTest::keyClicks(pane.searchField(), "brav ");
    EXPECT_EQ(pane.visibleEntryIDs(), std::vector<std::string>{"lan:b"});
    pane.searchField()->setText("nothing");
    EXPECT_TRUE(pane.visibleEntryIDs().empty());
    EXPECT_TRUE(pane.hintLabel()->isVisible()) << "a search that misses keeps the hint and warning";
    EXPECT_FALSE(pane.emptyState()->isVisible()) << "the empty state is for an empty roster only";
    QTest::mouseClick(pane.clearSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(pane.searchField()->text().isEmpty());
    EXPECT_FALSE(pane.clearSearchButton()->isVisible());

    auto* filterButton = pane.findChild<QToolButton*>("remote.roster.filter");
    ASSERT_NE(filterButton, nullptr);
    EXPECT_EQ(filterButton->accessibleDescription(), "All");
    // Nothing is inspected yet, so this filter leaves no rows. The selection set below brings
    // Bravo in without a refresh, because the pane follows that field.
    pane.setRosterFilter(RemoteRosterFilter::onlyInspected);
    EXPECT_EQ(filterButton->accessibleDescription(), "Only inspected");
    EXPECT_TRUE(pane.visibleEntryIDs().empty());
    f.controller.selectedIDField.set(std::string("lan:b"));
    EXPECT_EQ(pane.visibleEntryIDs(), std::vector<std::string>{"lan:b"});

    // Entries are kept per id and updated in place.
    RemoteDeviceEntry* entry = pane.entry("lan:b");
    // The same id with a new name has to keep its widget; a pointer comparison shows that the
    // entry was not made again.
    f.controller.peersField.set({devicePeer("lan:a", "Alpha"), devicePeer("lan:b", "Bravo two")});
    EXPECT_EQ(pane.entry("lan:b"), entry);
}

TEST(RemotePlayersAndBeatsPanel, SearchFieldLosesFocusOnTheNextTurnAfterReactivation) {
    PaneFixture f;
    f.controller.peersField.set({devicePeer("lan:a", "Alpha")});
    RemotePlayersAndBeatsPanel& pane = f.build();
    pane.activateWindow();
    QCoreApplication::processEvents();
    pane.searchField()->setFocus();
    QTest::keyClicks(pane.searchField(), "Al");
    // Checked first, since a field that never had the focus would pass the test for losing it.
    ASSERT_TRUE(pane.searchField()->hasFocus());
    // The signal is sent by hand, as no real switch between applications happens in the test. The
    // focus is checked after a turn of the event loop, and the typed text has to survive.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.searchField()->hasFocus());
    EXPECT_EQ(pane.searchField()->text(), "Al");
}

TEST(RemotePlayersAndBeatsPanel, TheInspectedDeviceScrollsIntoViewWhoeverChoseIt) {
    PaneFixture f;
    std::vector<RemotePeer> peers;
    for (int index = 0; index < 30; ++index) {
        peers.push_back(devicePeer("lan:" + std::to_string(index), "Phone " + std::to_string(index)));
    }
    f.controller.peersField.set(peers);
    RemotePlayersAndBeatsPanel& pane = f.build();
    f.makeRows(peers.size());
    // isVisible() stays true for a widget that is merely scrolled out of sight. The visible region
    // is empty when the scroll area clips the whole row, so that is what tells the two apart.
    ASSERT_TRUE(pane.entry("lan:29")->visibleRegion().isEmpty()) << "the last row starts below the fold";
    // The app picks the last device found, as it does after discovery: its row comes into view.
    f.controller.selectedIDField.set(std::string("lan:29"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.entry("lan:29")->visibleRegion().isEmpty());
    // A device selected before its row exists is shown once the row comes.
    f.controller.selectedIDField.set(std::string("lan:new"));
    // Zulu sorts after the phones, so its row is made last and lies below the fold: it comes into
    // view just because the earlier selection was remembered.
    peers.push_back(devicePeer("lan:new", "Zulu"));
    f.controller.peersField.set(peers);
    f.makeRows(peers.size());
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.entry("lan:new")->visibleRegion().isEmpty());
}

TEST(RemotePlayersAndBeatsPanel, ActivatingAnEntryFocusesOrConnects) {
    PaneFixture f;
    RemotePeer placeholder =
        RemotePeer::savedPlaceholder("missing:S1", "S1", "Prop", RemotePeer::ConnectionKind::localNetwork);
    f.controller.peersField.set(
        {devicePeer("lan:f", "Failed", {.status = {Status::Failed{"Timed out"}}}),
         devicePeer("lan:o", "Gone", {.status = {Status::Offline{}}}),
         devicePeer("relay:r", "Far", {.status = {Status::Discovered{}}, .kind = RemotePeer::ConnectionKind::relay}),
         placeholder});
    RemotePlayersAndBeatsPanel& pane = f.build();
    struct Case {
        std::string id;
        std::vector<std::vector<std::string>> calls;
    };
    // A failed device is selected and then reconnected; the order matters, as reconnectSelected
    // carries no id. An offline or merely discovered device is selected and nothing more, and a
    // saved placeholder calls nothing.
    const std::vector<Case> cases{
        {"lan:f", {{"setSelectedID", "lan:f"}, {"reconnectSelected"}}},
        {"lan:o", {{"setSelectedID", "lan:o"}}},
        {"relay:r", {{"setSelectedID", "relay:r"}}},
        {"missing:S1", {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the whole list of calls can be compared and an extra call
        // fails too.
        f.controller.calls.clear();
        RemotePlayerRosterRow* row = pane.entry(c.id)->row();
        QTest::mouseClick(row->mainButton(), Qt::LeftButton);
        EXPECT_EQ(f.controller.calls, c.calls) << c.id;
    }
    RemotePlayerRosterRow* ghost = pane.entry("missing:S1")->row();
    EXPECT_FALSE(ghost->mainButton()->isEnabled());
    EXPECT_FALSE(ghost->actionsButton()->isVisible());
    EXPECT_EQ(ghost->mainButton()->toolTip(), "Prop is offline");

    // A right click opens the row's actions, except on a saved offline placeholder.
    RemotePlayerRosterRow* offline = pane.entry("lan:o")->row();
    emit offline->customContextMenuRequested(QPoint(4, 4));
    // The menu is already open when the signal returns, so it has to be shown without blocking; a
    // menu run with exec() would hold the test here.
    EXPECT_TRUE(offline->actionsMenu()->isVisible());
    offline->actionsMenu()->close();
    emit ghost->customContextMenuRequested(QPoint(4, 4));
    EXPECT_FALSE(ghost->actionsMenu()->isVisible());
}

// A box can be used when its device is connected or already checked. An offline device can
// therefore be taken out of the checked set but not put in, and the three peers cover connected,
// offline, and offline but checked.
TEST(RemotePlayersAndBeatsPanel, CheckboxEnablementAndWhatItCalls) {
    PaneFixture f;
    f.controller.peersField.set({devicePeer("lan:c", "Connected"),
                                 devicePeer("lan:o", "Offline", {.status = {Status::Offline{}}}),
                                 devicePeer("lan:k", "Checked offline", {.status = {Status::Offline{}}})});
    f.controller.controlledIDsField.set({"lan:k"});
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_TRUE(pane.entry("lan:c")->row()->checkbox()->isEnabled());
    EXPECT_FALSE(pane.entry("lan:o")->row()->checkbox()->isEnabled());
    QCheckBox* checked = pane.entry("lan:k")->row()->checkbox();
    EXPECT_TRUE(checked->isEnabled());
    EXPECT_TRUE(checked->isChecked());
    EXPECT_EQ(checked->accessibleName(), "Check Checked offline for GO");
    // Unchecking removes the one reason this offline device's box was enabled, so the same click
    // that clears it also disables it.
    QTest::mouseClick(checked, Qt::LeftButton);
    EXPECT_EQ(f.controller.calls.back(), (std::vector<std::string>{"setControlled", "lan:k", "false"}));
    EXPECT_FALSE(pane.entry("lan:k")->row()->checkbox()->isEnabled())
        << "unchecked and offline: cannot be checked again";

    // Connecting enables it in place.
    f.controller.peersField.set({devicePeer("lan:c", "Connected"), devicePeer("lan:o", "Offline"),
                                 devicePeer("lan:k", "Checked offline", {.status = {Status::Offline{}}})});
    EXPECT_TRUE(pane.entry("lan:o")->row()->checkbox()->isEnabled());

    // A screen reader toggles the box without clicking it: that asks the controller too.
    QCheckBox* connected = pane.entry("lan:c")->row()->checkbox();
    // Counted beforehand so the check below can show that one toggle makes exactly one call,
    // neither missed nor doubled.
    const std::size_t callsBefore = f.controller.calls.size();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(connected);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // This takes the route of assistive technology. A handler that listened to mouse clicks alone
    // would change the box and leave the controller unasked.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(f.controller.calls.size(), callsBefore + 1);
    EXPECT_EQ(f.controller.calls.back(), (std::vector<std::string>{"setControlled", "lan:c", "true"}));
    // The controller's set is what counts, so the box is compared with that and not with the value
    // that was asked for.
    EXPECT_EQ(connected->isChecked(), f.controller.controlledIDsField.value().contains("lan:c"))
        << "the box shows what the controller decided";
}

TEST(RemotePlayersAndBeatsPanel, RowStatusWordsAndOfflineLine) {
    PaneFixture f;
    f.controller.peersField.set(
        {devicePeer("lan:d", "Seen", {.status = {Status::Discovered{}}}),
         devicePeer("lan:u", "Old", {.status = {Status::Failed{"Update VeskController to connect."}}})});
    // Checked although merely discovered, which is what brings up the line that GO won't reach it.
    f.controller.controlledIDsField.set({"lan:d"});
    RemotePlayersAndBeatsPanel& pane = f.build();
    RemotePlayerRosterRow* seen = pane.entry("lan:d")->row();
    // This looks for a whole text among the row's texts, while the check on the old device joins
    // them and looks for a part.
    EXPECT_TRUE(seen->visibleTexts().contains(QString::fromUtf8("Offline \u2014 GO won't reach it")));
    EXPECT_EQ(seen->mainButton()->accessibleName(), "Connect Seen, Offline");
    RemotePlayerRosterRow* old = pane.entry("lan:u")->row();
    // The failure speaks of an update, and the row has to turn that into words about downloading
    // VeskController.
    EXPECT_TRUE(old->visibleTexts().join("|").contains("Download VeskController"));
}

TEST(RemotePlayersAndBeatsPanel, ExpansionIsRememberedAcrossARebuild) {
    PaneFixture f;
    DevicePeerOptions first{.stableID = "A1", .beats = 3};
    DevicePeerOptions second{.stableID = "0B", .beats = 3};
    f.controller.peersField.set({devicePeer("lan:a", "Alpha", first), devicePeer("lan:b", "Bravo", second),
                                 devicePeer("lan:n", "Nameless", {.beats = 2})});
    RemotePlayersAndBeatsPanel& pane = f.build();
    ASSERT_TRUE(pane.entry("lan:a")->beatsButton()->isVisible());
    EXPECT_EQ(pane.entry("lan:a")->beatsButton()->accessibleName(), "Beats for Alpha");
    QTest::mouseClick(pane.entry("lan:a")->beatsButton(), Qt::LeftButton);
    // The stable id is stored, not the roster id "lan:a", so the memory does not hang on how the
    // device was found.
    EXPECT_EQ(f.stored(), "A1");
    ASSERT_NE(pane.entry("lan:a")->rundown(), nullptr);
    pane.toggleExpansion("lan:b");
    // Bravo was opened second but is stored first: the ids are written in sorted order, one to a
    // line, not in the order of opening.
    EXPECT_EQ(f.stored(), "0B\nA1");
    pane.toggleExpansion("lan:n");
    EXPECT_NE(pane.entry("lan:n")->rundown(), nullptr) << "no stable id: open in memory";
    // Nameless has no stable id to be remembered by, so opening it leaves the stored text as it
    // was.
    EXPECT_EQ(f.stored(), "0B\nA1");
    pane.toggleExpansion("lan:a");
    EXPECT_EQ(f.stored(), "0B");

    // The pane reference above is dead from here on. What the new pane opens can come from the
    // defaults alone: Bravo is stored, Alpha was closed, and Nameless was never written.
    f.build();
    EXPECT_NE(f.pane->entry("lan:b")->rundown(), nullptr);
    EXPECT_EQ(f.pane->entry("lan:a")->rundown(), nullptr);
    EXPECT_EQ(f.pane->entry("lan:n")->rundown(), nullptr);
}

TEST(RemotePlayersAndBeatsPanel, RememberedIDsWithBlanksOrLineFeeds) {
    PaneFixture f;
    (void)f.defaults->set(RemoteDevicesPaneRules::expandedDevicesKey, UserDefaultsValue::text("\n\nQ1\n"));
    // Stored ids are separated by line feeds. " X7 " can be trimmed to X7 and kept, but "X7\nY8"
    // would read back as two ids, so that device may be open yet is not written.
    f.controller.peersField.set({devicePeer("lan:x", "Padded", {.stableID = " X7 ", .beats = 2}),
                                 devicePeer("lan:y", "Split", {.stableID = "X7\nY8", .beats = 2}),
                                 devicePeer("lan:q", "Quebec", {.stableID = "Q1", .beats = 2})});
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_NE(pane.entry("lan:q")->rundown(), nullptr) << "blank lines read as nothing";
    pane.toggleExpansion("lan:x");
    pane.toggleExpansion("lan:y");
    // Three devices are open and two are stored. The X7 here comes from the padded id, not from
    // the first half of the split one.
    EXPECT_EQ(f.stored(), "Q1\nX7");
    EXPECT_NE(pane.entry("lan:y")->rundown(), nullptr);

    f.build();
    // The device still reports " X7 " with its spaces, so it has to be trimmed before it is
    // compared with the stored X7.
    EXPECT_NE(f.pane->entry("lan:x")->rundown(), nullptr) << "the padded id reopens";
    EXPECT_EQ(f.pane->entry("lan:y")->rundown(), nullptr) << "the split id stayed in memory only";

    // A device that appears only later opens as soon as it does.
    f.controller.peersField.set({});
    // Building over an empty roster must leave the stored ids alone; if ids without a listed
    // device were dropped here, the phone arriving next would stay closed.
    f.build();
    // The roster id is now "lan:q2" where it was "lan:q"; the stable id Q1 alone makes the match.
    f.controller.peersField.set({devicePeer("lan:q2", "Quebec", {.stableID = "Q1", .beats = 2})});
    EXPECT_NE(f.pane->entry("lan:q2")->rundown(), nullptr);
}

TEST(RemotePlayersAndBeatsPanel, BeatsDisclosureOnlyForAConnectedDeviceWithARundown) {
    PaneFixture f;
    // The first device is connected but has no beats, and the second is reconnecting; neither is
    // offered the button.
    f.controller.peersField.set(
        {devicePeer("lan:c", "No scene"), devicePeer("lan:r", "Reconnecting", {.status = {Status::Reconnecting{}}})});
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_FALSE(pane.entry("lan:c")->beatsButton()->isVisible());
    EXPECT_FALSE(pane.entry("lan:r")->beatsButton()->isVisible());
}

// Takes one rename through its whole course: open, refuse a blank name, send, get a refusal, send
// again, get a confirmation. The fake controller keeps the completion, so the test decides when
// the answer arrives and can look at the sheet while it waits.
TEST(RemotePlayersAndBeatsPanel, RenameSheetWithTheModelsEditor) {
    PaneFixture f;
    f.controller.renameAvailable = true;
    f.controller.peersField.set({devicePeer("lan:a", "Alpha", {.stableID = "A1"})});
    RemotePlayersAndBeatsPanel& pane = f.build();
    QMenu* menu = pane.entry("lan:a")->row()->actionsMenu();
    // Found by object name, which ends in the device's roster id, so the check does not depend on
    // the menu's wording.
    QAction* rename = menu->findChild<QAction*>("remote.roster.device-action-rename.lan:a");
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    RemoteDeviceRenameSheet* sheet = pane.renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->nameField()->isEnabled());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->availabilityLine()->isVisible());

    sheet->nameField()->selectAll();
    // The old name is selected, so the three spaces replace it. The field is then not empty but
    // blank, and that too has to disable Save.
    QTest::keyClicks(sheet->nameField(), "   ");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->nameField()->clear();
    QTest::keyClicks(sheet->nameField(), "Stage left");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // The call carries the new name first and then the stable id A1, not the roster id of the row.
    EXPECT_EQ(f.controller.calls.back(), (std::vector<std::string>{"renameDevice", "Stage left", "A1"}));
    EXPECT_FALSE(sheet->nameField()->isEnabled());
    // The request is already on its way and can't be taken back, so the button offers to close the
    // sheet instead of cancelling.
    EXPECT_EQ(sheet->cancelButton()->text(), "Close");
    EXPECT_TRUE(sheet->waitingLine()->isVisible());

    // A refusal brings Cancel back, shows and announces the reason.
    RemoteDeviceRenameResult refused;
    refused.error = RemoteDeviceRenameError{RemoteDeviceRenameError::Kind::refused, "Name taken"};
    // Answers the pending request in the controller's place. The event loop runs next, before the
    // sheet is read.
    f.controller.renameCompletion(refused);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->cancelButton()->text(), "Cancel");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(sheet->messageLine()->isVisible());
    // Exactly one announcement, with the same text as the line on the sheet, so a screen reader
    // gets the reason once.
    ASSERT_EQ(f.announced.size(), 1u);
    EXPECT_EQ(f.announced.front(), sheet->messageLine()->text().toStdString());

    // A confirmed name closes the sheet.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    RemoteDeviceRenameResult confirmed;
    confirmed.confirmedName = "Stage left";
    f.controller.renameCompletion(confirmed);
    QCoreApplication::processEvents();
    // Widgets given to deleteLater() are not destroyed by a plain processEvents(), so their
    // deletion events are sent by name before the sheet is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane.renameSheet(), nullptr);
}

// Renaming is left switched off in the controller. The sheet still opens, but with its field and
// Save disabled and a line that gives the reason.
TEST(RemotePlayersAndBeatsPanel, RenameUnavailableAndEachOpeningANewEditor) {
    PaneFixture f;
    f.controller.peersField.set({devicePeer("lan:a", "Alpha", {.stableID = "A1"})});
    RemotePlayersAndBeatsPanel& pane = f.build();
    QAction* rename =
        pane.entry("lan:a")->row()->actionsMenu()->findChild<QAction*>("remote.roster.device-action-rename.lan:a");
    rename->trigger();
    RemoteDeviceRenameSheet* sheet = pane.renameSheet();
    EXPECT_FALSE(sheet->nameField()->isEnabled());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_TRUE(sheet->availabilityLine()->isVisible());
    // Copied now, because the sheet is deleted before the ids are compared and its pointer must
    // not be used after that.
    const Uuid first = sheet->target().id;
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same action and the same device, yet a new target id: each opening counts as its own
    // edit, so two openings can be told apart.
    rename->trigger();
    ASSERT_NE(pane.renameSheet(), nullptr);
    EXPECT_NE(pane.renameSheet()->target().id, first);
}

TEST(RemotePlayersAndBeatsPanel, LivenessRowActionsNetworkAndGroupsGoThroughTheController) {
    PaneFixture f;
    DevicePeerOptions offline;
    offline.status = {Status::Offline{}};
    DevicePeerOptions relayOffline = offline;
    relayOffline.kind = RemotePeer::ConnectionKind::relay;
    f.controller.peersField.set({devicePeer("lan:a", "Alpha"), devicePeer("lan:b", "Bravo", offline),
                                 devicePeer("relay:c", "Charlie", relayOffline)});
    f.controller.livenessByID.emplace("lan:a", RemoteDeviceLiveness{RemoteDeviceLiveness::Live{.seconds = 3}});
    f.controller.removable = {"lan:b"};
    f.controller.releasable = {"relay:c"};
    // With devices listed there is no empty state to carry the network message, so it has to
    // appear in the warning line above the rows.
    f.controller.networkDown = true;
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_TRUE(pane.entry("lan:a")->row()->livenessText().startsWith("Live"));
    ASSERT_TRUE(pane.warningLabel()->isVisible());
    EXPECT_EQ(pane.warningLabel()->text().toStdString(), RemoteDiscoveryEmptyStateCopy::noNetwork);

    const auto action = [&pane](const std::string& id, const char* base) {
        // The inner parentheses make a std::string of the dot and the id first; a literal added
        // straight to base would be two pointers, which does not compile. The result is null when
        // the menu has no such action, and the checks below rely on that.
        return pane.entry(id)->row()->actionsMenu()->findChild<QAction*>(QString::fromStdString(base + ("." + id)));
    };
    EXPECT_EQ(action("lan:a", "remote.roster.device-action-remove-offline"), nullptr);
    ASSERT_NE(action("lan:b", "remote.roster.device-action-remove-offline"), nullptr);
    action("lan:b", "remote.roster.device-action-remove-offline")->trigger();
    EXPECT_EQ(f.controller.calls.back(), (std::vector<std::string>{"removeOfflineDevice", "lan:b"}));
    ASSERT_NE(action("relay:c", "remote.roster.device-action-release"), nullptr);
    action("relay:c", "remote.roster.device-action-release")->trigger();
    EXPECT_EQ(f.controller.calls.back(), (std::vector<std::string>{"releaseFromRelayRoom", "relay:c"}));

    RemoteSavedControlGroup group;
    group.id = Uuid::random();
    group.name = "Camera left";
    group.members = {{.stableDeviceID = "A1", .lastKnownDisplayName = "Alpha"}};
    // The group is set while the devices tab is still showing; the card has to be there once the
    // other tab is opened.
    f.controller.controlGroupsField.set({group});
    pane.tabBar()->setCurrentIndex(1);
    ASSERT_NE(pane.groupsRow(), nullptr);
    EXPECT_NE(pane.groupsRow()->card(group.id), nullptr);
    pane.groupsRow()->recall(group.id);
    // The group is named to the controller by its id in lower-case text, not by its title.
    EXPECT_EQ(f.controller.calls.back(), (std::vector<std::string>{"recallControlGroup", group.id.lowerText()}));
}

TEST(RemotePlayersAndBeatsPanel, LivenessTextsShareOneTimer) {
    PaneFixture f;
    f.controller.peersField.set({devicePeer("lan:a", "Alpha"), devicePeer("lan:b", "Bravo")});
    f.build();
    // One pending tick for the whole pane, however many rows.
    EXPECT_EQ(f.scheduler->pendingDelays(), std::vector<double>{1.0});
    // After 3 s there is still a single wait of one second: a tick arms the next one and leaves
    // nothing behind.
    f.scheduler->advance(3);
    EXPECT_EQ(f.scheduler->pendingDelays(), std::vector<double>{1.0});
}

// A device arriving in the middle of the roster gets its row in its place at once; the rows kept are the same
// widgets, the ones above it stay where they were, and a change of one device touches no other row.
TEST(RemotePlayersAndBeatsPanel, ARowArrivesInItsPlaceAndAChangeTouchesOnlyItsRow) {
    PaneFixture f;
    std::vector<RemotePeer> peers;
    for (const char* name : {"Alpha", "Charlie", "Delta", "Echo"}) {
        peers.push_back(devicePeer(std::string("lan:") + name, name));
    }
    f.controller.peersField.set(peers);
    RemotePlayersAndBeatsPanel& pane = f.build();
    QCoreApplication::processEvents();
    std::map<std::string, RemoteDeviceEntry*> before;
    for (const std::string& id : pane.visibleEntryIDs()) before[id] = pane.entry(id);
    // A copy of the rectangle, to be compared after the insertion. Alpha sorts above the newcomer,
    // so it must not move.
    const QRect alpha = pane.entry("lan:Alpha")->geometry();

    // Added at the end of the list but shown second, as the pane puts rows in order of name and
    // not of arrival.
    peers.push_back(devicePeer("lan:Bravo", "Bravo"));
    f.controller.peersField.set(peers);
    EXPECT_EQ(pane.visibleEntryIDs(),
              (std::vector<std::string>{"lan:Alpha", "lan:Bravo", "lan:Charlie", "lan:Delta", "lan:Echo"}));
    for (const auto& [id, entry] : before) EXPECT_EQ(pane.entry(id), entry) << id;
    RemoteDeviceEntry* bravo = pane.entry("lan:Bravo");
    EXPECT_TRUE(bravo->isVisible());
    // QRect::bottom() is the last line inside the rectangle, so 1 leads to the edge below it and 8
    // is the gap between rows. A row with top 0 and height 60 has bottom 59, and the next one
    // starts at 68. No turn has run yet, so the placing happened within the set() above.
    EXPECT_EQ(bravo->geometry().top(), alpha.bottom() + 1 + 8) << "in place before it is first painted";
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.entry("lan:Alpha")->geometry(), alpha);
    const std::vector<std::string> ids = pane.visibleEntryIDs();
    for (std::size_t index = 1; index < ids.size(); ++index) {
        EXPECT_EQ(pane.entry(ids[index])->geometry().top(), pane.entry(ids[index - 1])->geometry().bottom() + 1 + 8);
    }

    // Delta's name changes: its row shows it, and no other row is given anything to lay out or place.
    std::map<std::string, QRect> placed;
    for (const std::string& id : ids) placed[id] = pane.entry(id)->geometry();
    // The list is still in its own order here, Alpha, Charlie, Delta, Echo, Bravo, so index 2 is
    // Delta.
    peers[2] = devicePeer("lan:Delta", "Delta two");
    const auto* echoInputs = pane.entry("lan:Echo")->inputs();
    // A copy to set beside the pointer: an unchanged pointer shows that no new inputs were handed
    // over, and an equal value shows that the old ones were not altered in place.
    const RemotePeer echoShown = echoInputs->row.peer;
    f.controller.peersField.set(peers);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.entry("lan:Delta")->row()->visibleTexts().contains(QStringLiteral("Delta two")));
    EXPECT_EQ(pane.entry("lan:Echo")->inputs(), echoInputs);
    EXPECT_EQ(pane.entry("lan:Echo")->inputs()->row.peer, echoShown);
    for (const std::string& id : ids) EXPECT_EQ(pane.entry(id)->geometry(), placed[id]) << id;
}

// The one-second tick redraws the liveness of the rows in view; a row below the fold shows the current text once it
// is scrolled to, not the one it had when it left the view.
TEST(RemotePlayersAndBeatsPanel, TheLivenessTickRedrawsTheRowsInViewAndARowCatchesUpWhenShown) {
    PaneFixture f;
    std::vector<RemotePeer> peers;
    for (int index = 0; index < 30; ++index) {
        const std::string id = "lan:" + std::to_string(index);
        // Names run from "Phone 100" to "Phone 129". With the same number of digits throughout,
        // text order and index order agree, so lan:0 is at the top and lan:29 at the bottom.
        peers.push_back(devicePeer(id, "Phone " + std::to_string(100 + index)));
        f.controller.livenessByID.insert_or_assign(id, RemoteDeviceLiveness{RemoteDeviceLiveness::Live{.seconds = 3}});
    }
    f.controller.peersField.set(peers);
    RemotePlayersAndBeatsPanel& pane = f.build();
    f.makeRows(peers.size());
    RemotePlayerRosterRow* first = pane.entry("lan:0")->row();
    RemotePlayerRosterRow* last = pane.entry("lan:29")->row();
    ASSERT_TRUE(last->visibleRegion().isEmpty()) << "the last row starts below the fold";
    const QString threeSeconds = first->livenessText();
    ASSERT_EQ(last->livenessText(), threeSeconds);

    // The map is changed without telling the pane, so nothing redraws until the tick comes and
    // reads it.
    for (auto& [id, liveness] : f.controller.livenessByID) {
        liveness = RemoteDeviceLiveness{RemoteDeviceLiveness::Live{.seconds = 8}};
    }
    f.scheduler->advance(1);
    const QString eightSeconds = first->livenessText();
    EXPECT_NE(eightSeconds, threeSeconds);
    EXPECT_EQ(last->livenessText(), threeSeconds) << "out of view: not redrawn";

    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Read straight after the scroll, with neither a tick nor a turn between: coming into view has
    // to be enough to refresh the text.
    EXPECT_EQ(last->livenessText(), eightSeconds);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST(RemotePlayersAndBeatsPanelCue, TheRundownCuesThroughTheControllerOrShowsWhyNot) {
    PaneFixture f;
    // Alpha's current and next are indexes counted from zero, while the beat ids count from one,
    // so next 1 is expected below as "b2".
    f.controller.peersField.set({devicePeer("lan:a", "Alpha", {.stableID = "A1", .beats = 4, .current = 0, .next = 1}),
                                 devicePeer("lan:b", "Bravo", {.stableID = "B1", .beats = 2})});
    f.controller.controlledIDsField.set({"lan:a", "lan:b"});
    f.controller.selectedIDField.set(std::string("lan:a"));
    RemotePlayersAndBeatsPanel& pane = f.build();
    pane.toggleExpansion("lan:a");
    RemoteBeatRundown* rundown = pane.entry("lan:a")->rundown();
    ASSERT_NE(rundown, nullptr);
    // Two checked devices: cueing is refused, with the sentence under the header.
    ASSERT_TRUE(rundown->inputs().jumpRefusal.has_value());
    // One condition does both: the refusal gives the sentence to show, and commands stay off while
    // it stands.
    EXPECT_FALSE(rundown->inputs().commandsEnabled);
    EXPECT_EQ(rundown->refusalNote()->text().toStdString(), *rundown->inputs().jumpRefusal);

    f.controller.controlledIDsField.set({"lan:a"});
    // The pointer is used for the rest of the test, so the rundown has to be the same widget after
    // the change and not a new one.
    ASSERT_EQ(pane.entry("lan:a")->rundown(), rundown) << "updated in place";
    EXPECT_FALSE(rundown->inputs().jumpRefusal.has_value());
    EXPECT_EQ(rundown->inputs().currentIndex, 0);
    EXPECT_EQ(rundown->inputs().nextBeatId, "b2");
    f.controller.calls.clear();
    // Cues through the accessibility action, by its name, as a screen reader would, without a
    // mouse or a menu.
    QAccessible::queryAccessibleInterface(rundown->rows())->child(3)->actionInterface()->doAction("Cue as Next");
    ASSERT_FALSE(f.controller.calls.empty());
    // The first element is the call's name; what was performed is left unchecked.
    EXPECT_EQ(f.controller.calls.back().front(), "perform");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// 120 phones "lan:0" to "lan:119", named "Phone 100" to "Phone 219" followed by the suffix.
std::vector<RemotePeer> crowdOfPhones(const std::string& suffix) {
    std::vector<RemotePeer> peers;
    for (int index = 0; index < 120; ++index) {
        // Index 7 with the suffix " b" gives id "lan:7" and name "Phone 107 b". Starting at 100
        // keeps the names at three digits, so the order by name is also the order by index.
        peers.push_back(devicePeer("lan:" + std::to_string(index), "Phone " + std::to_string(100 + index) + suffix));
    }
    return peers;
}

// With no scheduler to pace the walk below the view, the rows there still come, with each turn's share.
TEST(RemotePlayersAndBeatsPanel, WithoutASchedulerEveryRowIsMadeTurnByTurn) {
    PaneFixture f;
    // Has to be set before build(), which copies it into the environment. makeRows() can't be used
    // here, as it advances the scheduler.
    f.scheduler = nullptr;
    const std::vector<RemotePeer> peers = crowdOfPhones("");
    f.controller.peersField.set(peers);
    RemotePlayersAndBeatsPanel& pane = f.build();
    // 120 rows within 30 turns calls for about four rows a turn; if the rows stop coming, the loop
    // ends and the size check fails.
    for (int turn = 0; turn < 30 && pane.visibleEntryIDs().size() < peers.size(); ++turn) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(pane.visibleEntryIDs().size(), peers.size());
    EXPECT_EQ(pane.visibleEntryIDs().back(), "lan:119");
}

// A change of every row (a GO to 200 phones) and a crowd arriving are done a share a turn: the rows in view first,
// the others on the next turns, until every row shows the last state.
TEST(RemotePlayersAndBeatsPanel, ManyChangedRowsAreDoneInViewFirstAndTheRestOnTheNextTurns) {
    PaneFixture f;
    f.controller.peersField.set(crowdOfPhones(""));
    RemotePlayersAndBeatsPanel& pane = f.build();
    // No turn of the event loop has been run by the test yet, so these are the rows the pane made
    // while it was built and shown.
    EXPECT_LT(pane.visibleEntryIDs().size(), 120u) << "not every row is made in the first turn";
    ASSERT_NE(pane.entry("lan:0"), nullptr);
    // The turns go on while the rows made are in view; past its bottom the rest come a few at a time, a pause
    // apart, each in its place.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    const std::size_t madeInView = pane.visibleEntryIDs().size();
    ASSERT_LT(madeInView, 120u);
    EXPECT_TRUE(pane.entry(pane.visibleEntryIDs().back())->visibleRegion().isEmpty())
        << "the rows made reach below the view: the rest are the walk's";
    // One delay yields one batch, and the count has to be exact: no clock is set, so time does not
    // cut the batch short.
    f.scheduler->advance(RemotePlayersAndBeatsPanel::belowTheViewRowDelay);
    EXPECT_EQ(pane.visibleEntryIDs().size(), madeInView + RemotePlayersAndBeatsPanel::belowTheViewRowsPerTurn);
    f.makeRows(120);
    ASSERT_EQ(pane.visibleEntryIDs().size(), 120u);
    EXPECT_EQ(pane.visibleEntryIDs().front(), "lan:0");
    EXPECT_EQ(pane.visibleEntryIDs().back(), "lan:119");

    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Halfway down, so that the first row and the last are both out of view when the names change.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const auto shows = [&](int index, const QString& text) {
        return pane.entry("lan:" + std::to_string(index))->row()->visibleTexts().contains(text);
    };
    int inView = -1;
    // Finds the topmost row in view. The check after the loop wants more than 0, which rules out
    // both a view with no row, still -1, and a view that never left the top.
    for (int index = 0; index < 120 && inView < 0; ++index) {
        if (!pane.entry("lan:" + std::to_string(index))->visibleRegion().isEmpty()) inView = index;
    }
    ASSERT_GT(inView, 0);

    // The three checks that follow run before any turn of the event loop, so they show what was
    // done within this one call.
    f.controller.peersField.set(crowdOfPhones(" b"));
    EXPECT_TRUE(shows(inView, QStringLiteral("Phone %1 b").arg(100 + inView))) << "in view: changed in this turn";
    EXPECT_FALSE(shows(0, QStringLiteral("Phone 100 b")))
        << "out of view, within the turn's share: a telling leaves it to the next turn";
    EXPECT_FALSE(shows(119, QStringLiteral("Phone 219 b"))) << "out of view and past the turn's share";
    for (int turn = 0; turn < 20 && !shows(119, QStringLiteral("Phone 219 b")); ++turn) {
        QCoreApplication::processEvents();
    }
    // Goes over the whole roster, since the last row being done does not prove that the ones
    // between are.
    for (int index = 0; index < 120; ++index) {
        EXPECT_TRUE(shows(index, QStringLiteral("Phone %1 b").arg(100 + index))) << index;
    }
}

// A clock that moves on at every reading, as though the work between two readings took that long.
class RowTimingClock final : public ControllerClock {
public:
    explicit RowTimingClock(double step) : step_(step) {}
    // Moves on before it returns, so two readings are a step apart even when no real time has
    // passed. How much time a turn seems to take depends on how often the pane asks.
    ControllerInstant now() override {
        at_ = at_.advanced(step_);
        return at_;
    }

private:
    // The time added at each reading, in the unit of rowSecondsPerTurn, from which the test works
    // it out.
    double step_;
    ControllerInstant at_;
};

// With a clock, a turn's share of rows is time, whatever the rows cost: a crowd arriving and a change of every row
// come a few rows a turn when rows are slow, the rows in view first, until every row is made and shows the change.
TEST(RemotePlayersAndBeatsPanel, AClockSharesRowWorkByTime) {
    PaneFixture f;
    // The pane reads the clock as a turn starts and before each row after the first, so each row takes a step: a
    // turn redraws four rows, or makes two (a row made is shown after the turn's rows, which costs as much again).
    f.clock = std::make_shared<RowTimingClock>(RemotePlayersAndBeatsPanel::rowSecondsPerTurn / 3.5);
    // A step is 1/3.5 of the share. Before the second, third and fourth rows about 0.29, 0.57 and
    // 0.86 of it is gone; before a fifth it would be 1.14, so the turn ends at four.
    constexpr std::size_t rowsPerTurn = 4;
    // A made row counts double, so before a third row two steps weigh as four, again 1.14 of the
    // share, and the turn ends at two.
    constexpr std::size_t rowsMadePerTurn = 2;
    f.controller.peersField.set(crowdOfPhones(""));
    RemotePlayersAndBeatsPanel& pane = f.build();
    EXPECT_EQ(pane.visibleEntryIDs().size(), rowsMadePerTurn);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.visibleEntryIDs().size(), 2 * rowsMadePerTurn) << "the next turn goes on";
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    const std::size_t madeInView = pane.visibleEntryIDs().size();
    ASSERT_LT(madeInView, 120u);
    f.scheduler->advance(RemotePlayersAndBeatsPanel::belowTheViewRowDelay);
    EXPECT_EQ(pane.visibleEntryIDs().size(), madeInView + rowsMadePerTurn)
        << "the walk below the view stops at the share of time before its count";
    // At least two rows a step and up to 200 steps leave ample room for 120 rows, even with the
    // slow clock.
    f.makeRows(120);
    ASSERT_EQ(pane.visibleEntryIDs().size(), 120u);
    EXPECT_EQ(pane.visibleEntryIDs().back(), "lan:119");

    const auto changed = [&](int index) {
        return pane.entry("lan:" + std::to_string(index))
            ->row()
            ->visibleTexts()
            .contains(QStringLiteral("Phone %1 b").arg(100 + index));
    };
    std::vector<int> inView;
    for (int index = 0; index < 120; ++index) {
        if (!pane.entry("lan:" + std::to_string(index))->visibleRegion().isEmpty()) inView.push_back(index);
    }
    // With four rows or fewer in view, a single turn could finish them and the count below would
    // not show the share at work.
    ASSERT_GT(inView.size(), rowsPerTurn);
    f.controller.peersField.set(crowdOfPhones(" b"));
    const auto changedInView = [&] { return std::count_if(inView.begin(), inView.end(), changed); };
    // No turn has run since the change, so this is the share of the call itself, spent entirely on
    // rows in view.
    EXPECT_EQ(changedInView(), static_cast<std::ptrdiff_t>(rowsPerTurn));
    QCoreApplication::processEvents();
    // The second share reaches eight rows, or fewer if fewer are in view: with six in view the
    // count is 6, with ten it is 8.
    EXPECT_EQ(changedInView(), static_cast<std::ptrdiff_t>(std::min(inView.size(), 2 * rowsPerTurn)));
    // At four rows a turn 120 rows take 30 turns, so 40 is enough, and a pane that stalls still
    // ends the loop.
    for (int turn = 0; turn < 40 && !changed(119); ++turn) QCoreApplication::processEvents();
    for (int index = 0; index < 120; ++index) EXPECT_TRUE(changed(index)) << index;
}

}  // namespace
}  // namespace vesk
