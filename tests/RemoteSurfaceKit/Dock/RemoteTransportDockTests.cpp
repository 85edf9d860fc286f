// The transport dock over the real model and engine with fake channels,
// manual clocks and scheduler.

#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"

#include "RemoteSurfaceKit/Dock/DockTestRig.hpp"
#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceKit/Dock/RemoteFocusedMediaTransport.hpp"
#include "RemoteSurfaceKit/Dock/RemoteHoldToConfirmButton.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {
namespace {

using ModelAccess = RemoteControllerSurfaceModelTestAccess;
using testing::applied;
using testing::declined;
using testing::DockRig;
using testing::lanPhone;

// Puts fake phones in a DockRig, builds the dock over them and compares what its widgets show,
// found by object name, with the text, colour and enabled state expected. Device changes travel
// from the channels through engine and model to the dock, and a test calls settle() to let them
// arrive before it looks. Presses travel back: a click or a hold must leave a request on the
// channel of each target, and the test feeds the answers in by hand. Time moves only when a test
// advances the manual clock, so holds need no real waiting.
struct ButtonState {
    bool enabled;
    std::string help;
    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ButtonState. Without it a failed comparison would print the raw bytes of the struct instead of
// the help text.
void PrintTo(const ButtonState& state, std::ostream* out) {
    *out << (state.enabled ? "enabled" : "disabled") << " \"" << state.help << "\"";
}

// The tooltip carries the help: what the button does while it is enabled, and for a disabled one
// usually the reason. Taking a plain QWidget lets the same helper read the hold-to-confirm Restart
// as well as the dock buttons.
ButtonState stateOf(const QWidget* button) {
    return {button->isEnabled(), button->toolTip().toStdString()};
}

// Each row describes a set of devices and the whole button row that must follow from it, so a
// change in one summary shows up against all the buttons at once.
TEST(RemoteTransportDock, ButtonRowOverTheModel) {
    // The three lines are the bare summaries, while the button states hold the full help. For one
    // ready device goLine is "1 device → next beat" and the help of GO puts "GO (Ctrl+Return). "
    // in front of it. amber is true in just the rows where a checked device is offline, whether or
    // not GO is enabled.
    struct Expected {
        ButtonState blackOut, skip, restart, back, go;
        std::string goLine, backLine, skipLine;
        bool amber;
    };
    struct Case {
        const char* what;
        std::function<void(DockRig&)> setUp;
        Expected expected;
    };
    // The reason is the same whether nothing is checked, the checked devices are offline or they
    // are connected with nothing held, so the rows share one string.
    const std::string nothingToSkip = "Nothing to skip: no checked device is holding a declined beat";
    const Case cases[] = {
        {"one device connected, nothing checked",
         [](DockRig& d) { d.live(lanPhone("a"), nullptr, false); },
         {{false, "Check a device"},
          {false, nothingToSkip},
          {false, "Check a device"},
          {false, "Check a device"},
          {false, "Check a device"},
          "Tick the box beside a device to enable GO",
          "No devices checked",
          "Nothing held",
          false}},
        {"two checked offline, a third connected unchecked",
         [](DockRig& d) {
             // offline() leaves the device checked, which is why it counts here. The connected
             // phone c is unchecked and stays out of both numbers: 2/2 offline, not 2/3, and 0
             // devices ready.
             d.offline(lanPhone("a"));
             d.offline(lanPhone("b"));
             d.live(lanPhone("c"), nullptr, false);
         },
         {{false, "No checked device connected"},
          {false, nothingToSkip},
          {false, "No checked device connected"},
          {false, "No checked device connected"},
          {false, "No checked device connected"},
          "2/2 checked devices offline \u00B7 0 devices ready",
          "2 checked devices offline",
          "Nothing held",
          true}},
        {"three checked, two connected with the same next beat",
         [](DockRig& d) {
             // One offline device does not block the others. The line counts it against all three
             // checked, 1/3, then names the 2 that a press would reach, and GO stays enabled but
             // amber.
             d.live(lanPhone("a"));
             d.live(lanPhone("b"));
             d.offline(lanPhone("c"));
         },
         {{true, "Black Out Screen (Ctrl+B)"},
          {false, nothingToSkip},
          {true, "Hold to restart the scene on the checked devices (Ctrl+Esc)"},
          {true, "Back (Ctrl+Backspace). Undo last step"},
          {true, "GO (Ctrl+Return). 1/3 checked devices offline \u00B7 2 devices \u2192 next beat"},
          "1/3 checked devices offline \u00B7 2 devices \u2192 next beat",
          "Undo last step",
          "Nothing held",
          true}},
        {"one checked and connected",
         [](DockRig& d) { d.live(lanPhone("a")); },
         {{true, "Black Out Screen (Ctrl+B)"},
          {false, nothingToSkip},
          {true, "Hold to restart the scene on the checked devices (Ctrl+Esc)"},
          {true, "Back (Ctrl+Backspace). Undo last step"},
          {true, "GO (Ctrl+Return). 1 device \u2192 next beat"},
          "1 device \u2192 next beat",
          "Undo last step",
          "Nothing held",
          false}},
        {"one checked, offline",
         [](DockRig& d) { d.offline(lanPhone("a")); },
         {{false, "No checked device connected"},
          {false, nothingToSkip},
          {false, "No checked device connected"},
          {false, "No checked device connected"},
          {false, "No checked device connected"},
          "1/1 checked device offline \u00B7 0 devices ready",
          "1 checked device offline",
          "Nothing held",
          true}},
        {"a target's take is starting",
         [](DockRig& d) {
             d.live(lanPhone("a"));
             // A starting take on one target disables GO for the whole set, while Back, Restart
             // and Black Out stay enabled. The GO line still counts both devices, so only the
             // enabled state differs from an ordinary ready pair.
             d.live(lanPhone("b"), [](WireState& s) { s.takeState = WireTakeState::starting; });
         },
         {{true, "Black Out Screen (Ctrl+B)"},
          {false, nothingToSkip},
          {true, "Hold to restart the scene on the checked devices (Ctrl+Esc)"},
          {true, "Back (Ctrl+Backspace). Undo last step"},
          {false, "GO (Ctrl+Return). 2 devices \u2192 next beat"},
          "2 devices \u2192 next beat",
          "Undo last step",
          "Nothing held",
          false}},
        {"two targets holding different declines",
         [](DockRig& d) {
             // Two reasons do not fit in one summary, so Skip falls back to the number of holders.
             // GO stays enabled, as a press can retry the held beat.
             d.live(lanPhone("a"), [](WireState& s) { s.heldDecline = declined("Needs Wi-Fi"); });
             d.live(lanPhone("b"), [](WireState& s) { s.heldDecline = declined("Needs a SIM"); });
         },
         {{true, "Black Out Screen (Ctrl+B)"},
          {true, "Skip the beat a device declined (it stays held until you do). 2 devices holding"},
          {true, "Hold to restart the scene on the checked devices (Ctrl+Esc)"},
          {true, "Back (Ctrl+Backspace). Undo last step"},
          {true, "GO (Ctrl+Return). 2 devices \u2192 Retry or skip next beat"},
          "2 devices \u2192 Retry or skip next beat",
          "Undo last step",
          "2 devices holding",
          false}},
        {"two targets with different next beats",
         [](DockRig& d) {
             d.live(lanPhone("a"));
             // No next beat counts as a next beat of its own kind: one device at the end and one
             // with a beat to come make "different next beats". GO is still enabled for the pair.
             d.live(lanPhone("b"), [](WireState& s) { s.nextBeatId = std::nullopt; });
         },
         {{true, "Black Out Screen (Ctrl+B)"},
          {false, nothingToSkip},
          {true, "Hold to restart the scene on the checked devices (Ctrl+Esc)"},
          {true, "Back (Ctrl+Backspace). Undo last step"},
          {true, "GO (Ctrl+Return). 2 devices \u00B7 different next beats"},
          "2 devices \u00B7 different next beats",
          "Undo last step",
          "Nothing held",
          false}},
        {"two targets holding the same decline",
         [](DockRig& d) {
             // With the same reason on both devices the summary can quote it, "Needs Wi-Fi", in
             // place of "2 devices holding". The GO line is the same as for differing reasons.
             d.live(lanPhone("a"), [](WireState& s) { s.heldDecline = declined("Needs Wi-Fi"); });
             d.live(lanPhone("b"), [](WireState& s) { s.heldDecline = declined("Needs Wi-Fi"); });
         },
         {{true, "Black Out Screen (Ctrl+B)"},
          {true, "Skip the beat a device declined (it stays held until you do). Needs Wi-Fi"},
          {true, "Hold to restart the scene on the checked devices (Ctrl+Esc)"},
          {true, "Back (Ctrl+Backspace). Undo last step"},
          {true, "GO (Ctrl+Return). 2 devices \u2192 Retry or skip next beat"},
          "2 devices \u2192 Retry or skip next beat",
          "Undo last step",
          "Needs Wi-Fi",
          false}},
    };
    // A fresh rig for each row keeps checked devices and held declines from leaking into the next
    // one. SCOPED_TRACE adds the row's name to any failure, since all rows share the same
    // expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockRig d;
        c.setUp(d);
        d.makeDock();
        d.settle();
        const Expected& e = c.expected;
        EXPECT_EQ(stateOf(d.find("remote.dock.black-screen")), e.blackOut);
        EXPECT_EQ(stateOf(d.find("remote.dock.skip")), e.skip);
        // find() gives a RemoteDockButton unless told otherwise, and Restart is a different class,
        // so it is looked up as a plain QWidget.
        EXPECT_EQ(stateOf(d.find<QWidget>("remote.dock.reset")), e.restart);
        EXPECT_EQ(stateOf(d.find("remote.dock.back")), e.back);
        EXPECT_EQ(stateOf(d.find("remote.dock.go")), e.go);
        EXPECT_EQ(d.dock->row().goSummary.text, e.goLine);
        EXPECT_EQ(d.dock->row().backSummary, e.backLine);
        EXPECT_EQ(d.dock->row().skipSummary, e.skipLine);
        EXPECT_EQ(d.find("remote.dock.go")->isAmber(), e.amber);
        // Assistive technology gets the bare summary as the value, without the shortcut that the
        // tooltip puts in front.
        EXPECT_EQ(d.find("remote.dock.go")->accessibilityValue().toStdString(), e.goLine);
        EXPECT_EQ(d.find("remote.dock.back")->accessibilityValue().toStdString(), e.backLine);
        EXPECT_EQ(d.find("remote.dock.skip")->accessibilityValue().toStdString(), e.skipLine);
        EXPECT_EQ(d.find("remote.dock.skip")->tint().has_value(), e.skip.enabled) << "tinted while a beat is held";
    }
}

// Starts from a mixed pair, a black and b showing, to check that one press sends each device the
// opposite of its own state, then moves both to black to see the button change from toggling to
// showing again.
TEST(RemoteTransportDock, BlackOutTitlesAndOneTogglePress) {
    DockRig d;
    d.live(lanPhone("a"), [](WireState& s) { s.isBlackScreen = true; });
    d.live(lanPhone("b"));
    d.makeDock();
    d.settle();
    RemoteDockButton* blackOut = d.find("remote.dock.black-screen");
    EXPECT_EQ(blackOut->title(), "Toggle Black Out");
    EXPECT_EQ(blackOut->look(), RemoteDockButton::Look::bordered);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(blackOut);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              "Toggle black out on each checked device: black screens show again, showing screens go black");

