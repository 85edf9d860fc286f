/*
 * Sends key events into a shown RemoteSurfaceView and compares the commands that leave on fake
 * phone channels with what reaches the focused widget. Each table case builds a fresh window, lets
 * its setup connect phones and choose focus or forwarding, then sends a press, sometimes a repeat,
 * and a release. Reading the commands also empties the channels, so the read before the key is
 * what keeps the setup's traffic out of the result. Further tests cover a menu action on the same
 * shortcut, another active window, and the property that marks touch capture views.
 */
#include "RemoteSurfaceKit/Window/RemoteKeyEventFilter.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceWindowMarker.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using ModelAccess = RemoteControllerSurfaceModelTestAccess;

using Access = ControllerCoreTestAccess;
using testing::lanPhone;
using testing::relayPhone;

// A focusable widget that counts the key presses that reach it.
class KeyFilterTarget final : public QWidget {
public:
    explicit KeyFilterTarget(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // The keys that reached it, the modifier keys' own presses among them.
    std::vector<int> keys;
    // Counts one key code only, since a press sent with Ctrl or Shift also delivers the modifier
    // key's own press to the widget.
    int presses(int key) const { return static_cast<int>(std::count(keys.begin(), keys.end(), key)); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys.push_back(event->key());
        // Accepting ends the press here; an ignored one would travel on to the parent widget.
        event->accept();
    }
};

// The main window over the real model and engine, phones on fake channels,
// the application's key filter installed by the window coming on screen.
struct KeyFilterWindow {
    // The order of these members matters. They are destroyed in reverse, so the view goes before
    // the model it refers to, and the model before the rig that supplies its engine, scheduler and
    // stores.
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::map<PhoneID, std::shared_ptr<testing::FakeLinkChannel>> channels;
    std::unique_ptr<RemoteSurfaceView> view;
    // The three widget pointers are filled while the view is built and belong to the pane through
    // Qt's parent chain, so they are valid only as long as the view is.
    KeyFilterTarget* plain = nullptr;
    KeyFilterTarget* tile = nullptr;
    QLineEdit* search = nullptr;
    // Shared by all phones and raised before each use, so the first state sent carries 2 and each
    // later one a higher number.
    std::int64_t seq = 1;

    KeyFilterWindow() {
        model = std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
            .core = rig.engine,
            .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(rig.defaults),
            .recipientDefaults = rig.defaults,
            .now = [this] { return rig.wallNow; },
            .scheduler = rig.scheduler,
            .liveMonitors = rig.monitors,
            .termination = rig.termination,
            .keyMonitoring = std::make_shared<RemoteApplicationKeyMonitoring>(),
        });
        RemoteSurfaceView::Parts parts{.defaults = rig.defaults, .scheduler = rig.scheduler};
        // Replaces the devices pane with three bare focus targets: a text field, a plain widget
        // and one marked like a monitor tile. Which of them holds focus is what the cases vary.
        parts.panes.devices = [this](RemoteSurfaceControlling&, RemoteSurfacePanes::Collapse) {
            auto* pane = new QWidget;
            auto* column = new QVBoxLayout(pane);
            search = new QLineEdit(pane);
            search->setObjectName("remote.roster.search");
            plain = new KeyFilterTarget(pane);
            tile = new KeyFilterTarget(pane);
            // The same property a real capture view carries; the last test in the file ties the
            // two together.
            tile->setProperty(RemoteKeyEventFilter::touchCaptureProperty, true);
            column->addWidget(search);
            column->addWidget(plain);
            column->addWidget(tile);
            return pane;
        };
        view = std::make_unique<RemoteSurfaceView>(*model, std::nullopt, std::move(parts));
        view->resize(1300, 700);
        view->show();
        view->activateWindow();
        // Focus needs an active window. Without this wait the cases could find no focus widget to
        // send their key to.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        plain->setFocus();
    }

    // The set of focused controls is reached through static calls and outlives this window. An id
    // left behind would make the next case keep its arrows, so it is removed here, also when no
    // case inserted it.
    ~KeyFilterWindow() { RemoteFocusedControls::remove(holdButton); }

    void deliver(const PhoneID& phone, WireFrame frame) {
        Access::deliver(*rig.engine, phone, frame, rig.clock->now());
    }

    // A phone that said hello, synced its clock (typing needs it) and sits mid-scene.
    void live(const PhoneID& phone, bool check = true, bool blackedOut = false) {
        auto channel =
            rig.linkClockSyncedPhone(phone, "Phone " + phone.value, {std::string(PeerSession::clockSyncFeature)}, 0.2);
        // Kept by phone so takeSent can read each channel later; linking the same phone again
        // replaces its entry.
        channels[phone] = channel;
        deliver(phone, WireFrame{WireFrame::State{WireState{.stateSeq = ++seq,
                                                            .deviceName = "Phone " + phone.value,
                                                            .timelineRevision = "rev-1",
                                                            .step = 1,
                                                            .beatIndex = 0,
                                                            .currentBeatId = "beat-1",
                                                            .nextBeatId = "beat-2",
                                                            .surface = "messages",
                                                            .isBlackScreen = blackedOut}}});
        rig.engine->publish();
        // Checking makes the phone a target of the operator's commands. It comes after the state
        // is delivered and published, so the model already knows the phone.
        if (check) model->setControlled(phone.description(), true);
        // Drops what linking and checking put on the channel, so only later commands are left to
        // read.
        channel->sent.clear();
    }

    // The operator's commands that went out since the last call, as text
    // ("go", "keyboard a 1"), the engine's own frames left out.
    std::vector<std::string> takeSent() {
        // Phones are read in the map's key order, not in the order of sending. The case with two
        // phones depends on this: "a" gives the first entry and "b" the second.
        std::vector<std::string> sent;
        for (auto& [phone, channel] : channels) {
            for (const WireFrame& frame : channel->sent) {
                const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
                // Frames other than command requests are skipped, and so is SetControlled, which
                // follows from checking a device and not from a key.
                if (!request || std::holds_alternative<WireCommand::SetControlled>(request->request.command.payload)) {
                    continue;
                }
                std::string text(rawValue(request->request.command.kind()));
                if (const auto* key = std::get_if<WireCommand::Keyboard>(&request->request.command.payload)) {
                    // The raw modifier bits follow the key name: Shift+A reads "keyboard A 1" and
                    // Alt+Left reads "keyboard leftArrow 4".
                    text += " " + key->event.key + " " + std::to_string(key->event.modifiers.rawValue());
                }
                if (const auto* black = std::get_if<WireCommand::BlackScreen>(&request->request.command.payload)) {
                    text += black->enabled ? " on" : " off";
                }
                sent.push_back(text);
            }
            // Clears the skipped frames as well, so each call starts from an empty channel.
            channel->sent.clear();
        }
        return sent;
    }

    Uuid holdButton = Uuid::random();
};

