/*
 * Turns the messages of a scene transfer into JSON and back, puts a length in front of them, and
 * decides whether a transfer header is acceptable. Decoding parses an object, then reads its
 * members through the small helpers below, and the first problem ends it with an error that can
 * name the key. Encoding builds an object and passes it to written(). Header::decode checks form
 * alone, so a receiver must also call validate(), which compares the header with its own ID and
 * nonce and verifies the signature over signingInput().
 */
#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"

#include "Foundation/Base64.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::SceneFileChannel {
namespace {

using Json = nlohmann::json;
using Kind = SceneFileMessageError::Kind;

Unexpected<SceneFileMessageError> messageError(Kind kind, std::string key = {}) {
    return Unexpected(SceneFileMessageError{kind, std::move(key)});
}

Expected<Json, SceneFileMessageError> parsedObject(ByteView json) {
    // With exceptions turned off, malformed input yields a discarded value, so bad JSON from the
    // other side becomes an ordinary error.
    Json value = Json::parse(json.begin(), json.end(), nullptr, false);
    if (value.is_discarded()) return messageError(Kind::notJSON);
    if (!value.is_object()) return messageError(Kind::notAnObject);
    return value;
}

// dump() throws type_error when a string is not valid UTF-8, so texts are checked here, at the
// moment of writing, and not when they are put into the object.
Expected<Bytes, SceneFileMessageError> written(const Json& object) {
    try {
        const std::string text = object.dump();
        return Bytes(text.begin(), text.end());
    } catch (const Json::type_error&) {
        return messageError(Kind::unencodableText);
    }
}

// A member that is absent or null counts as absent.
const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Has three outcomes: an error for a value of another type, an empty optional for an absent or
// null member, and otherwise the text. An empty string counts as present.
Expected<std::optional<std::string>, SceneFileMessageError> optionalText(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::optional<std::string>();
    if (!value->is_string()) return messageError(Kind::wrongType, key);
    return std::optional<std::string>(value->get<std::string>());
}

Expected<std::string, SceneFileMessageError> requiredText(const Json& object, const char* key) {
    auto text = optionalText(object, key);
    if (!text) return Unexpected(text.error());
    if (!*text) return messageError(Kind::missingKey, key);
    return **text;
}

Expected<std::optional<Bytes>, SceneFileMessageError> optionalBytes(const Json& object, const char* key) {
    auto text = optionalText(object, key);
    if (!text) return Unexpected(text.error());
    if (!*text) return std::optional<Bytes>();
    auto bytes = Base64::decode(**text);
    if (!bytes) return messageError(Kind::invalidBase64, key);
    return std::optional<Bytes>(std::move(*bytes));
}

Expected<Bytes, SceneFileMessageError> requiredBytes(const Json& object, const char* key) {
    auto bytes = optionalBytes(object, key);
    if (!bytes) return Unexpected(bytes.error());
    if (!*bytes) return messageError(Kind::missingKey, key);
    return **bytes;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so 5 takes the
// first branch and -5 the last. 9223372036854775808, one above the int64 maximum, is refused
// instead of wrapping to a negative number. 1.0 is a floating-point value and is refused too.
Expected<std::int64_t, SceneFileMessageError> requiredInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return messageError(Kind::missingKey, key);
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return messageError(Kind::wrongType, key);
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (!value->is_number_integer()) return messageError(Kind::wrongType, key);
    return value->get<std::int64_t>();
}

void appendText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    // The zero byte marks where a field ends: "ab" followed by "c" gives other bytes than "a"
    // followed by "bc", which plain joining would not.
    out.push_back(0);
}

}  // namespace

