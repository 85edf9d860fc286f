/*
 * Turns frames into flat JSON objects and back. Writing visits the case a frame holds, gathers its
 * payload's members and adds "type" through tagged. Reading resolves "type" first and then gives
 * the same whole object to the reader for that type, so payload readers see "type" among their
 * members. The framed helper then wraps the record, or its error, into the frame's result. Command
 * requests and receipts have their members written and read here, while the other payloads bring
 * their own conversions.
 */
#include "RemoteWireProtocol/WireFrame.hpp"

#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {
namespace {

using Key = WireFrame::Key;

std::string keyText(Key key) {
    return std::string(rawValue(key));
}

// The payload's members with "type" beside them.
WireJSONObject tagged(WireFrameType type, WireJSONObject members) {
    members.set(keyText(Key::type), std::string(rawValue(type)));
    return members;
}

// One overload for each case of WireFrame::Case, so a case added to the variant does not compile
// until it has a writer here. They all return Expected because std::visit needs one common result
// type, though only the two extension overloads can produce an error.
struct ObjectWriter {
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::Hello& f) const {
        return tagged(f.type, f.hello.toJSON());
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::CommandRequest& f) const {
        // In key order, "type" last: the object takes them as they come.
        std::vector<WireJSONMember> members;
        // Room for the four possible members and the "type" that tagged adds.
        members.reserve(5);
        members.push_back({keyText(Key::command), f.request.command.toJSON()});
        // Absent optionals are skipped, not written as null. The pushes must stay in alphabetical
        // order (command, cueTiming, id, mapsTarget), so a new member has to go in at its sorted
        // place.
        if (f.request.cueTiming) members.push_back({keyText(Key::cueTiming), f.request.cueTiming->toJSON()});
        members.push_back({keyText(Key::id), f.request.id});
        if (f.request.mapsTarget) members.push_back({keyText(Key::mapsTarget), f.request.mapsTarget->toJSON()});
        return tagged(f.type, WireJSONObject(std::move(members)));
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::CommandReceipt& f) const {
        std::vector<WireJSONMember> members;
        // Two members plus "type", again pushed in key order: id, outcome, type.
        members.reserve(3);
        members.push_back({keyText(Key::id), f.receipt.commandID});
        members.push_back({keyText(Key::outcome), f.receipt.outcome.toJSON()});
        return tagged(f.type, WireJSONObject(std::move(members)));
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::State& f) const {
        return tagged(f.type, f.state.toJSON());
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::Rundown& f) const {
        return tagged(f.type, f.page.toJSON());
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::Ping& f) const {
        // Without a probe the object holds nothing but "type".
        return tagged(f.type, f.probe ? f.probe->toJSON() : WireJSONObject{});
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::Pong& f) const {
        return tagged(f.type, f.answer ? f.answer->toJSON() : WireJSONObject{});
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::ExtCommandRequest& f) const {
        // The payload bytes are parsed back here and may fail. transform adds the tag only on
        // success and passes an error through unchanged.
        return f.request.toJSON().transform([&](WireJSONObject members) { return tagged(f.type, std::move(members)); });
    }
    Expected<WireJSONObject, WireDecodingError> operator()(const WireFrame::ExtState& f) const {
        return f.state.toJSON().transform([&](WireJSONObject members) { return tagged(f.type, std::move(members)); });
    }
};

// Wraps a record read from the whole object into its frame case.
template <typename Frame, typename Record, typename Error>
Expected<WireFrame, WireFrameDecodingError> framed(Expected<Record, Error> record) {
    // Frame is named by the caller, while Record and Error are deduced from the argument. A plain
    // WireDecodingError converts directly. The extension readers return a variant with the same
    // two alternatives in another order, which is a different type, so the one it holds is taken
    // out and wrapped again.
    if (!record) {
        if constexpr (std::is_same_v<Error, WireDecodingError>) {
            return Unexpected(WireFrameDecodingError(std::move(record).error()));
        } else {
            return Unexpected(
                std::visit([](auto&& e) { return WireFrameDecodingError(std::move(e)); }, std::move(record).error()));
        }
    }
    // Works for every case because each has its record as its only non-static member; a second
    // member would be left default-initialised here.
    return Expected<WireFrame, WireFrameDecodingError>(std::in_place, Frame{std::move(*record)});
}

