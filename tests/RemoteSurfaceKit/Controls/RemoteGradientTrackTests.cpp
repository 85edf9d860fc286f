/*
 * Checks the colour grading track, first as bare geometry and then inside the live rows. The
 * geometry test calls the static functions thumbCentre and valueAt with fixed numbers. The other
 * tests share a fixture that builds the colour controls over a fake controller. Key, mouse and
 * accessibility input goes into a track, and the values it sends are read back from
 * controller.gradingValues. To go the other way, a test sets the controller's fields and calls
 * refresh() before it reads the rows.
 */
#include "RemoteSurfaceKit/Controls/RemoteGradientTrack.hpp"

#include "ControlsTestPeers.hpp"
#include "RemoteSurfaceKit/Controls/RemoteColorControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteGradingRow.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"
#include "support/FakeRemoteSurfaceController.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(RemoteGradientTrackGeometry, ThumbStaysInsideTheTrackAndClicksMapToTheRange) {
    // W = 216, thumb 16: usable 200, the centre runs from 8 to 208.
    struct Case {
        const char* name;
        double value, lower, upper, centre;
    };
    // Values outside the range are held at an end, so -3 lands on 8 and 7 on 208. Gamma 1 in 0.5
    // to 2 is (1 - 0.5) / 1.5, a third of the 200 usable points.
    const Case centres[] = {
        {"below the range", -3, -1, 1, 8},
        {"above the range", 7, -1, 1, 208},
        {"the middle", 0, -1, 1, 108},
        {"gamma neutral sits a third along", 1, 0.5, 2, 8 + 200.0 / 3},
        {"an empty range sits at the left", 5, 1, 1, 8},
    };
    for (const Case& c : centres) {
        EXPECT_NEAR(RemoteGradientTrack::thumbCentre(c.value, 216, 16, c.lower, c.upper), c.centre, 1e-9) << c.name;
    }
    // The outer half thumb at each end maps to the bound, so 0 and 8 both give -1. In between, 108
    // gives -1 + (108 - 8) / 200 * 2 = 0.
    EXPECT_DOUBLE_EQ(RemoteGradientTrack::valueAt(0, 216, 16, -1, 1), -1);
    EXPECT_DOUBLE_EQ(RemoteGradientTrack::valueAt(8, 216, 16, -1, 1), -1);
    EXPECT_DOUBLE_EQ(RemoteGradientTrack::valueAt(216, 216, 16, -1, 1), 1);
    EXPECT_DOUBLE_EQ(RemoteGradientTrack::valueAt(108, 216, 16, -1, 1), 0);
    // With equal bounds the position has no effect and the result is that bound.
    EXPECT_DOUBLE_EQ(RemoteGradientTrack::valueAt(100, 216, 16, 2, 2), 2);
    // Narrower than its thumb: still divides by one point.
    EXPECT_DOUBLE_EQ(RemoteGradientTrack::thumbCentre(1, 10, 16, 0, 1), 9);
}

// The four advanced rows over the fake controller, one checked device connected.
class RemoteGradingRowsTest : public ::testing::Test {
protected:
    // The peer and the checked id are set before the controls are built, because no refresh()
    // follows here. The rows are opened, sized and shown because the tests click at positions
    // taken from the track's real width.
    void SetUp() override {
        controller.peersField.set({testing::connectedPeer("lan:a", "Prop A")});
        controller.controlledIDsField.set({"lan:a"});
        colors = std::make_unique<RemoteColorControls>(controller);
        colors->setAdvancedOpen(true);
        colors->resize(400, 200);
        colors->show();
    }
    // Row order is contrast, gamma, white point, saturation.
    RemoteGradingRow* row(int index) const { return colors->rows()[static_cast<std::size_t>(index)]; }
    static QAccessibleActionInterface* actions(QWidget* widget) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        return element ? element->actionInterface() : nullptr;
    }

    // Declared before the controls built on it, so that it is destroyed after them.
    testing::FakeRemoteSurfaceController controller;
    std::unique_ptr<RemoteColorControls> colors;
};

