/*
 * Makes, carries and checks a signature that ties a device key to a room and two peer ids. make()
 * builds the signing text and has the signer sign it; encodedFields() writes id, key and signature
 * as hex cut into numbered feature strings, and fromFields() joins and decodes them again. Reading
 * checks form only, so a proof from fromFields() says nothing about its signature until verify()
 * rebuilds the text and tests it. The key is held in X9.63 form but travels compressed, so it is
 * converted at both ends.
 */
#include "ControllerCore/Relay/RelayDeviceProof.hpp"

#include "Foundation/Hex.hpp"
#include "OperatorTrust/P256PublicPoint.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace vesk {
namespace {

// A full piece is a two-letter prefix, a digit, a dot and 28 hex characters, 32 in all. Numbers 0
// to 9 leave room for 280 hex characters; a 64-byte id or signature needs 128 and so takes five
// pieces, numbered 0 to 4.
constexpr std::size_t proofPieceLength = 28;
constexpr int proofLastPieceNumber = 9;
constexpr std::string_view deviceIDPrefix = "rd";
constexpr std::string_view publicKeyPrefix = "rk";
constexpr std::string_view signaturePrefix = "rs";

// One field's hex text from its numbered pieces. A repeated piece number or a gap makes the field absent rather
// than being resolved by order, so the proof never depends on how the hello's features were sorted.
std::optional<std::string> joinProofPieces(const std::vector<std::string>& features, std::string_view prefix) {
    std::array<std::optional<std::string_view>, proofLastPieceNumber + 1> pieces;
    bool any = false;
    for (const std::string& item : features) {
        std::string_view rest(item);
        if (!rest.starts_with(prefix)) continue;
        rest.remove_prefix(prefix.size());
        const std::size_t stop = rest.find('.');
        // Items without a number and a dot after the prefix are skipped, not refused, since the
        // list may hold other features that start with the same letters.
        if (stop == std::string_view::npos || stop == 0) continue;
        const std::string_view numberText = rest.substr(0, stop);
        int number = -1;
        const auto [end, error] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
        // The whole text before the dot must be the number: "rd1x.ab" stops at the x and is
        // skipped.
        if (error != std::errc() || end != numberText.data() + numberText.size()) continue;
        if (number < 0 || number > proofLastPieceNumber) continue;
        if (pieces[static_cast<std::size_t>(number)]) return std::nullopt;
        pieces[static_cast<std::size_t>(number)] = rest.substr(stop + 1);
        any = true;
    }
    if (!any) return std::nullopt;
    std::string joined;
    bool ended = false;
    // Pieces are walked by number, and the first empty slot must end the field: 0 and 1 join,
    // while 0 and 2, or 1 alone, give nothing.
    for (const auto& piece : pieces) {
        if (!piece) {
            ended = true;
            continue;
        }
        if (ended) return std::nullopt;
        joined.append(*piece);
    }
    return joined;
}

// A compressed key of 33 bytes is 66 hex characters and becomes rk0 and rk1 with 28 each and rk2
// with the last 10.
void appendProofPieces(std::vector<std::string>& items, std::string_view prefix, const std::string& hex) {
    for (std::size_t offset = 0, number = 0; offset < hex.size(); offset += proofPieceLength, ++number) {
        std::string item(prefix);
        item += std::to_string(number);
        item += '.';
        item += hex.substr(offset, proofPieceLength);
        items.push_back(std::move(item));
    }
}

// Applied both when reading and when making a proof, so make() gives no id that fromFields() would
// refuse.
bool isValidProofDeviceID(std::string_view deviceID) {
    return !deviceID.empty() && deviceID.size() <= RelayDeviceProof::maximumDeviceIDBytes &&
           WireText::isWellFormedUTF8(deviceID) && WireSchema::charsetAccepts(WireSchema::Charset::id, deviceID);
}

}  // namespace