struct KeyCase {
    const char* what;
    std::function<void(KeyFilterWindow&)> setup;
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    // For a repeat case this lists only what the repeat sent; the commands of the first press are
    // drained before it.
    std::vector<std::string> sent;
    // The focus widget got the press (it was not swallowed).
    bool reachedWidget;
    bool repeat = false;
};

// The usual start for forwarding cases: one nearby phone, checked, with forwarding on. Focus stays
// on the plain widget unless the case moves it.
void keyCaseForwarding(KeyFilterWindow& w) {
    w.live(lanPhone("a"));
    w.model->setKeyboardForwardingEnabled(true);
}

// Each row states two results, what went to the phones and whether the widget saw the key. Both
// are needed: a shortcut with no target sends nothing yet is still swallowed, while F5 sends
// nothing and gets through.
TEST(RemoteKeyEventFilter, OperatorKeysAndForwardingFromTheWindow) {
    const auto none = [](KeyFilterWindow&) {};
    const auto nearby = [](KeyFilterWindow& w) { w.live(lanPhone("a")); };
    // The text column holds what a keyboard would deliver with the key. Ctrl with a letter gives a
    // control character, the letter's place in the alphabet: B is 2, K is 11.
    const KeyCase cases[] = {
        {"Ctrl+Return with no checked connected device", none, Qt::Key_Return, "\r", Qt::ControlModifier, {}, false},
        {"Ctrl+Return sends GO", nearby, Qt::Key_Return, "\r", Qt::ControlModifier, {"go"}, false},
        {"a repeat of Ctrl+Return is swallowed", nearby, Qt::Key_Return, "\r", Qt::ControlModifier, {}, false, true},
        {"Ctrl+Backspace sends Back", nearby, Qt::Key_Backspace, "\b", Qt::ControlModifier, {"stepBack"}, false},
        {"Ctrl+B without a command target", none, Qt::Key_B, "\x02", Qt::ControlModifier, {}, false},
        {"Ctrl+B blacks out", nearby, Qt::Key_B, "\x02", Qt::ControlModifier, {"blackScreen on"}, false},
        {"Ctrl+B toggles each device's own screen",
         [](KeyFilterWindow& w) {
             // Phone "a" starts with its screen lit and "b" already black, so one press turns the
             // first off and the second back on, giving "blackScreen on" then "blackScreen off".
             w.live(lanPhone("a"));
             w.live(lanPhone("b"), true, true);
         },
         Qt::Key_B,
         "\x02",
         Qt::ControlModifier,
         {"blackScreen on", "blackScreen off"},
         false},
        {"Ctrl+Esc restarts", nearby, Qt::Key_Escape, "\x1b", Qt::ControlModifier, {"reset"}, false},
        {"Ctrl+Esc with a rename sheet open",
         [](KeyFilterWindow& w) {
             // An open rename sheet blocks the restart, but the key is still swallowed and does
             // not reach the widget.
             w.live(lanPhone("a"));
             (void)w.model->beginRenamePresentation();
         },
         Qt::Key_Escape,
         "\x1b",
         Qt::ControlModifier,
         {},
         false},
        {"a letter without forwarding", nearby, Qt::Key_A, "a", Qt::NoModifier, {}, true},
        {"a", keyCaseForwarding, Qt::Key_A, "a", Qt::NoModifier, {"keyboard a 0"}, false},
        {"Shift+A", keyCaseForwarding, Qt::Key_A, "A", Qt::ShiftModifier, {"keyboard A 1"}, false},
        {"a repeat of an ordinary key forwards",
         keyCaseForwarding,
         Qt::Key_A,
         "a",
         Qt::NoModifier,
         {"keyboard a 0"},
         false,
         true},
        {"Ctrl+A stays with the computer", keyCaseForwarding, Qt::Key_A, "\x01", Qt::ControlModifier, {}, true},
        {"Ctrl+K stays with the computer", keyCaseForwarding, Qt::Key_K, "\x0b", Qt::ControlModifier, {}, true},
        {"Super+K is never forwarded", keyCaseForwarding, Qt::Key_K, "k", Qt::MetaModifier, {}, true},
        {"Alt+A typing a character sends it without the Alt bit",
         keyCaseForwarding,
         Qt::Key_A,
         "\u00e5",
         Qt::AltModifier,
         {"keyboard \u00e5 0"},
         false},
        {"AltGr+E typing the euro sign",
         keyCaseForwarding,
         Qt::Key_E,
         "\u20ac",
         Qt::GroupSwitchModifier,
         {"keyboard \u20ac 0"},
         false},
        {"Alt+Left keeps the Alt bit",
         keyCaseForwarding,
         Qt::Key_Left,
         "",
         Qt::AltModifier,
         {"keyboard leftArrow 4"},
         false},
        {"keypad Enter is return",
         keyCaseForwarding,
         Qt::Key_Enter,
         "\r",
         Qt::KeypadModifier,
         {"keyboard return 0"},
         false},
        {"Backspace is delete",
         keyCaseForwarding,
         Qt::Key_Backspace,
         "\b",
         Qt::NoModifier,
         {"keyboard delete 0"},
         false},
        {"F5 sends nothing", keyCaseForwarding, Qt::Key_F5, "", Qt::NoModifier, {}, true},
        {"a dead key sends nothing", keyCaseForwarding, Qt::Key_Dead_Acute, "", Qt::NoModifier, {}, true},
        {"a text that cleans to nothing", keyCaseForwarding, Qt::Key_unknown, "\u202e", Qt::NoModifier, {}, true},
        {"forwarding with a relay device checked",
         [](KeyFilterWindow& w) {
             // One checked relay device stops forwarding as a whole: the nearby phone gets nothing
             // either, and the letter stays with the widget.
             w.live(lanPhone("a"));
             w.live(relayPhone("r"));
             w.model->setKeyboardForwardingEnabled(true);
         },
         Qt::Key_A,
         "a",
         Qt::NoModifier,
         {},
         true},
        {"the search field keeps letters",
         [](KeyFilterWindow& w) {
             keyCaseForwarding(w);
             w.search->setFocus();
         },
         Qt::Key_A,
         "a",
         Qt::NoModifier,
         {},
         true},
        {"the search field does not stop GO",
         [](KeyFilterWindow& w) {
             // Same focus as the case before, but Ctrl+Return is an operator shortcut and goes out
             // even from a text field.
             keyCaseForwarding(w);
             w.search->setFocus();
         },
         Qt::Key_Return,
         "\r",
         Qt::ControlModifier,
         {"go"},
         false},
        {"the tile keeps the arrows without forwarding",
         [](KeyFilterWindow& w) {
             w.live(lanPhone("a"));
             w.tile->setFocus();
         },
         Qt::Key_Left,
         "",
         Qt::NoModifier,
         {},
         true},
        {"the tile keeps Return without forwarding",
         [](KeyFilterWindow& w) {
             w.live(lanPhone("a"));
             w.tile->setFocus();
         },
         Qt::Key_Return,
         "\r",
         Qt::NoModifier,
         {},
         true},
        {"the tile's arrows forward while forwarding is active",
         [](KeyFilterWindow& w) {
             // Active forwarding outranks the tile's mark: the arrow that the tile kept above now
             // goes to the phone.
             keyCaseForwarding(w);
             w.tile->setFocus();
         },
         Qt::Key_Left,
         "",
         Qt::NoModifier,
         {"keyboard leftArrow 0"},
         false},
        {"a hold-to-confirm button keeps the arrows",
         [](KeyFilterWindow& w) {
             // Only the id is registered; focus stays on the plain widget, which is therefore
             // where the kept arrow arrives.
             keyCaseForwarding(w);
             RemoteFocusedControls::insert(w.holdButton);
         },
         Qt::Key_Right,
         "",
         Qt::NoModifier,
         {},
         true},
        {"a focused control does not keep letters",
         [](KeyFilterWindow& w) {
             keyCaseForwarding(w);
             RemoteFocusedControls::insert(w.holdButton);
         },
         Qt::Key_A,
         "a",
         Qt::NoModifier,
         {"keyboard a 0"},
         false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so phones, forwarding, focus and held keys do not carry
        // over.
        KeyFilterWindow w;
        c.setup(w);
        (void)w.takeSent();
        auto* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Null when the search field has focus. Whether the key arrived is then judged by a change
        // in the field's text instead of a count.
        auto* target = dynamic_cast<KeyFilterTarget*>(focus);
        const int before = target ? target->presses(c.key) : 0;
        const QString lineBefore = w.search->text();
        QTest::sendKeyEvent(QTest::Press, focus, c.key, c.text, c.modifiers);
        if (c.repeat) {
            // A held key arrives again as repeats.
            (void)w.takeSent();
            // QTest's key helpers send no auto-repeat flag, so the event is built by hand with its
            // last argument true. The count taken before the first press still applies, so a
            // swallowed case requires that neither press got through.
            QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, c.text, true);
            QApplication::sendEvent(focus, &repeat);
        }
        QTest::sendKeyEvent(QTest::Release, focus, c.key, c.text, c.modifiers);
        EXPECT_EQ(w.takeSent(), c.sent);
        const bool reached = target ? target->presses(c.key) > before : w.search->text() != lineBefore;
        // Ctrl+Return leaves the search field's text unchanged whether or not it arrives, so with
        // a modifier held there is nothing to judge by and the check is left out.
        if (focus != w.search || c.modifiers == Qt::NoModifier) {
            EXPECT_EQ(reached, c.reachedWidget);
        }
    }
}

