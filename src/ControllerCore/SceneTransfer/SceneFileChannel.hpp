#pragma once

#include "ControllerCore/SceneTransfer/SceneFileError.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "Foundation/Uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// Why a scene-file message could not be read or written. It names only our own keys, never the peer's text.
struct SceneFileMessageError {
    enum class Kind {
        notJSON,          // not one well-formed UTF-8 JSON value
        notAnObject,      // JSON, but not an object
        missingKey,       // a required key is absent
        wrongType,        // a key holds the wrong kind of value
        invalidBase64,    // a byte field is not padded standard base64
        invalidUUID,      // the transfer id is not a UUID
        unknownReason,    // a failure reason outside the known ones
        unencodableText,  // a text to be written is not UTF-8
    };
    Kind kind;
    std::string key;

    friend bool operator==(const SceneFileMessageError&, const SceneFileMessageError&) = default;
};

// The vocabulary of the scene-file transfer: one TCP connection to a phone's scene-transfer listener carrying
// length-prefixed JSON messages, the file's raw bytes and a closing done byte.
namespace SceneFileChannel {

inline constexpr std::int64_t maxSceneBytes = 500LL * 1'048'576;
inline constexpr std::size_t chunkBytes = 262'144;
inline constexpr std::size_t maxMessageBytes = 4'096;
inline constexpr std::uint8_t doneByte = 0x01;
inline constexpr std::size_t nonceBytes = 32;
inline constexpr std::size_t digestBytes = 32;

// Starts every signing input, so that a header signature can never be taken for a signature of anything else.
// Sender and receiver must agree on it byte for byte.
inline constexpr std::string_view contextLabel = "VeskSceneFileV1";
static_assert(contextLabel.size() == 15);

// The 4-byte big-endian length and the body.
Bytes framed(ByteView body);
// The body length a framed message's first four bytes hold; the prefix has at least four.
std::uint32_t framedLength(ByteView prefix);

// The phone's first message on a connection.
struct Challenge {
    std::string state;
    std::optional<Bytes> nonce;

    Expected<Bytes, SceneFileMessageError> encoded() const;
    static Expected<Challenge, SceneFileMessageError> decode(ByteView json);

    friend bool operator==(const Challenge&, const Challenge&) = default;
};

// The kinds of scene a sender may offer: always "veskscene", plus the extra kinds it was made with.
class KindRegistry {
public:
    static constexpr std::string_view builtInKind = "veskscene";

    // Extra kinds are 1 to 64 bytes of lowercase ASCII letters, digits and "-", and not the built-in kind;
    // anything else fails with invalidHeader.
    static Expected<KindRegistry, SceneFileError> create(const std::set<std::string>& extraKinds);
    static const KindRegistry& standard();

    bool contains(std::string_view kind) const { return kinds_.find(kind) != kinds_.end(); }
    const std::set<std::string, std::less<>>& kinds() const { return kinds_; }

private:
    KindRegistry() = default;
    std::set<std::string, std::less<>> kinds_;
};

// The sender's signed offer of one file.
struct Header {
    std::int64_t version = 1;
    Uuid transferID;
    std::string receiverID;
    std::string sceneID;
    std::string kind;
    std::int64_t byteLength = 0;
    Bytes sha256;
    Bytes senderPublicKey;
    Bytes nonce;
    Bytes signature;

    // The bytes the signature covers: the context label and a 0 byte, then transfer id, receiver id, scene id,
    // kind, byte length in decimal and the base64 of digest, public key and nonce, each followed by a 0 byte.
    Bytes signingInput() const;

    // The receiver's checks, in order, the first failure deciding: version, size limit, receiver, scene id, kind
    // and lower size limit, digest, key and nonce lengths, nonce, signature. Whether the key is trusted is not
    // among them.
    Expected<void, SceneFileError> validate(std::string_view expectedReceiverID, ByteView issuedNonce,
                                            const KindRegistry& kinds) const;

    Expected<Bytes, SceneFileMessageError> encoded() const;
    static Expected<Header, SceneFileMessageError> decode(ByteView json);

    friend bool operator==(const Header&, const Header&) = default;
};

// A phone's answer. The states the sender knows are "ready", "processing", "savingMaps", "savingTake" and
// "opened"; every other state is a failure.
struct Reply {
    using FailureReason = SceneFileChannel::FailureReason;

    std::string state;
    std::optional<std::string> message;
    std::optional<FailureReason> reason;
    std::optional<double> progress;

    Expected<Bytes, SceneFileMessageError> encoded() const;
    static Expected<Reply, SceneFileMessageError> decode(ByteView json);

    friend bool operator==(const Reply&, const Reply&) = default;
};

}  // namespace SceneFileChannel

// What the phone is busy with after the upload, before it opens the scene.
struct SceneFilePhoneWait {
    struct SavingMaps {
        std::optional<double> progress;
        friend bool operator==(const SavingMaps&, const SavingMaps&) = default;
    };
    struct SavingTake {
        friend bool operator==(const SavingTake&, const SavingTake&) = default;
    };
    std::variant<SavingMaps, SavingTake> value;

    friend bool operator==(const SceneFilePhoneWait&, const SceneFilePhoneWait&) = default;
};

}  // namespace vesk