// The length is big-endian and does not count its own four bytes: a body of 300 bytes starts with
// 00 00 01 2C. The body's size must fit in 32 bits.
Bytes framed(ByteView body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    Bytes out(4 + body.size());
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

// Reads what framed() wrote, so 00 00 01 2C gives 300. The caller must supply at least four bytes.
// Each byte is widened to 32 unsigned bits first, because shifting a promoted int by 24 could run
// into its sign bit.
std::uint32_t framedLength(ByteView prefix) {
    return (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) | (std::uint32_t{prefix[2]} << 8) |
           std::uint32_t{prefix[3]};
}

Expected<Bytes, SceneFileMessageError> Challenge::encoded() const {
    Json object = Json::object();
    object["state"] = state;
    // Without a nonce the key is left out altogether, which decode() reads back as no nonce.
    if (nonce) object["nonce"] = Base64::encode(*nonce);
    return written(object);
}

Expected<Challenge, SceneFileMessageError> Challenge::decode(ByteView json) {
    auto object = parsedObject(json);
    if (!object) return Unexpected(object.error());
    auto state = requiredText(*object, "state");
    if (!state) return Unexpected(state.error());
    auto nonce = optionalBytes(*object, "nonce");
    if (!nonce) return Unexpected(nonce.error());
    return Challenge{std::move(*state), std::move(*nonce)};
}

// One bad name rejects the whole set. A name has 1 to 64 characters from a-z, 0-9 and the hyphen,
// so "floor-plan2" passes and "Floor" does not. The built-in kind may not be passed in; it is
// added at the end to every registry.
Expected<KindRegistry, SceneFileError> KindRegistry::create(const std::set<std::string>& extraKinds) {
    KindRegistry registry;
    for (const auto& kind : extraKinds) {
        const bool wellFormed = !kind.empty() && kind.size() <= 64 && kind != builtInKind &&
                                kind.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
        if (!wellFormed) return Unexpected(SceneFileError::invalidHeader());
        registry.kinds_.insert(kind);
    }
    registry.kinds_.insert(std::string(builtInKind));
    return registry;
}

const KindRegistry& KindRegistry::standard() {
    // Built at the first call and shared from then on. Dereferencing the result is sound because
    // an empty set gives create() no name to reject.
    static const KindRegistry registry = *create({});
    return registry;
}

// Signer and verifier must produce identical bytes, so the order of the fields and their text
// forms are part of the format: changing either invalidates existing signatures. The signature is
// left out, being computed over this.
Bytes Header::signingInput() const {
    Bytes input;
    appendText(input, contextLabel);
    appendText(input, transferID.upperText());
    appendText(input, receiverID);
    appendText(input, sceneID);
    appendText(input, kind);
    appendText(input, std::to_string(byteLength));
    appendText(input, Base64::encode(sha256));
    appendText(input, Base64::encode(senderPublicKey));
    appendText(input, Base64::encode(nonce));
    return input;
}

Expected<void, SceneFileError> Header::validate(std::string_view expectedReceiverID, ByteView issuedNonce,
                                                const KindRegistry& kinds) const {
    // Version and size come first so that a phone can ask for an update or a smaller scene even when the rest of
    // the header cannot be read as this version's.
    if (version != 1) return Unexpected(SceneFileError::versionMismatch());
    // Only the upper bound is tested here. Zero or a negative length passes this line and is
    // refused below as an invalid header.
    if (byteLength > maxSceneBytes) return Unexpected(SceneFileError::tooLarge());

    const auto invalid = Unexpected(SceneFileError::invalidHeader());
    // The separate test for empty matters when the expected ID is empty as well, since the two
    // would then compare equal.
    if (receiverID.empty() || receiverID != expectedReceiverID) return invalid;
    if (sceneID.empty() || sceneID.size() > 128) return invalid;
    if (!kinds.contains(kind) || byteLength < 1) return invalid;
    if (sha256.size() != digestBytes) return invalid;
    if (senderPublicKey.size() != P256SigningIdentity::publicKeyX963Size) return invalid;
    // The nonce must have the fixed length and equal the one issued for this transfer, which ties
    // the header to that challenge. An issued nonce of another length cannot match.
    if (nonce.size() != nonceBytes || !std::equal(nonce.begin(), nonce.end(), issuedNonce.begin(), issuedNonce.end())) {
        return invalid;
    }
    // Comes last, after the cheap checks, and with the key's length already known to be right. The
    // key is the header's own, so success shows that the holder of its private key signed these
    // fields.
    if (!isValidP256Signature(signature, signingInput(), senderPublicKey)) return invalid;
    return {};
}

// Writes the fields as they stand, without validating them. Binary fields become Base64 text,
// since JSON has no type for bytes.
Expected<Bytes, SceneFileMessageError> Header::encoded() const {
    Json object = Json::object();
    object["version"] = version;
    object["transferID"] = transferID.upperText();
    object["receiverID"] = receiverID;
    object["sceneID"] = sceneID;
    object["kind"] = kind;
    object["byteLength"] = byteLength;
    object["sha256"] = Base64::encode(sha256);
    object["senderPublicKey"] = Base64::encode(senderPublicKey);
    object["nonce"] = Base64::encode(nonce);
    object["signature"] = Base64::encode(signature);
    return written(object);
}

// Members are read in a fixed order and the first bad one is reported, so a header lacking both
// version and nonce yields an error for version. Members with other names are ignored.
Expected<Header, SceneFileMessageError> Header::decode(ByteView json) {
    auto object = parsedObject(json);
    if (!object) return Unexpected(object.error());
    const Json& o = *object;

    Header header;
    auto version = requiredInteger(o, "version");
    if (!version) return Unexpected(version.error());
    header.version = *version;

    auto transferIDText = requiredText(o, "transferID");
    if (!transferIDText) return Unexpected(transferIDText.error());
    const auto transferID = Uuid::parse(*transferIDText);
    if (!transferID) return messageError(Kind::invalidUUID, "transferID");
    header.transferID = *transferID;

    // Each key is paired with a pointer to the field it fills, so the three texts share one check
    // and one assignment.
    for (auto [key, field] : {std::pair{"receiverID", &header.receiverID}, std::pair{"sceneID", &header.sceneID},
                              std::pair{"kind", &header.kind}}) {
        auto text = requiredText(o, key);
        if (!text) return Unexpected(text.error());
        *field = std::move(*text);
    }

    auto byteLength = requiredInteger(o, "byteLength");
    if (!byteLength) return Unexpected(byteLength.error());
    header.byteLength = *byteLength;

    for (auto [key, field] :
         {std::pair{"sha256", &header.sha256}, std::pair{"senderPublicKey", &header.senderPublicKey},
          std::pair{"nonce", &header.nonce}, std::pair{"signature", &header.signature}}) {
        auto bytes = requiredBytes(o, key);
        if (!bytes) return Unexpected(bytes.error());
        *field = std::move(*bytes);
    }
    return header;
}

Expected<Bytes, SceneFileMessageError> Reply::encoded() const {
    Json object = Json::object();
    object["state"] = state;
    if (message) object["message"] = *message;
    if (reason) object["reason"] = std::string(rawValue(*reason));
    if (progress) {
        // JSON cannot express NaN or infinity. The library would write null, which decode() takes
        // for no progress, so the value is refused here instead.
        if (!std::isfinite(*progress)) return messageError(Kind::wrongType, "progress");
        object["progress"] = *progress;
    }
    return written(object);
}

Expected<Reply, SceneFileMessageError> Reply::decode(ByteView json) {
    auto object = parsedObject(json);
    if (!object) return Unexpected(object.error());
    Reply reply;

    auto state = requiredText(*object, "state");
    if (!state) return Unexpected(state.error());
    reply.state = std::move(*state);

    auto message = optionalText(*object, "message");
    if (!message) return Unexpected(message.error());
    reply.message = std::move(*message);

    auto reasonText = optionalText(*object, "reason");
    if (!reasonText) return Unexpected(reasonText.error());
    if (*reasonText) {
        reply.reason = fromRawValue<FailureReason>(**reasonText);
        // A reason this code does not know fails the whole reply; it is not quietly treated as
        // absent.
        if (!reply.reason) return messageError(Kind::unknownReason, "reason");
    }

    if (const Json* progress = member(*object, "progress")) {
        // Any JSON number will do, unlike in requiredInteger(), so a progress of 1 is read as 1.0.
        if (!progress->is_number()) return messageError(Kind::wrongType, "progress");
        reply.progress = progress->get<double>();
    }
    return reply;
}

}  // namespace vesk::SceneFileChannel
