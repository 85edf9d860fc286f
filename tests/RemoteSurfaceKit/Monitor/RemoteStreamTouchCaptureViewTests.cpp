#include "RemoteSurfaceKit/Monitor/RemoteStreamTouchCaptureView.hpp"
#include "RemoteSurfaceKit/RecordingAnnouncer.hpp"

#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using testing::RecordingAnnouncer;

// A 200 × 100 overlay over a square picture: the picture spans x 50…150.
struct TouchViewRig {
    QWidget window;
    QLineEdit* elsewhere = new QLineEdit(&window);
    RecordingAnnouncer announcer;
    RemoteStreamTouchCaptureView* view = new RemoteStreamTouchCaptureView(&announcer, &window);
    std::vector<WireGesture> sent;
    bool allowed = true;

    TouchViewRig() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(elsewhere);
        layout->addWidget(view);
        view->setFixedSize(200, 100);
        configure(QSizeF(1080, 1080), "lan:a:1:1");
        window.show();
        elsewhere->setFocus();
        QCoreApplication::processEvents();
    }
    void configure(QSizeF content, const std::string& identity) {
        view->configure(
            content, [this](const WireGesture& gesture) { sent.push_back(gesture); }, identity,
            [this] { return allowed; }, "Live monitor of Anna", QString("remote.monitor.tile-picture.lan:a"));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view, static_cast<Qt::Key>(key), modifiers);
    }
};

WireGesture touchViewGesture(double x0, double y0, double x1, double y1) {
    return WireGesture{WireGesture::Ended{WirePoint::make(x0, y0), WirePoint::make(x1, y1)}};
}

// Cursor steps add up in floating point: 0.5 + 8 × 0.05 is not exactly 0.9.
void expectTouchViewGestures(const std::vector<WireGesture>& sent, const std::vector<WireGesture>& expected) {
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t n = 0; n < sent.size(); ++n) {
        const auto* a = std::get_if<WireGesture::Ended>(&sent[n].value);
        const auto* b = std::get_if<WireGesture::Ended>(&expected[n].value);
        ASSERT_TRUE(a && b) << n;
        EXPECT_NEAR(a->start.x, b->start.x, 1e-9) << n;
        EXPECT_NEAR(a->start.y, b->start.y, 1e-9) << n;
        EXPECT_NEAR(a->end.x, b->end.x, 1e-9) << n;
        EXPECT_NEAR(a->end.y, b->end.y, 1e-9) << n;
    }
}

