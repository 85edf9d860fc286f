/*
 * Follows one key press from its Qt form to an operator command, using plain values and no model
 * or window. A RemoteKeyPress is translated to a WireKeyboardEvent or to nothing, the disposition
 * decides from that result and the focus facts whether the press is routed at all, and the routing
 * turns the event into an intent to perform or a bare answer. The first three tests are tables run
 * by one loop, so a new rule is a new row. The last test uses RemoteFocusedControls, whose static
 * state is shared across the process and has to be left empty.
 */
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"

#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

// The key code and the text are given separately because the translation reads both: under Ctrl
// the text is a control character and the letter has to come from the code.
RemoteKeyPress routingPress(int key, QString text, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    return RemoteKeyPress{key, std::move(text), modifiers, repeat};
}

// Builds key-down events only. As the rows below pair them, the modifier bits add up as Shift 1,
// Ctrl 2, Alt 4 and Meta 8, so Ctrl with Shift is 3.
WireKeyboardEvent routingDown(std::string key, std::int64_t modifiers = 0) {
    return WireKeyboardEvent{.key = std::move(key), .modifiers = WireKeyModifiers(modifiers), .isKeyDown = true};
}

TEST(RemoteKeyTranslation, NamedKeysChordsAndTypedText) {
    struct Case {
        const char* what;
        RemoteKeyPress press;
        std::optional<WireKeyboardEvent> expected;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // Text wins where it is printable, and the key code stands in where Ctrl has turned it into a
    // control character: Key_A with "\x01" and Ctrl gives "a" with 2, and Shift makes that "A"
    // with 3. Alt is dropped when it already shaped the character, as with "å", but kept for an
    // arrow (4) or next to Ctrl (2 + 4 = 6). Keys without a wire name and text with nothing
    // printable give no event, and 40 characters are cut to 32.
    const Case cases[] = {
        {"letter", routingPress(Qt::Key_A, "a"), routingDown("a")},
        {"shifted letter", routingPress(Qt::Key_A, "A", shift), routingDown("A", 1)},
        {"ctrl letter from the key code", routingPress(Qt::Key_A, "\x01", ctrl), routingDown("a", 2)},
        {"ctrl shift letter", routingPress(Qt::Key_A, "\x01", ctrl | shift), routingDown("A", 3)},
        {"ctrl digit", routingPress(Qt::Key_1, "1", ctrl), routingDown("1", 2)},
        {"ctrl shifted symbol", routingPress(Qt::Key_Exclam, "!", ctrl | shift), routingDown("!", 3)},
        {"ctrl cyrillic", routingPress(0x0416, "\x16", ctrl), routingDown("ж", 2)},
        {"meta letter", routingPress(Qt::Key_K, "k", Qt::MetaModifier), routingDown("k", 8)},
        {"ctrl space", routingPress(Qt::Key_Space, " ", ctrl), routingDown(" ", 2)},
        {"space", routingPress(Qt::Key_Space, " "), routingDown(" ")},
        {"alt typed character drops alt", routingPress(Qt::Key_A, "å", alt), routingDown("å")},
        {"alt arrow keeps alt", routingPress(Qt::Key_Left, "", alt), routingDown("leftArrow", 4)},
        {"ctrl alt letter keeps alt", routingPress(Qt::Key_A, "\x01", ctrl | alt), routingDown("a", 6)},
        {"AltGr text is plain text", routingPress(Qt::Key_At, "@", Qt::GroupSwitchModifier), routingDown("@")},
        {"return", routingPress(Qt::Key_Return, "\r"), routingDown("return")},
        {"keypad enter", routingPress(Qt::Key_Enter, "\r", Qt::KeypadModifier), routingDown("return")},
        {"tab", routingPress(Qt::Key_Tab, "\t"), routingDown("tab")},
        {"backtab", routingPress(Qt::Key_Backtab, "", shift), routingDown("tab", 1)},
        {"backspace", routingPress(Qt::Key_Backspace, "\b"), routingDown("delete")},
        {"ctrl backspace", routingPress(Qt::Key_Backspace, "", ctrl), routingDown("delete", 2)},
        {"forward delete", routingPress(Qt::Key_Delete, "\x7f"), routingDown("delete")},
        {"escape", routingPress(Qt::Key_Escape, "\x1b"), routingDown("escape")},
        {"arrows", routingPress(Qt::Key_Up, ""), routingDown("upArrow")},
        {"function key", routingPress(Qt::Key_F5, ""), std::nullopt},
        {"ctrl function key", routingPress(Qt::Key_F1, "", ctrl), std::nullopt},
        {"home", routingPress(Qt::Key_Home, ""), std::nullopt},
        {"dead key", routingPress(Qt::Key_Dead_Acute, ""), std::nullopt},
        {"text cleaned to nothing", routingPress(Qt::Key_unknown, "\x07"), std::nullopt},
        {"long text cut to 32 bytes", routingPress(Qt::Key_unknown, QString(40, 'x')),
         routingDown(std::string(32, 'x'))},
    };
    // Comparing optionals lets one check cover both outcomes, an event with the right key and
    // modifiers or no event at all.
    for (const Case& c : cases) EXPECT_EQ(forwardedKeyFromEvent(c.press), c.expected) << c.what;
}

TEST(RemoteKeyDownDisposition, ShortcutsFirstThenWindowAndFocus) {
    using D = RemoteKeyDownDisposition;
    // The plainest situation in which a letter is routed. Each row changes only the facts it is
    // about, so a different result can be traced to that change.
    const RemoteKeyDownFacts front{.applicationActive = true, .focusedSurfaceWindow = true};
    auto with = [&](auto change) {
        RemoteKeyDownFacts facts = front;
        change(facts);
        return facts;
    };
    const RemoteKeyPress go = routingPress(Qt::Key_Return, "\r", Qt::ControlModifier);
    const RemoteKeyPress letter = routingPress(Qt::Key_A, "a");
    const RemoteKeyPress left = routingPress(Qt::Key_Left, "");
    struct Case {
        const char* what;
        RemoteKeyPress press;
        RemoteKeyDownFacts facts;
        D expected;
    };
    // The order of the rules shows in the rows. An inactive application passes even a shortcut on;
    // after that a shortcut is routed and swallowed whatever has the focus, while other keys need
    // the surface window and no text field. A focused tile keeps plain arrows and Return for
    // itself, but an arrow with Alt is routed.
    const Case cases[] = {
        {"background application", go, with([](auto& f) { f.applicationActive = false; }), D::passOn},
        {"shortcut in a text field", go, with([](auto& f) { f.editableFocus = true; }), D::routeAndSwallow},
        {"shortcut in another window", go, with([](auto& f) { f.focusedSurfaceWindow = false; }), D::routeAndSwallow},
        {"letter in another window", letter, with([](auto& f) { f.focusedSurfaceWindow = false; }), D::passOn},
        {"letter in a text field", letter, with([](auto& f) { f.editableFocus = true; }), D::passOn},
        {"letter", letter, front, D::routeAndObey},
        {"arrow to the focused tile", left, with([](auto& f) { f.touchCaptureFocused = true; }), D::passOn},
        {"return to the focused tile", routingPress(Qt::Key_Enter, "\r", Qt::KeypadModifier),
         with([](auto& f) { f.touchCaptureFocused = true; }), D::passOn},
        {"arrow forwarded past the tile", left, with([](auto& f) {
             // Both facts are needed here: the tile alone would keep the arrow, and active
             // forwarding is what takes it past the tile.
             f.touchCaptureFocused = true;
             f.keyboardForwardingActive = true;
         }),
         D::routeAndObey},
        {"alt arrow on the tile", routingPress(Qt::Key_Left, "", Qt::AltModifier),
         with([](auto& f) { f.touchCaptureFocused = true; }), D::routeAndObey},
        {"letter on the tile", letter, with([](auto& f) { f.touchCaptureFocused = true; }), D::routeAndObey},
        {"arrow with a focused control", left, with([](auto& f) {
             // Forwarding is switched on to show that it does not override a focused control,
             // which still gets its arrows although a letter is routed.
             f.focusedControls = true;
             f.keyboardForwardingActive = true;
         }),
         D::passOn},
        {"letter with a focused control", letter, with([](auto& f) { f.focusedControls = true; }), D::routeAndObey},
        {"untranslatable key", routingPress(Qt::Key_F5, ""), front, D::passOn},
    };
    for (const Case& c : cases) {
        // The disposition takes the raw press and its translation, so the table depends on the
        // translation too. F5 translates to nothing and is passed on even with the facts that
        // route a letter.
        EXPECT_EQ(remoteKeyDownDisposition(c.press, forwardedKeyFromEvent(c.press), c.facts), c.expected) << c.what;
    }
}

TEST(RemoteForwardedKeyRouting, CommandsForwardsRepeatsAndRename) {
    using Answer = RemoteForwardedKeyStep::Answer;
    using Perform = RemoteForwardedKeyStep::Perform;
    const RemoteForwardedKeyFacts ready{
        .keyboardForwardingActive = true, .hasCommandTargets = true, .operatorCommandsAvailable = true};
    auto with = [&](auto change) {
        RemoteForwardedKeyFacts facts = ready;
        change(facts);
        return facts;
    };
    // Only forwarding is on; the other facts keep their defaults. GO and Back are then answered
    // with false, yet black out is still performed, so it must not sit behind the check for
    // targets.
    const RemoteForwardedKeyFacts noTargets{.keyboardForwardingActive = true};
    struct Case {
        const char* what;
        WireKeyboardEvent event;
        bool repeat;
        RemoteForwardedKeyFacts facts;
        RemoteForwardedKeyStep expected;
    };
    // Modifier 2 marks a shortcut. A held GO is answered with true and not performed again, while
    // a held letter is forwarded each time. Black out takes the opposite of blackScreenOn and
    // carries true as its toggle mark. An open rename sheet refuses shortcuts and letters alike.
    // Letters go out with Shift and Alt (1 + 4 = 5), but with Ctrl or Meta they are answered with
    // false unless they are a shortcut.
    const Case cases[] = {
        {"GO", routingDown("return", 2), false, ready, {Perform{OperatorIntent::go()}}},
        {"GO repeat is swallowed", routingDown("return", 2), true, ready, {Answer{true}}},
        {"GO without targets", routingDown("return", 2), false, noTargets, {Answer{false}}},
        {"Back without targets", routingDown("delete", 2), false, noTargets, {Answer{false}}},
        {"black out without targets is a toggle press",
         routingDown("b", 2),
         false,
         noTargets,
         {Perform{OperatorIntent::blackScreen(true), true}}},
        {"black out while black shows the screen",
         routingDown("B", 2),
         false,
         with([](auto& f) { f.blackScreenOn = true; }),
         {Perform{OperatorIntent::blackScreen(false), true}}},
        {"restart", routingDown("escape", 2), false, ready, {Perform{OperatorIntent::reset()}}},
        {"restart without a checked device",
         routingDown("escape", 2),
         false,
         with([](auto& f) { f.operatorCommandsAvailable = false; }),
         {Answer{false}}},
        {"rename sheet open",
         routingDown("escape", 2),
         false,
         with([](auto& f) { f.renameOpen = true; }),
         {Answer{false}}},
        {"rename sheet open swallows no letter",
         routingDown("a"),
         false,
         with([](auto& f) { f.renameOpen = true; }),
         {Answer{false}}},
        {"letter forwarded", routingDown("a"), false, ready, {Perform{OperatorIntent::keyboard(routingDown("a"))}}},
        {"letter repeat forwarded",
         routingDown("a"),
         true,
         ready,
         {Perform{OperatorIntent::keyboard(routingDown("a"))}}},
        {"shift and alt forwarded",
         routingDown("A", 5),
         false,
         ready,
         {Perform{OperatorIntent::keyboard(routingDown("A", 5))}}},
        {"ctrl letter passes", routingDown("a", 2), false, ready, {Answer{false}}},
        {"meta letter passes", routingDown("k", 8), false, ready, {Answer{false}}},
        {"forwarding not active",
         routingDown("a"),
         false,
         with([](auto& f) { f.keyboardForwardingActive = false; }),
         {Answer{false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(routeForwardedKey(c.event, c.repeat, c.facts), c.expected) << c.what;
}

TEST(RemoteKeyRedaction, NoTextFormShowsTheTypedKey) {
    // The text is a recognisable word so that a search of the printed forms cannot hit it by
    // chance.
    const RemoteKeyPress typed = routingPress(Qt::Key_unknown, "hunter2");
    const WireKeyboardEvent key = forwardedKeyFromEvent(typed).value();
    const RemoteForwardedKeyStep step =
        routeForwardedKey(key, false, RemoteForwardedKeyFacts{.keyboardForwardingActive = true});
    const RemoteKeyboardDispatchPlan plan = RemoteKeyboardChordRouting::plan(key, true, false, true, false);
    // Both values must really carry the key. If the routing had answered without performing, the
    // text would be missing from the print for the wrong reason and the checks below would prove
    // nothing.
    ASSERT_TRUE(std::holds_alternative<RemoteForwardedKeyStep::Perform>(step.value));
    ASSERT_TRUE(std::holds_alternative<RemoteKeyboardDispatchPlan::RawForward>(plan.value));
    for (const std::string& text :
         {::testing::PrintToString(typed), ::testing::PrintToString(step), ::testing::PrintToString(plan)}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        // The marker is required as well, since an empty or cut-off print would also lack the
        // typed text.
        EXPECT_NE(text.find(remoteRedactedKey), std::string::npos) << text;
    }
}

TEST(RemoteFocusedControls, EmptyAgainOnceEveryControlLeft) {
    const Uuid slider = Uuid::random();
    const Uuid button = Uuid::random();
    // The set is static, so this start condition holds only if whatever ran earlier in the process
    // removed what it had inserted.
    EXPECT_TRUE(RemoteFocusedControls::isEmpty());
    RemoteFocusedControls::insert(slider);
    RemoteFocusedControls::insert(button);
    // Two controls are used so that one leaving can be told from the last one leaving: with the
    // button still in, the set must not read as empty.
    RemoteFocusedControls::remove(slider);
    EXPECT_FALSE(RemoteFocusedControls::isEmpty());
    RemoteFocusedControls::remove(button);
    EXPECT_TRUE(RemoteFocusedControls::isEmpty());
}

}  // namespace
}  // namespace vesk
