#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The black-screen texts of the dock, its menu and its banner.
namespace RemoteBlackScreenPresentation {

inline constexpr std::string_view badgeText = "Screen blacked out";
inline constexpr std::string_view checkActionTitle = "Check Them";

// "Show Screen Again" when every checked device is blacked out, "Toggle Black
// Out" when some are, else "Black Out Screen".
std::string menuTitle(RemoteBooleanAggregate aggregate);

// A connected device whose reported state says its screen is black.
bool isBlackedOut(const RemotePeer& peer);

// The blacked-out devices the operator has not checked, in the given order:
// Show Screen Again would not reach them.
std::vector<RemotePeer> uncheckedBlackedOutPeers(const std::vector<RemotePeer>& peers,
                                                 const std::function<bool(const std::string&)>& isChecked);

// "Blacked out but not checked: " and the names as given; none for no names.
std::optional<std::string> uncheckedBlackoutNotice(const std::vector<std::string>& names);

// What to do about them; with showing devices checked as well, Black Out
// toggles each device, so the hint says to uncheck those first.
std::string uncheckedBlackoutHint(bool someCheckedDeviceIsShowing);

}  // namespace RemoteBlackScreenPresentation

// The banner shown while keys do not reach the window.
namespace RemoteDockNoticePresentation {

inline constexpr std::string_view keysPausedNotice =
    "Keys paused: VeskController isn't the front app. Click its window to use Ctrl+Return, Ctrl+Backspace, Ctrl+B "
    "and Ctrl+Esc.";

}  // namespace RemoteDockNoticePresentation

namespace RemoteDockResetPresentation {

// The Restart button's help, naming the restart binding's glyph
// ("Ctrl+Esc") with its Ctrl+ spelt "Control-": "… Control-Esc Restart.".
std::string restartHelp(std::string_view restartGlyph);

}  // namespace RemoteDockResetPresentation

}  // namespace vesk
