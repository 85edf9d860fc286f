#include "RemoteWireProtocol/WireCodec.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <cmath>
#include <string_view>
#include <utility>

namespace vesk {
namespace {

constexpr std::int64_t maxCommandIDBytes = 64;

const WireSchema& schema() {
    return WireSchema::shared();
}

template <typename Error>
Unexpected<Error> refusal(WireError::Case error) {
    return Unexpected(Error(WireError(std::move(error))));
}

std::string memberPath(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

// What JSON text cannot hold, first in writing order: the writer refuses it
// whatever the codec would say about the frame.
std::optional<WireWriterError> writerRefusal(const WireJSONValue& value, const std::string& path) {
    switch (value.kind()) {
        case WireJSONValue::Kind::null:
        case WireJSONValue::Kind::boolean:
            return std::nullopt;
        case WireJSONValue::Kind::number:
            if (std::isfinite(*value.number())) return std::nullopt;
            return WireWriterError{path, "not a finite number"};
        case WireJSONValue::Kind::string:
            if (WireText::isWellFormedUTF8(*value.string())) return std::nullopt;
            return WireWriterError{path, "not UTF-8 text"};
        case WireJSONValue::Kind::array: {
            const WireJSONArray& array = *value.array();
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (auto refused = writerRefusal(array[i], path + "[" + std::to_string(i) + "]")) return refused;
            }
            return std::nullopt;
        }
        case WireJSONValue::Kind::object:
            for (const WireJSONMember& member : *value.object()) {
                if (!WireText::isWellFormedUTF8(member.key)) return WireWriterError{path, "key not UTF-8 text"};
                if (auto refused = writerRefusal(member.value, memberPath(path, member.key))) return refused;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// A frame's JSON object and its canonical bytes, behind room for a length
// prefix when the frame is to be framed.
struct CanonicalBody {
    WireJSONValue value;
    Bytes bytes;
    std::size_t room = 0;

    std::int64_t length() const { return static_cast<std::int64_t>(bytes.size() - room); }
};

// A value the canonical writer refuses is the JSON writer's refusal when JSON
// text cannot hold it, and otherwise nests deeper than the wire allows.
Expected<CanonicalBody, WireFrameEncodingError> canonicalBody(const WireFrame& frame, std::size_t room) {
    auto object = frame.toJSON();
    if (!object) return Unexpected(WireFrameEncodingError(std::move(object).error()));
    WireJSONValue value(std::move(*object));
    std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, schema().maxNestingDepth, room);
    if (bytes) return CanonicalBody{std::move(value), std::move(*bytes), room};
    if (std::optional<WireWriterError> refused = writerRefusal(value, "")) {
        return Unexpected(WireFrameEncodingError(std::move(*refused)));
    }
    return refusal<WireFrameEncodingError>(WireError::NonCanonical{});
}

bool isUnsentGesture(const WireFrame& frame) {
    const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
    if (request == nullptr) return false;
    const auto* touch = std::get_if<WireCommand::Touch>(&request->request.command.payload);
    return touch != nullptr && std::holds_alternative<WireGesture::Cancelled>(touch->gesture.value);
}

const std::string* typeName(const WireJSONObject& body) {
    const WireJSONValue* tag = body.find(schema().frameTag);
    return tag != nullptr ? tag->string() : nullptr;
}

bool isExtensionFrame(const WireJSONObject& body) {
    const std::string* type = typeName(body);
    return type != nullptr &&
           (*type == rawValue(WireFrameType::extCommandRequest) || *type == rawValue(WireFrameType::extState));
}

// The tree of the last body read in this thread. Bodies mostly come in a few
// shapes, one much like the next, and the next is read into this tree's
// strings and containers in place rather than into new ones; only a tree grown
// by an unusually large body is given back after use.
constexpr std::size_t retainedTreeBodyBytes = std::size_t{64} << 10;

WireJSONValue& reusedTree() {
    thread_local WireJSONValue tree;
    return tree;
}

// A body that is exactly one canonical JSON object, within the wire's cap,
// read into the thread's tree, which stays valid until the next body is read.
Expected<const WireJSONValue*, WireError> readBody(ByteView body) {
    if (body.empty()) return Unexpected(WireError(WireError::EmptyFrame{}));
    const auto length = static_cast<std::int64_t>(body.size());
    if (length > schema().maxFrameBytes) return Unexpected(WireError(WireError::FrameTooLarge{length}));
    WireJSONValue& tree = reusedTree();
    if (!WireCanonicalJSON::parse(body, schema().maxNestingDepth, false, tree)) {
        return Unexpected(WireError(WireError::NonCanonical{}));
    }
    if (tree.object() == nullptr) return Unexpected(WireError(WireError::NotObject{}));
    return &tree;
}

// The command a schema error names: the body's "id" when the body is a
// command request (v1 or extension) and the id is one the schema could
// accept, so that the sender can be answered about that request.
std::optional<std::string> schemaErrorCommandID(const WireJSONObject& body) {
    const std::string* type = typeName(body);
    if (type == nullptr ||
        (*type != rawValue(WireFrameType::commandRequest) && *type != rawValue(WireFrameType::extCommandRequest))) {
        return std::nullopt;
    }
    const WireJSONValue* idValue = body.find(rawValue(WireFrame::Key::id));
    const std::string* id = idValue != nullptr ? idValue->string() : nullptr;
    if (id == nullptr || id->empty() || static_cast<std::int64_t>(id->size()) > maxCommandIDBytes ||
        WireSchema::hasNonIDCharacter(*id)) {
        return std::nullopt;
    }
    return *id;
}

// A schema error names the command request it refuses, when it can.
WireError namingCommand(WireError error, const WireJSONObject& body) {
    if (auto* schemaError = std::get_if<WireError::Schema>(&error.value)) {
        schemaError->commandID = schemaErrorCommandID(body);
    }
    return error;
}

// The base protocol's checks of a body already read: who sent it and its
// frame's byte cap, then the schema, then the frame.
Expected<WireFrame, WireFrameDecodingError> decodeBaseFrame(const WireJSONValue& value, std::int64_t length,
                                                            WireRole sender) {
    // The type is looked up once here, for every check and the read.
    const WireJSONObject& body = *value.object();
    const std::string* type = typeName(body);
    const auto entry = type != nullptr ? schema().frames.find(*type) : schema().frames.end();
    const std::optional<WireFrameType> frameType = type != nullptr ? fromRawValue<WireFrameType>(*type) : std::nullopt;
    if (entry == schema().frames.end()) {
        // The schema names what is wrong with a body of no known type.
        auto validated = schema().validateFrame(value);
        if (!validated) {
            return refusal<WireFrameDecodingError>(
                WireError::Schema{std::move(validated).error(), schemaErrorCommandID(body)});
        }
        return WireFrame::fromJSON(value);
    }
    if (frameType) {
        if (!entry->second.from.contains(sender)) {
            return refusal<WireFrameDecodingError>(WireError::WrongSender{*frameType, sender});
        }
        if (length > entry->second.maxBytes) return refusal<WireFrameDecodingError>(WireError::FrameTooLarge{length});
    }
    if (auto validated = schema().validateFrameAs(body, entry->first, entry->second); !validated) {
        return refusal<WireFrameDecodingError>(
            WireError::Schema{std::move(validated).error(), schemaErrorCommandID(body)});
    }
    return frameType ? WireFrame::fromJSON(value, *frameType) : WireFrame::fromJSON(value);
}

Expected<WireFrame, WireFrameDecodingError> decodeTree(const WireJSONValue& value, std::int64_t length, WireRole sender,
                                                       const WireTableSet* tables) {
    const WireJSONObject& object = *value.object();
    if (tables == nullptr || !isExtensionFrame(object)) return decodeBaseFrame(value, length, sender);
    if (auto checked = tables->validateExtensionFrame(object, length, sender); !checked) {
        return Unexpected(WireFrameDecodingError(namingCommand(std::move(checked).error(), object)));
    }
    return WireFrame::fromJSON(value);
}

Expected<WireFrame, WireFrameDecodingError> decodeBody(ByteView body, WireRole sender, const WireTableSet* tables) {
    // Given back once the frame is made, which is then handed on as it is,
    // without a move.
    struct LargeTreeRelease {
        std::size_t bodyBytes;
        ~LargeTreeRelease() {
            if (bodyBytes > retainedTreeBodyBytes) reusedTree() = WireJSONValue();
        }
    };
    const LargeTreeRelease release{body.size()};
    auto value = readBody(body);
    if (!value) return Unexpected(WireFrameDecodingError(std::move(value).error()));
    return decodeTree(**value, static_cast<std::int64_t>(body.size()), sender, tables);
}

// Writes the body's length into the room left in front of it.
Expected<Bytes, WireFrameEncodingError> prefixed(Expected<Bytes, WireFrameEncodingError> bytes) {
    if (!bytes) return bytes;
    const auto length = static_cast<std::uint32_t>(bytes->size() - WireCodec::lengthPrefixBytes);
    (*bytes)[0] = static_cast<std::uint8_t>(length >> 24);
    (*bytes)[1] = static_cast<std::uint8_t>(length >> 16);
    (*bytes)[2] = static_cast<std::uint8_t>(length >> 8);
    (*bytes)[3] = static_cast<std::uint8_t>(length);
    return bytes;
}

Expected<std::optional<WireCodec::DecodedFrame>, WireFrameDecodingError> decodeFront(ByteView buffer, WireRole sender,
                                                                                     const WireTableSet* tables) {
    auto announced = WireCodec::readLengthPrefix(buffer);
    if (!announced) return Unexpected(WireFrameDecodingError(std::move(announced).error()));
    if (!*announced) return std::nullopt;
    // The length is checked against the cap already; the sum is 64-bit all the same.
    const auto bodyLength = static_cast<std::uint64_t>(**announced);
    const std::uint64_t byteCount = WireCodec::lengthPrefixBytes + bodyLength;
    if (buffer.size() < byteCount) return std::nullopt;
    auto frame = decodeBody(buffer.subspan(WireCodec::lengthPrefixBytes, bodyLength), sender, tables);
    if (!frame) return Unexpected(std::move(frame).error());
    // Built in its place in the result: a frame's every move moves its strings.
    return Expected<std::optional<WireCodec::DecodedFrame>, WireFrameDecodingError>(std::in_place, std::in_place,
                                                                                    std::move(*frame), byteCount);
}

}  // namespace

namespace {

// The bytes of a frame of the base protocol, behind room bytes.
Expected<Bytes, WireFrameEncodingError> encodeBase(const WireFrame& frame, std::size_t room) {
    if (isUnsentGesture(frame)) return refusal<WireFrameEncodingError>(WireError::UnsentGesture{});
    auto body = canonicalBody(frame, room);
    if (!body) return Unexpected(std::move(body).error());
    // The schema checks the value written rather than its bytes read back: the
    // canonical bytes of a value always read back strictly as an equal value,
    // so both give the same answer, and the second parse would only cost time.
    // The value's "type" is the frame's own.
    const auto entry = schema().frames.find(rawValue(frame.type()));
    const bool known = entry != schema().frames.end();
    if (auto validated = known ? schema().validateFrameAs(*body->value.object(), entry->first, entry->second)
                               : schema().validateFrame(body->value).transform([](const std::string&) {});
        !validated) {
        return refusal<WireFrameEncodingError>(WireError::Schema{std::move(validated).error(), std::nullopt});
    }
    // A frame the schema has no rules for has no room either.
    const std::int64_t length = body->length();
    if (!known || length > entry->second.maxBytes) {
        return refusal<WireFrameEncodingError>(WireError::FrameTooLarge{length});
    }
    return std::move(body->bytes);
}

Expected<Bytes, WireFrameEncodingError> encodeExtended(const WireFrame& frame, const WireTableSet& tables,
                                                       std::size_t room) {
    const WireFrameType type = frame.type();
    if (type != WireFrameType::extCommandRequest && type != WireFrameType::extState) return encodeBase(frame, room);
    auto body = canonicalBody(frame, room);
    if (!body) return Unexpected(std::move(body).error());
    // As in encodeBase, the value written is checked rather than its bytes read
    // back, in the order a receiver checks them: the wire's cap, then the tables.
    const std::int64_t length = body->length();
    if (length > schema().maxFrameBytes) return refusal<WireFrameEncodingError>(WireError::FrameTooLarge{length});
    const WireRole sender = type == WireFrameType::extState ? WireRole::phone : WireRole::controller;
    const WireJSONObject& object = *body->value.object();
    if (auto checked = tables.validateExtensionFrame(object, length, sender); !checked) {
        return Unexpected(WireFrameEncodingError(namingCommand(std::move(checked).error(), object)));
    }
    return std::move(body->bytes);
}

}  // namespace

Expected<Bytes, WireFrameEncodingError> WireCodec::encode(const WireFrame& frame) {
    return encodeBase(frame, 0);
}

Expected<Bytes, WireFrameEncodingError> WireCodec::encodeWithTables(const WireFrame& frame,
                                                                    const WireTableSet& tables) {
    return encodeExtended(frame, tables, 0);
}

Expected<Bytes, WireFrameEncodingError> WireCodec::encodeFramed(const WireFrame& frame) {
    return prefixed(encodeBase(frame, lengthPrefixBytes));
}

Expected<Bytes, WireFrameEncodingError> WireCodec::encodeFramedWithTables(const WireFrame& frame,
                                                                          const WireTableSet& tables) {
    return prefixed(encodeExtended(frame, tables, lengthPrefixBytes));
}

Expected<WireFrame, WireFrameDecodingError> WireCodec::decode(ByteView body, WireRole sender) {
    return decodeBody(body, sender, nullptr);
}

Expected<WireFrame, WireFrameDecodingError> WireCodec::decodeWithTables(ByteView body, WireRole sender,
                                                                        const WireTableSet& tables) {
    return decodeBody(body, sender, &tables);
}

Expected<std::optional<std::int64_t>, WireError> WireCodec::readLengthPrefix(ByteView buffer) {
    if (buffer.size() < lengthPrefixBytes) return std::nullopt;
    const std::int64_t length = std::int64_t{buffer[0]} << 24 | std::int64_t{buffer[1]} << 16 |
                                std::int64_t{buffer[2]} << 8 | std::int64_t{buffer[3]};
    if (length == 0) return Unexpected(WireError(WireError::EmptyFrame{}));
    if (length > schema().maxFrameBytes) return Unexpected(WireError(WireError::FrameTooLarge{length}));
    return std::optional(length);
}

Expected<std::optional<WireCodec::DecodedFrame>, WireFrameDecodingError> WireCodec::decodeFramed(ByteView buffer,
                                                                                                 WireRole sender) {
    return decodeFront(buffer, sender, nullptr);
}

Expected<std::optional<WireCodec::DecodedFrame>, WireFrameDecodingError> WireCodec::decodeFramedWithTables(
    ByteView buffer, WireRole sender, const WireTableSet& tables) {
    return decodeFront(buffer, sender, &tables);
}

}  // namespace vesk
