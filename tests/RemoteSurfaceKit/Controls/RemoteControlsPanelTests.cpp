/*
 * Drives a real RemoteControlsPanel over a fake controller and checks what it shows and which
 * commands it sends. A test fills the controller's fields, builds the panel with makePanel, then
 * clicks widgets or changes fields and reads back the panel's texts or the fake's recorded calls.
 * Time is manual: wait moves the clock and the scheduler together, so throttled sends can be
 * checked to the hundredth of a second. The defaults belong to the fixture and outlive a rebuilt
 * panel, which is how persistence is tested. The callbacks in frameReport must be set before
 * makePanel, since context hands them over at that moment.
 */
#include "RemoteSurfaceKit/Controls/RemoteControlsPanel.hpp"

#include "ControlsTestPeers.hpp"
#include "RemoteSurfaceKit/Controls/RemoteBrightnessSlider.hpp"
#include "RemoteSurfaceKit/Controls/RemoteColorControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlFrameReporter.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlSection.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlStack.hpp"
#include "RemoteSurfaceKit/Controls/RemoteGradingRow.hpp"
#include "RemoteSurfaceKit/Controls/RemoteImageAndColorControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteInputControls.hpp"
#include "RemoteSurfaceKit/Controls/RemotePrimaryGradingControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteSceneSafetyControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteStatePlaceholder.hpp"
#include "RemoteSurfaceKit/Controls/RemoteTextScalingControl.hpp"
#include "RemoteSurfaceKit/Controls/RemoteVFXControls.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"
#include "support/Screenshots.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace vesk {
namespace {

using testing::connectedPeer;
using testing::controlsPeer;
using testing::ControlsStatus;

// The pane over the fake controller, a manual scheduler and clock, and defaults in memory.
class RemoteControlsPanelTest : public ::testing::Test {
protected:
    // Builds a fresh context around the fixture's own defaults and scheduler, passed by address.
    // Two contexts from one test therefore share the same stored settings, which the twin section
    // in the expansion test relies on.
    RemoteControlsContext context() {
        RemoteControlsContext context;
        context.defaults = &defaults;
        context.scheduler = &scheduler;
        // The lambda reads the clock member at each call, so a panel that already exists sees the
        // time that wait has moved on.
        context.now = [this] { return clock; };
        context.wallClock = testing::fixedWallClock();
        context.sectionFrameReport = frameReport;
        return context;
    }
    // The old panel is destroyed before the new one is built. Assigning the result of make_unique
    // alone would construct the second panel while the first still listened to the same
    // controller. Showing the panel and running the event loop gives the widgets real geometry and
    // visibility, which isVisible, mouse clicks and frame checks need.
    void makePanel() {
        panel.reset();
        panel = std::make_unique<RemoteControlsPanel>(controller, context());
        panel->resize(400, 1100);
        panel->show();
        QApplication::processEvents();
    }
    // The clock moves first, so a callback that the scheduler runs during the advance reads the
    // time at the end of the step and not the one before it.
    void wait(double seconds) {
        clock += seconds;
        scheduler.advance(seconds);
    }
    // Checks two connected devices and inspects lan:a. They differ in brightness, 0.8 against 0.5,
    // but the fake's own brightness aggregate isn't touched here: a test that needs a mixed
    // reading sets controller.brightness itself. The peers go in before the IDs that refer to
    // them.
    void checkTwoNearby(bool withVFX = false) {
        WireState a;
        if (withVFX) a.vfxSettings = WireVFXSettings{};
        a.sceneName = "Kitchen";
        a.beatCount = 4;
        a.brightness = 0.8;
        // The copy is taken after the shared values are set, so both devices have the same scene,
        // beat count and VFX settings and differ in brightness alone.
        WireState b = a;
        b.brightness = 0.5;
        controller.peersField.set({connectedPeer("lan:a", "Prop A", a), connectedPeer("lan:b", "Prop B", b)});
        controller.controlledIDsField.set({"lan:a", "lan:b"});
        controller.selectedIDField.set("lan:a");
    }
    // Valid only while a connected device is inspected, because stack() is null without a
    // selection and the result is dereferenced unchecked.
    RemotePrimaryGradingControls& primary() { return *panel->stack()->primary(); }

