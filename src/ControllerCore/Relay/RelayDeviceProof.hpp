#pragma once

#include "Foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What proves a device: its id, its public key (65-byte X9.63 form) and a way to sign with the matching private
// key (64-byte r‖s over the SHA-256 of the data). The phones hold one; the controller only checks their proofs.
class RelayDeviceSigning {
public:
    virtual ~RelayDeviceSigning() = default;
    virtual std::string deviceID() const = 0;
    virtual Bytes publicKey() const = 0;
    virtual std::optional<Bytes> sign(ByteView data) const = 0;
};

// A relay phone's proof that it holds a long-term device key, bound to one room, one controller seat and its own
// seat. It travels as hex pieces in the feature list of the phone's hello. Every failure is an absent value or
// false: a proof that cannot be read counts as no proof, one that does not verify proves nothing.
struct RelayDeviceProof {
    std::string deviceID;
    Bytes publicKey;  // X9.63, 65 bytes
    Bytes signature;  // r‖s, 64 bytes

    // Names this proof format in the signed text, so that these signatures mean nothing in any other use of the
    // key. The phones sign with the same tag.
    static constexpr std::string_view proofTag = "vesk.relay-device-proof.v1";
    static constexpr std::size_t maximumDeviceIDBytes = 64;

    // The proof carried by a hello's feature list, or nothing when any of its three fields is missing or bad.
    static std::optional<RelayDeviceProof> fromFields(const std::vector<std::string>& features);

    // Whether the signature holds for this room, controller seat and phone seat.
    bool verify(std::string_view roomCode, std::string_view controllerPeerID, std::string_view phonePeerID) const;

    // Whether the key, given in X9.63, compressed or raw form, is this proof's key.
    bool matchesPublicKey(ByteView key) const;

    static std::optional<RelayDeviceProof> make(const RelayDeviceSigning& signer, std::string_view roomCode,
                                                std::string_view controllerPeerID, std::string_view phonePeerID);

    // The feature items for a hello: "rd", "rk" and "rs" pieces in that order. Empty when the key is not a point.
    std::vector<std::string> encodedFields() const;

    // Six lines joined by line feeds, none after the last: the tag, the room code, the controller's peer id, the
    // phone's peer id, the device id and the key in lower-case hex.
    static Bytes signingInput(std::string_view roomCode, std::string_view controllerPeerID,
                              std::string_view phonePeerID, std::string_view deviceID, ByteView publicKey);

    friend bool operator==(const RelayDeviceProof&, const RelayDeviceProof&) = default;
};

}  // namespace vesk