    blackOut->click();
    const auto toA = d.requestsTo(lanPhone("a"));
    const auto toB = d.requestsTo(lanPhone("b"));
    // These stop the test before the [0] below would read past the end of an empty list, and they
    // rule out a second request to the same phone.
    ASSERT_EQ(toA.size(), 1u);
    ASSERT_EQ(toB.size(), 1u);
    ASSERT_TRUE(d.model->lastPressPresentation().has_value());
    EXPECT_EQ(d.model->lastPressPresentation()->lines.size(), 2u) << "one press reached both";
    // std::get throws if the payload is another command, so the kind of the request is checked
    // along with its value. Phone a was black and gets false; phone b was showing and gets true.
    EXPECT_EQ(std::get<WireCommand::BlackScreen>(toA[0].command.payload).enabled, false);
    EXPECT_EQ(std::get<WireCommand::BlackScreen>(toB[0].command.payload).enabled, true);

    // The requests are left unanswered. What turns the title is the state the phones report
    // themselves, now black on both.
    d.state(lanPhone("a"), [](WireState& s) { s.isBlackScreen = true; });
    d.state(lanPhone("b"), [](WireState& s) { s.isBlackScreen = true; });
    d.settle();
    EXPECT_EQ(blackOut->title(), "Show Screen Again");
    EXPECT_EQ(blackOut->look(), RemoteDockButton::Look::filled);
    EXPECT_EQ(blackOut->tint(), makeBlackoutTint());
    EXPECT_EQ(blackOut->toolTip(), "Show Screen Again (Ctrl+B)");
}

