/*
 * Settles what becomes of a key press in two steps that only decide and send nothing. The first
 * judges, from facts about focus and application state, whether the press is passed on or routed.
 * The second turns a routed key into either a plain handled flag or an intent for the caller to
 * perform. The one piece of state kept here is the process-wide set of focused control ids; the
 * decisions do not read it but take a focusedControls fact from the caller.
 */
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"

#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <ostream>

namespace vesk {

RemoteKeyDownDisposition remoteKeyDownDisposition(const RemoteKeyPress& press,
                                                  const std::optional<WireKeyboardEvent>& key,
                                                  const RemoteKeyDownFacts& facts) {
    // The first test that matches wins, so their order is the priority among the rules.
    if (!facts.applicationActive) return RemoteKeyDownDisposition::passOn;
    // Shortcuts are decided before any window or focus test.
    if (key && OperatorKeyMap::controllerCommand(*key)) return RemoteKeyDownDisposition::routeAndSwallow;
    // Shortcuts have returned by now, so they work without a focused surface window while all
    // other keys stop here.
    if (!facts.focusedSurfaceWindow) return RemoteKeyDownDisposition::passOn;
    // Typing into the computer's own fields is never forwarded.
    if (facts.editableFocus) return RemoteKeyDownDisposition::passOn;
    // The monitor tile moves its cursor and taps with these keys.
    if (facts.touchCaptureFocused && !facts.keyboardForwardingActive && !press.holdsControlAltOrMeta() &&
        (press.isArrow() || press.isReturnOrEnter())) {
        return RemoteKeyDownDisposition::passOn;
    }
    // Unlike the tile's rule above, this one ignores modifiers and forwarding: Shift+Left stays
    // with the control too, unless it is a shortcut.
    if (facts.focusedControls && press.isArrow()) return RemoteKeyDownDisposition::passOn;
    if (!key) return RemoteKeyDownDisposition::passOn;
    return RemoteKeyDownDisposition::routeAndObey;
}

RemoteForwardedKeyStep routeForwardedKey(const WireKeyboardEvent& event, bool isRepeat,
                                         const RemoteForwardedKeyFacts& facts) {
    using Answer = RemoteForwardedKeyStep::Answer;
    using Perform = RemoteForwardedKeyStep::Perform;
    if (facts.renameOpen) return {Answer{false}};

    // Declared outside the block so that the final answer can tell a held shortcut from any other
    // key.
    std::optional<OperatorKeyCommand> command;
    if (event.isKeyDown && !event.key.empty()) {
        command = OperatorKeyMap::controllerCommand(event);
        if (!command) {
            // Shift and Option do not make a chord, so they travel with the key. A Control or
            // Command combination that is no shortcut is not forwarded and ends as not handled.
            const bool chord = event.modifiers.contains(WireKeyModifiers::command) ||
                               event.modifiers.contains(WireKeyModifiers::control);
            if (!chord && facts.keyboardForwardingActive) {
                return {Perform{OperatorIntent::keyboard(
                    WireKeyboardEvent{.key = event.key, .modifiers = event.modifiers, .isKeyDown = true})}};
            }
        } else if (!isRepeat) {
            switch (*command) {
                case OperatorKeyCommand::go:
                case OperatorKeyCommand::back:
                    if (!facts.hasCommandTargets) return {Answer{false}};
                    return {Perform{intent(*command, false)}};
                case OperatorKeyCommand::blackScreen:
                    // The intent carries the opposite of the current state: with the black screen
                    // on it asks for off, and PrintTo ends in "off toggle". Command targets are
                    // not tested here, unlike for go and back.
                    return {Perform{OperatorIntent::blackScreen(!facts.blackScreenOn), true}};
                case OperatorKeyCommand::reset:
                    if (!facts.operatorCommandsAvailable) return {Answer{false}};
                    return {Perform{OperatorIntent::reset()}};
            }
        }
    }
    // A repeated shortcut skips the switch and answers true; a key release, an empty key or an
    // unforwarded key answers false.
    return {Answer{isRepeat && command.has_value()}};
}

void PrintTo(const RemoteForwardedKeyStep& step, std::ostream* out) {
    if (const auto* answer = std::get_if<RemoteForwardedKeyStep::Answer>(&step.value)) {
        *out << (answer->handled ? "handled" : "not handled");
        return;
    }
    const auto& perform = std::get<RemoteForwardedKeyStep::Perform>(step.value);
    *out << "perform " << rawValue(perform.intent.commandKind());
    if (const auto* keyboard = std::get_if<OperatorIntent::Keyboard>(&perform.intent.value)) {
        *out << " " << remoteRedactedKey << " modifiers " << keyboard->event.modifiers.rawValue();
    } else if (const auto* black = std::get_if<OperatorIntent::BlackScreen>(&perform.intent.value)) {
        *out << (black->enabled ? " on" : " off");
    }
    if (perform.blackScreenToggle) *out << " toggle";
}

// Ids are kept once, so a second insert changes nothing and a single remove undoes both.
void RemoteFocusedControls::insert(const Uuid& id) {
    ids().insert(id);
}

void RemoteFocusedControls::remove(const Uuid& id) {
    ids().erase(id);
}

bool RemoteFocusedControls::isEmpty() {
    return ids().empty();
}

std::set<Uuid>& RemoteFocusedControls::ids() {
    // Built on first use, so the set is ready however early a control registers.
    static std::set<Uuid> focused;
    return focused;
}

}  // namespace vesk