TEST(RemoteStreamTouchCaptureView, TouchesFromMouseKeysAndAssistivePress) {
    struct Case {
        const char* name;
        std::function<void(TouchViewRig&)> act;
        std::vector<WireGesture> expected;
        std::function<void(TouchViewRig&)> check;
    };
    const std::vector<Case> cases = {
        {"a click on the bars sends nothing and does not focus",
         [](TouchViewRig& r) { QTest::mouseClick(r.view, Qt::LeftButton, {}, QPoint(20, 50)); },
         {},
         [](TouchViewRig& r) { EXPECT_FALSE(r.view->hasFocus()); }},
        {"a click taps and focuses without a cursor ring",
         [](TouchViewRig& r) { QTest::mouseClick(r.view, Qt::LeftButton, {}, QPoint(100, 50)); },
         {touchViewGesture(0.5, 0.5, 0.5, 0.5)},
         [](TouchViewRig& r) {
             EXPECT_TRUE(r.view->hasFocus());
             EXPECT_FALSE(r.view->showsCursorRing());
         }},
        {"a drag out of the picture ends at its edge",
         [](TouchViewRig& r) {
             QTest::mousePress(r.view, Qt::LeftButton, {}, QPoint(75, 25));
             QTest::mouseMove(r.view, QPoint(190, 50));
             QTest::mouseRelease(r.view, Qt::LeftButton, {}, QPoint(190, 50));
         },
         {touchViewGesture(0.25, 0.25, 1, 0.5)},
         {}},
        {"touch switched off before the release sends nothing",
         [](TouchViewRig& r) {
             QTest::mousePress(r.view, Qt::LeftButton, {}, QPoint(75, 25));
             QTest::mouseMove(r.view, QPoint(80, 30));
             r.allowed = false;
             QTest::mouseRelease(r.view, Qt::LeftButton, {}, QPoint(80, 30));
         },
         {},
         {}},
        {"a second press drops the first",
         [](TouchViewRig& r) {
             QTest::mousePress(r.view, Qt::LeftButton, {}, QPoint(60, 10));
             QTest::mousePress(r.view, Qt::LeftButton, {}, QPoint(150, 100));
             QTest::mouseRelease(r.view, Qt::LeftButton, {}, QPoint(150, 100));
         },
         {touchViewGesture(1, 1, 1, 1)},
         {}},
        {"a new picture identity drops the touch in progress",
         [](TouchViewRig& r) {
             QTest::mousePress(r.view, Qt::LeftButton, {}, QPoint(75, 25));
             r.configure(QSizeF(1080, 1080), "lan:a:2:1");
             QTest::mouseRelease(r.view, Qt::LeftButton, {}, QPoint(75, 25));
         },
         {},
         {}},
        {"no picture size: no touch and no cursor ring",
         [](TouchViewRig& r) {
             r.configure(QSizeF(0, 0), "lan:a:1:1");
             QTest::mouseClick(r.view, Qt::LeftButton, {}, QPoint(100, 50));
             r.view->setFocus(Qt::TabFocusReason);
             r.key(Qt::Key_Right);
         },
         {},
         [](TouchViewRig& r) { EXPECT_FALSE(r.view->showsCursorRing()); }},
        {"three right arrows move the cursor and say where it is",
         [](TouchViewRig& r) {
             r.view->setFocus(Qt::TabFocusReason);
             for (int n = 0; n < 3; ++n) r.key(Qt::Key_Right);
         },
         {},
         [](TouchViewRig& r) {
             EXPECT_TRUE(r.view->showsCursorRing()) << "Tab focus shows the ring";
             ASSERT_EQ(r.announcer.said.size(), 3u);
             EXPECT_EQ(r.announcer.said.back(), "Cursor at 65 percent across, 50 percent down");
             EXPECT_EQ(r.announcer.priorities.back(), RemoteAnnouncer::Priority::medium);
             EXPECT_EQ(r.view->cursorDescription(), "Cursor at 65 percent across, 50 percent down");
             for (int n = 0; n < 12; ++n) r.key(Qt::Key_Right);
             const std::size_t atEdge = r.announcer.said.size();
             r.key(Qt::Key_Right);
             EXPECT_EQ(r.announcer.said.size(), atEdge) << "nothing more at the edge";
         }},
        {"shift-right swipes from the cursor",
         [](TouchViewRig& r) {
             r.view->setFocus(Qt::TabFocusReason);
             r.key(Qt::Key_Right, Qt::ShiftModifier);
             for (int n = 0; n < 8; ++n) r.key(Qt::Key_Right);
             r.key(Qt::Key_Right, Qt::ShiftModifier);
         },
         {touchViewGesture(0.5, 0.5, 0.85, 0.5), touchViewGesture(0.9, 0.5, 1, 0.5)},
         {}},
        {"Return taps at the cursor; the assistive press taps the middle",
         [](TouchViewRig& r) {
             r.view->setFocus(Qt::TabFocusReason);
             r.key(Qt::Key_Left);
             r.key(Qt::Key_Return);
             EXPECT_TRUE(r.view->accessibilityPress());
         },
         {touchViewGesture(0.45, 0.5, 0.45, 0.5), touchViewGesture(0.5, 0.5, 0.5, 0.5)},
         {}},
        {"a click with Reduce Motion on still taps, without a ring",
         [](TouchViewRig& r) {
             RemoteReduceMotion::setForTesting(true);
             QTest::mouseClick(r.view, Qt::LeftButton, {}, QPoint(100, 50));
             EXPECT_FALSE(r.view->tapRingCenter().has_value());
             RemoteReduceMotion::setForTesting(false);
             QTest::mouseClick(r.view, Qt::LeftButton, {}, QPoint(100, 50));
             EXPECT_TRUE(r.view->tapRingCenter().has_value());
             RemoteReduceMotion::setForTesting(std::nullopt);
         },
         {touchViewGesture(0.5, 0.5, 0.5, 0.5), touchViewGesture(0.5, 0.5, 0.5, 0.5)},
         {}},
        {"Ctrl with an arrow is left to the window",
         [](TouchViewRig& r) {
             r.view->setFocus(Qt::TabFocusReason);
             r.key(Qt::Key_Right, Qt::ControlModifier);
         },
         {},
         [](TouchViewRig& r) { EXPECT_TRUE(r.announcer.said.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchViewRig rig;
        c.act(rig);
        expectTouchViewGestures(rig.sent, c.expected);
        if (c.check) c.check(rig);
    }
}

TEST(RemoteStreamTouchCaptureView, IsAButtonWhoseValueIsTheCursor) {
    TouchViewRig rig;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rig.view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Live monitor of Anna");
    EXPECT_EQ(accessible->text(QAccessible::Value), "Cursor at 50 percent across, 50 percent down");
    EXPECT_EQ(rig.view->objectName(), "remote.monitor.tile-picture.lan:a");
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rig.sent, std::vector<WireGesture>{touchViewGesture(0.5, 0.5, 0.5, 0.5)});
}

}  // namespace
}  // namespace vesk