// Covers both sides of the hold: a tap that must send nothing and only show the hint, then a press
// held long enough to send one Reset.
TEST(RemoteTransportDock, RestartPressesResetOnlyAfterAHold) {
    DockRig d;
    d.live(lanPhone("a"));
    d.makeDock();
    d.settle();
    RemoteHoldToConfirmButton* restart = d.dock->restartButton();
    ASSERT_FALSE(restart->isDisabledState());
    const QPoint centre = restart->rect().center();
    // Sends the event straight to the button, so it is handled before the call returns. In Qt the
    // held buttons are those down after the event: the left one for a press, none for its release.
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, centre, restart->mapToGlobal(centre), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(restart, &event);
    };
    // The manual clock does not move between press and release, so this hold lasts exactly zero
    // seconds however slowly the test runs.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {});
    EXPECT_TRUE(restart->showsHint());
    EXPECT_TRUE(d.requestsTo(lanPhone("a")).empty());
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    // Advancing by 0.6 is enough for the hold to count. The request is looked for only after the
    // release, so the test does not fix which of the two moments sends it.
    d.rig.clock->advance(0.6);
    mouse(QEvent::MouseButtonRelease, {});
    const auto requests = d.requestsTo(lanPhone("a"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<WireCommand::Reset>(requests[0].command.payload));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(restart)->text(QAccessible::Name),
              "Restart the scene on checked devices");
    EXPECT_TRUE(restart->accessibleDescription().endsWith("Control-Esc Restart."));
}

