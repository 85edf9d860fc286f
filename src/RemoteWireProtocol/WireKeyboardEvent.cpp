/*
 * Converts modifier sets and key events to and from JSON, and builds events from raw key text.
 * Only make cleans the key; fromJSON takes any string as it comes.
 */
#include "RemoteWireProtocol/WireKeyboardEvent.hpp"

#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireText.hpp"

namespace vesk {

WireJSONValue WireKeyModifiers::toJSON() const {
    return rawValue_;
}

Expected<WireKeyModifiers, WireDecodingError> WireKeyModifiers::fromJSON(const WireJSONValue& value) {
    const std::optional<std::int64_t> raw = WireJSONReader::integer(value);
    // The path is empty because the reader calling this puts the member's key in its place.
    if (!raw) return Unexpected(WireDecodingError{"", "expected integer"});
    // The constructor masks the integer: 19 becomes 3, shift and control, and -1 becomes 15, all
    // four.
    return WireKeyModifiers(*raw);
}

std::optional<WireKeyboardEvent> WireKeyboardEvent::make(std::string_view key, WireKeyModifiers modifiers,
                                                         bool isKeyDown) {
    // The space bar's text is all whitespace, which cleaning would trim away.
    std::optional<std::string> text = key == spaceKey ? std::string(spaceKey) : WireText::sanitize(key, 32);
    if (!text) return std::nullopt;
    return WireKeyboardEvent{.key = std::move(*text), .modifiers = modifiers, .isKeyDown = isKeyDown};
}

WireJSONValue WireKeyboardEvent::toJSON() const {
    return WireJSONObject{{"key", key}, {"modifiers", modifiers.toJSON()}, {"isKeyDown", isKeyDown}};
}

Expected<WireKeyboardEvent, WireDecodingError> WireKeyboardEvent::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireKeyboardEvent event;
    // Read in the object's key order, so a body with just these members is matched by the reader's
    // inline check without a search.
    reader.read("isKeyDown", event.isKeyDown);
    reader.read("key", event.key);
    reader.read("modifiers", event.modifiers);
    return reader.finish(std::move(event));
}

}  // namespace vesk
