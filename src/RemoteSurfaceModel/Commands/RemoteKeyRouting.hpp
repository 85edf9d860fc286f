#pragma once

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyPress.hpp"
#include "RemoteWireProtocol/WireKeyboardEvent.hpp"

#include <iosfwd>
#include <optional>
#include <set>
#include <variant>

namespace vesk {

// What the window's key filter knows about where a press landed.
struct RemoteKeyDownFacts {
    bool applicationActive = false;
    // The active window is a registered surface window with no modal up.
    bool focusedSurfaceWindow = false;
    // The focus widget is an enabled, writable text or spin field.
    bool editableFocus = false;
    bool touchCaptureFocused = false;
    // A surface control that moves with the arrow keys has focus.
    bool focusedControls = false;
    bool keyboardForwardingActive = false;
};

// What the filter does with one key press.
enum class RemoteKeyDownDisposition {
    passOn,
    // An operator shortcut: route it and swallow the press whatever came of it.
    routeAndSwallow,
    // Route it; swallow the press only when the routing handled it.
    routeAndObey,
};

RemoteKeyDownDisposition remoteKeyDownDisposition(const RemoteKeyPress& press,
                                                  const std::optional<WireKeyboardEvent>& key,
                                                  const RemoteKeyDownFacts& facts);

// What the model knows when it routes a translated key.
struct RemoteForwardedKeyFacts {
    bool renameOpen = false;
    bool keyboardForwardingActive = false;
    bool blackScreenOn = false;
    bool hasCommandTargets = false;
    bool operatorCommandsAvailable = false;
};

// The routing's answer: handled or not without a press, or a press to make,
// which counts as handled when any of its commands went out.
struct RemoteForwardedKeyStep {
    struct Answer {
        bool handled = false;
        friend bool operator==(const Answer&, const Answer&) = default;
    };
    struct Perform {
        OperatorIntent intent;
        // The dock's black-out toggle press.
        bool blackScreenToggle = false;
        friend bool operator==(const Perform&, const Perform&) = default;
    };

    std::variant<Answer, Perform> value;

    friend bool operator==(const RemoteForwardedKeyStep&, const RemoteForwardedKeyStep&) = default;
};

// Without the typed key (see remoteRedactedKey).
void PrintTo(const RemoteForwardedKeyStep& step, std::ostream* out);

// Holding a shortcut down never repeats its command: the repeats are handled
// and do nothing. Repeats of ordinary keys forward each time.
RemoteForwardedKeyStep routeForwardedKey(const WireKeyboardEvent& event, bool isRepeat,
                                         const RemoteForwardedKeyFacts& facts);

// The surface controls that keep the arrow keys while they have focus (the
// hold-to-confirm buttons, the gradient sliders). One set for the process,
// used on the main thread only.
class RemoteFocusedControls {
public:
    static void insert(const Uuid& id);
    static void remove(const Uuid& id);
    static bool isEmpty();

private:
    static std::set<Uuid>& ids();
};

}  // namespace vesk