// A step depends on the row's own range: gamma spans 1.5, so one key moves 0.015, while contrast
// spans 2 and moves 0.02.
TEST_F(RemoteGradingRowsTest, ArrowStepsAreAHundredthOfTheRange) {
    RemoteGradientTrack* gamma = row(1)->track();
    EXPECT_EQ(row(1)->readout(), "1.00");
    QTest::keyClick(gamma, Qt::Key_Right);
    ASSERT_EQ(controller.gradingValues.size(), 1u);
    EXPECT_EQ(controller.gradingValues[0].first, RemoteGradingField::gamma);
    EXPECT_NEAR(controller.gradingValues[0].second, 1.015, 1e-12);

    WireColorGrading grading;
    grading.contrast = -1;
    controller.colorGradingField.set(grading);
    colors->refresh();
    EXPECT_EQ(row(0)->readout(), "-100%");
    QTest::keyClick(row(0)->track(), Qt::Key_Up);
    // The gamma value is still first in the list, so the newest entry is read from the back.
    EXPECT_NEAR(controller.gradingValues.back().second, -0.98, 1e-12);
    EXPECT_EQ(row(0)->readout(), "-98%");
    // Down returns from -0.98 to -1, and Left would then reach -1.02 if the range did not hold it.
    QTest::keyClick(row(0)->track(), Qt::Key_Down);
    QTest::keyClick(row(0)->track(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(controller.gradingValues.back().second, -1);  // held at the lower end
}

// A field listed as mixed changes only its texts: value() still returns the 0.4 that places the
// thumb. Contrast is not listed and keeps its percentage.
TEST_F(RemoteGradingRowsTest, MixedReadsMixedWhileTheThumbKeepsTheValue) {
    WireColorGrading grading;
    grading.saturation = 0.4;
    controller.colorGradingField.set(grading);
    controller.colorGradingMixedFieldsField.set({RemoteGradingField::saturation});
    colors->refresh();
    EXPECT_EQ(row(3)->readout(), "Mixed");
    EXPECT_EQ(row(3)->track()->accessibilityValue(), "Mixed");
    EXPECT_DOUBLE_EQ(row(3)->track()->value(), 0.4);
    EXPECT_EQ(row(0)->readout(), "0%");
}

TEST_F(RemoteGradingRowsTest, DoubleClickAndTheNamedActionResetToNeutral) {
    // These arrays are indexed by row. Gamma's neutral is 1, so a reset that sent 0 to each row
    // would fail here.
    const double neutral[] = {0, 1, 0, 0};
    const char* names[] = {"Reset Contrast", "Reset Gamma", "Reset White Point", "Reset Saturation"};
    const char* identifiers[] = {"remote.controls.grading.contrast", "remote.controls.grading.gamma",
                                 "remote.controls.grading.white-point", "remote.controls.grading.saturation"};
    for (int index = 0; index < 4; ++index) {
        RemoteGradientTrack* track = row(index)->track();
        EXPECT_EQ(track->objectName(), identifiers[index]);
        controller.gradingValues.clear();
        // A double click begins with an ordinary press, which may send a value of its own, so only
        // the last value is compared. For contrast this point lies left of the middle, so 0 can't
        // come from the position.
        QTest::mouseDClick(track, Qt::LeftButton, {}, QPoint(track->width() / 3, track->height() / 2));
        ASSERT_FALSE(controller.gradingValues.empty()) << names[index];
        EXPECT_DOUBLE_EQ(controller.gradingValues.back().second, neutral[index]) << names[index];
        // Cleared again so that the named action can be seen to send exactly one value.
        controller.gradingValues.clear();
        QAccessibleActionInterface* element = actions(track);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->actionNames().contains(names[index]));
        element->doAction(names[index]);
        ASSERT_EQ(controller.gradingValues.size(), 1u) << names[index];
        EXPECT_DOUBLE_EQ(controller.gradingValues[0].second, neutral[index]) << names[index];
    }
}

TEST_F(RemoteGradingRowsTest, ClickingTheEndsSetsTheBounds) {
    RemoteGradientTrack* contrast = row(0)->track();
    // The track starts ringInset points inside the widget, so a click there is position 0 of the
    // track.
    const int inset = RemoteGradientTrack::ringInset;
    QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(inset, contrast->height() / 2));
    EXPECT_DOUBLE_EQ(controller.gradingValues.back().second, -1);
    // Eight points further is where the centre of a 16 point thumb rests at the lower end, so the
    // value is still -1.
    QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(inset + 8, contrast->height() / 2));
    EXPECT_DOUBLE_EQ(controller.gradingValues.back().second, -1);
    QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() - inset, contrast->height() / 2));
    EXPECT_DOUBLE_EQ(controller.gradingValues.back().second, 1);
}

TEST_F(RemoteGradingRowsTest, FocusPutsTheTrackInTheFocusedControlsUntilItLeavesOrHides) {
    RemoteGradientTrack* gamma = row(1)->track();
    // The set of focused controls is shared state outside the fixture, so an entry left by an
    // earlier test would spoil the checks below.
    ASSERT_TRUE(RemoteFocusedControls::isEmpty());
    colors->activateWindow();
    gamma->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Some platforms don't give a test window real focus, so the event is then sent by hand.
    if (!gamma->hasFocus()) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(gamma, &in);
    }
    EXPECT_FALSE(RemoteFocusedControls::isEmpty());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(gamma, &out);
    EXPECT_TRUE(RemoteFocusedControls::isEmpty());

    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(gamma, &in);
    EXPECT_FALSE(RemoteFocusedControls::isEmpty());
    // No FocusOut is sent by the test this time: hiding the rows has to be enough to remove the
    // entry.
    colors->setAdvancedOpen(false);  // the rows leave the screen
    EXPECT_TRUE(RemoteFocusedControls::isEmpty());
}

TEST_F(RemoteGradingRowsTest, WithNoConnectedCheckedDeviceNothingMovesTheTracks) {
    // The device stays connected and is only unchecked, which is enough to disable the controls.
    controller.controlledIDsField.set({});
    colors->refresh();
    ASSERT_FALSE(colors->isEnabled());
    RemoteGradientTrack* contrast = row(0)->track();
    EXPECT_FALSE(contrast->isEnabled());
    const double before = contrast->value();

    QTest::mouseClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() - 4, contrast->height() / 2));
    QTest::mouseDClick(contrast, Qt::LeftButton, {}, QPoint(contrast->width() - 4, contrast->height() / 2));
    // Qt keeps mouse input from a disabled widget, but this call and the accessibility calls below
    // reach the track directly, so the track itself has to refuse them.
    contrast->stepBy(+1);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(contrast);
    ASSERT_NE(element, nullptr);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    element->actionInterface()->doAction("Reset Contrast");
    element->valueInterface()->setCurrentValue(0.5);

    EXPECT_TRUE(controller.gradingValues.empty());
    EXPECT_DOUBLE_EQ(contrast->value(), before);
    EXPECT_EQ(row(0)->readout(), "0%");
}

}  // namespace
}  // namespace vesk
