/*
 * Turns the handshake's records into JSON bytes and back. Each write overload gathers its fields
 * in a Writer; each read specialisation parses the payload and pulls the fields out through a
 * Reader. Both helpers remember the first failure instead of stopping, so the record functions run
 * straight through and finish() alone decides between a result and an error. Values handed out
 * after a failure are placeholders that finish() drops. A record's keys are spelled once for
 * writing and once for reading, so a change to one needs the same change in the other.
 */
#include "RemoteWireProtocol/NearbyAuthorizationPayloadJSON.hpp"

#include "Foundation/Base64.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::NearbyAuthorizationPayloadJSON {
namespace {

using Json = nlohmann::json;

// Builds one JSON object. The order of the calls does not affect the bytes, because the object
// sorts its keys; it only decides which of several bad texts is reported.
class Writer {
public:
    void text(const char* key, const std::string& value) {
        // The check comes before the text is stored because the strict dump in finish() throws on
        // invalid UTF-8. Refusing it here turns that into an error value that names the key.
        if (!WireText::isWellFormedUTF8(value)) {
            if (!error_) error_ = NearbyAuthorizationError::invalidField(key);
            return;
        }
        object_[key] = value;
    }
    void bytes(const char* key, const Bytes& value) { object_[key] = Base64::encode(value); }
    // Stored as an unsigned JSON number, so the whole 64-bit range is written as plain digits, up
    // to 18446744073709551615, and reads back as the same type.
    void unsignedNumber(const char* key, std::uint64_t value) { object_[key] = value; }
    // Upper case here and lower case for the attempt identifier are part of the exact bytes;
    // changing either case would change any hash taken over the JSON.
    void operatorID(const Uuid& value) { object_["operatorID"] = value.upperText(); }
    void attemptID(const NearbyAuthorizationAttemptID& value) { object_["attemptID"] = value.rawValue.lowerText(); }
    template <typename E>
    void enumeration(const char* key, E value) {
        object_[key] = std::string(rawValue(value));
    }
    template <typename Rejection>
    void outcome(const NearbyAuthorizationOutcome<Rejection>& value) {
        // The outcome is built by a second Writer with its own error slot. A bad session
        // identifier is therefore reported under its own key, "commandSessionID", and not as
        // "outcome".
        Writer nested = ofOutcome(value);
        // An error already met in the outer record wins, since it came earlier.
        if (nested.error_ && !error_) error_ = nested.error_;
        object_["outcome"] = std::move(nested.object_);
    }

    // The outcome's own object: nested in a result, and on its own in the
    // result transcripts.
    template <typename Rejection>
    static Writer ofOutcome(const NearbyAuthorizationOutcome<Rejection>& value) {
        // For example, an acceptance of session "s1" with generation 7 is written as
        // {"commandSessionGeneration":7,"commandSessionID":"s1","type":"accepted"}. The generation
        // comes before the identifier because "G" sorts before "I".
        Writer w;
        if (const auto* accepted = value.acceptance()) {
            w.text("commandSessionID", accepted->commandSessionID);
            w.unsignedNumber("commandSessionGeneration", accepted->commandSessionGeneration);
            w.object_["type"] = "accepted";
        } else {
            // The variant has two alternatives, so once acceptance() has returned null the outcome
            // is a refusal and rejection() can be dereferenced.
            w.enumeration("reason", value.rejection()->reason);
            w.object_["type"] = "rejected";
        }
        return w;
    }

    // Leaves the Writer unchanged. A recorded error takes precedence, so an object that lacks the
    // refused text is never serialised.
    Expected<Bytes, NearbyAuthorizationError> finish() const {
        if (error_) return Unexpected(*error_);
        // Object members are kept in a std::map, so the keys come out in byte
        // order; the library never escapes "/"; -1 adds no whitespace.
        const std::string text = object_.dump(-1, ' ', false, Json::error_handler_t::strict);
        return Bytes(text.begin(), text.end());
    }

private:
    // Starts as an empty object and not as the default null, so the value is an object even before
    // the first field is set.
    Json object_ = Json::object();
    std::optional<NearbyAuthorizationError> error_;
};

// Reads fields in the records' declaration order and keeps the first failure,
// so that a payload with several faults reports the one met first.
class Reader {
public:
    // Keeps a reference and copies nothing, so the parsed JSON must outlive the Reader. The read
    // functions ensure this by holding the parse result in a local declared before it.
    explicit Reader(const Json& object) : object_(object) {}