// The line explains why the focused device and the targets of a press may not be the same. It is
// hidden once the focused device is itself a connected target.
TEST(RemoteTransportDock, StatusLine) {
    struct Case {
        const char* what;
        std::function<void(DockRig&)> setUp;
        const char* text;  // none: the line is hidden
        const char* textColor;
    };
    // setSelectedID takes an optional, so the id is made a string here; the case that wants no
    // focus passes nullopt itself.
    const auto focus = [](DockRig& d, const char* id) { d.model->setSelectedID(std::string(id)); };
    const Case cases[] = {
        {"nothing connected", [](DockRig&) {}, "No device connected", "secondary"},
        {"nothing connected, a checked device focused before it went",
         [&](DockRig& d) {
             // A focus left on a device that has gone gives the same line as an empty roster: with
             // nothing connected there is no status to name a source for.
             d.offline(lanPhone("a"));
             focus(d, "lan:a");
         },
         "No device connected", "secondary"},
        {"connected, nothing checked, focused",
         [&](DockRig& d) {
             d.live(lanPhone("a"), nullptr, false);
             focus(d, "lan:a");
         },
         "Status is from a. Check at least one device to use Back and GO.", "secondary"},
        {"the focused device unchecked while every checked one is offline",
         [&](DockRig& d) {
             // The one red case. Unlike the case before it, something is checked, yet none of it
             // can be reached, so Back and GO fail for a reason that ticking nothing would not
             // explain.
             d.offline(lanPhone("b"));
             d.live(lanPhone("a"), nullptr, false);
             focus(d, "lan:a");
         },
         "Status is from a. No checked device is connected, so Back and GO are unavailable.", "red"},
        {"connected but nothing focused",
         [&](DockRig& d) {
             // The focus is cleared outright, so the case does not depend on whether the model
             // focuses a device by itself when it connects.
             d.live(lanPhone("a"));
             d.model->setSelectedID(std::nullopt);
         },
         "Select a device to inspect its status. Check a connected device to send actions.", "secondary"},
        {"focused and checked",
         [&](DockRig& d) {
             d.live(lanPhone("a"));
             focus(d, "lan:a");
         },
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockRig d;
        c.setUp(d);
        d.makeDock();
        d.settle();
        QWidget* line = d.find<QWidget>("remote.dock.status");
        // Leaves before the text and colour are used: both are null in this row, and a std::string
        // must not be made from a null pointer.
        if (!c.text) {
            EXPECT_TRUE(line->isHidden());
            continue;
        }
        EXPECT_FALSE(line->isHidden());
        EXPECT_EQ(line->accessibleName().toStdString(), c.text);
        // The expected colour is worked out for the dock's own scheme, so the row holds in light
        // and dark alike.
        const QColor expected =
            std::string(c.textColor) == "red"
                ? remoteSystemColor(RemoteSystemColor::red, remoteColorScheme(d.dock.get()))
                : remoteForegroundColor(RemoteForeground::secondary, remoteColorScheme(d.dock.get()));
        // The colour is read from the last label found, so the order in which the line creates its
        // labels matters to this check.
        const auto labels = line->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.back()->palette().color(QPalette::WindowText), expected);
    }
}

