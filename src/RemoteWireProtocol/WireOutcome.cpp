/*
 * Builds, compares and checks the answers a phone gives to commands, and carries them to and from
 * JSON. Rejections and declines share the same cleaning and JSON helpers, since both are a code
 * with a detail text. An outcome's kind comes from the variant alternative it holds, and both the
 * JSON form and the permission check start from that kind. Which kinds a command allows is read
 * from the command schema once and kept in a table.
 */
#include "RemoteWireProtocol/WireOutcome.hpp"

#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireText.hpp"
#include "RemoteWireProtocol/WireTextEquivalence.hpp"

#include <utility>

namespace vesk {
namespace {

constexpr std::int64_t detailMaxBytes = 200;

std::string keyText(WireOutcome::Key key) {
    return std::string(rawValue(key));
}

template <typename Code>
std::string cleanedDetail(Code code, std::string_view detail) {
    // An empty optional from sanitize selects the fallback, so a busy rejection whose text cleans
    // away to nothing carries the detail "busy".
    std::optional<std::string> text = WireText::sanitize(detail, detailMaxBytes);
    return text ? std::move(*text) : std::string(rawValue(code));
}

// Works for any type with a code that has wire names and a detail, which is what lets
// WireRejection and WireDecline share one JSON shape.
template <typename Reason>
WireJSONValue reasonJSON(const Reason& reason) {
    return WireJSONObject{{"code", rawValue(reason.code)}, {"detail", reason.detail}};
}

template <typename Reason>
Expected<Reason, WireDecodingError> reasonFromJSON(const WireJSONValue& value) {
    // Failures collect in the reader instead of being returned by each read, so finish must come
    // last: it turns the filled value or the failure into the result.
    WireJSONReader reader(value);
    Reason reason;
    reader.read("code", reason.code);
    reader.read("detail", reason.detail);
    return reader.finish(std::move(reason));
}

}  // namespace

WireRejection WireRejection::make(Code code, std::string_view detail) {
    return WireRejection{code, cleanedDetail(code, detail)};
}

const WireRejection& WireRejection::busy() {
    // Built on the first call and shared by every later one, so callers get a reference that stays
    // valid and the text is cleaned only once.
    static const WireRejection rejection = make(Code::busy, "Phone busy — try again");
    return rejection;
}

WireJSONValue WireRejection::toJSON() const {
    return reasonJSON(*this);
}

Expected<WireRejection, WireDecodingError> WireRejection::fromJSON(const WireJSONValue& value) {
    return reasonFromJSON<WireRejection>(value);
}

bool operator==(const WireRejection& a, const WireRejection& b) {
    return a.code == b.code && WireTextEquivalence::equivalent(a.detail, b.detail);
}

WireDecline WireDecline::make(Code code, std::string_view detail) {
    return WireDecline{code, cleanedDetail(code, detail)};
}

WireJSONValue WireDecline::toJSON() const {
    return reasonJSON(*this);
}

Expected<WireDecline, WireDecodingError> WireDecline::fromJSON(const WireJSONValue& value) {
    return reasonFromJSON<WireDecline>(value);
}

bool operator==(const WireDecline& a, const WireDecline& b) {
    return a.code == b.code && WireTextEquivalence::equivalent(a.detail, b.detail);
}

WireJSONValue WireBeatPosition::toJSON() const {
    WireJSONObject object{{"timelineRevision", timelineRevision}, {"step", step}};
    // An absent optional leaves its key out of the object altogether, and fromJSON reads the same
    // three keys as optional ones.
    if (currentBeatId) object.set("currentBeatId", *currentBeatId);
    if (nextBeatId) object.set("nextBeatId", *nextBeatId);
    if (didSkip) object.set("didSkip", *didSkip);
    return object;
}

Expected<WireBeatPosition, WireDecodingError> WireBeatPosition::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireBeatPosition position;
    reader.readOptional("currentBeatId", position.currentBeatId);
    reader.readOptional("didSkip", position.didSkip);
    reader.readOptional("nextBeatId", position.nextBeatId);
    reader.read("step", position.step);
    reader.read("timelineRevision", position.timelineRevision);
    return reader.finish(std::move(position));
}

// Written out because a defaulted comparison would compare the strings byte by byte, and two
// canonically equivalent ids would then differ.
bool operator==(const WireBeatPosition& a, const WireBeatPosition& b) {
    return WireTextEquivalence::equivalent(a.timelineRevision, b.timelineRevision) && a.step == b.step &&
           WireTextEquivalence::bothAbsentOrEquivalent(a.currentBeatId, b.currentBeatId) &&
           WireTextEquivalence::bothAbsentOrEquivalent(a.nextBeatId, b.nextBeatId) && a.didSkip == b.didSkip;
}