    // Checks only that the member is a string. Length limits and other rules on the content are
    // not applied here, so an empty text passes.
    std::string text(const char* key) {
        const Json* value = member(key);
        if (!value || !value->is_string()) {
            fail();
            return {};
        }
        return value->get_ref<const std::string&>();
    }

    Bytes bytes(const char* key) {
        const Json* value = member(key);
        if (!value || !value->is_string()) {
            fail();
            return {};
        }
        // Decoding can fail even for a proper JSON string, which is why there is a second check
        // after the type test. The decoded length is not compared with any expected size.
        auto decoded = Base64::decode(value->get_ref<const std::string&>());
        if (!decoded) {
            fail();
            return {};
        }
        return std::move(*decoded);
    }

    // The parser types non-negative integer texts as unsigned, negative ones
    // as signed and anything with a fraction, an exponent or more than 64 bits
    // as floating; only the first is a u64 here.
    std::uint64_t unsignedNumber(const char* key) {
        const Json* value = member(key);
        // For example 5 passes, while -1, 5.0 and 5e0 fail. 18446744073709551615 still fits; one
        // more is parsed as floating and is refused, so no value is silently rounded or wrapped.
        if (!value || !value->is_number_unsigned()) {
            fail();
            return {};
        }
        return value->get<std::uint64_t>();
    }

    Uuid operatorID() {
        const Json* value = member("operatorID");
        if (!value || !value->is_string()) {
            fail();
            return {};
        }
        // Text that is not a UUID counts as a malformed payload here, unlike in attemptID(), which
        // names its field.
        const auto uuid = Uuid::parse(value->get_ref<const std::string&>());
        if (!uuid) {
            fail();
            return {};
        }
        return *uuid;
    }

    NearbyAuthorizationAttemptID attemptID() {
        const Json* value = member("attemptID");
        if (!value || !value->is_string()) {
            fail();
            return {};
        }
        const auto uuid = Uuid::parse(value->get_ref<const std::string&>());
        if (!uuid) {
            // Sets the error directly because fail() would record malformedPayload. Callers can
            // thus tell an unparsable attempt identifier from a missing or wrongly typed one,
            // which still goes through fail().
            if (!error_) error_ = NearbyAuthorizationError::invalidField("attemptID");
            return {};
        }
        return {*uuid};
    }

    template <typename E>
    E enumeration(const char* key) {
        const Json* value = member(key);
        if (!value || !value->is_string()) {
            fail();
            return {};
        }
        // E selects the table of accepted texts, so the same text can be valid for one field and
        // unknown for another.
        const auto decoded = fromRawValue<E>(value->get_ref<const std::string&>());
        if (!decoded) {
            fail();
            return {};
        }
        return *decoded;
    }

    // Reads the nested object with a Reader of its own and then merges its error. The
    // discriminator "type" is read first, since it decides which other keys are required: a
    // session identifier and generation, or a reason.
    template <typename Rejection>
    NearbyAuthorizationOutcome<Rejection> outcome() {
        using Outcome = NearbyAuthorizationOutcome<Rejection>;
        const Json* value = member("outcome");
        if (!value || !value->is_object()) {
            fail();
            return {};
        }
        Reader nested(*value);
        // Holds a default acceptance until one of the branches assigns it. If none does, an error
        // is recorded below, so finish() never hands that default to the caller as a real grant.
        Outcome result;
        const std::string type = nested.text("type");
        if (type == "accepted") {
            std::string sessionID = nested.text("commandSessionID");
            const std::uint64_t generation = nested.unsignedNumber("commandSessionGeneration");
            result = Outcome::accepted(std::move(sessionID), generation);
        } else if (type == "rejected") {
            result = Outcome::rejected(nested.enumeration<Rejection>("reason"));
        } else if (!nested.error_) {
            // Reached when "type" is a string but neither of the two known words. If "type" itself
            // could not be read, the nested Reader already holds an error.
            nested.fail();
        }
        // Copies the nested failure outward only when no earlier field of the record has failed,
        // which keeps the first-fault order across both levels.
        if (nested.error_ && !error_) error_ = nested.error_;
        return result;
    }