TEST(RemoteTransportDock, KeysPausedWhileTheApplicationIsInTheBackground) {
    DockRig d;
    d.makeDock();
    QWidget* banner = d.find<QWidget>("remote.dock.keys-paused");
    // Whether a test program starts active depends on the platform and its windows, so the first
    // check compares the banner with the real state instead of assuming one.
    const bool startedActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    EXPECT_EQ(banner->isHidden(), startedActive);
    // Emitting the signal by hand leaves applicationState() as it was. The banner therefore has to
    // follow the state passed with the signal; if it asked the application again, one of the two
    // checks around these emits would fail.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->accessibleName(),
              "Keys paused: VeskController isn't the front app. Click its window to use Ctrl+Return, "
              "Ctrl+Backspace, Ctrl+B and Ctrl+Esc.");
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(banner->isHidden());
}

// Follows the lines through their whole life in a dock that already exists: none at first, two
// arriving, one changing in place, one leaving and coming back.
TEST(RemoteTransportDock, NextBeatLinesPerTarget) {
    DockRig d;
    d.makeDock();
    d.settle();
    EXPECT_TRUE(d.find<QWidget>("remote.dock.next-beats")->isHidden()) << "no target, no row";
    d.live(lanPhone("a"), [](WireState& s) { s.heldDecline = declined("Needs Wi-Fi"); });
    d.live(lanPhone("b"));
    d.settle();
    EXPECT_FALSE(d.find<QWidget>("remote.dock.next-beats")->isHidden());
    // The object name ends in the peer id, which is how a test reaches the line of one device.
    QLabel* a = d.find<QLabel>("remote.dock.next-beat.lan:a");
    QLabel* b = d.find<QLabel>("remote.dock.next-beat.lan:b");
    EXPECT_EQ(a->text().toStdString(), "a: Retry or skip next beat \u2014 Needs Wi-Fi");
    EXPECT_EQ(b->text().toStdString(), "b: next beat");
    EXPECT_EQ(a->toolTip(), a->text());
    const RemoteColorScheme scheme = remoteColorScheme(d.dock.get());
    // A held decline turns its line orange; a line with an ordinary next beat keeps the primary
    // text colour.
    EXPECT_EQ(a->palette().color(QPalette::WindowText), remoteSystemColor(RemoteSystemColor::orange, scheme));
    EXPECT_EQ(b->palette().color(QPalette::WindowText), remoteForegroundColor(RemoteForeground::primary, scheme));

    // Updated in place: the same label follows its device.
    d.state(lanPhone("b"), [](WireState& s) { s.nextBeatId = std::nullopt; });
    d.settle();
    // Compares pointers: a rebuilt label would have the right text too, but would not be the same
    // object.
    EXPECT_EQ(d.find<QLabel>("remote.dock.next-beat.lan:b"), b);
    EXPECT_EQ(b->text().toStdString(), "b: End of scene");
    d.model->setControlled("lan:a", false);
    d.settle();
    // findChild also finds hidden widgets, so null means the label has left the dock and was not
    // merely hidden. The pointer a must not be used from here on.
    EXPECT_EQ(d.dock->findChild<QLabel*>("remote.dock.next-beat.lan:a"), nullptr);

    // Checked again as it was, the device gets a new line with all of it, not the old line's memory.
    d.model->setControlled("lan:a", true);
    d.settle();
    // Not compared with the old pointer, as a new label may be given the address of a deleted one.
    // Text, tooltip, colour and visibility are checked one by one instead.
    QLabel* again = d.find<QLabel>("remote.dock.next-beat.lan:a");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text().toStdString(), "a: Retry or skip next beat \u2014 Needs Wi-Fi");
    EXPECT_EQ(again->toolTip(), again->text());
    EXPECT_EQ(again->palette().color(QPalette::WindowText), remoteSystemColor(RemoteSystemColor::orange, scheme));
    EXPECT_FALSE(again->isHidden());
}

