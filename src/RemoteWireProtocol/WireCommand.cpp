/*
 * Turns commands into JSON objects and back. Encoding visits the payload variant with
 * PayloadWriter, which emits the payload keys already sorted, and then slips "kind" in at its
 * sorted place. Decoding starts from "kind", since that decides which case readPayload builds and
 * which keys it asks for. One WireJSONReader is carried through a whole decode and holds the
 * failure, so the steps in between do not check each read. Beat targets have one writing and one
 * reading helper, shared by the target's own JSON form and the four commands that carry a target.
 */
#include "RemoteWireProtocol/WireCommand.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {
namespace {

using Key = WireCommand::Key;

std::string keyText(Key key) {
    return std::string(rawValue(key));
}

// A beat target's members, in key order.
void putTarget(std::vector<WireJSONMember>& members, const WireBeatTarget& target) {
    // 'B' sorts before 'S', so expectedBeatId comes ahead of expectedStep. Callers pass the
    // members on in this order without sorting them, so a new key must be put in at its sorted
    // place.
    members.push_back({keyText(Key::expectedBeatId), target.expectedBeatId});
    members.push_back({keyText(Key::expectedStep), target.expectedStep});
    members.push_back({keyText(Key::timelineRevision), target.timelineRevision});
}

// Reports nothing itself: a failed read stays with the caller's reader, so the target may be
// incomplete until finish has been asked.
void readTarget(WireJSONReader& reader, WireBeatTarget& target) {
    reader.read(rawValue(Key::expectedBeatId), target.expectedBeatId);
    reader.read(rawValue(Key::expectedStep), target.expectedStep);
    reader.read(rawValue(Key::timelineRevision), target.timelineRevision);
}

// Writes each case's payload keys, in key order; one overload per case, so a
// new case that is not written fails to compile.
struct PayloadWriter {
    // Refers to the caller's vector, which is why the const put below can still append, and why a
    // writer must not outlive that vector.
    std::vector<WireJSONMember>& members;

    void put(Key key, WireJSONValue value) const { members.push_back({keyText(key), std::move(value)}); }