    // Call this after the last field has been read; it cannot know of fields that were never
    // requested. The record is taken by value, so callers move it in and it is discarded on error.
    template <typename Record>
    Expected<Record, NearbyAuthorizationError> finish(Record record) const {
        if (error_) return Unexpected(*error_);
        return record;
    }

private:
    void fail() {
        if (!error_) error_ = NearbyAuthorizationError::malformedPayload();
    }

    // Folds an absent key and an explicit null into one null pointer, so each accessor needs a
    // single test. The pointer refers into the parsed object and is valid only as long as that
    // object.
    const Json* member(const char* key) const {
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }

    const Json& object_;
    std::optional<NearbyAuthorizationError> error_;
};

Expected<Json, NearbyAuthorizationError> parseObject(ByteView payload) {
    // The false argument turns exceptions off, so bad syntax yields a discarded value instead of a
    // throw. Bytes left after the JSON value are a syntax error too, so the payload must be
    // exactly one value.
    Json parsed = Json::parse(payload.begin(), payload.end(), nullptr, false);
    // Valid JSON with an array, string or number at the top is refused as well, because Reader
    // looks members up by key.
    if (parsed.is_discarded() || !parsed.is_object()) return Unexpected(NearbyAuthorizationError::malformedPayload());
    return parsed;
}

}  // namespace

// The output order is attemptID, capability, installationName, operatorID, operatorNonce,
// operatorPublicKey, routeAttemptGeneration, whatever the order of the calls below.
Expected<Bytes, NearbyAuthorizationError> write(const NearbyOperatorHello& record) {
    Writer w;
    w.operatorID(record.operatorID);
    w.text("installationName", record.installationName);
    w.bytes("operatorPublicKey", record.operatorPublicKey);
    w.bytes("operatorNonce", record.operatorNonce);
    w.enumeration("capability", record.capability);
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    return w.finish();
}

// Includes the signature as it stands in the record; nothing is signed or checked here.
Expected<Bytes, NearbyAuthorizationError> write(const NearbyTargetChallenge& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.text("targetDeviceID", record.targetDeviceID);
    w.bytes("targetPublicKey", record.targetPublicKey);
    w.bytes("targetNonce", record.targetNonce);
    w.unsignedNumber("expiresAtMilliseconds", record.expiresAtMilliseconds);
    w.bytes("targetSignature", record.targetSignature);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyOperatorProof& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.bytes("signature", record.signature);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyAuthorizationResult& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.outcome(record.outcome);
    w.bytes("targetSignature", record.targetSignature);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyAuthorizationCancel& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.enumeration("reason", record.reason);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoHello& record) {
    Writer w;
    w.operatorID(record.operatorID);
    w.text("commandSessionID", record.commandSessionID);
    w.bytes("operatorNonce", record.operatorNonce);
    w.enumeration("capability", record.capability);
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoChallenge& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.text("targetDeviceID", record.targetDeviceID);
    w.bytes("targetPublicKey", record.targetPublicKey);
    // The second text of this record. If both it and targetDeviceID are invalid UTF-8, the error
    // names targetDeviceID, which is written first.
    w.text("commandSessionID", record.commandSessionID);
    w.unsignedNumber("commandSessionGeneration", record.commandSessionGeneration);
    w.bytes("targetNonce", record.targetNonce);
    w.unsignedNumber("expiresAtMilliseconds", record.expiresAtMilliseconds);
    w.bytes("targetSignature", record.targetSignature);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoProof& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.bytes("signature", record.signature);
    return w.finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoAuthorizationResult& record) {
    Writer w;
    w.attemptID(record.attemptID);
    w.unsignedNumber("routeAttemptGeneration", record.routeAttemptGeneration);
    w.outcome(record.outcome);
    w.bytes("targetSignature", record.targetSignature);
    return w.finish();
}