// The dock is told of a change before the other panes: what it shows of the change is on the screen before they
// redraw, not after the whole telling.
TEST(RemoteTransportDock, AChangeIsPaintedBeforeThePanesToldAfterIt) {
    // Counts the paint events of the widget it is installed on. Returning false passes each event
    // on, so the label is still painted as usual.
    struct PaintCount final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    };
    DockRig d;
    d.makeDock();
    d.live(lanPhone("b"));
    d.settle();
    d.dock->show();
    // A widget gets no paint events until its window is exposed, so without this wait the count
    // could stay at zero for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dock.get()));
    d.settle();
    QLabel* line = d.find<QLabel>("remote.dock.next-beat.lan:b");
    PaintCount paints;
    // Installed after the settle, so the paints of the first showing are not counted and any count
    // above zero belongs to the change below.
    line->installEventFilter(&paints);
    // What a receiver told after the dock finds on the screen, the first time it is told.
    std::optional<std::pair<int, QString>> foundByTheNext;
    // Qt calls receivers in the order they were connected. The dock connected when it was made, so
    // this one is told after it, as another pane would be.
    QObject::connect(d.model.get(), &RemoteSurfaceControlling::changed, d.dock.get(), [&] {
        // Keeps the first telling only. A later one could come after an ordinary paint and would
        // hide a dock that painted too late.
        if (!foundByTheNext) foundByTheNext = {paints.count, line->text()};
    });

    d.state(lanPhone("b"), [](WireState& s) { s.nextBeatId = std::nullopt; });
    d.rig.engine->publish();
    // Told here, not by a turn of the event loop, which would paint anyway.
    emit d.model->changed();
    ASSERT_TRUE(foundByTheNext.has_value());
    // update() only asks for a paint in a later turn of the event loop, so a count above zero here
    // means the dock painted inside its own handler.
    EXPECT_GT(foundByTheNext->first, 0) << "painted before the receivers told after the dock";
    EXPECT_EQ(foundByTheNext->second.toStdString(), "b: End of scene");
}

