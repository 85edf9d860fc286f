/*
 * Holds the identifier texts as compile-time constants grouped by pane, and lists them again in
 * one table that can be walked without knowing the groups. Code that builds a control takes the
 * constant, adding an item key through join where the control repeats, while a check over the
 * whole set reads the table. The two are kept in step by hand: a new constant needs its own row in
 * the table and a larger array size. Too many rows for the size do not compile, but too few leave
 * entries with empty texts at the end.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vesk {

// The accessibility identifiers of every control that a script or an
// assistive tool must find, in one place so that no pane spells one itself.
// Dotted, lower-case kebab-case texts under "remote.", one namespace per pane;
// a control that repeats per item gets its namespace's identifier, a full stop
// and the item's key (`join`); the window and its panes are one word under
// "remote.". The widgets carry them as their objectName.
namespace RemoteAXID {

// One row of the table. Both views point at string literals, which live as long as the program, so
// rows can be copied and kept freely.
struct Entry {
    // The C++ spelling of the namespace, such as "MenuBar", and not the "menu-bar" that stands in
    // the identifier. It repeats for each row of a pane, so it cannot serve as a key.
    std::string_view pane;
    // Differs in every row of the table, so it can serve as a key for a lookup.
    std::string_view identifier;
};

namespace Window {
// The constants of this group have no "window" part in their text, so the pane name cannot be
// worked out from the identifier alone. The table's pane field tells it.
inline constexpr std::string_view surface = "remote.surface";
inline constexpr std::string_view toolbar = "remote.toolbar";
// Plural, and so distinct from the "remote.panel." texts of the Panel group, though a plain prefix
// search for "remote.panel" finds both.
inline constexpr std::string_view panels = "remote.panels";
inline constexpr std::string_view bottomGroup = "remote.bottom-group";
// Starts with the whole text of the dock's identifier. A search for the dock's controls should
// therefore look for "remote.dock." with the full stop, which leaves the divider out.
inline constexpr std::string_view dockDivider = "remote.dock-divider";
// With a full stop added, this is also the start of each identifier in the Dock group. Joining it
// with the key "go" would give "remote.dock.go", the same text as Dock::go, so item keys must not
// be joined to it.
inline constexpr std::string_view dock = "remote.dock";
// The same holds here: joined with "grid" it would equal Monitor::grid.
inline constexpr std::string_view monitor = "remote.monitor";
inline constexpr std::string_view announcement = "remote.announcement";
}  // namespace Window

namespace MenuBar {
// A namespace name of two words is hyphenated in the text, so MenuBar becomes "menu-bar".
inline constexpr std::string_view panelsItem = "remote.menu-bar.panels-item";
}  // namespace MenuBar

namespace Toolbar {
// The toolbar as a whole is found under Window::toolbar; this group names what is inside it.
inline constexpr std::string_view connectAll = "remote.toolbar.connect-all";
// This ending occurs again in Panel and Placeholder, as do those of the next two constants. The
// middle part alone tells the three apart, so a script has to match the full text and not just the
// last part.
inline constexpr std::string_view playersAndBeats = "remote.toolbar.players-and-beats";
inline constexpr std::string_view liveMonitor = "remote.toolbar.live-monitor";
inline constexpr std::string_view controls = "remote.toolbar.controls";
inline constexpr std::string_view connection = "remote.toolbar.connection";
}  // namespace Toolbar

namespace Panel {
// Holds the same three names as the toolbar constants, so an unqualified name after a using
// directive for both groups would be ambiguous.
inline constexpr std::string_view playersAndBeats = "remote.panel.players-and-beats";
inline constexpr std::string_view liveMonitor = "remote.panel.live-monitor";
inline constexpr std::string_view controls = "remote.panel.controls";
}  // namespace Panel

namespace Placeholder {
inline constexpr std::string_view playersAndBeats = "remote.placeholder.players-and-beats";
inline constexpr std::string_view liveMonitor = "remote.placeholder.live-monitor";
inline constexpr std::string_view controls = "remote.placeholder.controls";
// Not the dock itself, which is Window::dock. Both are called dock in C++, and only the namespace
// keeps them apart.
inline constexpr std::string_view dock = "remote.placeholder.dock";
// Connection has an approvalBanner too, with a different text. Swapping the namespace compiles
// without complaint and changes which control is found.
inline constexpr std::string_view approvalBanner = "remote.placeholder.approval-banner";
inline constexpr std::string_view connectionPill = "remote.placeholder.connection-pill";
}  // namespace Placeholder

namespace Connection {
// The symbol and the dismiss identifiers extend this one with a hyphen and not with a full stop.
// They are constants of their own and not items joined to this one, though a prefix search for
// this text matches all three.
inline constexpr std::string_view errorBanner = "remote.connection.error-banner";
inline constexpr std::string_view errorBannerSymbol = "remote.connection.error-banner-symbol";
inline constexpr std::string_view errorBannerDismiss = "remote.connection.error-banner-dismiss";
inline constexpr std::string_view popover = "remote.connection.popover";
inline constexpr std::string_view title = "remote.connection.title";
inline constexpr std::string_view detail = "remote.connection.detail";
inline constexpr std::string_view lastAttempt = "remote.connection.last-attempt";
inline constexpr std::string_view reconnect = "remote.connection.reconnect";
inline constexpr std::string_view copyDiagnostics = "remote.connection.copy-diagnostics";
// Not a prefix of the diagnostic-line text below, because the plural "s" stands where that one has
// its hyphen. A search for one does not find the other.
inline constexpr std::string_view diagnostics = "remote.connection.diagnostics";
inline constexpr std::string_view diagnosticLine = "remote.connection.diagnostic-line";
inline constexpr std::string_view pendingApprovals = "remote.connection.pending-approvals";
// Joined with the key "a" this gives "remote.connection.join-request.a", while the banner's
// version gives "remote.connection.join-request-banner.a". The full stop keeps the two families
// apart even when both use the same key.
inline constexpr std::string_view joinRequest = "remote.connection.join-request";
inline constexpr std::string_view relayRoom = "remote.connection.relay-room";
inline constexpr std::string_view relayStatus = "remote.connection.relay-status";
inline constexpr std::string_view routeChip = "remote.connection.route-chip";
// Here the verb comes first, as it does in endRoom, while roomCode and roomExpiry start with the
// noun. Sorting by text therefore scatters the room's identifiers.
inline constexpr std::string_view createRelayRoom = "remote.connection.create-relay-room";
inline constexpr std::string_view roomCode = "remote.connection.room-code";
inline constexpr std::string_view roomExpiry = "remote.connection.room-expiry";
inline constexpr std::string_view endRoom = "remote.connection.end-room";
inline constexpr std::string_view joinedDevice = "remote.connection.joined-device";
inline constexpr std::string_view approvalBanner = "remote.connection.approval-banner";
inline constexpr std::string_view reviewApprovals = "remote.connection.review-approvals";
inline constexpr std::string_view joinRequestBanner = "remote.connection.join-request-banner";
// Approve and deny each exist twice, plain and with a "-banner" ending. The two forms need
// different texts, or a lookup by identifier could not tell which of the two places it had
// reached.
inline constexpr std::string_view joinApprove = "remote.connection.join-approve";
inline constexpr std::string_view joinDeny = "remote.connection.join-deny";
inline constexpr std::string_view joinApproveBanner = "remote.connection.join-approve-banner";
inline constexpr std::string_view joinDenyBanner = "remote.connection.join-deny-banner";
}  // namespace Connection

namespace Roster {
inline constexpr std::string_view tabPicker = "remote.roster.tab-picker";
inline constexpr std::string_view search = "remote.roster.search";
inline constexpr std::string_view clearSearch = "remote.roster.clear-search";
inline constexpr std::string_view filter = "remote.roster.filter";
inline constexpr std::string_view localNetworkBlocked = "remote.roster.local-network-blocked";
// The device constants share the start "remote.roster.device-", which is a handy filter for them.
// An item key goes after the whole text, as in "remote.roster.device-row.k1" for the key "k1".
inline constexpr std::string_view deviceRow = "remote.roster.device-row";
inline constexpr std::string_view deviceControl = "remote.roster.device-control";
inline constexpr std::string_view deviceBlackScreen = "remote.roster.device-black-screen";
inline constexpr std::string_view deviceBeats = "remote.roster.device-beats";
// The single actions start with "device-action-", with the hyphen. Without it, a prefix search
// also picks up deviceActions.
inline constexpr std::string_view deviceActionRename = "remote.roster.device-action-rename";
inline constexpr std::string_view deviceActionRelease = "remote.roster.device-action-release";
inline constexpr std::string_view deviceActions = "remote.roster.device-actions";
// Stands after deviceActions and not beside the other single actions. The table promises
// declaration order, so its row has the same place, and moving one means moving the other.
inline constexpr std::string_view deviceActionRemoveOffline = "remote.roster.device-action-remove-offline";
// Welcome has a rescan of its own, so the pane part is needed to tell the two apart.
inline constexpr std::string_view rescan = "remote.roster.rescan";
}  // namespace Roster

namespace Rundown {
// Joined with an item key as in "remote.rundown.beat-row.b7" for the key "b7". The letter case of
// the key is kept, so a script must search with the key exactly as it is given.
inline constexpr std::string_view beatRow = "remote.rundown.beat-row";
inline constexpr std::string_view cueAsNext = "remote.rundown.cue-as-next";
}  // namespace Rundown

namespace RenamePlayer {
// The names name, cancel and save occur in GroupEditor as well. Code that handles both should
// write the namespace each time.
inline constexpr std::string_view name = "remote.rename-player.name";
inline constexpr std::string_view cancel = "remote.rename-player.cancel";
inline constexpr std::string_view save = "remote.rename-player.save";
}  // namespace RenamePlayer

namespace Groups {
// The plural "groups" is the pane part here, while the editor uses "group-editor". The start
// "remote.group" covers both, and "remote.groups." only this group.
inline constexpr std::string_view create = "remote.groups.create";
inline constexpr std::string_view groupDisclosure = "remote.groups.group-disclosure";
inline constexpr std::string_view groupRecall = "remote.groups.group-recall";
inline constexpr std::string_view groupEdit = "remote.groups.group-edit";
inline constexpr std::string_view groupDelete = "remote.groups.group-delete";
// Verb first, unlike groupDelete, so the delete identifiers do not sort together or share a start
// beyond the pane. A script that wants them all has to list them.
inline constexpr std::string_view confirmDelete = "remote.groups.confirm-delete";
inline constexpr std::string_view undoDelete = "remote.groups.undo-delete";
inline constexpr std::string_view deleteUnreadable = "remote.groups.delete-unreadable";
}  // namespace Groups

namespace GroupEditor {
inline constexpr std::string_view name = "remote.group-editor.name";
inline constexpr std::string_view member = "remote.group-editor.member";
inline constexpr std::string_view cancel = "remote.group-editor.cancel";
inline constexpr std::string_view save = "remote.group-editor.save";
}  // namespace GroupEditor

namespace Welcome {
// The text must stay different from Roster::rescan, or a lookup by identifier could return either
// control.
inline constexpr std::string_view rescan = "remote.welcome.rescan";
inline constexpr std::string_view help = "remote.welcome.help";
}  // namespace Welcome

namespace Monitor {
// Window::monitor names the pane around this group, and its text plus a full stop is the start of
// each text here.
inline constexpr std::string_view grid = "remote.monitor.grid";
inline constexpr std::string_view tileSize = "remote.monitor.tile-size";
// Controls has a connect as well, and Toolbar a connectAll. Only the full text is distinct.
inline constexpr std::string_view connect = "remote.monitor.connect";
inline constexpr std::string_view start = "remote.monitor.start";
inline constexpr std::string_view frozenTitle = "remote.monitor.frozen-title";
// Belongs to this group in spite of the word placeholder, so a search under "remote.placeholder."
// does not find it.
inline constexpr std::string_view placeholderBeat = "remote.monitor.placeholder-beat";
// The tile identifiers share the start "remote.monitor.tile-", which tileSize above also has. A
// search for that start returns it along with these.
inline constexpr std::string_view tileFocus = "remote.monitor.tile-focus";
inline constexpr std::string_view tileBlackScreen = "remote.monitor.tile-black-screen";
inline constexpr std::string_view tileLiveToggle = "remote.monitor.tile-live-toggle";
inline constexpr std::string_view tilePicture = "remote.monitor.tile-picture";
}  // namespace Monitor

namespace Controls {
inline constexpr std::string_view connect = "remote.controls.connect";
inline constexpr std::string_view offline = "remote.controls.offline";
inline constexpr std::string_view section = "remote.controls.section";
// Also the start of keyboardClicks, so an exact match is needed to get this one alone.
// stopKeyboard has the word at its end and is not found by the prefix.
inline constexpr std::string_view keyboard = "remote.controls.keyboard";
inline constexpr std::string_view touch = "remote.controls.touch";
inline constexpr std::string_view sound = "remote.controls.sound";
inline constexpr std::string_view keyboardClicks = "remote.controls.keyboard-clicks";
inline constexpr std::string_view brightness = "remote.controls.brightness";
inline constexpr std::string_view stopKeyboard = "remote.controls.stop-keyboard";
inline constexpr std::string_view gradingReset = "remote.controls.grading-reset";
// Declared after gradingReset although its text is the shorter start of that one. A prefix search
// for it therefore returns two controls.
inline constexpr std::string_view grading = "remote.controls.grading";
inline constexpr std::string_view textSmaller = "remote.controls.text-smaller";
inline constexpr std::string_view textLarger = "remote.controls.text-larger";
// Roster, Monitor and Dock spell their constants with "black-screen", so a text search for that
// term passes this one by.
inline constexpr std::string_view blackout = "remote.controls.blackout";
// One control in the Controls group, not the start of the VFX group, whose texts begin with
// "remote.vfx.".
inline constexpr std::string_view vfx = "remote.controls.vfx";
}  // namespace Controls

namespace VFX {
// The pane part is "vfx" in one piece. Giving kebabCase the name "VFX" would, by its rule of one
// hyphen for each capital, make "v-f-x", so the pane part cannot be derived that way.
inline constexpr std::string_view markers = "remote.vfx.markers";
inline constexpr std::string_view proximity = "remote.vfx.proximity";
inline constexpr std::string_view background = "remote.vfx.background";
inline constexpr std::string_view backgroundColor = "remote.vfx.background-color";
// A prefix of markers, markerColor and markerSize as well. Only an exact match, or the text with a
// full stop for joined items, picks out this one.
inline constexpr std::string_view marker = "remote.vfx.marker";
inline constexpr std::string_view markerColor = "remote.vfx.marker-color";
inline constexpr std::string_view markerSize = "remote.vfx.marker-size";
}  // namespace VFX

namespace Dock {
// The container is Window::dock; its text is the shared start of this group.
inline constexpr std::string_view status = "remote.dock.status";
inline constexpr std::string_view keysPaused = "remote.dock.keys-paused";
inline constexpr std::string_view notice = "remote.dock.notice";
inline constexpr std::string_view nextBeats = "remote.dock.next-beats";
// Differs from nextBeats by the last letter alone, so a slip between them compiles and finds
// another control.
inline constexpr std::string_view nextBeat = "remote.dock.next-beat";
// A prefix of the banner's text below, but checkBlackScreenPhones has the words in the middle and
// is missed by such a search.
inline constexpr std::string_view blackScreen = "remote.dock.black-screen";
inline constexpr std::string_view skip = "remote.dock.skip";
inline constexpr std::string_view reset = "remote.dock.reset";
// TransportPad has a back too. The names are the same in C++, the texts are not.
inline constexpr std::string_view back = "remote.dock.back";
inline constexpr std::string_view go = "remote.dock.go";
inline constexpr std::string_view results = "remote.dock.results";
// Singular, like pressResult, and not an extension of results above: neither text starts with the
// other.
inline constexpr std::string_view takeResult = "remote.dock.take-result";
inline constexpr std::string_view pressResult = "remote.dock.press-result";
inline constexpr std::string_view blackScreenBanner = "remote.dock.black-screen-banner";
inline constexpr std::string_view checkBlackScreenPhones = "remote.dock.check-black-screen-phones";
// Resume and pause have separate identifiers, so a script has to look for the one it wants and
// cannot rely on a single name for both.
inline constexpr std::string_view routeResume = "remote.dock.route-resume";
inline constexpr std::string_view routePause = "remote.dock.route-pause";
inline constexpr std::string_view routeProgress = "remote.dock.route-progress";
inline constexpr std::string_view routeSpeed = "remote.dock.route-speed";
}  // namespace Dock

namespace HoldToConfirm {
// Under "hold-to-confirm" and not under a pane that might show it, so a search limited to one
// pane's start does not return it.
inline constexpr std::string_view hint = "remote.hold-to-confirm.hint";
}  // namespace HoldToConfirm

namespace TransportPad {
inline constexpr std::string_view back = "remote.transport-pad.back";
inline constexpr std::string_view position = "remote.transport-pad.position";
// The last constant, and so the last row of the table. A group added below it belongs at the
// table's end to keep the declared order.
inline constexpr std::string_view forward = "remote.transport-pad.forward";
}  // namespace TransportPad

// Every identifier above, with the name of its pane's namespace, in declaration order.
inline constexpr std::array<Entry, 139> all{{
    {"Window", Window::surface},
    {"Window", Window::toolbar},
    {"Window", Window::panels},
    {"Window", Window::bottomGroup},
    {"Window", Window::dockDivider},
    {"Window", Window::dock},
    {"Window", Window::monitor},
    {"Window", Window::announcement},
    {"MenuBar", MenuBar::panelsItem},
    {"Toolbar", Toolbar::connectAll},
    {"Toolbar", Toolbar::playersAndBeats},
    {"Toolbar", Toolbar::liveMonitor},
    {"Toolbar", Toolbar::controls},
    {"Toolbar", Toolbar::connection},
    {"Panel", Panel::playersAndBeats},
    {"Panel", Panel::liveMonitor},
    {"Panel", Panel::controls},
    {"Placeholder", Placeholder::playersAndBeats},
    {"Placeholder", Placeholder::liveMonitor},
    {"Placeholder", Placeholder::controls},
    {"Placeholder", Placeholder::dock},
    {"Placeholder", Placeholder::approvalBanner},
    {"Placeholder", Placeholder::connectionPill},
    {"Connection", Connection::errorBanner},
    {"Connection", Connection::errorBannerSymbol},
    {"Connection", Connection::errorBannerDismiss},
    {"Connection", Connection::popover},
    {"Connection", Connection::title},
    {"Connection", Connection::detail},
    {"Connection", Connection::lastAttempt},
    {"Connection", Connection::reconnect},
    {"Connection", Connection::copyDiagnostics},
    {"Connection", Connection::diagnostics},
    {"Connection", Connection::diagnosticLine},
    {"Connection", Connection::pendingApprovals},
    {"Connection", Connection::joinRequest},
    {"Connection", Connection::relayRoom},
    {"Connection", Connection::relayStatus},
    {"Connection", Connection::routeChip},
    {"Connection", Connection::createRelayRoom},
    {"Connection", Connection::roomCode},
    {"Connection", Connection::roomExpiry},
    {"Connection", Connection::endRoom},
    {"Connection", Connection::joinedDevice},
    {"Connection", Connection::approvalBanner},
    {"Connection", Connection::reviewApprovals},
    {"Connection", Connection::joinRequestBanner},
    {"Connection", Connection::joinApprove},
    {"Connection", Connection::joinDeny},
    {"Connection", Connection::joinApproveBanner},
    {"Connection", Connection::joinDenyBanner},
    {"Roster", Roster::tabPicker},
    {"Roster", Roster::search},
    {"Roster", Roster::clearSearch},
    {"Roster", Roster::filter},
    {"Roster", Roster::localNetworkBlocked},
    {"Roster", Roster::deviceRow},
    {"Roster", Roster::deviceControl},
    {"Roster", Roster::deviceBlackScreen},
    {"Roster", Roster::deviceBeats},
    {"Roster", Roster::deviceActionRename},
    {"Roster", Roster::deviceActionRelease},
    {"Roster", Roster::deviceActions},
    {"Roster", Roster::deviceActionRemoveOffline},
    {"Roster", Roster::rescan},
    {"Rundown", Rundown::beatRow},
    {"Rundown", Rundown::cueAsNext},
    {"RenamePlayer", RenamePlayer::name},
    {"RenamePlayer", RenamePlayer::cancel},
    {"RenamePlayer", RenamePlayer::save},
    {"Groups", Groups::create},
    {"Groups", Groups::groupDisclosure},
    {"Groups", Groups::groupRecall},
    {"Groups", Groups::groupEdit},
    {"Groups", Groups::groupDelete},
    {"Groups", Groups::confirmDelete},
    {"Groups", Groups::undoDelete},
    {"Groups", Groups::deleteUnreadable},
    {"GroupEditor", GroupEditor::name},
    {"GroupEditor", GroupEditor::member},
    {"GroupEditor", GroupEditor::cancel},
    {"GroupEditor", GroupEditor::save},
    {"Welcome", Welcome::rescan},
    {"Welcome", Welcome::help},
    {"Monitor", Monitor::grid},
    {"Monitor", Monitor::tileSize},
    {"Monitor", Monitor::connect},
    {"Monitor", Monitor::start},
    {"Monitor", Monitor::frozenTitle},
    {"Monitor", Monitor::placeholderBeat},
    {"Monitor", Monitor::tileFocus},
    {"Monitor", Monitor::tileBlackScreen},
    {"Monitor", Monitor::tileLiveToggle},
    {"Monitor", Monitor::tilePicture},
    {"Controls", Controls::connect},
    {"Controls", Controls::offline},
    {"Controls", Controls::section},
    {"Controls", Controls::keyboard},
    {"Controls", Controls::touch},
    {"Controls", Controls::sound},
    {"Controls", Controls::keyboardClicks},
    {"Controls", Controls::brightness},
    {"Controls", Controls::stopKeyboard},
    {"Controls", Controls::gradingReset},
    {"Controls", Controls::grading},
    {"Controls", Controls::textSmaller},
    {"Controls", Controls::textLarger},
    {"Controls", Controls::blackout},
    {"Controls", Controls::vfx},
    {"VFX", VFX::markers},
    {"VFX", VFX::proximity},
    {"VFX", VFX::background},
    {"VFX", VFX::backgroundColor},
    {"VFX", VFX::marker},
    {"VFX", VFX::markerColor},
    {"VFX", VFX::markerSize},
    {"Dock", Dock::status},
    {"Dock", Dock::keysPaused},
    {"Dock", Dock::notice},
    {"Dock", Dock::nextBeats},
    {"Dock", Dock::nextBeat},
    {"Dock", Dock::blackScreen},
    {"Dock", Dock::skip},
    {"Dock", Dock::reset},
    {"Dock", Dock::back},
    {"Dock", Dock::go},
    {"Dock", Dock::results},
    {"Dock", Dock::takeResult},
    {"Dock", Dock::pressResult},
    {"Dock", Dock::blackScreenBanner},
    {"Dock", Dock::checkBlackScreenPhones},
    {"Dock", Dock::routeResume},
    {"Dock", Dock::routePause},
    {"Dock", Dock::routeProgress},
    {"Dock", Dock::routeSpeed},
    {"HoldToConfirm", HoldToConfirm::hint},
    {"TransportPad", TransportPad::back},
    {"TransportPad", TransportPad::position},
    {"TransportPad", TransportPad::forward},
}};

// The base, a full stop and the item key, letter case unchanged.
std::string join(std::string_view base, std::string_view itemKey);
// A lowerCamelCase name in kebab case: each upper-case character (a grapheme
// cluster) becomes a hyphen and its lower-case form, without a leading hyphen.
std::string kebabCase(std::string_view name);

}  // namespace RemoteAXID
}  // namespace vesk