// The window carries an action on the same Ctrl+Return that the key filter handles. If both acted
// on one press, the list would hold "go" twice and the scene would move two beats.
TEST(RemoteKeyEventFilter, TheBeatsMenuShortcutDoesNotSendASecondGo) {
    KeyFilterWindow w;
    w.live(lanPhone("a"));
    (void)w.takeSent();
    int menuGos = 0;
    QAction go("GO", w.view.get());
    go.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QObject::connect(&go, &QAction::triggered, [&] {
        ++menuGos;
        w.model->performBeatAction(RemoteBeatAction::go);
    });
    // Adding the action to the view is what makes its shortcut live in that window; creating it
    // with the view as parent is not enough.
    w.view->addAction(&go);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w.takeSent(), std::vector<std::string>{"go"});
    // The count shows which side took the key: the filter sent the one GO and the action was not
    // triggered.
    EXPECT_EQ(menuGos, 0);

    // With the window gone the monitor is removed and the menu's shortcut works alone.
    w.view->hide();
    EXPECT_FALSE(ModelAccess::hasKeyMonitor(*w.model));
}

// Forwarding is switched on first, so the letter that goes nowhere is held back by the inactive
// window and not by the setting. Ctrl+Return from the same foreign window still sends GO.
TEST(RemoteKeyEventFilter, NothingIsHandledWhileTheWindowIsNotActive) {
    KeyFilterWindow w;
    w.live(lanPhone("a"));
    w.model->setKeyboardForwardingEnabled(true);
    (void)w.takeSent();
    // Has no parent, so it is a top-level window of its own and takes activation away from the
    // main view.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Keys typed in another window of the application: only the shortcuts act.
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_TRUE(w.takeSent().empty());
    QTest::keyClick(&other, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w.takeSent(), std::vector<std::string>{"go"});
}

// The filter knows a monitor tile's capture by the mark every capture view carries.
TEST(RemoteKeyEventFilter, EveryTouchCaptureViewCarriesTheMarkTheFilterReads) {
    // The table's tile sets the property by hand, so those cases would still pass if the real
    // class stopped setting it. This checks the class itself, right after construction.
    RemoteStreamTouchCaptureView capture(nullptr);
    EXPECT_TRUE(capture.property(RemoteKeyEventFilter::touchCaptureProperty).toBool());
}

}  // namespace
}  // namespace vesk
