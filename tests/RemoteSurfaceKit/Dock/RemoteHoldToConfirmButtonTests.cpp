// The hold-to-confirm button driven with mouse events, keys and the
// accessibility press, on a manual monotonic clock and scheduler.

#include "RemoteSurfaceKit/Dock/RemoteHoldToConfirmButton.hpp"

#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

// Separates the two kinds of time the button uses: the clock measures how long a press lasts, the
// scheduler takes the hint down. A test moves each on its own. The callbacks capture this rig, so
// it must stay where it was built.
struct HoldRig {
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    QWidget window;
    // Owned by the window through Qt's parent relation, so it is not deleted here.
    RemoteHoldToConfirmButton* button = nullptr;
    int actions = 0;
    int assists = 0;
    // Event timestamps, in milliseconds; a wall clock the button must not read.
    quint64 eventTime = 1'000'000;

    explicit HoldRig(bool withAssistive = true) {
        auto* layout = new QVBoxLayout(&window);
        // The wide top margin leaves room for the hint, which is expected above the button.
        layout->setContentsMargins(20, 60, 20, 20);
        std::function<void()> assistive;
        // Otherwise the function stays empty, and the button has to fall back to the ordinary
        // action.
        if (withAssistive) assistive = [this] { ++assists; };
        button = new RemoteHoldToConfirmButton(
            Qt::red, false, "Restart the scene on checked devices", "Hold to restart", [this] { ++actions; }, assistive,
            RemoteHoldToConfirmButton::Timing{clock, scheduler}, &window);
        button->setText("Restart");
        // Large enough that the moves in these tests stay inside the button: 50 right of the
        // centre is still within its 120 width. A cancelled press is therefore due to the distance
        // moved and not to leaving the button.
        button->setFixedSize(120, 60);
        layout->addWidget(button);
        window.resize(200, 160);
    }

    QPoint centre() const { return button->rect().center(); }

    // Sends the event straight to the button, so no shown window or real pointer is needed. The
    // parameter hides the member of the same name, hence the explicit this.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, this->button->mapToGlobal(at), button, held, Qt::NoModifier);
        event.setTimestamp(eventTime);
        QApplication::sendEvent(this->button, &event);
    }
    void press() { send(QEvent::MouseButtonPress, centre(), Qt::LeftButton, Qt::LeftButton); }
    void move(int dx, int dy) { send(QEvent::MouseMove, centre() + QPoint(dx, dy), Qt::NoButton, Qt::LeftButton); }
    // The held buttons are those left after the event, so a release reports none, while a move
    // reports the left one as held and no button as its cause.
    void release(QPoint offset = {}) { send(QEvent::MouseButtonRelease, centre() + offset, Qt::LeftButton, {}); }
    // Moves the clock alone; a hint that is showing does not age.
    void hold(double seconds) { clock->advance(seconds); }

    void accessiblePress() {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Restart the scene on checked devices");
        // Goes through the interface an assistive tool would use, without any mouse event.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
};

