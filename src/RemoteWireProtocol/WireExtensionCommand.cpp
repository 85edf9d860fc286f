/*
 * Moves extension commands and state bodies between wire JSON and records that hold a kind plus
 * canonical payload bytes. Reading takes the "kind" string out of the object and stores the whole
 * object as canonical bytes. Writing parses those bytes back and does not consult the kind field.
 * The request and state records place that value under "command" or "body" beside their plain
 * members, and hand a failure up instead of a partial record.
 */
#include "RemoteWireProtocol/WireExtensionCommand.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <utility>

namespace vesk {
namespace {

// A member that holds an extension command, written in its record's object.
Expected<void, WireDecodingError> setCommand(WireJSONObject& object, std::string_view key,
                                             const WireExtensionCommand& command) {
    auto value = command.toJSON();
    // The command's own error cannot know which member it sits in, so it is rebuilt under this
    // key: a bad payload in a state is reported at "body" with the problem "expected JSON".
    if (!value) return Unexpected(WireDecodingError{std::string(key), value.error().problem});
    object.set(std::string(key), std::move(*value));
    return {};
}

Expected<WireExtensionCommand, WireExtensionDecodingError> readCommand(const WireJSONReader& reader,
                                                                       std::string_view key) {
    // The callers never call finish, so a failure the reader kept from their earlier reads has to
    // leave here. It is tested first, so a bad "table" is reported ahead of a missing command.
    if (reader.failure()) return Unexpected(WireExtensionDecodingError(*reader.failure()));
    const WireJSONValue* value = reader.member(key);
    if (value == nullptr) return Unexpected(WireExtensionDecodingError(WireDecodingError{std::string(key), "missing"}));
    auto command = WireExtensionCommand::fromJSON(*value);
    if (!command) return Unexpected(WireExtensionDecodingError(std::move(command).error()));
    return std::move(*command);
}

}  // namespace

Expected<ExtensionJSON, WireDecodingError> WireExtensionCommand::toJSON() const {
    // Uses the same depth limit as canonicalData in fromJSON, so both directions agree on how deep
    // a payload may nest.
    std::optional<WireJSONValue> value = WireCanonicalJSON::parse(payload, WireSchema::shared().maxNestingDepth, true);
    if (!value) return Unexpected(WireDecodingError{"", "expected JSON"});
    return std::move(*value);
}

Expected<WireExtensionCommand, WireError> WireExtensionCommand::fromJSON(const ExtensionJSON& value) {
    const WireJSONObject* object = value.object();
    const WireJSONValue* kind = object != nullptr ? object->find("kind") : nullptr;
    // A value that is not an object leaves kind null as well, so this one test covers a
    // non-object, a missing "kind" and a "kind" that is not a string.
    if (kind == nullptr || kind->string() == nullptr) return Unexpected(WireError(WireError::NonCanonical{}));
    std::optional<Bytes> payload = WireCanonicalJSON::canonicalData(value, WireSchema::shared().maxNestingDepth);
    if (!payload) return Unexpected(WireError(WireError::NonCanonical{}));
    // The name ends up in both fields. They agree here, but changing kind alone on a record would
    // not change what toJSON writes.
    return WireExtensionCommand{*kind->string(), std::move(*payload)};
}

Expected<WireJSONObject, WireDecodingError> WireExtensionCommandRequest::toJSON() const {
    WireJSONObject object{{"table", table}, {"id", id}};
    if (auto set = setCommand(object, "command", command); !set) return Unexpected(std::move(set).error());
    if (cueTiming) object.set("cueTiming", cueTiming->toJSON());
    return object;
}

Expected<WireExtensionCommandRequest, WireExtensionDecodingError> WireExtensionCommandRequest::fromJSON(
    const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireExtensionCommandRequest request;
    reader.read("table", request.table);
    reader.read("id", request.id);
    // Every plain member must be read before readCommand, which is the last place the reader's
    // failure is looked at. A read added after it would fail unnoticed.
    reader.readOptional("cueTiming", request.cueTiming);
    auto command = readCommand(reader, "command");
    if (!command) return Unexpected(std::move(command).error());
    request.command = std::move(*command);
    return request;
}

Expected<WireJSONObject, WireDecodingError> WireExtensionState::toJSON() const {
    WireJSONObject object{{"table", table}, {"seq", seq}};
    if (auto set = setCommand(object, "body", body); !set) return Unexpected(std::move(set).error());
    return object;
}

Expected<WireExtensionState, WireExtensionDecodingError> WireExtensionState::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireExtensionState state;
    reader.read("table", state.table);
    reader.read("seq", state.seq);
    // As in the request, this comes after the plain reads because it also reports their failures.
    auto body = readCommand(reader, "body");
    if (!body) return Unexpected(std::move(body).error());
    state.body = std::move(*body);
    return state;
}

}  // namespace vesk
