/*
 * Words the dock's black-screen command, finds blacked-out devices that the command would miss,
 * and spells out the Restart help. The functions keep no state: the caller filters devices with
 * uncheckedBlackedOutPeers() and passes names to uncheckedBlackoutNotice() itself. Command titles
 * come from remotePressVerb().
 */
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemotePressKind.hpp"

namespace vesk {

namespace RemoteBlackScreenPresentation {

std::string menuTitle(RemoteBooleanAggregate aggregate) {
    switch (aggregate) {
        // With no known state the title offers to black out, just as when the screens are on show.
        case RemoteBooleanAggregate::unavailable:
        case RemoteBooleanAggregate::unknown:
        case RemoteBooleanAggregate::off:
            return std::string(remotePressVerb(RemotePressKind::blackOut));
        case RemoteBooleanAggregate::on:
            return std::string(remotePressVerb(RemotePressKind::showScreen));
        case RemoteBooleanAggregate::mixed:
            return std::string(remotePressVerb(RemotePressKind::toggleBlackOut));
    }
    return std::string(remotePressVerb(RemotePressKind::blackOut));
}

bool isBlackedOut(const RemotePeer& peer) {
    // A state still held for a disconnected device does not count as blacked out.
    return peer.status.isConnected() && peer.state && peer.state->isBlackScreen;
}

std::vector<RemotePeer> uncheckedBlackedOutPeers(const std::vector<RemotePeer>& peers,
                                                 const std::function<bool(const std::string&)>& isChecked) {
    std::vector<RemotePeer> result;
    for (const RemotePeer& peer : peers) {
        // isChecked is asked by device id, and only for devices that are blacked out.
        if (isBlackedOut(peer) && !isChecked(peer.id)) result.push_back(peer);
    }
    return result;
}

std::optional<std::string> uncheckedBlackoutNotice(const std::vector<std::string>& names) {
    // No names means no notice at all; "A" and "B" give "Blacked out but not checked: A, B."
    if (names.empty()) return std::nullopt;
    std::string notice = "Blacked out but not checked: ";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) notice += ", ";
        notice += names[index];
    }
    return notice + ".";
}

std::string uncheckedBlackoutHint(bool someCheckedDeviceIsShowing) {
    if (someCheckedDeviceIsShowing) {
        return "Check them. With showing devices also checked, Black Out then toggles each device: uncheck the showing "
               "ones first to bring back only these";
    }
    return "Check them, then Show Screen Again on the dock";
}

}  // namespace RemoteBlackScreenPresentation

namespace RemoteDockResetPresentation {

std::string restartHelp(std::string_view restartGlyph) {
    constexpr std::string_view control = "Ctrl+";
    std::string glyph;
    std::size_t from = 0;
    // Each round copies the text before a match, writes the spelt-out form and moves past the
    // match. For "Ctrl+Esc" the match is at 0, so from becomes 5 and the rest, "Esc", is added
    // after the loop.
    for (std::size_t at = restartGlyph.find(control); at != std::string_view::npos;
         at = restartGlyph.find(control, from)) {
        glyph.append(restartGlyph.substr(from, at - from));
        glyph += "Control-";
        from = at + control.size();
    }
    // A glyph without "Ctrl+" passes through here whole and unchanged.
    glyph.append(restartGlyph.substr(from));
    return "Press and hold to restart. Activating it from a screen reader restarts at once. Return and Space do "
           "nothing; the "
           "keyboard command is " +
           glyph + " Restart.";
}

}  // namespace RemoteDockResetPresentation

}  // namespace vesk