// Lines that come together are shown with the strip's content, one that comes alone by itself: either way every
// target's line is on screen, in roster order, and the content with them.
TEST(RemoteTransportDock, NextBeatLinesArrivingTogetherOrAloneAreAllShown) {
    DockRig d;
    d.makeDock();
    d.live(lanPhone("a"));
    d.settle();
    d.dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dock.get()));
    // isVisible() is true only when the line and all its parents up to the window are shown, which
    // is why the dock was shown first. The result follows the order of the ids listed here.
    const auto shownLines = [&] {
        std::vector<std::string> shown;
        for (const char* id : {"lan:a", "lan:b", "lan:c", "lan:d"}) {
            const auto* line =
                d.dock->findChild<QLabel*>(QString::fromStdString(std::string("remote.dock.next-beat.") + id));
            if (line && line->isVisible()) shown.push_back(line->text().toStdString());
        }
        return shown;
    };
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"a: next beat"}));

    // c and b connect before one settle, so their two lines come together, and c connects first to
    // differ from the roster order.
    d.live(lanPhone("c"));
    d.live(lanPhone("b"));
    d.settle();
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"a: next beat", "b: next beat", "c: next beat"}));
    // Now a single line joins three that are already on screen, the other way a line can arrive.
    d.live(lanPhone("d"));
    d.settle();
    EXPECT_EQ(shownLines().size(), 4u);
    EXPECT_TRUE(d.find<QWidget>("remote.dock.next-beats")->isVisible());
}

// Takes two identical presses from pending to done and checks that each is announced once, when
// its result is known.
TEST(RemoteTransportDock, PressResultsAndTheirAnnouncement) {
    DockRig d;
    d.live(lanPhone("a"));
    d.live(lanPhone("b"));
    d.makeDock();
    d.settle();
    QWidget* block = d.find<QWidget>("remote.dock.press-result");
    EXPECT_TRUE(block->isHidden()) << "no press yet";
    // Without a press there is no key, so a dock that has just opened has nothing to announce.
    EXPECT_FALSE(d.dock->pressAnnouncementKey().has_value());

    // Nothing answers by itself on the fake channels, so after this settle the press is still
    // pending and shows the clock in the secondary colour.
    d.find("remote.dock.go")->click();
    d.settle();
    EXPECT_FALSE(block->isHidden());
    EXPECT_EQ(d.dock->pressSymbol(), "clock");
    EXPECT_EQ(d.dock->pressColor(),
              remoteForegroundColor(RemoteForeground::secondary, remoteColorScheme(d.dock.get())));
    EXPECT_TRUE(d.announcer->said.empty()) << "a pending press is not said";

    d.answerAll(applied);
    d.settle();
    d.settle();
    EXPECT_EQ(d.dock->pressSymbol(), "checkmark.circle.fill");
    // Compared with the dark green outright, so this relies on the rig's dock being in the dark
    // scheme; the light scheme has a green of its own for this tone.
    EXPECT_EQ(d.dock->pressColor(), remoteSystemColor(RemoteSystemColor::green, RemoteColorScheme::dark));
    ASSERT_EQ(d.announcer->said.size(), 1u);
    const std::string label = d.announcer->said[0];
    EXPECT_TRUE(label.starts_with("GO: 2 done")) << label;

    // The same result again, from a new press: said again.
    for (auto& [phone, channel] : d.channels) channel->sent.clear();
    d.find("remote.dock.go")->click();
    d.settle();
    d.answerAll(applied);
    d.settle();
    // The text is the same as before, so whatever decides that a result is new has to go by the
    // press and not by the words alone.
    ASSERT_EQ(d.announcer->said.size(), 2u);
    EXPECT_EQ(d.announcer->said[1], label);
}