bool operator==(const WireOutcome::Declined& a, const WireOutcome::Declined& b) {
    return WireTextEquivalence::equivalent(a.beatId, b.beatId) && a.reason == b.reason;
}

WireOutcomeKind WireOutcome::kind() const {
    // One overload per alternative and no catch-all, so adding an alternative to the variant stops
    // the build here until it is given a kind.
    struct KindOf {
        WireOutcomeKind operator()(const Applied&) const { return WireOutcomeKind::applied; }
        WireOutcomeKind operator()(const Rejected&) const { return WireOutcomeKind::rejected; }
        WireOutcomeKind operator()(const Declined&) const { return WireOutcomeKind::declined; }
    };
    return std::visit(KindOf{}, value);
}

WireOutcome WireOutcome::rejected(WireRejection::Code code, std::string_view detail) {
    return WireOutcome{Rejected{WireRejection::make(code, detail)}};
}

bool WireOutcome::permittedForKind(WireCommandKind commandKind) const {
    // Looks up both halves of the rule for this command kind and leaves the decision to
    // permittedBy, which extension variants can use with their own values.
    return permittedBy(permittedOutcomes(commandKind), movesBeat(commandKind));
}

bool WireOutcome::permittedBy(const std::set<WireOutcomeKind>& kinds, bool movesBeat) const {
    if (!kinds.contains(kind())) return false;
    // The equality works both ways: an applied answer fails if the position is missing when the
    // beat moves, and also if one is present when it does not. Rejected and declined answers have
    // no position and pass on their kind alone.
    if (const Applied* applied = std::get_if<Applied>(&value)) return applied->position.has_value() == movesBeat;
    return true;
}

WireJSONValue WireOutcome::toJSON() const {
    struct Writer {
        // Held by reference so that each overload adds its keys to the object toJSON returns; that
        // object therefore has to exist before the visit.
        WireJSONObject& object;
        void operator()(const Applied& c) const {
            // An applied answer without a position is written as the kind alone.
            if (c.position) object.set(keyText(Key::position), c.position->toJSON());
        }
        void operator()(const Rejected& c) const { object.set(keyText(Key::reason), c.rejection.toJSON()); }
        void operator()(const Declined& c) const {
            object.set(keyText(Key::beatId), c.beatId);
            object.set(keyText(Key::reason), c.reason.toJSON());
        }
    };
    WireJSONObject object{{keyText(Key::kind), rawValue(kind())}};
    std::visit(Writer{object}, value);
    return object;
}

Expected<WireOutcome, WireDecodingError> WireOutcome::fromJSON(const WireJSONValue& json) {
    WireJSONReader reader(json);
    WireOutcomeKind kind = WireOutcomeKind::applied;
    reader.read(rawValue(Key::kind), kind);
    // The kind decides which keys are read next, so a failure has to stop here. Going on would use
    // the initial value and decode a broken kind as applied.
    if (reader.failure()) return Unexpected(*reader.failure());
    switch (kind) {
        case WireOutcomeKind::applied: {
            Applied applied;
            reader.readOptional(rawValue(Key::position), applied.position);
            return reader.finish(WireOutcome{std::move(applied)});
        }
        case WireOutcomeKind::rejected: {
            Rejected rejected;
            reader.read(rawValue(Key::reason), rejected.rejection);
            return reader.finish(WireOutcome{std::move(rejected)});
        }
        case WireOutcomeKind::declined: {
            Declined declined;
            reader.read(rawValue(Key::beatId), declined.beatId);
            reader.read(rawValue(Key::reason), declined.reason);
            return reader.finish(WireOutcome{std::move(declined)});
        }
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration; it also gives the function a result on every path.
    return Unexpected(WireDecodingError{keyText(Key::kind), "unknown value"});
}

const std::set<WireOutcomeKind>& permittedOutcomes(WireCommandKind kind) {
    // Filled by a lambda on first use, then only read, so the returned references stay valid for
    // the rest of the program.
    static const auto table = [] {
        std::array<std::set<WireOutcomeKind>, allCases<WireCommandKind>().size()> sets;
        for (WireCommandKind each : allCases<WireCommandKind>()) {
            const WireSchema::Variant* variant = commandSchemaVariant(each);
            // A kind with no schema variant keeps its empty set, and permittedBy then refuses
            // every outcome for it.
            if (variant == nullptr) continue;
            for (const std::string& name : variant->outcomes) {
                // Names that match no outcome kind are skipped and add nothing to the set.
                if (const auto outcome = fromRawValue<WireOutcomeKind>(name)) {
                    sets[static_cast<std::size_t>(each)].insert(*outcome);
                }
            }
        }
        return sets;
    }();
    // The enumerator's value is the index, matching how the loop above filled the array.
    return table[static_cast<std::size_t>(kind)];
}

}  // namespace vesk