std::optional<RelayDeviceProof> RelayDeviceProof::fromFields(const std::vector<std::string>& features) {
    const auto deviceHex = joinProofPieces(features, deviceIDPrefix);
    const auto deviceBytes = deviceHex ? Hex::decode(*deviceHex) : std::nullopt;
    if (!deviceBytes) return std::nullopt;
    std::string deviceID(textOf(*deviceBytes));
    if (!isValidProofDeviceID(deviceID)) return std::nullopt;

    const auto keyHex = joinProofPieces(features, publicKeyPrefix);
    const auto keyBytes = keyHex ? Hex::decode(*keyHex) : std::nullopt;
    const auto key = keyBytes ? P256PublicPoint::fromCompressed(*keyBytes) : std::nullopt;
    if (!key) return std::nullopt;

    const auto signatureHex = joinProofPieces(features, signaturePrefix);
    auto signature = signatureHex ? Hex::decode(*signatureHex) : std::nullopt;
    if (!signature || signature->size() != P256SigningIdentity::rawSignatureSize) return std::nullopt;

    return RelayDeviceProof{std::move(deviceID), key->x963(), std::move(*signature)};
}

bool RelayDeviceProof::verify(std::string_view roomCode, std::string_view controllerPeerID,
                              std::string_view phonePeerID) const {
    // The fields are public and can be filled in without fromFields(), so the key is parsed again
    // before use.
    if (!P256PublicPoint::fromX963(publicKey)) return false;
    const Bytes input = signingInput(roomCode, controllerPeerID, phonePeerID, deviceID, publicKey);
    return isValidP256Signature(signature, input, publicKey);
}

// The three forms are tried in turn, and the first that parses is brought to X9.63 so that equal
// keys compare equal whatever form they came in. A key that parses in none of them matches
// nothing.
bool RelayDeviceProof::matchesPublicKey(ByteView key) const {
    auto normalized = P256PublicPoint::fromX963(key);
    if (!normalized) normalized = P256PublicPoint::fromCompressed(key);
    if (!normalized) normalized = P256PublicPoint::fromRaw(key);
    return normalized && normalized->x963() == publicKey;
}

std::optional<RelayDeviceProof> RelayDeviceProof::make(const RelayDeviceSigning& signer, std::string_view roomCode,
                                                       std::string_view controllerPeerID,
                                                       std::string_view phonePeerID) {
    std::string deviceID = signer.deviceID();
    if (!isValidProofDeviceID(deviceID)) return std::nullopt;
    const auto key = P256PublicPoint::fromX963(signer.publicKey());
    if (!key) return std::nullopt;
    // Signs over the same X9.63 bytes that the proof stores, so that verify() can rebuild an
    // identical text.
    auto signature = signer.sign(signingInput(roomCode, controllerPeerID, phonePeerID, deviceID, key->x963()));
    if (!signature || signature->size() != P256SigningIdentity::rawSignatureSize) return std::nullopt;
    return RelayDeviceProof{std::move(deviceID), key->x963(), std::move(*signature)};
}

std::vector<std::string> RelayDeviceProof::encodedFields() const {
    const auto key = P256PublicPoint::fromX963(publicKey);
    if (!key) return {};
    std::vector<std::string> items;
    appendProofPieces(items, deviceIDPrefix, Hex::encode(bytesOf(deviceID)));
    appendProofPieces(items, publicKeyPrefix, Hex::encode(key->compressed()));
    appendProofPieces(items, signaturePrefix, Hex::encode(signature));
    return items;
}

// Order, separators and hex form are part of what is signed: a change here makes existing
// signatures fail. The key must be passed in X9.63 form, as make() and verify() do; its 65 bytes
// become 130 hex characters on the last line.
Bytes RelayDeviceProof::signingInput(std::string_view roomCode, std::string_view controllerPeerID,
                                     std::string_view phonePeerID, std::string_view deviceID, ByteView publicKey) {
    std::string text(proofTag);
    for (std::string_view line : {roomCode, controllerPeerID, phonePeerID, deviceID}) {
        text += '\n';
        text += line;
    }
    text += '\n';
    text += Hex::encode(publicKey);
    return bytesOf(text);
}

}  // namespace vesk