    // The target is spread into the command object as three sibling keys; there is no nested
    // "target" object.
    void operator()(const WireCommand::Go& c) const { putTarget(members, c.target); }
    void operator()(const WireCommand::StepBack& c) const { putTarget(members, c.target); }
    void operator()(const WireCommand::Jump& c) const { putTarget(members, c.target); }
    void operator()(const WireCommand::Skip& c) const { putTarget(members, c.target); }
    void operator()(const WireCommand::Reset& c) const { put(Key::timelineRevision, c.timelineRevision); }
    void operator()(const WireCommand::RecordTake& c) const { put(Key::timelineRevision, c.timelineRevision); }
    void operator()(const WireCommand::FinishTake& c) const { put(Key::takeID, c.takeID); }
    void operator()(const WireCommand::SetRecordFrameRate& c) const { put(Key::frameRate, c.frameRate); }
    void operator()(const WireCommand::BlackScreen& c) const { put(Key::enabled, c.enabled); }
    void operator()(const WireCommand::SetBrightness& c) const { put(Key::level, c.level); }
    void operator()(const WireCommand::SetMute& c) const { put(Key::muted, c.muted); }
    void operator()(const WireCommand::SetKeyboardClicks& c) const { put(Key::enabled, c.enabled); }
    // Structured values bring their own toJSON and sit nested under a single key, unlike a beat
    // target.
    void operator()(const WireCommand::SetColorGrading& c) const { put(Key::grading, c.grading.toJSON()); }
    void operator()(const WireCommand::AdjustTextScale& c) const { put(Key::delta, c.delta); }
    void operator()(const WireCommand::SetVFXMode& c) const { put(Key::enabled, c.enabled); }
    void operator()(const WireCommand::SetVFXSettings& c) const { put(Key::settings, c.settings.toJSON()); }
    void operator()(const WireCommand::Keyboard& c) const { put(Key::event, c.event.toJSON()); }
    void operator()(const WireCommand::Touch& c) const { put(Key::gesture, c.gesture.toJSON()); }
    void operator()(const WireCommand::StreamQuality& c) const {
        // Sorted order, although the struct declares width first; toJSON relies on it when it
        // looks for the place of "kind".
        put(Key::fps, c.fps);
        put(Key::quality, c.quality);
        put(Key::width, c.width);
    }
    void operator()(const WireCommand::MapsSeek& c) const { put(Key::progress, c.progress); }
    void operator()(const WireCommand::MapsSpeed& c) const { put(Key::multiplier, c.multiplier); }
    void operator()(const WireCommand::SetDisplayName& c) const { put(Key::name, c.name); }
    void operator()(const WireCommand::SetControlled& c) const { put(Key::controlled, c.controlled); }
    // Cases without a payload still need an overload, or std::visit would not compile. They add no
    // member, so "kind" ends up alone in the object.
    void operator()(const WireCommand::Resync&) const {}
    void operator()(const WireCommand::StreamStart&) const {}
    void operator()(const WireCommand::StreamStop&) const {}
    void operator()(const WireCommand::MapsPause&) const {}
    void operator()(const WireCommand::MapsResume&) const {}
};

// The payload of one kind, read from the command object.
WireCommand::Payload readPayload(WireCommandKind kind, WireJSONReader& reader) {
    // Captures the reader by reference, so a failure inside a target reaches the same reader that
    // fromJSON finishes.
    const auto target = [&] {
        WireBeatTarget t;
        readTarget(reader, t);
        return t;
    };
    // The type of initial picks both what the reader decodes and what is returned. That is why the
    // calls below spell out 0.0 for a double and std::int64_t{0} for an integer: a plain 0 would
    // deduce int and ask for the wrong type.
    const auto field = [&]<typename T>(Key key, T initial) {
        reader.read(rawValue(key), initial);
        return initial;
    };
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a branch. Each branch has to return the case whose static kind equals its
    // label; otherwise a decoded command would encode again as a different kind.
    switch (kind) {
        case WireCommandKind::go:
            return WireCommand::Go{target()};
        case WireCommandKind::stepBack:
            return WireCommand::StepBack{target()};
        case WireCommandKind::jump:
            return WireCommand::Jump{target()};
        case WireCommandKind::skip:
            return WireCommand::Skip{target()};
        case WireCommandKind::reset:
            return WireCommand::Reset{field(Key::timelineRevision, std::string())};
        case WireCommandKind::recordTake:
            return WireCommand::RecordTake{field(Key::timelineRevision, std::string())};
        case WireCommandKind::finishTake:
            return WireCommand::FinishTake{field(Key::takeID, std::string())};
        case WireCommandKind::setRecordFrameRate:
            return WireCommand::SetRecordFrameRate{field(Key::frameRate, 0.0)};
        case WireCommandKind::blackScreen:
            return WireCommand::BlackScreen{field(Key::enabled, false)};
        case WireCommandKind::setBrightness:
            return WireCommand::SetBrightness{field(Key::level, 0.0)};
        case WireCommandKind::setMute:
            return WireCommand::SetMute{field(Key::muted, false)};
        case WireCommandKind::setKeyboardClicks:
            return WireCommand::SetKeyboardClicks{field(Key::enabled, false)};
        case WireCommandKind::setColorGrading:
            return WireCommand::SetColorGrading{field(Key::grading, WireColorGrading())};
        case WireCommandKind::adjustTextScale:
            return WireCommand::AdjustTextScale{field(Key::delta, std::int64_t{0})};
        case WireCommandKind::setVFXMode:
            return WireCommand::SetVFXMode{field(Key::enabled, false)};
        case WireCommandKind::setVFXSettings:
            return WireCommand::SetVFXSettings{field(Key::settings, WireVFXSettings())};
        case WireCommandKind::keyboard:
            return WireCommand::Keyboard{field(Key::event, WireKeyboardEvent())};
        case WireCommandKind::touch:
            return WireCommand::Touch{field(Key::gesture, WireGesture())};
        case WireCommandKind::streamQuality: {
            // The three values are looked up by name, so the order of these reads need not follow
            // the sorted order used for writing.
            WireCommand::StreamQuality quality;
            reader.read(rawValue(Key::width), quality.width);
            reader.read(rawValue(Key::fps), quality.fps);
            reader.read(rawValue(Key::quality), quality.quality);
            return quality;
        }
        case WireCommandKind::mapsSeek:
            return WireCommand::MapsSeek{field(Key::progress, 0.0)};
        case WireCommandKind::mapsSpeed:
            return WireCommand::MapsSpeed{field(Key::multiplier, 0.0)};
        case WireCommandKind::setDisplayName:
            return WireCommand::SetDisplayName{field(Key::name, std::string())};
        case WireCommandKind::setControlled:
            return WireCommand::SetControlled{field(Key::controlled, false)};
        case WireCommandKind::resync:
            return WireCommand::Resync{};
        case WireCommandKind::streamStart:
            return WireCommand::StreamStart{};
        case WireCommandKind::streamStop:
            return WireCommand::StreamStop{};
        case WireCommandKind::mapsPause:
            return WireCommand::MapsPause{};
        case WireCommandKind::mapsResume:
            return WireCommand::MapsResume{};
    }
    // Reached only by a kind value that matches no label above; it gives that path a return value.
    return WireCommand::Resync{};
}

}  // namespace

