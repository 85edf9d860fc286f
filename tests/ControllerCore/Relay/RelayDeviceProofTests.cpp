/*
 * Checks the proof by which a phone's signing key vouches for a device ID in one room between two
 * seats. Making a proof signs a text built from the room, both seats, the device ID and the key.
 * The proof then travels as short feature items, rd for the device ID, rk for the key and rs for
 * the signature, which are parsed back in whatever order they come. Verifying rebuilds the text
 * from the caller's room and seats, so a change to any of them fails. The last test takes key and
 * signature from the OpenSSL command line, as a check independent of the test signer.
 */
#include "ControllerCore/Relay/RelayDeviceProof.hpp"

#include "OperatorTrust/P256PublicPoint.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "support/ProgramRun.hpp"
#include "support/RelayDeviceTestSigner.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace vesk {
namespace {

constexpr std::string_view room = "K7Q2M9";
constexpr std::string_view controllerSeat = "controller-peer-1";
constexpr std::string_view phoneSeat = "phone-peer-9";

// The result is dereferenced unchecked, so the ID must be one that make accepts: 1 to 64
// characters from the permitted set. The number 7 selects the key; tests that need a different key
// use 9.
RelayDeviceProof sampleProof(std::string deviceID = "PHONE-A1") {
    return *RelayDeviceProof::make(RelayDeviceTestSigner(std::move(deviceID), 7), room, controllerSeat, phoneSeat);
}

// The order of the items is kept, so index 2 of the rs items from encodedFields() is the third
// signature piece.
std::vector<std::string> withPrefix(const std::vector<std::string>& items, std::string_view prefix) {
    std::vector<std::string> kept;
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&](const std::string& item) { return item.starts_with(prefix); });
    return kept;
}

// Replacements go to the end and not to where the old items stood, which works because parsing
// does not depend on order. An empty replacement removes the field.
std::vector<std::string> replacingPrefix(std::vector<std::string> items, std::string_view prefix,
                                         const std::vector<std::string>& replacement) {
    std::erase_if(items, [&](const std::string& item) { return item.starts_with(prefix); });
    items.insert(items.end(), replacement.begin(), replacement.end());
    return items;
}

// A file that cannot be opened gives empty bytes, not an error, so a caller has to check the size
// where it matters.
Bytes readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// 64 raw bytes from OpenSSL's DER signature.
Bytes rawSignatureFromDER(const Bytes& der) {
    // d2i_ECDSA_SIG moves the pointer it is given past what it has read, so it gets a copy.
    const unsigned char* cursor = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    Bytes raw(64);
    // DER stores r and s without leading zero bytes. Padding both to 32 bytes keeps s at offset 32
    // even when r is short.
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), raw.data() + 32, 32);
    ECDSA_SIG_free(signature);
    return raw;
}

// The same signature with s replaced by n - s: as valid as the original to plain ECDSA.
Bytes highSTwin(const Bytes& raw) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
    BIGNUM* twin = BN_new();
    // The order belongs to the group, which therefore has to live until after the subtraction. For
    // s between 1 and n - 1 the result lies in the same range and fits in 32 bytes.
    BN_sub(twin, EC_GROUP_get0_order(group), s);
    Bytes result(raw.begin(), raw.begin() + 32);
    result.resize(64);
    BN_bn2binpad(twin, result.data() + 32, 32);
    BN_free(twin);
    BN_free(s);
    EC_GROUP_free(group);
    return result;
}

TEST(RelayDeviceProof, MadeProofTravelsAsFeatureItemsAndVerifies) {
    const RelayDeviceProof proof = sampleProof();
    std::vector<std::string> items = proof.encodedFields();
    // An item holds 4 prefix characters and up to 28 hex digits. PHONE-A1 is 8 bytes, or 16
    // digits, in one item; the compressed key is 33 bytes, or 66 digits, split 28 + 28 + 10; the
    // signature is 64 bytes, or 128 digits, in four items of 28 and one of 16.
    ASSERT_EQ(items.size(), 1u + 3u + 5u);
    EXPECT_EQ(items[0], "rd0.50484f4e452d4131");
    for (const std::string& item : items) EXPECT_LE(item.size(), 32u) << item;
    EXPECT_EQ(withPrefix(items, "rk").back().size(), std::string("rk2.").size() + 10);

    // A feature unrelated to the proof sits among the pieces and has to be passed over.
    items.insert(items.begin() + 2, "clock-sync-v1");
    std::mt19937 shuffle(42);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(items.begin(), items.end(), shuffle);
        const auto parsed = RelayDeviceProof::fromFields(items);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, proof);
    }
    EXPECT_TRUE(proof.verify(room, controllerSeat, phoneSeat));

    // Upper-case hex reads the same.
    std::vector<std::string> upper = items;
    for (std::string& item : upper) {
        if (item.starts_with("rk") || item.starts_with("rs")) {
            // Starting at index 4 leaves the prefix, such as "rk0.", in lower case and changes the
            // digits alone.
            std::transform(item.begin() + 4, item.end(), item.begin() + 4, [](char c) { return std::toupper(c); });
        }
    }
    EXPECT_EQ(RelayDeviceProof::fromFields(upper), proof);
}