// Needs no rig, as both functions are static and depend only on the tone and the scheme.
TEST(RemoteTransportDock, ToneSymbolsAndColours) {
    const QColor secondary = remoteForegroundColor(RemoteForeground::secondary, RemoteColorScheme::dark);
    struct Case {
        RemotePressPresentation::Tone tone;
        const char* symbol;
        QColor dark;
        QColor light;
    };
    // pending and neutral share the secondary colour and differ by symbol alone. ok is the one
    // tone whose light colour is given as fixed numbers, a darker green, instead of a named system
    // colour.
    const Case cases[] = {
        {RemotePressPresentation::Tone::pending, "clock", secondary,
         remoteForegroundColor(RemoteForeground::secondary, RemoteColorScheme::light)},
        {RemotePressPresentation::Tone::ok, "checkmark.circle.fill",
         remoteSystemColor(RemoteSystemColor::green, RemoteColorScheme::dark), QColor::fromRgbF(0, 0.45f, 0.13f)},
        {RemotePressPresentation::Tone::neutral, "minus.circle", secondary,
         remoteForegroundColor(RemoteForeground::secondary, RemoteColorScheme::light)},
        {RemotePressPresentation::Tone::attention, "exclamationmark.triangle.fill",
         remoteSystemColor(RemoteSystemColor::red, RemoteColorScheme::dark),
         remoteSystemColor(RemoteSystemColor::red, RemoteColorScheme::light)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteTransportDock::toneSymbol(c.tone), c.symbol);
        EXPECT_EQ(RemoteTransportDock::toneColor(c.tone, RemoteColorScheme::dark), c.dark);
        EXPECT_EQ(RemoteTransportDock::toneColor(c.tone, RemoteColorScheme::light), c.light);
    }
}

// Starts a drag on the strip of a, moves the focus to b in the middle of it and checks both ends:
// the new strip has no draft and the model has given up the seek.
TEST(RemoteTransportDock, AFocusChangeReplacesTheStripAndCancelsItsDrag) {
    DockRig d;
    // Both phones report a route, so there is a strip before the focus change and another after
    // it.
    const auto onRoute = [](WireState& s) { s.maps = WireMapsTelemetry::make(false, 0.2, 1.0); };
    d.live(lanPhone("a"), onRoute);
    d.live(lanPhone("b"), onRoute);
    d.model->setSelectedID("lan:a");
    d.makeDock();
    d.settle();
    RemoteFocusedMediaTransport* strip = d.dock->mapsStrip();
    ASSERT_NE(strip, nullptr);
    auto* slider = strip->findChild<QSlider*>("remote.dock.route-progress");
    // Acts as a handle being held: while the slider is down, setting its position emits
    // sliderMoved, as a real drag does.
    slider->setSliderDown(true);
    slider->setSliderPosition(600);
    // Shows that the model took up the seek before the focus moves. Without it the cancel check at
    // the end could pass for a drag that never started.
    ASSERT_TRUE(ModelAccess::routeSeek(*d.model).targets().has_value());
    d.model->setSelectedID("lan:b");
    d.settle();
    EXPECT_NE(d.dock->mapsStrip(), nullptr);
    // The strip is fetched from the dock again, because the pointer taken before the focus change
    // may no longer be valid.
    EXPECT_EQ(d.dock->mapsStrip()->peerID(), "lan:b");
    EXPECT_FALSE(d.dock->mapsStrip()->draft().has_value()) << "the new device's strip starts idle";
    EXPECT_TRUE(ModelAccess::routeSeek(*d.model).isCancelled()) << "the model abandons the seek on the drag's devices";
}

}  // namespace
}  // namespace vesk