    // Members are destroyed in reverse order, so the panel, declared last, goes before the
    // controller, defaults and scheduler it was given. Keep it last when adding members.
    testing::FakeRemoteSurfaceController controller;
    InMemoryUserDefaults defaults;
    ManualScheduler scheduler;
    double clock = 50;
    RemoteControlSectionFrameReport frameReport;
    std::unique_ptr<RemoteControlsPanel> panel;
};

// Checked devices don't count as a selection: with two of them connected the pane still asks for a
// device, and no control stack exists at all.
TEST_F(RemoteControlsPanelTest, NoSelectionEvenWithConnectedCheckedDevices) {
    checkTwoNearby();
    controller.selectedIDField.set(std::nullopt);
    makePanel();
    EXPECT_EQ(panel->state().kind, RemoteControlsPanelState::Kind::noSelection);
    EXPECT_EQ(panel->noSelection()->title(), "No Device Selected");
    EXPECT_EQ(panel->stack(), nullptr);
    testing::saveScreenshot(*panel, "no-selection");
}

// Follows one device from discovered, where the placeholder offers a button, to an identity
// conflict, where it offers none. The second half changes the peer under a live panel, so it also
// covers the refresh of an existing placeholder.
TEST_F(RemoteControlsPanelTest, ConnectButtonReconnectsTheSelectedDevice) {
    controller.peersField.set({controlsPeer("lan:a", "Prop A", ControlsStatus{ControlsStatus::Discovered{}})});
    controller.selectedIDField.set("lan:a");
    makePanel();
    QPushButton* button = panel->placeholder()->button();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Connect");
    testing::saveScreenshot(*panel, "ready-to-connect");
    QTest::mouseClick(button, Qt::LeftButton);
    // Stops the test here if the click recorded nothing, since back() on an empty list is
    // undefined.
    ASSERT_FALSE(controller.calls.empty());
    EXPECT_EQ(controller.calls.back().front(), "reconnectSelected");

    controller.peersField.set({controlsPeer("lan:a", "Prop A", ControlsStatus{ControlsStatus::IdentityConflict{}})});
    EXPECT_EQ(panel->placeholder()->title(), "Couldn't Connect");
    EXPECT_FALSE(panel->placeholder()->button()->isVisible());
}

// The two section factories get the inspected peer, while the context of the second one lists the
// checked devices. The test uses different sets for the two, so that mixing them up would show.
TEST_F(RemoteControlsPanelTest, ExtensionSectionsFollowTheInspectedDeviceAndCommandOnlyTheCheckedOnes) {
    checkTwoNearby();
    // The second entry can't be read as a phone ID. It has to be dropped from checkedPhoneIDs,
    // leaving just lan:b in the list compared below.
    controller.controlledIDsField.set({"lan:b", "not a phone id"});
    // Gets one entry per call of the checked factory, so its size counts how often the sections
    // were built.
    std::vector<std::vector<std::string>> contextTargets;
    makePanel();
    panel->setInspectorSections([](const RemotePeer& peer, QWidget* parent) {
        auto* label = new QLabel(QString::fromStdString("About " + peer.name), parent);
        label->setObjectName("test.inspector");
        return label;
    });
    panel->setCheckedInspectorSections(
        [&contextTargets](const RemotePeer& peer, const RemoteInspectorExtensionContext& context, QWidget* parent) {
            std::vector<std::string> ids;
            for (const PhoneID& id : context.checkedPhoneIDs) ids.push_back(id.description());
            contextTargets.push_back(ids);
            auto* label = new QLabel(QString::fromStdString("Checked for " + peer.name), parent);
            label->setObjectName("test.checked");
            return label;
        });
    // Set after the pane was made: they appear when another device is inspected.
    EXPECT_EQ(panel->findChild<QLabel*>("test.checked"), nullptr);
    controller.selectedIDField.set("lan:b");
    auto* plain = panel->findChild<QLabel*>("test.inspector");
    auto* checked = panel->findChild<QLabel*>("test.checked");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(plain->text(), "About Prop B");
    EXPECT_EQ(checked->text(), "Checked for Prop B");
    // Below the control stack, the plain section first.
    QLayout* column = plain->parentWidget()->layout();
    // Positions are compared within the layout, so the order holds whatever the font or the height
    // of the sections.
    EXPECT_EQ(column->indexOf(plain), column->indexOf(panel->stack()) + 1);
    EXPECT_EQ(column->indexOf(checked), column->indexOf(plain) + 1);
    ASSERT_EQ(contextTargets.size(), 1u);
    EXPECT_EQ(contextTargets.back(), std::vector<std::string>{"lan:b"});

    // Another change of the same device keeps the sections; leaving the ready state drops them.
    controller.controlledIDsField.set({"lan:a", "lan:b"});
    // The checked set grew but the inspected device stayed lan:b, so the factory isn't run again
    // and the count stays at one.
    EXPECT_EQ(contextTargets.size(), 1u);
    controller.selectedIDField.set(std::nullopt);
    // No events are processed between the deselection and this search, so the label has to be out
    // of the panel's widget tree at once.
    EXPECT_EQ(panel->findChild<QLabel*>("test.checked"), nullptr);
    controller.selectedIDField.set("lan:a");
    ASSERT_EQ(contextTargets.size(), 2u);
    // The rebuilt section gets the checked set as it is now, including the lan:a that was added
    // while the previous section was being kept.
    EXPECT_EQ(contextTargets.back(), (std::vector<std::string>{"lan:a", "lan:b"}));
    EXPECT_EQ(panel->findChild<QLabel*>("test.checked")->text(), "Checked for Prop A");
}

// Frames are reported in the coordinates of the whole pane, once per place. The scene safety
// section is stored as expanded first, so that the Black Out button is laid out inside it.
TEST_F(RemoteControlsPanelTest, SectionHeadersAndTheBlackOutButtonReportTheirFramesInThePane) {
    std::map<RemoteControlPanelSection, std::vector<QRect>> headers;
    std::vector<QRect> blackouts;
    // Each report is appended and not overwritten, so the tests below can tell one report from
    // several and compare the old frame with the new.
    frameReport.header = [&headers](RemoteControlPanelSection section, const QRect& frame) {
        headers[section].push_back(frame);
    };
    frameReport.blackout = [&blackouts](const QRect& frame) { blackouts.push_back(frame); };
    (void)defaults.set(RemoteControlPanelSections::expandedKey(RemoteControlPanelSection::sceneSafety),
                       UserDefaultsValue::boolean(true));
    checkTwoNearby();
    makePanel();
    QApplication::processEvents();
    ASSERT_EQ(headers.size(), 3u);
    for (const auto& [section, frames] : headers) {
        // One frame per header, although the panel was resized, shown and laid out: intermediate
        // positions aren't reported. The check also guards the front() calls below.
        ASSERT_EQ(frames.size(), 1u) << RemoteControlPanelSections::rawValue(section);
        EXPECT_TRUE(panel->rect().contains(frames.front().center()));
    }
    const QWidget* safetyHeader = panel->stack()->sceneSafety()->section()->headerButton();
    // Mapping the header's origin up to the panel gives the expected corner independently of how
    // deeply the section is nested.
    EXPECT_EQ(headers[RemoteControlPanelSection::sceneSafety].front().topLeft(),
              safetyHeader->mapTo(panel.get(), QPoint(0, 0)));
    ASSERT_EQ(blackouts.size(), 1u);
    QPushButton* blackout = panel->stack()->sceneSafety()->blackoutButton();
    EXPECT_EQ(blackouts.front(), QRect(blackout->mapTo(panel.get(), QPoint(0, 0)), blackout->size()));
    // The open section places its Black Out button under its own header, so the top of the button
    // lies past the bottom of the header.
    EXPECT_GT(blackouts.front().top(), headers[RemoteControlPanelSection::sceneSafety].front().bottom());

    // Nothing moved: nothing more is told. Expanding the input section moves every header below it.
    controller.brightness = {0.4, false};
    emit controller.changed();
    QApplication::processEvents();
    EXPECT_EQ(headers[RemoteControlPanelSection::imageAndColor].size(), 1u);
    // Input is the topmost section. Opening it leaves its own header in place, with one report in
    // total, and pushes down the image header and the Black Out button, which get a second report
    // each.
    panel->stack()->input()->section()->setExpanded(true);
    QApplication::processEvents();
    EXPECT_EQ(headers[RemoteControlPanelSection::input].size(), 1u);
    ASSERT_EQ(headers[RemoteControlPanelSection::imageAndColor].size(), 2u);
    EXPECT_GT(headers[RemoteControlPanelSection::imageAndColor][1].top(),
              headers[RemoteControlPanelSection::imageAndColor][0].top());
    EXPECT_EQ(blackouts.size(), 2u);
}

// Measuring is opt-in: with an empty frameReport no reporter object is created, so the pane
// doesn't pay for tracking layout changes that nobody hears of.
TEST_F(RemoteControlsPanelTest, WithoutFrameCallbacksNothingIsMeasured) {
    checkTwoNearby();
    makePanel();
    EXPECT_TRUE(panel->findChildren<RemoteControlFrameReporter*>().empty());
}

// Walks one panel through three devices that can't be controlled, by changing the selection alone.
// The placeholder is asked for again at each step, so its text reflects the device just selected.
TEST_F(RemoteControlsPanelTest, PlaceholdersOfDevicesThatAreNotConnected) {
    // Five minutes before the fixed wall time that the context's clock also uses. The elapsed time
    // is therefore the same on every run and the screenshot stays stable.
    const ControlsStatus offline{ControlsStatus::Offline{testing::fixedWallTime - std::chrono::minutes(5)}};
    controller.peersField.set({controlsPeer("lan:a", "Prop A", offline),
                               controlsPeer("lan:b", "Prop B", ControlsStatus{ControlsStatus::Reconnecting{}}),
                               controlsPeer("relay:c", "Prop C", ControlsStatus{ControlsStatus::Failed{"Gone."}})});
    controller.selectedIDField.set("lan:a");
    makePanel();
    EXPECT_EQ(panel->state().kind, RemoteControlsPanelState::Kind::offline);
    EXPECT_EQ(panel->placeholder()->objectName(), "remote.controls.offline.lan:a");
    testing::saveScreenshot(*panel, "offline");

    controller.selectedIDField.set("lan:b");
    EXPECT_EQ(panel->placeholder()->title(), "Reconnecting…");
    testing::saveScreenshot(*panel, "connecting");

    // Set before the selection, because a relay device without a room code gets a different text,
    // "Relay room unavailable". The selection change then makes the panel choose its state with
    // the code in place.
    controller.roomCode = "0123456789AB";
    controller.selectedIDField.set("relay:c");
    EXPECT_EQ(panel->state().kind, RemoteControlsPanelState::Kind::relayRecovery);
    EXPECT_EQ(panel->placeholder()->title(), "Check this Relay device");
    testing::saveScreenshot(*panel, "relay-recovery");
}

// Expansion is stored under one key per section. The test covers the three ways it's read: by the
// section that was clicked, by another view of the same key, and by a panel built later.
TEST_F(RemoteControlsPanelTest, SectionExpansionPersistsAcrossARebuildAndAcrossViewsOfOneKey) {
    checkTwoNearby();
    makePanel();
    RemoteControlSection* input = panel->stack()->input()->section();
    EXPECT_FALSE(input->isExpanded());
    QTest::mouseClick(input->headerButton(), Qt::LeftButton);
    EXPECT_TRUE(input->isExpanded());
    EXPECT_EQ(defaults.boolean("controllerLayout.controls.section.input.expanded"), true);
    // Opening one section writes nothing for another. An untouched section keeps no stored value,
    // which is different from a stored false.
    EXPECT_EQ(defaults.boolean("controllerLayout.controls.section.sceneSafety.expanded"), std::nullopt);

    // A second view of the same key follows at once.
    RemoteControlsContext shared = context();
    // Built outside the panel but over the same defaults, so it starts expanded from the value the
    // click has just stored.
    RemoteControlSection twin(RemoteControlPanelSection::input, "Input", "keyboard", shared);
    EXPECT_TRUE(twin.isExpanded());
    twin.setExpanded(false);
    EXPECT_FALSE(input->isExpanded());
    // Left expanded on purpose: the panel built next has to find true in the defaults.
    twin.setExpanded(true);

    // This destroys the panel that owns the input pointer, so from here on the section is looked
    // up through the new stack.
    makePanel();
    EXPECT_TRUE(panel->stack()->input()->section()->isExpanded());
    EXPECT_FALSE(panel->stack()->sceneSafety()->section()->isExpanded());
    EXPECT_EQ(panel->stack()->input()->section()->headerButton()->objectName(), "remote.controls.section.input");
    // The identifier is written with hyphens, image-and-color, although the enumerator is
    // imageAndColor. Deriving one from the other by name would break it.
    EXPECT_EQ(panel->stack()->imageAndColor()->section()->headerButton()->objectName(),
              "remote.controls.section.image-and-color");
}

// Tries the fitting rule first on bare strings with measured widths, then in the real header at
// two panel widths. The rule goes from the whole status to the part before the first dot, and then
// to that part with an ellipsis.
TEST_F(RemoteControlsPanelTest, ACollapsedStatusShowsItsFirstPartWhenTheWholeDoesNotFit) {
    // Widths are measured with the application's font instead of being written as pixels, so the
    // borders hold on a machine with other fonts.
    const QFontMetrics metrics(QApplication::font());
    const QString status = "Screen blacked out \u00b7 VFX off";
    const int whole = metrics.horizontalAdvance(status);
    const int first = metrics.horizontalAdvance("Screen blacked out");
    EXPECT_EQ(RemoteControlSection::fittedStatus(status, whole, metrics), status);
    // One pixel less than the whole is enough to drop the second part. The first part is then
    // shown unshortened, not the whole text with an ellipsis.
    EXPECT_EQ(RemoteControlSection::fittedStatus(status, whole - 1, metrics), "Screen blacked out");
    EXPECT_EQ(RemoteControlSection::fittedStatus(status, first, metrics), "Screen blacked out");
    // Half the width of the first part can't hold it, so the last fallback applies and the text
    // ends in the ellipsis character, U+2026.
    const QString truncated = RemoteControlSection::fittedStatus(status, first / 2, metrics);
    EXPECT_TRUE(truncated.endsWith(QChar(0x2026))) << truncated.toStdString();
    // With no separator there's no shorter part to fall back to, so a text four pixels too wide is
    // shortened directly.
    const QString single = "Contrast 20%";
    EXPECT_TRUE(RemoteControlSection::fittedStatus(single, metrics.horizontalAdvance(single) - 4, metrics)
                    .endsWith(QChar(0x2026)));

    // In the pane: a narrow scene safety header falls back to the screen part.
    checkTwoNearby(true);
    controller.blackScreen = RemoteBooleanAggregate::on;
    controller.vfxMode = RemoteBooleanAggregate::off;
    makePanel();
    panel->resize(500, 900);
    QApplication::processEvents();
    RemoteControlSection* safety = panel->stack()->sceneSafety()->section();
    testing::saveScreenshot(*panel, "collapsed-status");
    EXPECT_EQ(safety->shownStatus(), "Screen blacked out \u00b7 VFX off");
    // isHidden reports the widget's own flag and not whether a parent is shown. The accessory
    // stands in the collapsed header and goes away once the section is expanded.
    EXPECT_FALSE(panel->stack()->sceneSafety()->accessory()->isHidden());
    panel->resize(330, 900);
    QApplication::processEvents();
    // The screen part alone, truncated when even that does not fit.
    EXPECT_TRUE(safety->shownStatus().startsWith("Screen b")) << safety->shownStatus().toStdString();
    EXPECT_FALSE(safety->shownStatus().contains("VFX")) << safety->shownStatus().toStdString();
    testing::saveScreenshot(*panel, "collapsed-status-narrow");
    safety->setExpanded(true);
    EXPECT_TRUE(panel->stack()->sceneSafety()->accessory()->isHidden());
}

// Traces the throttle of a drag step by step, then the inputs that bypass it, then the disabled
// state. The slider counts in thousandths, so 300 is a level of 0.3.
TEST_F(RemoteControlsPanelTest, BrightnessDragThroughTheSliderAndItsReadout) {
    checkTwoNearby();
    // The second value marks the level as mixed. The readout then says "Mixed" until the operator
    // has a value of their own pending.
    controller.brightness = {0.8, true};
    makePanel();
    RemoteBrightnessSlider* slider = primary().brightnessSlider();
    EXPECT_EQ(primary().brightnessReadout(), "Mixed");
    slider->setSliderDown(true);
    slider->setValue(300);
    // The first move of a drag is sent without waiting, which makes the control respond at once.
    // Later moves wait for the interval.
    EXPECT_EQ(controller.brightnessLevels(), std::vector<double>{0.3});
    wait(0.02);
    slider->setValue(400);
    // Replaces the 400 that is still waiting. Just 450 is ever sent, as 0.45, so a fast drag
    // doesn't queue up old levels.
    slider->setValue(450);
    EXPECT_EQ(primary().brightnessReadout(), "45%");
    // This brings the time since the first send to 0.07 s, still too early for a second one. The
    // next wait takes it to 0.12 s, and the pending 0.45 goes out.
    wait(0.05);
    EXPECT_EQ(controller.brightnessLevels().size(), 1u);
    wait(0.05);
    EXPECT_EQ(controller.brightnessLevels(), (std::vector<double>{0.3, 0.45}));
    slider->setValue(500);
    // Releasing sends the pending 0.5 straight away, with no time passed since it was set. Without
    // this the devices could be left at a level the thumb has already moved past.
    slider->setSliderDown(false);
    EXPECT_EQ(controller.brightnessLevels(), (std::vector<double>{0.3, 0.45, 0.5}));
    EXPECT_EQ(primary().brightnessReadout(), "Mixed");  // nothing pending: the devices speak again

    // A key step sends at once; a double click and "Reset Brightness" send full brightness.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(controller.brightnessLevels().size(), 4u);
    QTest::mouseDClick(slider, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(controller.brightnessLevels().back(), 1.0);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(element, nullptr);
    // A screen reader must hear the readout the operator sees, for instance "Mixed", and not the
    // raw slider position.
    EXPECT_EQ(element->text(QAccessible::Value), primary().brightnessReadout());
    ASSERT_TRUE(element->actionInterface()->actionNames().contains("Reset Brightness"));
    const std::size_t sent = controller.brightnessLevels().size();
    element->actionInterface()->doAction("Reset Brightness");
    EXPECT_EQ(controller.brightnessLevels().size(), sent + 1);

    // Disabled: neither the reset action nor a value set reaches a device.
    controller.controlledIDsField.set({});
    element->actionInterface()->doAction("Reset Brightness");
    element->valueInterface()->setCurrentValue(0.2);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(controller.brightnessLevels().size(), sent + 1);
}

// One relay device among the targets is enough to hold back the whole drag. Sixty moves over 1.8 s
// send nothing, and the release sends one set of settings to all.
TEST_F(RemoteControlsPanelTest, MarkerSizeDragOverARelayDeviceAppliesOnceAtRelease) {
    WireState state;
    state.vfxSettings = WireVFXSettings{};
    controller.peersField.set({connectedPeer("lan:a", "Prop A", state), connectedPeer("relay:b", "Prop B", state)});
    controller.controlledIDsField.set({"lan:a", "relay:b"});
    controller.selectedIDField.set("lan:a");
    makePanel();
    RemoteVFXControls* plate = panel->stack()->sceneSafety()->plate();
    QSlider* size = plate->sizeSlider();
    size->setSliderDown(true);
    for (int value = 61; value <= 120; ++value) {
        size->setValue(value);
        wait(0.03);
    }
    EXPECT_TRUE(controller.appliedVFXSettings.empty());
    // The readout is an eighth of the marker size, so 120 gives 15. It follows the thumb even
    // though no device has been told yet.
    EXPECT_EQ(plate->sizeReadout(), "15% of the screen");  // the thumb, not the devices
    size->setSliderDown(false);
    ASSERT_EQ(controller.appliedVFXSettings.size(), 1u);
    EXPECT_DOUBLE_EQ(controller.appliedVFXSettings[0].markerSize, 120);
}

// With nearby targets alone the drag is sent live but throttled. The bounds are loose because the
// exact count depends on how the 0.03 s steps fall against the 0.1 s interval.
TEST_F(RemoteControlsPanelTest, MarkerSizeDragOverNearbyDevicesAppliesAtMostEveryTenthOfASecondAndTheLast) {
    WireState state;
    state.vfxSettings = WireVFXSettings{};
    controller.peersField.set({connectedPeer("lan:a", "Prop A", state), connectedPeer("lan:b", "Prop B", state)});
    controller.controlledIDsField.set({"lan:a", "lan:b"});
    controller.selectedIDField.set("lan:a");
    makePanel();
    RemoteVFXControls* plate = panel->stack()->sceneSafety()->plate();
    QSlider* size = plate->sizeSlider();
    size->setSliderDown(true);
    for (int value = 61; value <= 100; ++value) {  // 40 moves over 1.2 s
        size->setValue(value);
        wait(0.03);
    }
    size->setValue(101);
    size->setSliderDown(false);
    // Counted right after the release with no further wait, so the final 101 must have been
    // applied at once and not left to the scheduler.
    const std::size_t applied = controller.appliedVFXSettings.size();
    EXPECT_GE(applied, 2u);
    EXPECT_LE(applied, 14u);  // 1.2 s at one per 0.1 s, the first at once, and the last
    EXPECT_DOUBLE_EQ(controller.appliedVFXSettings.back().markerSize, 101);
    // The thumb only moves up here, so strictly growing sizes show that no value was sent twice
    // and no older one arrived after a newer one.
    for (std::size_t index = 1; index < applied; ++index) {
        EXPECT_GT(controller.appliedVFXSettings[index].markerSize, controller.appliedVFXSettings[index - 1].markerSize);
    }
}

// The plate's switches answer a screen reader's toggle too, and a refresh from the devices sends nothing back.
TEST_F(RemoteControlsPanelTest, VFXSwitchesAnswerAnAssistiveToggle) {
    WireState state;
    WireVFXSettings stored;
    stored.markersEnabled = false;
    state.vfxSettings = stored;
    controller.vfxSettingsField.set(stored);
    controller.vfxMode = RemoteBooleanAggregate::on;
    controller.peersField.set({connectedPeer("lan:a", "Prop A", state)});
    controller.controlledIDsField.set({"lan:a"});
    controller.selectedIDField.set("lan:a");
    makePanel();
    // The length is passed along with the data, so the lookup doesn't depend on a terminating null
    // after the identifier.
    auto* markers = panel->findChild<QCheckBox*>(
        QString::fromUtf8(RemoteAXID::VFX::markers.data(), static_cast<qsizetype>(RemoteAXID::VFX::markers.size())));
    ASSERT_NE(markers, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(markers);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    // Runs the toggle through the accessibility interface, without mouse events. A handler tied to
    // a mouse click alone would miss it.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(controller.appliedVFXSettings.size(), 1u);
    EXPECT_TRUE(controller.appliedVFXSettings.back().markersEnabled);

    WireVFXSettings fromDevice = stored;
    fromDevice.markersEnabled = true;
    // A second switch changes together with the markers one, so the refresh has at least one box
    // to flip. Setting a box from code must not be taken for the operator's toggle, or the panel
    // would echo device values back.
    fromDevice.proximityEnabled = !stored.proximityEnabled;
    controller.vfxSettingsField.set(fromDevice);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.appliedVFXSettings.size(), 1u);
}

// Covers the menu's extra "Custom" entry, which exists while the stored colour matches no preset,
// and the two ways of changing the background. Menu choices are applied with force; the colour
// picker isn't.
TEST_F(RemoteControlsPanelTest, VFXBackgroundMenuAndPickers) {
    WireState state;
    WireVFXSettings stored;
    stored.backgroundPreset = WireVFXBackgroundPreset::green;
    // A dark grey that is near no preset. The menu therefore shows "Custom" although the stored
    // preset is green: the colour decides, not the preset field.
    stored.backgroundColor = WireColorRGBA::make(0.2, 0.2, 0.2, 1);
    stored.markersEnabled = false;
    state.vfxSettings = stored;
    controller.vfxSettingsField.set(stored);
    controller.vfxMode = RemoteBooleanAggregate::on;
    controller.peersField.set({connectedPeer("lan:a", "Prop A", state)});
    controller.controlledIDsField.set({"lan:a"});
    controller.selectedIDField.set("lan:a");
    makePanel();
    RemoteVFXControls* plate = panel->stack()->sceneSafety()->plate();
    EXPECT_EQ(plate->backgroundItems(),
              (std::vector<QString>{"Green", "Gray", "Blue", "White", "Warm White", "Brown", "Custom"}));
    EXPECT_EQ(plate->selectedBackground(), "Custom");
    EXPECT_FALSE(plate->markerColorButton()->isEnabled());
    // Index 6 is the "Custom" entry itself. It stands for the present colour, so choosing it sends
    // nothing.
    plate->chooseBackground(6);
    EXPECT_TRUE(controller.appliedVFXSettings.empty());
    plate->chooseBackground(0);
    ASSERT_EQ(controller.appliedVFXSettings.size(), 1u);
    EXPECT_EQ(controller.calls.back(), (std::vector<std::string>{"applyVFXSettingsForced", "true"}));
    const WireVFXSettings green = controller.appliedVFXSettings.back();
    EXPECT_EQ(green.backgroundPreset, WireVFXBackgroundPreset::green);
    // The marker is derived from the background by darkening it: 0.85 times a green of 0.71 gives
    // 0.6035.
    EXPECT_NEAR(green.markerColor.g, 0.6035, 1e-9);

    plate->pickBackground(QColor::fromRgbF(0.1f, 0.05f, 0.02f));
    const WireVFXSettings custom = controller.appliedVFXSettings.back();
    EXPECT_EQ(controller.calls.back().front(), "applyVFXSettings");
    EXPECT_EQ(custom.backgroundPreset, WireVFXBackgroundPreset::green);
    // A dark background gets a lighter marker instead. Red moves 85% of the way from 0.1 to 1: 0.1
    // + 0.85 × 0.9 = 0.865. The tolerance is wider than above because the colour passes through
    // QColor, which holds less precision than a double.
    EXPECT_NEAR(custom.markerColor.r, 0.865, 1e-3);

    controller.vfxSettingsField.set(custom);
    EXPECT_EQ(plate->selectedBackground(), "Custom");
    WireVFXSettings gray = custom;
    // Within 0.01 of the grey preset on each channel, so the menu selects "Gray" even though the
    // stored preset is still green. With a match found the "Custom" entry goes away, leaving six
    // items.
    gray.backgroundColor = WireColorRGBA::make(0.5, 0.505, 0.5, 1);
    controller.vfxSettingsField.set(gray);
    EXPECT_EQ(plate->selectedBackground(), "Gray");
    EXPECT_EQ(plate->backgroundItems().size(), 6u);
}

TEST_F(RemoteControlsPanelTest, SceneSafetyButtonsAndTextSizeFollowTheCheckedDevices) {
    // The panel is built before any peer exists, so everything below reaches it as live changes to
    // an open pane.
    makePanel();
    // Nothing checked, the selected device connected.
    controller.peersField.set({connectedPeer("lan:a", "Prop A")});
    controller.selectedIDField.set("lan:a");
    RemoteSceneSafetyControls* safety = panel->stack()->sceneSafety();
    EXPECT_EQ(panel->targetHeader()->text(), "Controls apply to: No device checked");
    EXPECT_FALSE(safety->blackoutButton()->isEnabled());
    // The VFX button stays in place while its state is unknown and says so in its accessible name,
    // instead of disappearing from the layout.
    EXPECT_FALSE(safety->vfxButton()->isHidden());
    EXPECT_EQ(safety->vfxButton()->accessibleName(), "VFX state unavailable");
    EXPECT_FALSE(panel->stack()->imageAndColor()->textSize()->smaller()->isEnabled());

    // The aggregates are set before checkTwoNearby, whose field changes make the panel read them
    // again.
    controller.blackScreen = RemoteBooleanAggregate::mixed;
    controller.vfxMode = RemoteBooleanAggregate::mixed;
    checkTwoNearby();
    EXPECT_EQ(panel->targetHeader()->text(), "Controls apply to: 2 checked phones");
    EXPECT_TRUE(safety->blackoutButton()->text().startsWith("Toggle Black Out"));
    EXPECT_EQ(safety->blackoutButton()->toolTip(), "Toggle Black Out (Ctrl+B)");
    QTest::mouseClick(safety->blackoutButton(), Qt::LeftButton);
    // From a mixed state the two buttons send opposite values: blacking out sends true, while the
    // VFX button exits, sending false.
    EXPECT_EQ(controller.performedIntents.back(), OperatorIntent::blackScreen(true));
    QTest::mouseClick(safety->vfxButton(), Qt::LeftButton);
    EXPECT_EQ(controller.performedIntents.back(), OperatorIntent::vfxMode(false));
    EXPECT_TRUE(panel->stack()->imageAndColor()->textSize()->larger()->isEnabled());
    QTest::mouseClick(panel->stack()->imageAndColor()->textSize()->larger(), Qt::LeftButton);
    EXPECT_EQ(controller.performedIntents.back(), OperatorIntent::textScale(1));

    WireState inTake = *controller.peersField.value()[0].state;
    // One recording device among the two checked ones locks text size for both, since a step is
    // sent to all checked devices together.
    inTake.takeState = WireTakeState::recording;
    controller.peersField.set({connectedPeer("lan:a", "Prop A", inTake), controller.peersField.value()[1]});
    EXPECT_EQ(panel->stack()->imageAndColor()->textSize()->readout()->text(), "Locked during take");
    EXPECT_FALSE(panel->stack()->imageAndColor()->textSize()->larger()->isEnabled());
}

// The banner's stop button has to turn the forwarding field off, and the banner then hides because
// it follows that field.
TEST_F(RemoteControlsPanelTest, InputSectionKeyboardBannerStop) {
    checkTwoNearby();
    controller.keyboardForwardingField.set(true);
    makePanel();
    RemoteInputControls* input = panel->stack()->input();
    EXPECT_TRUE(input->section()->shownStatus().startsWith("Keyboard on"));
    EXPECT_FALSE(input->banner()->isHidden());
    QTest::mouseClick(input->banner()->findChild<QPushButton*>("remote.controls.stop-keyboard"), Qt::LeftButton);
    EXPECT_FALSE(controller.keyboardForwardingField.value());
    EXPECT_TRUE(input->banner()->isHidden());
}

// A screen reader toggles a box without clicking it; the controller hears of it all the same.
TEST_F(RemoteControlsPanelTest, InputKeyboardAnswersAnAssistiveToggle) {
    checkTwoNearby();
    makePanel();
    QCheckBox* keyboard = nullptr;
    // The box is found by the name a screen reader would speak, so the test also fails if that
    // name is lost.
    for (QCheckBox* box : panel->stack()->input()->findChildren<QCheckBox*>()) {
        if (box->accessibleName() == "Keyboard") keyboard = box;
    }
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(keyboard->isEnabled());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(keyboard);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(controller.keyboardForwardingField.value());
    // The second toggle proves that the box and the controller stay in step, and that the first
    // one wasn't a one-way switch.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(controller.keyboardForwardingField.value());
}

// Makes a picture of the fullest layout and checks no values. The aggregates are filled in by hand
// to agree with the single device's state, because the fake doesn't work them out from its peers.
TEST_F(RemoteControlsPanelTest, ReadyWithEverySectionOpen) {
    // Stored before the panel exists, so each section starts expanded. The two foldouts inside
    // them aren't covered by these keys and are opened by hand after makePanel.
    for (RemoteControlPanelSection section :
         {RemoteControlPanelSection::input, RemoteControlPanelSection::imageAndColor,
          RemoteControlPanelSection::sceneSafety}) {
        (void)defaults.set(RemoteControlPanelSections::expandedKey(section), UserDefaultsValue::boolean(true));
    }
    WireState state;
    state.sceneName = "Kitchen";
    state.beatCount = 4;
    state.brightness = 0.72;
    state.vfxSettings = WireVFXSettings{};
    state.textSizePercent = 110;
    controller.peersField.set({connectedPeer("lan:a", "Prop A", state)});
    controller.controlledIDsField.set({"lan:a"});
    controller.selectedIDField.set("lan:a");
    controller.brightness = {0.72, false};
    controller.mute = RemoteBooleanAggregate::off;
    controller.keyboardClicks = RemoteBooleanAggregate::on;
    controller.blackScreen = RemoteBooleanAggregate::off;
    controller.vfxMode = RemoteBooleanAggregate::off;
    controller.textSize = WireTextSizeReadout::combining({110});
    controller.keyboardForwardingField.set(true);
    WireVFXSettings vfx;
    vfx.backgroundColor = WireColorRGBA::make(0, 0.71, 0.29, 1);
    // Each channel is 0.85 of the background's, 0.6035 from 0.71 and 0.2465 from 0.29, so the
    // picture shows a marker that fits its background.
    vfx.markerColor = WireColorRGBA::make(0, 0.6035, 0.2465, 1);
    vfx.markerShape = WireVFXMarkerShape::plus;
    vfx.markersEnabled = true;
    controller.vfxSettingsField.set(vfx);
    makePanel();
    panel->stack()->imageAndColor()->colors()->setAdvancedOpen(true);
    panel->stack()->sceneSafety()->plate()->setExpanded(true);
    panel->resize(400, 1500);
    testing::saveScreenshot(*panel, "ready-every-section-open");
}

// Shows that mixed is decided per grading field: a field listed as mixed hides its number, while
// its neighbours go on showing theirs.
TEST_F(RemoteControlsPanelTest, MixedBrightnessAndGrading) {
    checkTwoNearby();
    (void)defaults.set(RemoteControlPanelSections::expandedKey(RemoteControlPanelSection::imageAndColor),
                       UserDefaultsValue::boolean(true));
    controller.brightness = {0.8, true};
    WireColorGrading grading;
    grading.temperature = 0.5;
    grading.contrast = 0.2;
    grading.saturation = -0.15;
    controller.colorGradingField.set(grading);
    // Contrast is left out, so its row shows 0.2 as "20%". Temperature and saturation have values
    // too, 0.5 and -0.15, but those must not be shown as if all devices shared them.
    controller.colorGradingMixedFieldsField.set({RemoteGradingField::temperature, RemoteGradingField::saturation});
    controller.mute = RemoteBooleanAggregate::mixed;
    controller.blackScreen = RemoteBooleanAggregate::on;
    makePanel();
    panel->stack()->imageAndColor()->colors()->setAdvancedOpen(true);
    EXPECT_EQ(primary().brightnessReadout(), "Mixed");
    EXPECT_EQ(primary().whiteBalanceRow()->readout(), "Mixed");
    // The section is expanded, so its header carries no status text; the rows below it already
    // show the values.
    EXPECT_EQ(panel->stack()->imageAndColor()->section()->shownStatus(), "");
    EXPECT_EQ(panel->stack()->imageAndColor()->colors()->rows()[0]->readout(), "20%");
    EXPECT_EQ(panel->stack()->imageAndColor()->colors()->rows()[3]->readout(), "Mixed");
    testing::saveScreenshot(*panel, "mixed-brightness-and-grading");
}

}  // namespace
}  // namespace vesk