TEST(RelayDeviceProof, VerifiesOnlyForItsOwnRoomSeatsDeviceAndKey) {
    const RelayDeviceProof proof = sampleProof();
    // The seats have fixed roles in the signed text, so swapping them is a mismatch like any
    // other.
    EXPECT_FALSE(proof.verify(room, phoneSeat, controllerSeat));
    EXPECT_FALSE(proof.verify("K7Q2M8", controllerSeat, phoneSeat));
    EXPECT_FALSE(proof.verify(room, controllerSeat, "phone-peer-8"));

    // The altered copies below are made by setting fields directly, without make or fromFields, so
    // verify itself has to refuse them.
    RelayDeviceProof otherDevice = proof;
    otherDevice.deviceID = "PHONE-A2";
    EXPECT_FALSE(otherDevice.verify(room, controllerSeat, phoneSeat));

    RelayDeviceProof otherKey = proof;
    otherKey.publicKey = RelayDeviceTestSigner("PHONE-A1", 9).publicKey();
    EXPECT_FALSE(otherKey.verify(room, controllerSeat, phoneSeat));

    // The first has the right length, but r and s of zero are never valid in ECDSA. The others are
    // too short; the last is the true signature without its final byte.
    for (Bytes bad : {Bytes(64, 0), Bytes(63, 1), Bytes(), Bytes(proof.signature.begin(), proof.signature.end() - 1)}) {
        RelayDeviceProof malformed = proof;
        malformed.signature = bad;
        EXPECT_FALSE(malformed.verify(room, controllerSeat, phoneSeat)) << bad.size();
    }
    RelayDeviceProof flipped = proof;
    // Byte 40 lies in s, which takes up bytes 32 to 63.
    flipped.signature[40] ^= 1;
    EXPECT_FALSE(flipped.verify(room, controllerSeat, phoneSeat));

    // A line feed after the key's last hex digit changes the signed bytes.
    Bytes input = RelayDeviceProof::signingInput(room, controllerSeat, phoneSeat, proof.deviceID, proof.publicKey);
    EXPECT_NE(input.back(), '\n');
    input.push_back('\n');
    EXPECT_FALSE(isValidP256Signature(proof.signature, input, proof.publicKey));

    // The signature's mirror image (s replaced by n - s) is the same signature to ECDSA; it proves nothing new,
    // since everything it could be replayed for is already bound into the signed text.
    RelayDeviceProof twin = proof;
    twin.signature = highSTwin(proof.signature);
    EXPECT_NE(twin.signature, proof.signature);
    EXPECT_TRUE(twin.verify(room, controllerSeat, phoneSeat));
}