// The reader keeps a failure while the remaining reads run, and finish returns either that failure
// or the filled record, so no read needs its own check.
Expected<WireCommandRequest, WireDecodingError> readCommandRequest(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireCommandRequest request;
    reader.read(rawValue(Key::command), request.command);
    reader.readOptional(rawValue(Key::cueTiming), request.cueTiming);
    reader.read(rawValue(Key::id), request.id);
    reader.readOptional(rawValue(Key::mapsTarget), request.mapsTarget);
    return reader.finish(std::move(request));
}

Expected<WireReceipt, WireDecodingError> readReceipt(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireReceipt receipt;
    reader.read(rawValue(Key::id), receipt.commandID);
    reader.read(rawValue(Key::outcome), receipt.outcome);
    return reader.finish(std::move(receipt));
}

}  // namespace

WireFrameType WireFrame::type() const {
    // The type is a static constant of the held case, not stored data, so the two cannot disagree.
    return std::visit([](const auto& frame) { return frame.type; }, value);
}

Expected<WireJSONObject, WireDecodingError> WireFrame::toJSON() const {
    return std::visit(ObjectWriter{}, value);
}

Expected<WireFrame, WireFrameDecodingError> WireFrame::fromJSON(const WireJSONValue& value) {
    const WireJSONObject* object = value.object();
    // Each pointer stays null once the one before it is null, so the first null tells how far the
    // lookup got.
    const WireJSONValue* tag = object != nullptr ? object->find(rawValue(Key::type)) : nullptr;
    const std::string* typeName = tag != nullptr ? tag->string() : nullptr;
    const std::optional<WireFrameType> type =
        typeName != nullptr ? fromRawValue<WireFrameType>(*typeName) : std::nullopt;
    if (!type) {
        // Tested in lookup order, so the earliest cause is named: {"type": 3} gives "expected
        // string", while {"type": "x"} gives "unknown value".
        const char* problem = object == nullptr     ? "expected object"
                              : tag == nullptr      ? "missing"
                              : typeName == nullptr ? "expected string"
                                                    : "unknown value";
        return Unexpected(
            WireFrameDecodingError(WireDecodingError{object == nullptr ? "" : keyText(Key::type), problem}));
    }
    return fromJSON(value, *type);
}

Expected<WireFrame, WireFrameDecodingError> WireFrame::fromJSON(const WireJSONValue& value, WireFrameType type) {
    // The argument alone picks the reader; the object's own "type" is not compared with it here.
    // With no default label, compilers can warn when a new frame type lacks a case.
    switch (type) {
        case WireFrameType::hello:
            return framed<Hello>(WireHello::fromJSON(value));
        case WireFrameType::commandRequest:
            return framed<CommandRequest>(readCommandRequest(value));
        case WireFrameType::commandReceipt:
            return framed<CommandReceipt>(readReceipt(value));
        case WireFrameType::state:
            return framed<State>(WireState::fromJSON(value));
        case WireFrameType::rundown:
            return framed<Rundown>(WireRundownPage::fromJSON(value));
        case WireFrameType::ping:
            return framed<Ping>(WireClockPing::fromJSON(value));
        case WireFrameType::pong:
            return framed<Pong>(WireClockPong::fromJSON(value));
        case WireFrameType::extCommandRequest:
            return framed<ExtCommandRequest>(WireExtensionCommandRequest::fromJSON(value));
        case WireFrameType::extState:
            return framed<ExtState>(WireExtensionState::fromJSON(value));
    }
    // Reached only by an enum value outside the named ones, since each case above returns.
    return Unexpected(WireFrameDecodingError(WireDecodingError{keyText(Key::type), "unknown value"}));
}

}  // namespace vesk
