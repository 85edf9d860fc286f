/*
 * Decides whether a frame body may cross the relay, giving either a forward or a denial with its
 * reason. Every body first passes the size, canonical form and object checks in readObject. The
 * frame tag then selects the path: the two extension types are judged against the registered
 * tables, everything else against the schema. Checks run from cheap to thorough and the first
 * failure decides the reason, so reordering them changes what is reported.
 */
#include "RemoteWireProtocol/WireRelayPolicy.hpp"

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireFrameType.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace vesk::WireRelayPolicy {
namespace {

const WireSchema& schema() {
    return WireSchema::shared();
}

Verdict deny(std::string_view reason) {
    return Verdict{Verdict::Deny{std::string(reason)}};
}

Verdict policyRejected(const WireSchemaViolation& violation) {
    return deny(std::string(Reason::policyRejectedPrefix) + violation.text());
}

// The checks every body meets first: its size, its canonical form, an object.
Expected<WireJSONValue, Verdict> readObject(ByteView body) {
    // Size comes first so that an oversized body is refused without being parsed. This is the
    // limit for any frame; the tighter cap of its type or variant is applied later.
    if (static_cast<std::int64_t>(body.size()) > schema().maxFrameBytes) {
        return Unexpected(deny(Reason::frameTooLarge));
    }
    std::optional<WireJSONValue> value = WireCanonicalJSON::parse(body, schema().maxNestingDepth, false);
    if (!value) return Unexpected(deny(Reason::nonCanonical));
    if (value->object() == nullptr) return Unexpected(deny(Reason::notObject));
    return std::move(*value);
}

// Returns null both for a missing key and for a value that is not a string, so callers treat the
// two alike. The pointer refers into the object and is valid only as long as it is.
const std::string* stringMember(const WireJSONObject& object, std::string_view key) {
    const WireJSONValue* member = object.find(key);
    return member != nullptr ? member->string() : nullptr;
}

// Expects a value that readObject has accepted, because object() is dereferenced without a check.
Verdict judgeCoreFrame(const WireJSONValue& value, std::int64_t length, WireRole sender) {
    const std::string* type = stringMember(*value.object(), schema().frameTag);
    if (type == nullptr) return deny(Reason::disallowedMessageType);
    const auto frame = schema().frames.find(*type);
    if (frame == schema().frames.end()) return deny(Reason::disallowedMessageType);
    if (!frame->second.from.contains(sender)) return deny(Reason::wrongSender);
    // The cap is inclusive: with a limit of 1000 bytes, a body of 1000 passes and one of 1001 is
    // refused.
    if (length > frame->second.maxBytes) return deny(Reason::frameTooLarge);
    if (auto validated = schema().validateFrameAs(*value.object(), frame->first, frame->second); !validated) {
        return policyRejected(validated.error());
    }
    return Verdict{Verdict::Forward{}};
}

Verdict judgeExtensionFrame(const WireJSONObject& object, std::int64_t length, WireRole sender, bool isState,
                            const WireTableSet& tables) {
    // State frames come only from the phone and command frames only from the controller, so the
    // direction is settled before any content is read.
    if (sender != (isState ? WireRole::phone : WireRole::controller)) return deny(Reason::wrongSender);
    const std::string* table = stringMember(object, "table");
    if (table == nullptr) return deny(Reason::disallowedMessageType);
    // The payload's key depends on the frame type, but from here on both are handled alike: the
    // kind inside the payload, together with the table name, picks the variant.
    const WireJSONValue* payloadValue = object.find(isState ? "body" : "command");
    const WireJSONObject* payload = payloadValue != nullptr ? payloadValue->object() : nullptr;
    if (payload == nullptr) return deny(Reason::disallowedMessageType);
    const std::string* kind = stringMember(*payload, "kind");
    if (kind == nullptr) return deny(Reason::disallowedMessageType);
    const WireVariantDescriptor* descriptor = tables.descriptor(*table, *kind, isState);
    // A variant confined to the local network gets the same reason as an unknown one, so the two
    // cannot be told apart from the verdict.
    if (descriptor == nullptr || descriptor->lanOnly) return deny(Reason::disallowedMessageType);
    if (length > descriptor->maxBytes) return deny(Reason::frameTooLarge);
    if (auto checked = tables.validateExtensionFrame(object, length, sender); !checked) {
        // The sender, the variant and its cap are settled above, so only a
        // violation can be left; the others keep their own reasons regardless.
        return std::visit(
            [](const auto& error) {
                using Case = std::decay_t<decltype(error)>;
                // The choice has to be made at compile time: the lambda is instantiated for each
                // error type, and violation need not exist on the others.
                if constexpr (std::is_same_v<Case, WireError::Schema>) {
                    return policyRejected(error.violation);
                } else if constexpr (std::is_same_v<Case, WireError::WrongSender>) {
                    return deny(Reason::wrongSender);
                } else if constexpr (std::is_same_v<Case, WireError::FrameTooLarge>) {
                    return deny(Reason::frameTooLarge);
                } else {
                    return deny(Reason::disallowedMessageType);
                }
            },
            checked.error().value);
    }
    return Verdict{Verdict::Forward{}};
}

}  // namespace

Verdict verdict(ByteView body, WireRole sender, const WireTableSet& tables) {
    auto value = readObject(body);
    // The error already is a complete verdict, so it is returned unchanged.
    if (!value) return std::move(value).error();
    const auto length = static_cast<std::int64_t>(body.size());
    const WireJSONObject& object = *value->object();
    const std::string* type = stringMember(object, schema().frameTag);
    const bool isState = type != nullptr && *type == rawValue(WireFrameType::extState);
    const bool isCommand = type != nullptr && *type == rawValue(WireFrameType::extCommandRequest);
    // A missing or non-string tag also takes this path, where judgeCoreFrame denies it as a
    // disallowed message type.
    if (!isState && !isCommand) return judgeCoreFrame(*value, length, sender);
    return judgeExtensionFrame(object, length, sender, isState, tables);
}

// Takes no tables, so an extension frame gets no special handling here and is judged by its schema
// entry like any other type.
Verdict coreFrameVerdict(ByteView body, WireRole sender) {
    auto value = readObject(body);
    if (!value) return std::move(value).error();
    return judgeCoreFrame(*value, static_cast<std::int64_t>(body.size()), sender);
}

}  // namespace vesk::WireRelayPolicy