// Gives the bare outcome object, byte for byte the value that stands under "outcome" when the
// whole result is written, because both go through ofOutcome.
Expected<Bytes, NearbyAuthorizationError> write(const NearbyCommandAuthorizationOutcome& outcome) {
    return Writer::ofOutcome(outcome).finish();
}

Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoAuthorizationOutcome& outcome) {
    return Writer::ofOutcome(outcome).finish();
}

// The read specialisations share one shape: parse, read the fields in declaration order, finish.
// Reordering the reads would change which fault is reported for a payload with several.
template <>
Expected<NearbyOperatorHello, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyOperatorHello record;
    record.operatorID = r.operatorID();
    record.installationName = r.text("installationName");
    record.operatorPublicKey = r.bytes("operatorPublicKey");
    record.operatorNonce = r.bytes("operatorNonce");
    // Accepts either capability text. That a command hello really asks for command is not checked
    // at this point.
    record.capability = r.enumeration<NearbyAuthorizationCapability>("capability");
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    return r.finish(std::move(record));
}

// For example, if attemptID is a string that is no UUID and targetDeviceID is a number, the result
// is invalidField "attemptID", because that field is read first.
template <>
Expected<NearbyTargetChallenge, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyTargetChallenge record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    record.targetDeviceID = r.text("targetDeviceID");
    record.targetPublicKey = r.bytes("targetPublicKey");
    record.targetNonce = r.bytes("targetNonce");
    record.expiresAtMilliseconds = r.unsignedNumber("expiresAtMilliseconds");
    record.targetSignature = r.bytes("targetSignature");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyOperatorProof, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyOperatorProof record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    record.signature = r.bytes("signature");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyAuthorizationResult, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyAuthorizationResult record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    // The template argument fixes the allowed reasons: "sessionUnavailable" is malformed in a
    // command result but valid in a video result.
    record.outcome = r.outcome<NearbyCommandAuthorizationRejection>();
    record.targetSignature = r.bytes("targetSignature");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyAuthorizationCancel, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyAuthorizationCancel record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    record.reason = r.enumeration<NearbyAuthorizationCancellationReason>("reason");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyVideoHello, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyVideoHello record;
    record.operatorID = r.operatorID();
    record.commandSessionID = r.text("commandSessionID");
    record.operatorNonce = r.bytes("operatorNonce");
    record.capability = r.enumeration<NearbyAuthorizationCapability>("capability");
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyVideoChallenge, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyVideoChallenge record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    record.targetDeviceID = r.text("targetDeviceID");
    record.targetPublicKey = r.bytes("targetPublicKey");
    record.commandSessionID = r.text("commandSessionID");
    // Read from the top level of the challenge, whereas in a result the same key sits inside the
    // outcome object.
    record.commandSessionGeneration = r.unsignedNumber("commandSessionGeneration");
    record.targetNonce = r.bytes("targetNonce");
    record.expiresAtMilliseconds = r.unsignedNumber("expiresAtMilliseconds");
    record.targetSignature = r.bytes("targetSignature");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyVideoProof, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyVideoProof record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    record.signature = r.bytes("signature");
    return r.finish(std::move(record));
}

template <>
Expected<NearbyVideoAuthorizationResult, NearbyAuthorizationError> read(ByteView payload) {
    const auto object = parseObject(payload);
    if (!object) return Unexpected(object.error());
    Reader r(*object);
    NearbyVideoAuthorizationResult record;
    record.attemptID = r.attemptID();
    record.routeAttemptGeneration = r.unsignedNumber("routeAttemptGeneration");
    // Uses the video reasons, so a refusal read here cannot be assigned to a command outcome
    // without an explicit conversion.
    record.outcome = r.outcome<NearbyVideoAuthorizationRejection>();
    record.targetSignature = r.bytes("targetSignature");
    return r.finish(std::move(record));
}

}  // namespace vesk::NearbyAuthorizationPayloadJSON
