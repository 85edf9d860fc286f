/*
 * Builds, writes and reads the state a phone reports about itself, along with the declined beat it
 * may be holding. A sender passes its members through make, which brings them within the wire's
 * limits, and then toJSON gathers them into an object, leaving out the optional ones that are
 * absent. On the other side fromJSON pulls the same keys back through a reader and gives either
 * the whole value or a decoding error. Writer and reader name the members in the same key order,
 * so a new member needs a line at the same place in both.
 */
#include "RemoteWireProtocol/WireState.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// The two limits belong together: 4096 beats are numbered 0 to 4095.
constexpr std::int64_t maxBeatIndex = 4095;
constexpr std::int64_t maxBeatCount = 4096;
constexpr std::int64_t maxStateSeq = 9007199254740991;  // 2^53 - 1, the largest exact JSON integer
// The caps on texts count bytes, so a text outside ASCII reaches them with fewer characters.
constexpr std::int64_t deviceNameBytes = 64;
constexpr std::int64_t noticeBytes = 120;

// Absent text stays absent, and text for which sanitize gives no result becomes absent too, so
// callers need no check of their own.
std::optional<std::string> cleaned(const std::optional<std::string>& text, std::int64_t maxBytes) {
    if (!text) return std::nullopt;
    return WireText::sanitize(*text, maxBytes);
}

// The key as a view, so that a literal's length is known where it is written
// rather than counted on every call.
template <typename T>
void putOptional(std::vector<WireJSONMember>& members, std::string_view key, const std::optional<T>& value) {
    // An absent value leaves its key out altogether; no null is written.
    if (!value) return;
    // An enum goes out as its name, so WireTakeState::sheetOpen becomes "sheetOpen".
    if constexpr (std::is_enum_v<T>) {
        // The string type is a class as well but has no toJSON, hence its exclusion from the next
        // branch; it falls through to the last one with the numbers and booleans.
        members.push_back({std::string(key), rawValue(*value)});
    } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
        members.push_back({std::string(key), value->toJSON()});
    } else {
        members.push_back({std::string(key), *value});
    }
}

}  // namespace

WireHeldDecline WireHeldDecline::make(std::string beatId, std::int64_t beatIndex, WireDecline reason) {
    // An index of 5000 becomes 4095 and -1 becomes 0: unlike the state's own beatIndex, a held
    // decline has no value for "no beat".
    return WireHeldDecline{std::move(beatId), WireClamping::clamp(beatIndex, 0, maxBeatIndex), std::move(reason)};
}

WireJSONValue WireHeldDecline::toJSON() const {
    return WireJSONObject{{"beatId", beatId}, {"beatIndex", beatIndex}, {"reason", reason.toJSON()}};
}

Expected<WireHeldDecline, WireDecodingError> WireHeldDecline::fromJSON(const WireJSONValue& value) {
    // The reads are not checked one by one; finish at the end decides between the filled value and
    // an error.
    WireJSONReader reader(value);
    WireHeldDecline decline;
    reader.read("beatId", decline.beatId);
    reader.read("beatIndex", decline.beatIndex);
    reader.read("reason", decline.reason);
    return reader.finish(std::move(decline));
}

WireState WireState::make(WireState members) {
    // Works on its own copy, so members without a limit pass through untouched.
    WireState state = std::move(members);
    state.stateSeq = WireClamping::clamp(state.stateSeq, 0, maxStateSeq);
    // The device name is required on the wire, so it gets a fallback where the optional texts
    // below simply become absent.
    state.deviceName = WireText::sanitize(state.deviceName, deviceNameBytes).value_or("Vesk");
    state.sceneName = cleaned(state.sceneName, noticeBytes);
    state.actorTapRefusal = cleaned(state.actorTapRefusal, noticeBytes);
    state.interruptedRingNotice = cleaned(state.interruptedRingNotice, noticeBytes);
    // The range starts at -1, not 0, to keep the mark for no current beat.
    state.beatIndex = WireClamping::clamp(state.beatIndex, -1, maxBeatIndex);
    if (state.beatCount) state.beatCount = WireClamping::clamp(*state.beatCount, 0, maxBeatCount);
    // Dropped, not clamped: 250 becomes absent rather than 200, while 100 and 200 themselves are
    // kept.
    if (state.textSizePercent && (*state.textSizePercent < 100 || *state.textSizePercent > 200)) {
        state.textSizePercent = std::nullopt;
    }
    if (state.recordFrameRate) {
        const auto& rates = WireTakeRecording::frameRates;
        // The rate must equal a listed one exactly; a value merely close to one is dropped.
        if (std::find(rates.begin(), rates.end(), *state.recordFrameRate) == rates.end()) {
            state.recordFrameRate = std::nullopt;
        }
    }
    if (state.batteryLevel) {
        // Tested before clamping, because std::clamp would hand a NaN back unchanged and turn
        // positive infinity into a full battery.
        if (std::isfinite(*state.batteryLevel)) {
            state.batteryLevel = std::clamp(*state.batteryLevel, 0.0, 1.0);
        } else {
            state.batteryLevel = std::nullopt;
        }
    }
    state.brightness = WireClamping::clamp(state.brightness, 0, 1, 1);
    return state;
}

