#pragma once

#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The transport actions of the Beats menu and the operator shortcuts, in
// menu order; each stands for the key command in the same position.
enum class RemoteBeatAction { go, back, blackout, resetScene };

inline constexpr std::array<RemoteBeatAction, 4> remoteBeatActionAllCases{
    RemoteBeatAction::go, RemoteBeatAction::back, RemoteBeatAction::blackout, RemoteBeatAction::resetScene};

std::string_view rawValue(RemoteBeatAction action);
std::string_view title(RemoteBeatAction action);
OperatorKeyCommand keyCommand(RemoteBeatAction action);
// The controller binding's glyph, "Ctrl+B" and the like.
std::string_view shortcutGlyph(RemoteBeatAction action);

namespace RemoteDockResetPresentation {

// The Restart button's help with the controller's restart binding in it
// ("… Control-Esc Restart."): what the dock shows.
std::string restartHelp();

}  // namespace RemoteDockResetPresentation

}  // namespace vesk
