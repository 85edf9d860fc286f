/*
 * Drives RemoteStreamTouchCapture with mouse, keyboard and assistive input and checks the gestures
 * it produces in picture coordinates from 0 to 1. Input calls return an Effects value instead of
 * sending by themselves, so a gesture reaches the recorded list only once the rig carries its
 * effects out. A mouse touch runs from press through drag to release, and the tests break that
 * chain in several ways to see that nothing is sent. The geometry helpers beneath it, which fit
 * the picture and normalise points, are tested on their own first.
 */
#include "RemoteSurfaceModel/Commands/RemoteStreamTouchCapture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

// A square picture letterboxed in a 200 × 100 overlay: the picture is x 50…150.
const QSizeF touchBounds(200, 100);

struct TouchRig {
    RemoteStreamTouchCapture capture;
    std::vector<WireGesture> sent;
    // Read through the callback whenever the capture asks, so a test can switch touch off between
    // press and release.
    bool allowed = true;

    TouchRig() {
        capture.setContentSize(QSizeF(1080, 1080));
        // This callback and the next one hold `this`, so a rig must stay where it was built; a
        // copy would still record into the first one.
        capture.setSender([this](const WireGesture& gesture) { sent.push_back(gesture); });
        capture.configureCapture("phone-1", [this] { return allowed; });
    }

    // The effect brings its own sender along with the gesture, so the rig needs no access to the
    // one stored in the capture.
    void carryOut(const RemoteStreamTouchCapture::Effects& effects) {
        if (effects.send) effects.send->sender(effects.send->gesture);
    }
    // Returns the effects after carrying them out, so a test can check both the sent gesture and
    // the announcement or ring.
    RemoteStreamTouchCapture::Effects key(int key, Qt::KeyboardModifiers modifiers = {}) {
        RemoteStreamTouchCapture::Effects effects = capture.keyPress(key, modifiers, touchBounds);
        carryOut(effects);
        return effects;
    }
    void click(QPointF press, QPointF release) {
        carryOut(capture.mousePress(press, touchBounds));
        capture.mouseDrag(release, touchBounds);
        carryOut(capture.mouseRelease(release, touchBounds));
    }
};

// Start and end are picture fractions; a tap is a gesture whose two points are equal.
WireGesture touchGesture(double x0, double y0, double x1, double y1) {
    return WireGesture{WireGesture::Ended{WirePoint::make(x0, y0), WirePoint::make(x1, y1)}};
}

// The first size is the space available, the second the content. A 200 × 100 picture in 100 × 200
// scales by 0.5 to 100 × 50, leaving (200 - 50) / 2 = 75 above it. With the flag false a point on
// the bars gives nothing, while the picture's far corner still counts; with it true, (190, -5)
// works out as (1.4, -0.05) and is clamped to (1, 0).
TEST(RemoteStreamTouchGeometry, FitsAndNormalisesOnLetterboxedSizes) {
    EXPECT_EQ(aspectFitContentRect(QSizeF(200, 100), QSizeF(100, 100)), QRectF(50, 0, 100, 100));
    EXPECT_EQ(aspectFitContentRect(QSizeF(100, 200), QSizeF(200, 100)), QRectF(0, 75, 100, 50));
    EXPECT_EQ(aspectFitContentRect(QSizeF(100, 100), QSizeF(0, 0)), std::nullopt);
    EXPECT_EQ(aspectFitContentRect(QSizeF(0, 100), QSizeF(10, 10)), std::nullopt);
    EXPECT_EQ(normalizedContentPoint(false, QPointF(20, 50), touchBounds, QSizeF(1, 1)), std::nullopt);
    EXPECT_EQ(normalizedContentPoint(false, QPointF(150, 100), touchBounds, QSizeF(1, 1)), QPointF(1, 1));
    EXPECT_EQ(normalizedContentPoint(true, QPointF(190, -5), touchBounds, QSizeF(1, 1)), QPointF(1, 0));
}

TEST(RemoteStreamTouchCapture, ClicksTapDragsSwipeAndBarsDoNothing) {
    TouchRig rig;
    const RemoteStreamTouchCapture::Effects bars = rig.capture.mousePress(QPointF(20, 50), touchBounds);
    EXPECT_FALSE(bars.takeFocus);
    EXPECT_FALSE(rig.capture.isActive());

    const RemoteStreamTouchCapture::Effects press = rig.capture.mousePress(QPointF(75, 25), touchBounds);
    EXPECT_TRUE(press.takeFocus);
    rig.capture.mouseDrag(QPointF(400, 50), touchBounds);
    const RemoteStreamTouchCapture::Effects release = rig.capture.mouseRelease(QPointF(400, 50), touchBounds);
    rig.carryOut(release);
    // The ring stays at the raw overlay position, while the gesture's end is clamped: x = 400
    // would be 3.5 and becomes 1. The press at (75, 25) gives (0.25, 0.25).
    EXPECT_EQ(release.tapRing, QPointF(400, 50));

    rig.click(QPointF(100, 50), QPointF(100, 50));
    EXPECT_EQ(rig.sent, (std::vector<WireGesture>{touchGesture(0.25, 0.25, 1, 0.5), touchGesture(0.5, 0.5, 0.5, 0.5)}));
    EXPECT_EQ(rig.capture.keyboardPoint(), QPointF(0.5, 0.5)) << "the press moves the cursor";
}

