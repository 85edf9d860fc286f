/*
 * Tests P-256 keys and signatures against known curve points, malformed input and the openssl
 * command line. The code under test takes signatures as 64 raw bytes, r then s, and public keys as
 * 65 bytes, 0x04 then x and y, while openssl works with DER; the helpers at the top convert
 * between the two. Keys come from fixed scalars or scripted randomness where the outcome depends
 * on them. The last two tests exchange signatures with openssl in both directions through files in
 * a temporary folder, so they need that program to be installed.
 */
#include "OperatorTrust/P256SigningIdentity.hpp"

#include "support/ProgramRun.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <fstream>
#include <iterator>

namespace vesk {
namespace {

// Turns each pair of digits into one byte, so "C9AF" gives C9 and AF. A single digit left at the
// end would be dropped.
Bytes hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes concatenated(ByteView a, ByteView b) {
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes curveOrder = hex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
const Bytes generatorX = hex("6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
const Bytes generatorY = hex("4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
// The y of the generator's mirror point: the field prime minus generatorY. The x is the same for
// both points.
const Bytes negatedGeneratorY = hex("B01CBD1C01E58065711814B583F061E9D431CCA994CEA1313449BF97C840AE0A");
// The DER SubjectPublicKeyInfo of a P-256 key up to its 65-byte point.
const Bytes publicKeyInfoPrefix = hex("3059301306072A8648CE3D020106082A8648CE3D030107034200");

// A small number as 32 big-endian bytes: scalar(5) is 31 zero bytes and a 5.
Bytes scalar(std::uint8_t last) {
    Bytes raw(32, 0);
    raw.back() = last;
    return raw;
}

// The curve order plus delta as 32 big-endian bytes: -1 ends in 2550, +1 in 2552. OpenSSL's word
// functions take unsigned amounts, hence one branch for each sign.
Bytes offsetFromOrder(int delta) {
    BIGNUM* n = BN_bin2bn(curveOrder.data(), static_cast<int>(curveOrder.size()), nullptr);
    if (delta < 0) BN_sub_word(n, static_cast<BN_ULONG>(-delta));
    if (delta > 0) BN_add_word(n, static_cast<BN_ULONG>(delta));
    Bytes out(32);
    BN_bn2binpad(n, out.data(), 32);
    BN_free(n);
    return out;
}

// Needs at least 64 bytes, r in the first half and s in the second. ECDSA_SIG_set0 takes over both
// numbers, so freeing the signature frees them as well. The DER buffer is allocated by OpenSSL and
// has to go back through OPENSSL_free.
Bytes derFromRaw(ByteView raw) {
    ECDSA_SIG* signature = ECDSA_SIG_new();
    ECDSA_SIG_set0(signature, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(signature, &der);
    Bytes out(der, der + length);
    OPENSSL_free(der);
    ECDSA_SIG_free(signature);
    return out;
}

// DER stores numbers without leading zeros, so each is padded back to 32 bytes; an r of 31 bytes
// gets one zero in front. Input that does not parse gives an empty result, which no verification
// accepts.
Bytes rawFromDER(ByteView der) {
    // A separate pointer, because d2i_ECDSA_SIG moves it past what it has read.
    const unsigned char* cursor = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    if (!signature) return {};
    Bytes raw(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), raw.data() + 32, 32);
    ECDSA_SIG_free(signature);
    return raw;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before another program is started on it.
void writeFile(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, which the size check of the caller then reports.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixed scalar within the valid range, so the dereference has a value and the public key is the
// same on every run.
P256SigningIdentity testIdentity() {
    return *P256SigningIdentity::fromRawPrivateKey(
        hex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721"));
}

TEST(P256SigningIdentity, PublicKeyIsTheScalarTimesTheGenerator) {
    const auto one = P256SigningIdentity::fromRawPrivateKey(scalar(1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->publicKeyX963(), concatenated(concatenated(Bytes{0x04}, generatorX), generatorY));

    // The order minus one is the largest valid scalar. Multiplying the generator by it gives the
    // generator's negative: same x, mirrored y.
    const auto last = P256SigningIdentity::fromRawPrivateKey(offsetFromOrder(-1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->publicKeyX963(), concatenated(concatenated(Bytes{0x04}, generatorX), negatedGeneratorY));
    EXPECT_TRUE(last->rawPrivateKey() == offsetFromOrder(-1));
}

// Both ends of the range are tried from outside. The 31-byte and 33-byte rows would be valid as
// numbers, the latter being just 1, and are refused for their length.
TEST(P256SigningIdentity, RefusesScalarsOutsideOneToOrderMinusOne) {
    const struct {
        const char* name;
        Bytes raw;
    } cases[] = {
        {"zero", scalar(0)},
        {"the order", curveOrder},
        {"the order plus one", offsetFromOrder(1)},
        {"all ones", Bytes(32, 0xFF)},
        {"31 bytes", Bytes(31, 0x01)},
        {"33 bytes", concatenated(Bytes{0}, scalar(1))},
        {"empty", Bytes()},
    };
    for (const auto& c : cases) EXPECT_FALSE(P256SigningIdentity::fromRawPrivateKey(c.raw)) << c.name;
}

TEST(P256SigningIdentity, SignaturesVerifyAndBreakWhenAnyByteChanges) {
    const P256SigningIdentity identity = testIdentity();
    const Bytes data = bytesOf("operator proof transcript");
    const auto signature = identity.sign(data);
    ASSERT_TRUE(signature);
    ASSERT_EQ(signature->size(), 64u);
    EXPECT_TRUE(identity.isValidSignature(*signature, data));
    EXPECT_TRUE(isValidP256Signature(*signature, data, identity.publicKeyX963()));

    for (std::size_t i = 0; i < data.size(); ++i) {
        Bytes changed = data;
        changed[i] ^= 0x01;
        EXPECT_FALSE(isValidP256Signature(*signature, changed, identity.publicKeyX963())) << "data byte " << i;
    }
    // Bytes 0 to 31 belong to r and 32 to 63 to s, so both halves are covered.
    for (std::size_t i = 0; i < signature->size(); ++i) {
        Bytes changed = *signature;
        changed[i] ^= 0x80;
        EXPECT_FALSE(isValidP256Signature(changed, data, identity.publicKeyX963())) << "signature byte " << i;
    }
    // An intact signature must also fail under another valid key.
    const auto other = P256SigningIdentity::fromRawPrivateKey(scalar(7));
    EXPECT_FALSE(other->isValidSignature(*signature, data));
}

TEST(P256SigningIdentity, MalformedSignaturesAndKeysAreFalse) {
    const P256SigningIdentity identity = testIdentity();
    const Bytes data = bytesOf("data");
    const Bytes signature = identity.sign(data).value();
    const Bytes& key = identity.publicKeyX963();
    const Bytes r(signature.begin(), signature.begin() + 32);
    const Bytes s(signature.begin() + 32, signature.end());
    // Changes y and leaves x alone, so the length and prefix are still right and only the curve
    // equation can reveal it.
    Bytes offCurve = key;
    offCurve.back() ^= 0x01;
    // 0x02 announces a compressed point, which would be 33 bytes long, while 65 bytes follow the
    // old layout.
    Bytes compressedPrefix = key;
    compressedPrefix[0] = 0x02;

    const struct {
        const char* name;
        Bytes signature;
        Bytes key;
    } cases[] = {
        {"63-byte signature", Bytes(signature.begin(), signature.end() - 1), key},
        {"65-byte signature", concatenated(signature, Bytes{0}), key},
        {"DER signature", derFromRaw(signature), key},
        {"empty signature", Bytes(), key},
        {"r zero", concatenated(Bytes(32, 0), s), key},
        {"s zero", concatenated(r, Bytes(32, 0)), key},
        {"r the order", concatenated(curveOrder, s), key},
        {"s the order", concatenated(r, curveOrder), key},
        {"s beyond the order", concatenated(r, Bytes(32, 0xFF)), key},
        {"key without 0x04", signature, Bytes(key.begin() + 1, key.end())},
        {"key with a compressed prefix", signature, compressedPrefix},
        {"key off the curve", signature, offCurve},
        {"key of 66 bytes", signature, concatenated(key, Bytes{0})},
        {"empty key", signature, Bytes()},
    };
    // The untouched signature and key verify, so each refusal below is due to the one thing its
    // row changes.
    ASSERT_TRUE(isValidP256Signature(signature, data, key));
    for (const auto& c : cases) EXPECT_FALSE(isValidP256Signature(c.signature, data, c.key)) << c.name;
}

TEST(P256SigningIdentity, GenerateSkipsUnusableDrawsAndPassesFailuresOn) {
    {
        // Zero and the order lie just outside the valid range at either end; both are passed over
        // and the third draw is taken.
        DeterministicTrustRandomness randomness({scalar(0), curveOrder, scalar(5)}, {});
        const auto identity = P256SigningIdentity::generate(randomness);
        ASSERT_TRUE(identity);
        EXPECT_TRUE(identity->rawPrivateKey() == scalar(5));
    }
    {
        // After sixteen unusable draws generate() gives up with an error instead of looping for
        // ever on a broken source.
        DeterministicTrustRandomness randomness(std::vector<Bytes>(16, scalar(0)), {});
        const auto identity = P256SigningIdentity::generate(randomness);
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error(), TrustStoreError::invalidPrivateKey());
    }
    {
        // The second chunk is 16 bytes long, not the 32 a key needs, so the draw itself fails.
        // Unlike an unusable key this ends the search, and scalar(5) is never reached.
        DeterministicTrustRandomness randomness({scalar(0), Bytes(16, 1), scalar(5)}, {});
        const auto identity = P256SigningIdentity::generate(randomness);
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error(), TrustStoreError::randomnessExhausted());
    }
}

TEST(P256SigningIdentity, OpenSSLCommandLineVerifiesOurSignatures) {
    const TemporaryFolder folder;
    const P256SigningIdentity identity = testIdentity();
    const Bytes data = bytesOf("scene header to sign");
    writeFile(folder.path() / "data", data);
    // The prefix plus the 65-byte point make up the DER public key that openssl can load.
    writeFile(folder.path() / "public.der", concatenated(publicKeyInfoPrefix, identity.publicKeyX963()));
    writeFile(folder.path() / "signature.der", derFromRaw(identity.sign(data).value()));
    // Differs from the signed data only in the case of its last letter.
    writeFile(folder.path() / "other", bytesOf("scene header to sigN"));

    const auto verify = [&](const char* file) {
        return ProgramRun::run({"openssl", "dgst", "-sha256", "-keyform", "DER", "-verify",
                                (folder.path() / "public.der").string(), "-signature",
                                (folder.path() / "signature.der").string(), (folder.path() / file).string()});
    };
    const ProgramRun good = verify("data");
    EXPECT_EQ(good.exitStatus, 0);
    EXPECT_EQ(good.standardOutput, "Verified OK\n");
    // A file that was not signed must be refused, or the success above would prove little.
    EXPECT_NE(verify("other").exitStatus, 0);
}

TEST(P256SigningIdentity, VerifiesSignaturesOfTheOpenSSLCommandLine) {
    const TemporaryFolder folder;
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };
    const Bytes data = bytesOf("target challenge transcript");
    writeFile(path("data"), data);
    // The opposite direction: key and signature both come from openssl, and only the verification
    // is ours.
    ASSERT_EQ(ProgramRun::run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path("key")})
                  .exitStatus,
              0);
    ASSERT_EQ(
        ProgramRun::run({"openssl", "dgst", "-sha256", "-sign", path("key"), "-out", path("signature"), path("data")})
            .exitStatus,
        0);
    ASSERT_EQ(
        ProgramRun::run({"openssl", "pkey", "-in", path("key"), "-pubout", "-outform", "DER", "-out", path("public")})
            .exitStatus,
        0);

    const Bytes publicKeyInfo = readFile(path("public"));
    // 26 bytes of prefix and 65 of point, 91 in all. Together with the prefix comparison this
    // makes it certain that the bytes from offset 26 on are the point.
    ASSERT_EQ(publicKeyInfo.size(), publicKeyInfoPrefix.size() + 65);
    ASSERT_EQ(Bytes(publicKeyInfo.begin(), publicKeyInfo.begin() + 26), publicKeyInfoPrefix);
    const Bytes publicKey(publicKeyInfo.begin() + 26, publicKeyInfo.end());
    // Brings openssl's DER signature into the raw form that isValidP256Signature expects.
    const Bytes signature = rawFromDER(readFile(path("signature")));

    EXPECT_TRUE(isValidP256Signature(signature, data, publicKey));
    EXPECT_FALSE(isValidP256Signature(signature, bytesOf("target challenge transcripT"), publicKey));
}

}  // namespace
}  // namespace vesk