TEST(RemoteHoldToConfirmButton, ConfirmsOnlyOnAReleaseAfterTheHold) {
    struct Case {
        const char* what;
        double heldFor;
        std::vector<std::pair<int, int>> moves;
        int actions;
        bool hint;
    };
    // The hold limit lies above 0.4 s and at or below 0.6 s. Movement is the sum of both axes: 30
    // + 15 = 45 cancels, 30 + 14 = 44 does not. Coming back after 50 does not revive the press,
    // and a press cancelled by movement shows no hint, unlike one released too early.
    const Case cases[] = {
        {"released after 0.4 s", 0.4, {}, 0, true},
        {"released at 0.6 s", 0.6, {}, 1, false},
        {"held 3 s", 3.0, {}, 1, false},
        {"moved 30 right and 15 down (45)", 1.0, {{30, 15}}, 0, false},
        {"moved 30 right and 14 down (44)", 1.0, {{30, 14}}, 1, false},
        {"moved away and back", 1.0, {{50, 0}, {0, 0}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoldRig rig;
        rig.press();
        EXPECT_TRUE(rig.button->holdState().isPressActive());
        EXPECT_EQ(rig.button->holdState().progressTarget(), 1.0) << "the fill sweeps from the press";
        // The moves come at the very start of the press, so the full hold time passes after them
        // and cannot be what decides the outcome.
        for (const auto& [dx, dy] : c.moves) rig.move(dx, dy);
        rig.hold(c.heldFor);
        EXPECT_EQ(rig.actions, 0) << "nothing runs before the release";
        rig.release();
        EXPECT_EQ(rig.actions, c.actions);
        EXPECT_EQ(rig.button->showsHint(), c.hint);
        EXPECT_FALSE(rig.button->holdState().isPressActive());
        EXPECT_EQ(rig.button->holdState().progressTarget(), 0.0) << "the fill retracts after every release";
        EXPECT_EQ(rig.assists, 0);
    }
}

TEST(RemoteHoldToConfirmButton, TheHintStaysForItsTimeAndANewOneStartsOver) {
    HoldRig rig;
    rig.press();
    rig.hold(0.2);
    rig.release();
    ASSERT_TRUE(rig.button->showsHint());
    const auto* hint = rig.window.findChild<QLabel*>("remote.hold-to-confirm.hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "Hold to restart");
    EXPECT_LT(hint->geometry().bottom(), rig.button->geometry().top()) << "above the button";

    // The first hint starts at 0 s and the second at 1 s of scheduler time. At 2 s the second is
    // one second old and must still show; at 2.6 s it must be gone, so a hint lasts longer than 1
    // s and at most 1.6 s.
    rig.scheduler->advance(1.0);
    rig.press();
    rig.release();
    rig.scheduler->advance(1.0);
    EXPECT_TRUE(rig.button->showsHint()) << "the first hint's time does not take the second one down";
    rig.scheduler->advance(0.6);
    EXPECT_FALSE(rig.button->showsHint());
}

TEST(RemoteHoldToConfirmButton, ItsOwnActivationDoesNothing) {
    HoldRig rig;
    QSignalSpy clicks(rig.button, &QAbstractButton::clicked);
    // Key presses need a shown window and a focused button, or the test would pass without the
    // button ever handling them.
    rig.window.show();
    QApplication::setActiveWindow(&rig.window);
    rig.button->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(rig.button, key);
    EXPECT_EQ(rig.actions, 0);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(rig.button->showsHint());
}

TEST(RemoteHoldToConfirmButton, TheAccessibilityPressRunsAtOnce) {
    {
        HoldRig rig;
        rig.accessiblePress();
        // The assistive action replaces the ordinary one, so exactly one of the two runs, with no
        // hold, hint or fill.
        EXPECT_EQ(rig.assists, 1);
        EXPECT_EQ(rig.actions, 0);
        EXPECT_FALSE(rig.button->showsHint());
        EXPECT_EQ(rig.button->holdState().progressTarget(), 0.0);
    }
    {
        HoldRig rig(false);
        rig.accessiblePress();
        EXPECT_EQ(rig.actions, 1) << "without an assistive action, the action";
    }
    {
        HoldRig rig;
        // Set before both ways of pressing. The mouse press is held for a full second, so its
        // length cannot be the reason nothing runs.
        rig.button->setDisabledState(true);
        rig.accessiblePress();
        rig.press();
        rig.hold(1);
        rig.release();
        EXPECT_EQ(rig.assists + rig.actions, 0) << "a disabled button ignores everything";
        EXPECT_FALSE(rig.button->showsHint());
        EXPECT_FALSE(rig.button->holdState().isPressActive());
    }
}

TEST(RemoteHoldToConfirmButton, DisablingMidPressSettlesThePress) {
    HoldRig rig;
    rig.press();
    rig.hold(0.3);
    // Disabling has to end the press itself, since the release that would normally do so never
    // takes effect.
    rig.button->setDisabledState(true);
    EXPECT_FALSE(rig.button->holdState().isPressActive());
    rig.hold(1.0);
    rig.release();  // lost: the button is disabled
    rig.button->setDisabledState(false);
    // A short tap afterwards starts afresh instead of finding the old start.
    rig.press();
    // Measured from the old start this tap would last 0.3 + 1.0 + 0.1 = 1.4 s and would confirm;
    // measured from its own press it is too short and brings up the hint.
    rig.hold(0.1);
    rig.release();
    EXPECT_EQ(rig.actions, 0);
    EXPECT_TRUE(rig.button->showsHint());

    // Disabled through its window too.
    rig.press();
    // Qt passes the disabled state on to the children, so the button must settle its press without
    // its own setter being called. The tap after re-enabling has no length, while the abandoned
    // press began a second earlier.
    rig.window.setEnabled(false);
    rig.hold(1.0);
    rig.window.setEnabled(true);
    rig.press();
    rig.release();
    EXPECT_EQ(rig.actions, 0);
}

TEST(RemoteHoldToConfirmButton, TheHoldIsTimedOnTheMonotonicClockAlone) {
    HoldRig rig;
    // The events' own clock jumps ten seconds; the monotonic one moves 0.2 s.
    rig.press();
    // By the event timestamps this press would last ten seconds and confirm; by the clock it is a
    // short tap.
    rig.eventTime += 10'000;
    rig.hold(0.2);
    rig.release();
    EXPECT_EQ(rig.actions, 0);
    EXPECT_TRUE(rig.button->showsHint());

    // And the other way: the events' clock stands still while the hold is long enough.
    rig.press();
    // Press and release carry the same timestamp here, so a button timing itself by events would
    // see no hold at all.
    rig.hold(0.7);
    rig.release();
    EXPECT_EQ(rig.actions, 1);
}

TEST(RemoteHoldToConfirmButton, FocusPutsItAmongTheFocusedControlsUntilItLeaves) {
    HoldRig rig;
    auto* other = new QPushButton("Other", &rig.window);
    rig.window.layout()->addWidget(other);
    rig.window.show();
    QApplication::setActiveWindow(&rig.window);
    // Focus events arrive only in an active window, so the focus changes below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
    other->setFocus();
    // The set is shared by the whole process, so it has to start empty for the later checks to
    // mean anything. Focusing the other button first makes sure of where focus is.
    ASSERT_TRUE(RemoteFocusedControls::isEmpty());
    rig.button->setFocus();
    EXPECT_FALSE(RemoteFocusedControls::isEmpty());
    other->setFocus();
    EXPECT_TRUE(RemoteFocusedControls::isEmpty());

    rig.button->setFocus();
    rig.press();
    rig.button->hide();
    EXPECT_TRUE(RemoteFocusedControls::isEmpty()) << "leaving the screen takes it out";
    EXPECT_TRUE(rig.button->holdState().wasCancelled()) << "and cancels the press";
    rig.hold(1);
    // sendEvent reaches the button even while it is hidden. The press has lasted long enough by
    // now, so the earlier cancel is what keeps the action from running.
    rig.release();
    EXPECT_EQ(rig.actions, 0);
}

}  // namespace
}  // namespace vesk