TEST(RelayDeviceProof, SignedTextHasSixLinesEndingWithTheKeyHex) {
    const RelayDeviceProof proof = sampleProof();
    const Bytes input = RelayDeviceProof::signingInput(room, controllerSeat, phoneSeat, proof.deviceID, proof.publicKey);
    const std::string text(textOf(input));
    EXPECT_EQ(RelayDeviceProof::proofTag.size(), 26u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    const std::string prefix = std::string(RelayDeviceProof::proofTag) + "\nK7Q2M9\ncontroller-peer-1\nphone-peer-9\nPHONE-A1\n04";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    // The prefix ends with "04", the first two of the key's 130 hex digits, so those two are taken
    // off before the key is added: 76 - 2 + 130 = 204. The signed text holds the uncompressed key
    // of 65 bytes, although the items carry the compressed one.
    EXPECT_EQ(text.size(), prefix.size() - 2 + 130);
}

TEST(RelayDeviceProof, BrokenFieldsGiveNoProof) {
    const RelayDeviceProof proof = sampleProof();
    const std::vector<std::string> good = proof.encodedFields();
    const std::string rs2 = withPrefix(good, "rs")[2];
    const std::string longID(65, 'A');
    auto hexOf = [](std::string_view text) {
        std::string hex;
        for (unsigned char c : text) {
            static constexpr char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    };
    // X = 1 has no point on the curve (1 - 3 + b is not a square mod p).
    const std::string offCurveKey = "02" + std::string(62, '0') + "01";

    struct Case {
        const char* name;
        std::vector<std::string> items;
    };
    // Each row spoils one field and leaves the other two as they were. A repeated piece is refused
    // even when it is identical, and a byte ff cannot occur in UTF-8. The short signature has 28
    // digits, or 14 bytes, instead of 64.
    const Case cases[] = {
        {"repeated signature piece", [&] { auto items = good; items.push_back(rs2); return items; }()},
        {"device id with a gap", replacingPrefix(good, "rd", {"rd0.5048", "rd2.4f4e"})},
        {"device id missing", replacingPrefix(good, "rd", {})},
        {"empty device id", replacingPrefix(good, "rd", {"rd0."})},
        {"65-byte device id", replacingPrefix(good, "rd", [&] {
             std::vector<std::string> items;
             const std::string hex = hexOf(longID);
             // 65 bytes make 130 digits, cut into four pieces of 28 and one of 18. The pieces are
             // well formed and numbered without a gap, so the length is all that is wrong.
             for (std::size_t i = 0, n = 0; i < hex.size(); i += 28, ++n) {
                 items.push_back("rd" + std::to_string(n) + "." + hex.substr(i, 28));
             }
             return items;
         }())},
        {"device id outside the id characters", replacingPrefix(good, "rd", {"rd0." + hexOf("PHONE A")})},
        {"device id not UTF-8", replacingPrefix(good, "rd", {"rd0.ff41"})},
        {"odd hex", replacingPrefix(good, "rd", {"rd0.504"})},
        {"non-hex", replacingPrefix(good, "rd", {"rd0.50zz"})},
        {"key off the curve", replacingPrefix(good, "rk",
                                              {"rk0." + offCurveKey.substr(0, 28), "rk1." + offCurveKey.substr(28, 28),
                                               "rk2." + offCurveKey.substr(56)})},
        {"short signature", replacingPrefix(good, "rs", {"rs0." + std::string(28, '1')})},
    };
    for (const Case& c : cases) EXPECT_FALSE(RelayDeviceProof::fromFields(c.items)) << c.name;

    // Items that cannot be pieces are skipped rather than spoiling the field.
    std::vector<std::string> noisy = good;
    // In turn: a two-digit number, a letter for the number, no dot, no number and a negative
    // number.
    for (const char* skipped : {"rd10.41", "rdx.41", "rd41", "rd.41", "rd-1.41"}) noisy.push_back(skipped);
    EXPECT_EQ(RelayDeviceProof::fromFields(noisy), proof);
}

TEST(RelayDeviceProof, KeyMatchesInEveryFormItMayArriveIn) {
    const RelayDeviceProof proof = sampleProof();
    const auto key = P256PublicPoint::fromX963(proof.publicKey);
    ASSERT_TRUE(key);
    EXPECT_TRUE(proof.matchesPublicKey(key->x963()));
    EXPECT_TRUE(proof.matchesPublicKey(key->compressed()));
    // Without its leading 04 the key is the bare X and Y, 64 bytes.
    EXPECT_TRUE(proof.matchesPublicKey(Bytes(key->x963().begin() + 1, key->x963().end())));
    EXPECT_FALSE(proof.matchesPublicKey(Bytes(32, 3)));
    EXPECT_FALSE(proof.matchesPublicKey(RelayDeviceTestSigner("PHONE-A1", 9).publicKey()));
}

TEST(RelayDeviceProof, MakeRefusesBadDeviceIDs) {
    EXPECT_FALSE(RelayDeviceProof::make(RelayDeviceTestSigner("", 7), room, controllerSeat, phoneSeat));
    EXPECT_FALSE(
        RelayDeviceProof::make(RelayDeviceTestSigner(std::string(65, 'A'), 7), room, controllerSeat, phoneSeat));
    // 64 characters is the longest ID accepted; the 65 above is one too many.
    EXPECT_TRUE(
        RelayDeviceProof::make(RelayDeviceTestSigner(std::string(64, 'A'), 7), room, controllerSeat, phoneSeat));
}

TEST(RelayDeviceProof, VerifiesAProofSignedByTheOpenSSLCommandLine) {
    const TemporaryFolder folder;
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };
    ASSERT_EQ(ProgramRun::run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path("key")})
                  .exitStatus,
              0);
    ASSERT_EQ(
        ProgramRun::run({"openssl", "pkey", "-in", path("key"), "-pubout", "-outform", "DER", "-out", path("public")})
            .exitStatus,
        0);
    const Bytes publicKeyInfo = readWholeFile(path("public"));
    ASSERT_GE(publicKeyInfo.size(), 65u);
    // The DER form of a P-256 public key ends with the uncompressed point, 04 and then X and Y, so
    // the last 65 bytes are the key.
    const Bytes publicKey(publicKeyInfo.end() - 65, publicKeyInfo.end());

    const Bytes input = RelayDeviceProof::signingInput(room, controllerSeat, phoneSeat, "PHONE-CLI", publicKey);
    {
        // The inner block closes the file, which flushes it before openssl reads it.
        std::ofstream file(path("input"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    // dgst hashes the file itself, so it is given the signing input and not a digest. The
    // signature comes out as DER and is converted below.
    ASSERT_EQ(
        ProgramRun::run({"openssl", "dgst", "-sha256", "-sign", path("key"), "-out", path("signature"), path("input")})
            .exitStatus,
        0);
    const RelayDeviceProof proof{"PHONE-CLI", publicKey, rawSignatureFromDER(readWholeFile(path("signature")))};
    EXPECT_TRUE(proof.verify(room, controllerSeat, phoneSeat));
    // Going through the items compresses the key and expands it again; the result must give the
    // same signed text as before.
    const auto parsed = RelayDeviceProof::fromFields(proof.encodedFields());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->verify(room, controllerSeat, phoneSeat));
    EXPECT_FALSE(parsed->verify(room, phoneSeat, controllerSeat));
}

}  // namespace
}  // namespace vesk