WireJSONValue WireBeatTarget::toJSON() const {
    std::vector<WireJSONMember> members;
    members.reserve(3);
    putTarget(members, *this);
    return WireJSONObject(std::move(members));
}

// Asks for all three keys before looking at the result; finish then gives back either the target
// or the error.
Expected<WireBeatTarget, WireDecodingError> WireBeatTarget::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireBeatTarget target;
    readTarget(reader, target);
    return reader.finish(std::move(target));
}

// The kind is derived from the case the variant holds, through that case's static constant.
// Nothing stores it separately, so kind and payload cannot disagree.
WireCommandKind WireCommand::kind() const {
    return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kind; }, payload);
}

std::optional<WireBeatTarget> WireCommand::beatTarget() const {
    // At most one of these matches, since a variant holds one case at a time. The target is
    // returned as a copy and stays valid when the command changes. A new case with a target must
    // be added here by hand: unlike PayloadWriter, this chain compiles without it.
    if (const auto* c = std::get_if<Go>(&payload)) return c->target;
    if (const auto* c = std::get_if<StepBack>(&payload)) return c->target;
    if (const auto* c = std::get_if<Jump>(&payload)) return c->target;
    if (const auto* c = std::get_if<Skip>(&payload)) return c->target;
    return std::nullopt;
}

std::optional<WireCommand> WireCommand::makeTouch(const WireGesture& gesture) {
    // Only the cancelled phase is turned away; a gesture in another phase is wrapped unchanged.
    if (gesture.phase() == WireGesture::Phase::cancelled) return std::nullopt;
    return WireCommand{Touch{gesture}};
}

WireJSONValue WireCommand::toJSON() const {
    // Room for the most keys a payload has and the kind, which goes in
    // among them where it sorts, so that the object takes them as they come.
    std::vector<WireJSONMember> members;
    members.reserve(4);
    std::visit(PayloadWriter{members}, payload);
    const std::string_view kindKey = rawValue(Key::kind);
    // Finds the first payload key that sorts after "kind". A go command has expectedBeatId,
    // expectedStep and timelineRevision, so "kind" becomes the third member; in streamQuality it
    // lands between fps and quality. When no key sorts after it, as with a lone "enabled" or an
    // empty payload, the search gives end() and the insert appends.
    const auto before = std::find_if(members.begin(), members.end(), [&](const WireJSONMember& member) {
        return WireCanonicalJSON::utf16Precedes(kindKey, member.key);
    });
    // The iterator is still valid because nothing has changed the vector since the search. Three
    // payload keys and "kind" fit the reserved four, so the insert only shifts members.
    members.insert(before, WireJSONMember{std::string(kindKey), rawValue(kind())});
    return WireJSONObject(std::move(members));
}

Expected<WireCommand, WireDecodingError> WireCommand::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireCommandKind kind = WireCommandKind::resync;
    reader.read(rawValue(Key::kind), kind);
    // Without a readable kind there is no telling which payload keys to expect. Going on would use
    // the resync placeholder and could pass the input off as a command it never named.
    if (reader.failure()) return Unexpected(*reader.failure());
    // Payload failures are not checked here; they stay in the reader until finish, which decides
    // whether the command is returned at all.
    WireCommand command{readPayload(kind, reader)};
    return reader.finish(std::move(command));
}

}  // namespace vesk
