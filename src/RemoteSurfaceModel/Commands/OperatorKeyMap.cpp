#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"

#include "RemoteWireProtocol/WireRawValue.hpp"

#include <cstddef>
#include <ostream>

namespace vesk {

namespace {

constexpr std::int64_t operatorKeyMapControl = 2;

// The controller and player tables differ only in the scope of their last
// two rows.
std::vector<OperatorKeyBinding> operatorKeyMapTransportRows(OperatorKeyBinding::Scope lastScope) {
    using Scope = OperatorKeyBinding::Scope;
    return {
        {"return", operatorKeyMapControl, OperatorKeyCommand::go, Scope::everywhere, "Ctrl+Return"},
        {"delete", operatorKeyMapControl, OperatorKeyCommand::back, Scope::everywhere, "Ctrl+Backspace"},
        {"b", operatorKeyMapControl, OperatorKeyCommand::blackScreen, lastScope, "Ctrl+B"},
        {"escape", operatorKeyMapControl, OperatorKeyCommand::reset, lastScope, "Ctrl+Esc"},
    };
}

std::optional<OperatorKeyCommand> operatorKeyMapLookUp(const std::vector<OperatorKeyBinding>& table,
                                                       const WireKeyboardEvent& event) {
    if (!event.isKeyDown) return std::nullopt;
    std::string key = event.key;
    // One character stands for its key whatever the case; only ASCII letters
    // are bound, so ASCII lower-casing is enough.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
    for (const OperatorKeyBinding& row : table) {
        if (row.modifiers == event.modifiers.rawValue() && row.key == key) return row.command;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(OperatorKeyCommand command) {
    switch (command) {
        case OperatorKeyCommand::go:
            return "go";
        case OperatorKeyCommand::back:
            return "back";
        case OperatorKeyCommand::blackScreen:
            return "blackScreen";
        case OperatorKeyCommand::reset:
            return "reset";
    }
    return "go";
}

std::string_view title(OperatorKeyCommand command) {
    switch (command) {
        case OperatorKeyCommand::go:
            return "GO";
        case OperatorKeyCommand::back:
            return "Back";
        case OperatorKeyCommand::blackScreen:
            return "Black Screen";
        case OperatorKeyCommand::reset:
            return "Restart";
    }
    return "GO";
}

OperatorIntent intent(OperatorKeyCommand command, bool blackScreenOn) {
    switch (command) {
        case OperatorKeyCommand::go:
            return OperatorIntent::go();
        case OperatorKeyCommand::back:
            return OperatorIntent::back();
        case OperatorKeyCommand::blackScreen:
            return OperatorIntent::blackScreen(blackScreenOn);
        case OperatorKeyCommand::reset:
            return OperatorIntent::reset();
    }
    return OperatorIntent::go();
}

const std::vector<OperatorKeyBinding>& OperatorKeyMap::controllerTable() {
    static const std::vector<OperatorKeyBinding> table =
        operatorKeyMapTransportRows(OperatorKeyBinding::Scope::controller);
    return table;
}

const std::vector<OperatorKeyBinding>& OperatorKeyMap::playerTable() {
    static const std::vector<OperatorKeyBinding> table = operatorKeyMapTransportRows(OperatorKeyBinding::Scope::player);
    return table;
}

const std::vector<OperatorKeyBinding>& OperatorKeyMap::clickerTable() {
    using Scope = OperatorKeyBinding::Scope;
    static const std::vector<OperatorKeyBinding> table{
        {" ", 0, OperatorKeyCommand::go, Scope::clickerOnPlayer, "Space"},
        {std::string(pageDownKey), 0, OperatorKeyCommand::go, Scope::clickerOnPlayer, "Page Down"},
        {"rightArrow", 0, OperatorKeyCommand::go, Scope::clickerOnPlayer, "→"},
        {std::string(pageUpKey), 0, OperatorKeyCommand::back, Scope::clickerOnPlayer, "Page Up"},
        {"leftArrow", 0, OperatorKeyCommand::back, Scope::clickerOnPlayer, "←"},
        {"b", 0, OperatorKeyCommand::blackScreen, Scope::clickerOnPlayer, "B"},
        {".", 0, OperatorKeyCommand::blackScreen, Scope::clickerOnPlayer, "."},
    };
    return table;
}

const OperatorKeyBinding& OperatorKeyMap::controllerBinding(OperatorKeyCommand command) {
    for (const OperatorKeyBinding& row : controllerTable()) {
        if (row.command == command) return row;
    }
    // Not reached: the controller table has one row per command, in command order.
    return controllerTable()[static_cast<std::size_t>(command)];
}

std::optional<OperatorKeyCommand> OperatorKeyMap::controllerCommand(const WireKeyboardEvent& event) {
    return operatorKeyMapLookUp(controllerTable(), event);
}

std::optional<OperatorKeyCommand> OperatorKeyMap::playerCommand(const WireKeyboardEvent& event, bool includeClicker) {
    std::optional<OperatorKeyCommand> found = operatorKeyMapLookUp(playerTable(), event);
    if (!found && includeClicker) found = operatorKeyMapLookUp(clickerTable(), event);
    return found;
}

std::vector<OperatorKeyBinding> OperatorKeyMap::allBindings() {
    std::vector<OperatorKeyBinding> all = controllerTable();
    for (const OperatorKeyBinding& row : playerTable()) {
        if (row.scope == OperatorKeyBinding::Scope::player) all.push_back(row);
    }
    all.insert(all.end(), clickerTable().begin(), clickerTable().end());
    return all;
}

void PrintTo(const RemoteKeyboardDispatchPlan& plan, std::ostream* out) {
    if (const auto* forward = std::get_if<RemoteKeyboardDispatchPlan::RawForward>(&plan.value)) {
        *out << "forward <typed key> modifiers " << forward->event.modifiers.rawValue();
    } else if (const auto* command = std::get_if<RemoteKeyboardDispatchPlan::OperatorCommand>(&plan.value)) {
        *out << "command " << rawValue(command->intent.commandKind());
    } else {
        *out << "pass through";
    }
}

RemoteKeyboardDispatchPlan RemoteKeyboardChordRouting::plan(const WireKeyboardEvent& event, bool forwardingAllowed,
                                                            bool blackScreenOn, bool goAllowed, bool suppressCommands) {
    if (!event.isKeyDown || event.key.empty()) return {RemoteKeyboardDispatchPlan::PassThrough{}};
    if (std::optional<OperatorKeyCommand> command = OperatorKeyMap::controllerCommand(event)) {
        if ((*command == OperatorKeyCommand::go && !goAllowed) || suppressCommands) {
            return {RemoteKeyboardDispatchPlan::PassThrough{}};
        }
        return {RemoteKeyboardDispatchPlan::OperatorCommand{vesk::intent(*command, blackScreenOn)}};
    }
    const bool chord =
        event.modifiers.contains(WireKeyModifiers::command) || event.modifiers.contains(WireKeyModifiers::control);
    if (!chord && forwardingAllowed) {
        return {RemoteKeyboardDispatchPlan::RawForward{
            WireKeyboardEvent{.key = event.key, .modifiers = event.modifiers, .isKeyDown = true}}};
    }
    return {RemoteKeyboardDispatchPlan::PassThrough{}};
}

OperatorIntent RemoteKeyboardChordRouting::intent(const WireKeyboardEvent& event, bool blackScreenOn) {
    if (std::optional<OperatorIntent> command = commandIntent(event, blackScreenOn)) return *command;
    return OperatorIntent::keyboard(event);
}

std::optional<OperatorIntent> RemoteKeyboardChordRouting::commandIntent(const WireKeyboardEvent& event,
                                                                        bool blackScreenOn) {
    std::optional<OperatorKeyCommand> command = OperatorKeyMap::controllerCommand(event);
    if (!command) return std::nullopt;
    return vesk::intent(*command, blackScreenOn);
}

bool RemoteChordTransportGate::allows(const OperatorIntent& intent, bool hasTargets) {
    const bool transport = std::holds_alternative<OperatorIntent::Go>(intent.value) ||
                           std::holds_alternative<OperatorIntent::Back>(intent.value) ||
                           std::holds_alternative<OperatorIntent::Skip>(intent.value);
    return transport ? hasTargets : true;
}

}  // namespace vesk
