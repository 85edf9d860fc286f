/*
 * Carries wire frames between a handler and one phone's seat in a relay room. An outgoing frame
 * goes to the room client, an extension command only after the relay policy has let it pass.
 * Incoming text runs through the pre-hello screen, the policy and a decoder before it becomes an
 * event. Both directions stop once closed_ is set, by cancel or by the first body that cannot be
 * decoded, and the first decoded hello switches the screen off for good.
 */
#include "ControllerCore/Relay/RelaySeatChannel.hpp"

#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireFrameType.hpp"
#include "RemoteWireProtocol/WireRelayPolicy.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(relaySeatLog, "com.trellimond.controllercore.RelaySeat")

// The largest whole number a double holds exactly: 2^53 - 1.
constexpr double relaySeatMaxSequence = 9007199254740991.0;

// The names no extension table or kind may take: every command kind and frame type.
const std::set<std::string_view>& relaySeatReservedNames() {
    // Built on first use and then shared. The set holds views, so it relies on the text behind
    // rawValue outliving it.
    static const std::set<std::string_view> names = [] {
        std::set<std::string_view> all;
        for (const auto kind : allCases<WireCommandKind>()) all.insert(rawValue(kind));
        for (const auto type : allCases<WireFrameType>()) all.insert(rawValue(type));
        return all;
    }();
    return names;
}

}  // namespace

RelaySeatChannel::RelaySeatChannel(std::string peerId, WireTableSet wireTables, std::weak_ptr<RelayRoomClient> room)
    : peerId_(std::move(peerId)), wireTables_(std::move(wireTables)), room_(std::move(room)) {}

bool RelaySeatChannel::send(const WireFrame& frame) {
    if (closed_) return false;
    // The lock is held to the end of the call, so the room cannot be destroyed while it sends.
    const std::shared_ptr<RelayRoomClient> room = room_.lock();
    if (!room) return false;
    if (std::holds_alternative<WireFrame::ExtCommandRequest>(frame.value)) {
        // These bytes serve only the verdict; the room is handed the frame itself. Frames of other
        // types skip this check.
        const auto body = WireCodec::encodeWithTables(frame, wireTables_);
        if (!body) return false;
        const auto verdict = WireRelayPolicy::verdict(*body, WireRole::controller, wireTables_);
        if (std::holds_alternative<WireRelayPolicy::Verdict::Deny>(verdict.value)) return false;
    }
    return room->sendFrame(frame, peerId_, wireTables_);
}

void RelaySeatChannel::cancel() {
    closed_ = true;
    onEvent_ = nullptr;
}

void RelaySeatChannel::deliver(const LinkEvent& event) {
    // A copy is called, so a handler may cancel the channel or replace itself without destroying
    // the function that is running. With no handler set, the event is lost.
    if (const LinkEventHandler handler = onEvent_) handler(event);
}

void RelaySeatChannel::receiveText(std::string_view text) {
    if (closed_) return;
    const Bytes bytes = bytesOf(text);
    // This comes before the decoder because a decoding failure closes the channel, whereas a body
    // dropped here leaves it open.
    if (!heardHello_ && isUnregisteredPreHelloExtState(bytes, wireTables_)) {
        qCDebug(relaySeatLog) << "Dropped a pre-hello extension state for a table this controller does not register.";
        return;
    }
    const auto verdict = WireRelayPolicy::verdict(bytes, WireRole::phone, wireTables_);
    // A body the policy refuses still goes through the plain decoder, so that
    // the engine learns the specific error.
    auto decoded = std::holds_alternative<WireRelayPolicy::Verdict::Deny>(verdict.value)
                       ? WireCodec::decode(bytes, WireRole::phone)
                       : WireCodec::decodeWithTables(bytes, WireRole::phone, wireTables_);
    if (!decoded) {
        const auto* wireError = std::get_if<WireError>(&decoded.error());
        // A decoding error of another type is reported as NonCanonical, so the handler gets a
        // WireError either way.
        const WireError error = wireError ? *wireError : WireError(WireError::NonCanonical{});
        // Undecodable bytes end a link: the channel closes as it reports them.
        const LinkEventHandler handler = std::move(onEvent_);
        // The handler was moved out first because cancel clears onEvent_. The channel is already
        // closed when the handler runs, so a send from inside it returns false.
        cancel();
        if (handler) handler(LinkEvent::undecodable(error));
        return;
    }
    // Set before delivery, so the screen is already off for text that arrives while the handler
    // runs.
    if (std::holds_alternative<WireFrame::Hello>(decoded->value)) heardHello_ = true;
    deliver(LinkEvent::frame(std::move(*decoded)));
}

// A false answer does not reject the bytes; it only sends them on to the policy and the decoder.
// The size is tested before parsing, so a large body costs no parse here.
bool RelaySeatChannel::isUnregisteredPreHelloExtState(ByteView bytes, const WireTableSet& tables) {
    const WireSchema& schema = WireSchema::shared();
    const auto cap = std::min<std::int64_t>(static_cast<std::int64_t>(maxScreenedBytes), schema.maxFrameBytes);
    if (static_cast<std::int64_t>(bytes.size()) > cap) return false;
    const auto parsed = WireCanonicalJSON::parse(bytes, schema.maxNestingDepth, false);
    if (!parsed) return false;
    const WireJSONObject* object = parsed->object();
    // Four members, with all four keys present, leave no room for an unknown one. It also makes
    // the later find results for "type", "seq" and "body" non-null.
    if (object == nullptr || object->size() != 4) return false;
    for (const std::string_view key : {"body", "seq", "table", "type"}) {
        if (!object->contains(key)) return false;
    }
    const std::string* type = object->find("type")->string();
    if (type == nullptr || *type != rawValue(WireFrameType::extState)) return false;

    const auto table = identifierOrNone(object->find("table"), relaySeatReservedNames());
    if (!table) return false;
    const auto& registered = tables.extensionTables();
    if (std::any_of(registered.begin(), registered.end(), [&](const auto& t) { return t.name == *table; })) {
        return false;
    }

    const double* seq = object->find("seq")->number();
    // Whole numbers from 0 to 2^53 - 1 pass: 3.0 is accepted, while 3.5 and -1 are not.
    if (seq == nullptr || *seq != std::round(*seq) || *seq < 0 || *seq > relaySeatMaxSequence) return false;

    const WireJSONObject* body = object->find("body")->object();
    // Unlike the outer object, the body may have further members; only its "kind" is judged.
    return body != nullptr && identifierOrNone(body->find("kind"), relaySeatReservedNames()).has_value();
}

std::optional<std::string> RelaySeatChannel::identifierOrNone(const WireJSONValue* value,
                                                              const std::set<std::string_view>& reserved) {
    if (value == nullptr) return std::nullopt;
    const std::string* text = value->string();
    if (text == nullptr || text->size() > maxIdentifierBytes) return std::nullopt;
    if (!WireSchema::charsetAccepts(WireSchema::Charset::id, *text) || reserved.count(*text) != 0) return std::nullopt;
    return *text;
}

}  // namespace vesk
