/*
 * Chooses which recent commands a roster row shows and gives each one its words and tone.
 * visibleRecords() picks one or two records, and title() and tone() then describe a record
 * independently of its neighbours. The choice of records and the tone share one test for what a
 * problem is, and both except refusals where there was nothing to do.
 */
#include "RemoteSurfaceModel/Presentation/RemoteCommandRowPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemotePressKind.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"

#include <variant>

namespace vesk {

namespace {

bool commandRowIsProblem(const CommandRecord& record) {
    const auto& state = record.state.value;
    // Unknown counts as a problem alongside the two refusals, so a command without a known outcome
    // also asks for attention.
    return std::holds_alternative<CommandReceiptState::Declined>(state) ||
           std::holds_alternative<CommandReceiptState::Rejected>(state) ||
           std::holds_alternative<CommandReceiptState::Unknown>(state);
}

std::string commandRowBaseVerb(const CommandRecord& record) {
    // A record without a known kind shows its extension kind as it stands, or "Command" if it has
    // none.
    if (!record.kind) return record.extensionKind.value_or("Command");
    return RemoteCommandRowPresentation::verb(*record.kind);
}

}  // namespace

std::vector<CommandRecord> RemoteCommandRowPresentation::visibleRecords(const std::vector<CommandRecord>& records) {
    if (records.empty()) return {};
    const CommandRecord& newest = records.back();
    // A settled newest record stands alone, whatever happened before it.
    if (!newest.state.isPending()) return {newest};
    // Walks back from the second newest record, passing over pending ones, and lets the first
    // settled record decide. Rejected, pending, pending gives the rejected one and the newest;
    // rejected, applied, pending gives only the newest, because the later success ends the search.
    // With a single record the loop does not run.
    for (auto it = records.rbegin() + 1; it != records.rend(); ++it) {
        if (it->state.isPending()) continue;
        // The older record goes first, which keeps the oldest-first order of the input.
        if (commandRowIsProblem(*it) && !it->isNothingToDoRefusal()) return {*it, newest};
        break;
    }
    return {newest};
}

std::string RemoteCommandRowPresentation::title(const CommandRecord& record) {
    // A skip has its own wording and returns before the outcome text is asked for.
    if (RemotePressPresentation::isSkipped(record)) return commandRowBaseVerb(record) + ": Skipped declined beat";
    std::string name = commandRowBaseVerb(record);
    if (record.request) {
        // The kind alone gives only "Screen"; the payload tells which way the screen was switched.
        // A record without its request keeps "Screen".
        if (const auto* black = std::get_if<WireCommand::BlackScreen>(&record.request->command.payload)) {
            name = remotePressVerb(black->enabled ? RemotePressKind::blackOut : RemotePressKind::showScreen);
        }
    }
    return name + ": " + record.outcomeText();
}

// Verbs that also exist as presses come from remotePressVerb(), so both places use the same words.
// Related kinds may share one word, as the stream kinds do with "Monitor".
std::string RemoteCommandRowPresentation::verb(WireCommandKind kind) {
    switch (kind) {
        case WireCommandKind::go:
            return std::string(remotePressVerb(RemotePressKind::go));
        case WireCommandKind::stepBack:
            return std::string(remotePressVerb(RemotePressKind::back));
        case WireCommandKind::reset:
            return std::string(remotePressVerb(RemotePressKind::restart));
        case WireCommandKind::jump:
            return "Jump";
        case WireCommandKind::skip:
            return std::string(remotePressVerb(RemotePressKind::skip));
        case WireCommandKind::resync:
            return "Resync";
        case WireCommandKind::recordTake:
            return "Record Take";
        case WireCommandKind::finishTake:
            return "Finish Take";
        case WireCommandKind::setRecordFrameRate:
            return "Frame rate";
        case WireCommandKind::blackScreen:
            return "Screen";
        case WireCommandKind::setBrightness:
            return "Brightness";
        case WireCommandKind::setMute:
            return "Sound";
        case WireCommandKind::setKeyboardClicks:
            return "Keyboard Clicks";
        case WireCommandKind::setColorGrading:
            return "Color";
        case WireCommandKind::adjustTextScale:
            return "Text size";
        case WireCommandKind::setVFXMode:
        case WireCommandKind::setVFXSettings:
            return "VFX";
        case WireCommandKind::keyboard:
            return "Typing";
        case WireCommandKind::touch:
            return "Tap";
        case WireCommandKind::streamStart:
        case WireCommandKind::streamStop:
        case WireCommandKind::streamQuality:
            return "Monitor";
        case WireCommandKind::mapsPause:
        case WireCommandKind::mapsResume:
        case WireCommandKind::mapsSeek:
        case WireCommandKind::mapsSpeed:
            return "Maps";
        case WireCommandKind::setDisplayName:
            return "Rename";
        case WireCommandKind::setControlled:
            return "Checked";
    }
    return "Command";
}

RemoteCommandRowPresentation::Tone RemoteCommandRowPresentation::tone(const CommandRecord& record) {
    // Must come before the problem test, or a refusal with nothing to do could be painted as
    // needing attention.
    if (record.isNothingToDoRefusal()) return Tone::neutral;
    if (record.state.isPending()) return Tone::pending;
    if (commandRowIsProblem(record)) return Tone::attention;
    return Tone::ok;
}

}  // namespace vesk