TEST(RemoteStreamTouchCapture, DroppedTouchesSendNothing) {
    TouchRig rig;
    // Touch switched off before the release.
    rig.carryOut(rig.capture.mousePress(QPointF(75, 25), touchBounds));
    // Permission has to hold at release too, not just at the press.
    rig.allowed = false;
    rig.carryOut(rig.capture.mouseRelease(QPointF(80, 25), touchBounds));
    rig.allowed = true;
    // A second press drops the first; only the second sends.
    rig.carryOut(rig.capture.mousePress(QPointF(60, 10), touchBounds));
    rig.carryOut(rig.capture.mousePress(QPointF(150, 100), touchBounds));
    rig.carryOut(rig.capture.mouseRelease(QPointF(150, 100), touchBounds));
    // The tile now shows something else.
    rig.carryOut(rig.capture.mousePress(QPointF(75, 25), touchBounds));
    // A new id in mid-touch drops the touch, although the new callback allows touches.
    rig.capture.configureCapture("phone-2", [] { return true; });
    rig.carryOut(rig.capture.mouseRelease(QPointF(75, 25), touchBounds));
    // The overlay left its window.
    rig.carryOut(rig.capture.mousePress(QPointF(75, 25), touchBounds));
    rig.capture.leftWindow();
    rig.carryOut(rig.capture.mouseRelease(QPointF(75, 25), touchBounds));
    EXPECT_EQ(rig.sent, (std::vector<WireGesture>{touchGesture(1, 1, 1, 1)}));

    // An empty content size leaves no picture area, so a press takes no focus and the cursor has
    // nowhere to be drawn, even when focus did not come from a click.
    rig.capture.setContentSize(QSizeF(0, 0));
    EXPECT_FALSE(rig.capture.mousePress(QPointF(100, 50), touchBounds).takeFocus);
    rig.capture.focusGained(false);
    EXPECT_EQ(rig.capture.keyboardCursorRect(touchBounds, true), std::nullopt);
}

TEST(RemoteStreamTouchCapture, KeyboardCursorMovesTapsAndSwipes) {
    TouchRig rig;
    rig.capture.focusGained(true);
    EXPECT_EQ(rig.capture.keyboardCursorRect(touchBounds, true), std::nullopt) << "a click shows no ring";
    RemoteStreamTouchCapture::Effects last;
    // A plain arrow moves the cursor by 0.05, so three take it from 0.5 to 0.65, which is 50 + 65
    // = 115 in the overlay. Using the keys also brings up the ring that the click left hidden.
    for (int n = 0; n < 3; ++n) last = rig.key(Qt::Key_Right);
    EXPECT_NEAR(rig.capture.keyboardPoint().x(), 0.65, 1e-9);
    EXPECT_EQ(last.announcement, "Cursor at 65 percent across, 50 percent down");
    EXPECT_TRUE(last.valueChanged);
    const std::optional<QRectF> ring = rig.capture.keyboardCursorRect(touchBounds, true);
    ASSERT_TRUE(ring.has_value());
    EXPECT_NEAR(ring->center().x(), 115, 1e-9);
    EXPECT_EQ(ring->width(), 26);
    EXPECT_EQ(rig.capture.keyboardCursorRect(touchBounds, false), std::nullopt);

    // Seven of these ten steps reach 1.0 and the rest stay there; a key that cannot move the
    // cursor announces nothing.
    for (int n = 0; n < 10; ++n) rig.key(Qt::Key_Right);
    const RemoteStreamTouchCapture::Effects atEdge = rig.key(Qt::Key_Right);
    EXPECT_FALSE(atEdge.announcement.has_value());
    EXPECT_FALSE(atEdge.valueChanged);

    // Shift with an arrow swipes 0.35 from the cursor, here 1 to 0.65, and leaves the cursor in
    // place, so the following tap lands at 1.
    rig.key(Qt::Key_Left, Qt::ShiftModifier);
    const RemoteStreamTouchCapture::Effects tap = rig.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(tap.tapRing, QPointF(150, 50));
    // The assistive press taps the middle of the picture, not the cursor, which is still at the
    // right edge.
    rig.carryOut(rig.capture.assistivePress(touchBounds));
    EXPECT_EQ(rig.sent, (std::vector<WireGesture>{touchGesture(1, 0.5, 0.65, 0.5), touchGesture(1, 0.5, 1, 0.5),
                                                  touchGesture(0.5, 0.5, 0.5, 0.5)}));
    EXPECT_TRUE(rig.key(Qt::Key_A).passKeyOn);
    EXPECT_TRUE(rig.key(Qt::Key_Left, Qt::ControlModifier).passKeyOn);
}

TEST(RemoteStreamTouchCapture, ShiftSwipeStopsAtTheEdgeAndWaitsForAMouseTouch) {
    TouchRig rig;
    rig.key(Qt::Key_Right, Qt::ShiftModifier);
    for (int n = 0; n < 8; ++n) rig.key(Qt::Key_Right);
    // Eight steps put the cursor at 0.9, so a full swipe would end at 1.25; it is cut to exactly
    // 1.0. The start is compared with a tolerance because it is a sum of small steps.
    rig.key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[0], touchGesture(0.5, 0.5, 0.85, 0.5));
    const auto& edge = std::get<WireGesture::Ended>(rig.sent[1].value);
    EXPECT_NEAR(edge.start.x, 0.9, 1e-9);
    EXPECT_EQ(edge.end.x, 1.0);

    // While a mouse touch is in progress only plain moves work.
    rig.carryOut(rig.capture.mousePress(QPointF(100, 50), touchBounds));
    // Return, the Shift swipe and the assistive press would each send a second gesture during the
    // open touch, so they are refused and the count stays at 2.
    rig.key(Qt::Key_Return);
    rig.key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_FALSE(rig.capture.assistivePress(touchBounds).handled);
    EXPECT_TRUE(rig.key(Qt::Key_Up).cursorChanged);
    EXPECT_EQ(rig.sent.size(), 2u);
}

}  // namespace
}  // namespace vesk