WireJSONObject WireState::toJSON() const {
    // Gathered in key order, so that the object takes them as they come;
    // the frame's "type" goes in between timelineRevision and vfxMarks.
    std::vector<WireJSONMember> object;
    // Room for the 32 members below and one more, so that gathering them does not reallocate.
    object.reserve(33);
    putOptional(object, "actorTapRefusal", actorTapRefusal);
    putOptional(object, "batteryLevel", batteryLevel);
    putOptional(object, "beatCount", beatCount);
    // Members added with push_back are written in every state, even at their defaults; fromJSON
    // reads exactly these with read and the others with readOptional.
    object.push_back({"beatIndex", beatIndex});
    object.push_back({"brightness", brightness});
    object.push_back({"colorGrading", colorGrading.toJSON()});
    putOptional(object, "currentBeatId", currentBeatId);
    object.push_back({"deviceName", deviceName});
    putOptional(object, "hasAdvancedFromSceneStart", hasAdvancedFromSceneStart);
    putOptional(object, "heldDecline", heldDecline);
    putOptional(object, "inRemoteMode", inRemoteMode);
    putOptional(object, "interruptedRingNotice", interruptedRingNotice);
    object.push_back({"isBlackOverlay", isBlackOverlay});
    object.push_back({"isBlackScreen", isBlackScreen});
    putOptional(object, "isCharging", isCharging);
    object.push_back({"isMuted", isMuted});
    object.push_back({"isVFXMode", isVFXMode});
    putOptional(object, "keyboardClicks", keyboardClicks);
    putOptional(object, "maps", maps);
    putOptional(object, "nextBeatId", nextBeatId);
    putOptional(object, "recordFrameRate", recordFrameRate);
    putOptional(object, "sceneName", sceneName);
    object.push_back({"stateSeq", stateSeq});
    putOptional(object, "step", step);
    putOptional(object, "streamSettings", streamSettings);
    object.push_back({"surface", surface});
    putOptional(object, "takeID", takeID);
    putOptional(object, "takeState", takeState);
    putOptional(object, "textSizePercent", textSizePercent);
    putOptional(object, "timelineRevision", timelineRevision);
    putOptional(object, "vfxMarks", vfxMarks);
    putOptional(object, "vfxSettings", vfxSettings);
    return WireJSONObject(std::move(object));
}

Expected<WireState, WireDecodingError> WireState::fromJSON(const WireJSONValue& value) {
    // Read in key order, the order the members sit in, so that each is found
    // right after the one before.
    WireJSONReader reader(value);
    // Starts from the defaults, so an optional member that is not in the body stays absent.
    WireState state;
    reader.readOptional("actorTapRefusal", state.actorTapRefusal);
    reader.readOptional("batteryLevel", state.batteryLevel);
    reader.readOptional("beatCount", state.beatCount);
    reader.read("beatIndex", state.beatIndex);
    reader.read("brightness", state.brightness);
    reader.read("colorGrading", state.colorGrading);
    reader.readOptional("currentBeatId", state.currentBeatId);
    reader.read("deviceName", state.deviceName);
    reader.readOptional("hasAdvancedFromSceneStart", state.hasAdvancedFromSceneStart);
    reader.readOptional("heldDecline", state.heldDecline);
    reader.readOptional("inRemoteMode", state.inRemoteMode);
    reader.readOptional("interruptedRingNotice", state.interruptedRingNotice);
    reader.read("isBlackOverlay", state.isBlackOverlay);
    reader.read("isBlackScreen", state.isBlackScreen);
    reader.readOptional("isCharging", state.isCharging);
    reader.read("isMuted", state.isMuted);
    reader.read("isVFXMode", state.isVFXMode);
    reader.readOptional("keyboardClicks", state.keyboardClicks);
    reader.readOptional("maps", state.maps);
    reader.readOptional("nextBeatId", state.nextBeatId);
    reader.readOptional("recordFrameRate", state.recordFrameRate);
    reader.readOptional("sceneName", state.sceneName);
    reader.read("stateSeq", state.stateSeq);
    reader.readOptional("step", state.step);
    reader.readOptional("streamSettings", state.streamSettings);
    reader.read("surface", state.surface);
    reader.readOptional("takeID", state.takeID);
    reader.readOptional("takeState", state.takeState);
    reader.readOptional("textSizePercent", state.textSizePercent);
    reader.readOptional("timelineRevision", state.timelineRevision);
    reader.readOptional("vfxMarks", state.vfxMarks);
    reader.readOptional("vfxSettings", state.vfxSettings);
    // Values are returned as read, without a pass through make.
    return reader.finish(std::move(state));
}

}  // namespace vesk
