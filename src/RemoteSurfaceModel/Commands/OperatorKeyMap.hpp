#pragma once

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "RemoteWireProtocol/WireKeyboardEvent.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {

// The four things the operator's shortcuts do.
enum class OperatorKeyCommand { go, back, blackScreen, reset };

inline constexpr std::array<OperatorKeyCommand, 4> operatorKeyCommandAllCases{
    OperatorKeyCommand::go, OperatorKeyCommand::back, OperatorKeyCommand::blackScreen, OperatorKeyCommand::reset};

std::string_view rawValue(OperatorKeyCommand command);
std::string_view title(OperatorKeyCommand command);
// Black screen carries the on/off the caller wants; the other commands ignore it.
OperatorIntent intent(OperatorKeyCommand command, bool blackScreenOn);

// One key with its exact modifier set, what it does, where it applies and how
// it is shown. The key is a wire key name, a single space or one lower-case
// character.
struct OperatorKeyBinding {
    enum class Scope { everywhere, controller, player, clickerOnPlayer };

    std::string key;
    std::int64_t modifiers = 0;
    OperatorKeyCommand command = OperatorKeyCommand::go;
    Scope scope = Scope::everywhere;
    std::string glyph;

    friend bool operator==(const OperatorKeyBinding&, const OperatorKeyBinding&) = default;
};

// The shortcut tables. The player and clicker tables describe the phone's own
// keys and are not consulted when routing this application's keys.
class OperatorKeyMap {
public:
    static constexpr std::string_view pageDownKey = "pageDown";
    static constexpr std::string_view pageUpKey = "pageUp";

    // Built once on first use (thread-safe static initialisation), read-only
    // afterwards.
    static const std::vector<OperatorKeyBinding>& controllerTable();
    static const std::vector<OperatorKeyBinding>& playerTable();
    static const std::vector<OperatorKeyBinding>& clickerTable();

    static const OperatorKeyBinding& controllerBinding(OperatorKeyCommand command);
    static std::optional<OperatorKeyCommand> controllerCommand(const WireKeyboardEvent& event);
    static std::optional<OperatorKeyCommand> playerCommand(const WireKeyboardEvent& event, bool includeClicker);
    // The controller rows, the player-only rows, then the clicker rows.
    static std::vector<OperatorKeyBinding> allBindings();
};

// What one key chord would do, decided without any state.
struct RemoteKeyboardDispatchPlan {
    struct OperatorCommand {
        OperatorIntent intent;
        friend bool operator==(const OperatorCommand&, const OperatorCommand&) = default;
    };
    struct RawForward {
        WireKeyboardEvent event;
        friend bool operator==(const RawForward&, const RawForward&) = default;
    };
    struct PassThrough {
        friend bool operator==(const PassThrough&, const PassThrough&) = default;
    };

    std::variant<OperatorCommand, RawForward, PassThrough> value;

    friend bool operator==(const RemoteKeyboardDispatchPlan&, const RemoteKeyboardDispatchPlan&) = default;
};

// Without the typed key of a forward.
void PrintTo(const RemoteKeyboardDispatchPlan& plan, std::ostream* out);

struct RemoteKeyboardChordRouting {
    static RemoteKeyboardDispatchPlan plan(const WireKeyboardEvent& event, bool forwardingAllowed, bool blackScreenOn,
                                           bool goAllowed, bool suppressCommands);
    static OperatorIntent intent(const WireKeyboardEvent& event, bool blackScreenOn);
    static std::optional<OperatorIntent> commandIntent(const WireKeyboardEvent& event, bool blackScreenOn);
};

struct RemoteChordTransportGate {
    static bool allows(const OperatorIntent& intent, bool hasTargets);
};

}  // namespace vesk
