/*
 * Checks the byte strings that both ends build from a hello and a challenge, or from a result and
 * a digest. The sample records are turned into six transcripts, each split back into
 * length-prefixed fields and compared with a table of expected values, then pinned as a whole by
 * digest. Further tests cover records that do not belong together, digests of the wrong length,
 * and which changes must or must not alter a transcript. The expected tables are built partly from
 * other transcripts, because a proof or result carries the digest of an earlier step.
 */
#include "Foundation/Hex.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSamples.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationTranscripts.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace NearbySamples;
using Error = NearbyAuthorizationError;
namespace Transcripts = NearbyAuthorizationTranscripts;
namespace Digest = NearbyAuthorizationDigest;

// Bytes in front of the first field. fieldsOf() starts here, and the size prediction counts them
// once per transcript.
constexpr std::size_t headerSize = 30;

struct Field {
    std::string label;
    Bytes value;
};

// Splits a transcript into its labelled fields after the header; fails the
// test when the bytes do not divide exactly into fields.
std::vector<Field> fieldsOf(const Bytes& transcript) {
    std::vector<Field> fields;
    std::size_t at = headerSize;
    while (at < transcript.size()) {
        // Each length is compared with the bytes that remain before anything is read, so a damaged
        // transcript cannot make the parser read past the end. A transcript shorter than the
        // header skips the loop and fails the final check.
        if (transcript.size() - at < 2) break;
        // The label length is two bytes, high byte first: 00 06 gives 0 << 8 | 6 = 6.
        const std::size_t labelSize = std::size_t{transcript[at]} << 8 | transcript[at + 1];
        at += 2;
        // The extra 4 covers the value length that follows the label, so the four reads below stay
        // inside the transcript.
        if (transcript.size() - at < labelSize + 4) break;
        const std::string label(textOf(ByteView(transcript).subspan(at, labelSize)));
        at += labelSize;
        // The value length is four bytes, high byte first. The casts widen the bytes before the
        // shift, as a promoted int could overflow at << 24.
        const std::size_t valueSize = std::size_t{transcript[at]} << 24 | std::size_t{transcript[at + 1]} << 16 |
                                      std::size_t{transcript[at + 2]} << 8 | transcript[at + 3];
        at += 4;
        if (transcript.size() - at < valueSize) break;
        fields.push_back({label, Bytes(transcript.begin() + static_cast<std::ptrdiff_t>(at),
                                       transcript.begin() + static_cast<std::ptrdiff_t>(at + valueSize))});
        at += valueSize;
    }
    EXPECT_EQ(at, transcript.size()) << "transcript does not divide into fields";
    return fields;
}

// Writes the high byte first, so 7 becomes seven zero bytes and then 0x07. The shift is signed so
// that it can drop below zero and end the loop.
Bytes bigEndian64(std::uint64_t value) {
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

// Drops the seven bytes that encode() puts before the payload, because the proof transcripts hash
// the payload alone.
Bytes payloadOf(const NearbyAuthorizationFrame& frame) {
    const Bytes wire = *NearbyAuthorizationCodec::encode(frame);
    return Bytes(wire.begin() + 7, wire.end());
}

// The field names of each transcript with the label length and the value the
// sample records must produce for it.
struct Row {
    // This name is used only inside the test. The size belongs to the label in the transcript,
    // which can differ: "protocol version" has 16 characters, its label 15.
    const char* field;
    std::size_t labelSize;
    Bytes value;
};

// The rows leave out the leading domain field. Only its value size is given here; the test handles
// that field separately.
struct TranscriptCase {
    const char* name;
    Bytes transcript;
    std::size_t domainSize;
    std::vector<Row> fields;
};

// Each expected value is built from the sample literals and not read back from the transcript
// under test. The order of the cases must match the digest list in BytesArePinned.
std::vector<TranscriptCase> transcriptCases() {
    const NearbyOperatorHello h = hello();
    const NearbyTargetChallenge c = challenge();
    const NearbyVideoHello vh = videoHello();
    const NearbyVideoChallenge vc = videoChallenge();
    const Bytes commandChallengeT = *Transcripts::commandTargetChallenge(h, c);
    const Bytes commandProofT = *Transcripts::commandOperatorProof(h, c);
    const Bytes videoChallengeT = *Transcripts::videoTargetChallenge(vh, vc);
    // The command result is bound to the operator-proof transcript, but the video result to the
    // challenge transcript. Swapping the two digests would make the result rows fail.
    const Bytes proofDigest = Digest::sha256(commandProofT);
    const Bytes challengeDigest = Digest::sha256(videoChallengeT);

    const Bytes version{0x00, 0x01};
    // Identifiers enter a transcript as 36 characters of lower-case text, not as 16 raw bytes. The
    // operator identifier below is upper case in the samples, so its row also proves the
    // conversion.
    const Bytes attempt = bytesOf("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
    const Bytes operatorText = bytesOf("8d3b6a2e-1c4f-4e5a-9b7d-0a1b2c3d4e5f");
    const Bytes gen = bigEndian64(7);
    const Bytes expiry = bigEndian64(1700000000000);
    // The command transcripts carry the operator key only as a 32-byte digest, while the target
    // key appears in full with its 65 bytes.
    const Bytes keyDigest = Digest::sha256(operatorKey());
    const Bytes device = bytesOf("phone-A");
    const Bytes session = bytesOf("session-1");

    const std::vector<Row> commandChallengeFields = {
        {"protocol version", 15, version},
        {"capability", 10, bytesOf("command")},
        {"attempt identifier", 9, attempt},
        {"route attempt generation", 22, gen},
        {"operator identifier", 10, operatorText},
        {"operator key digest", 17, keyDigest},
        {"operator nonce", 13, h.operatorNonce},
        {"target device identifier", 14, device},
        {"target public key", 15, targetKey()},
        {"target nonce", 11, c.targetNonce},
        {"expiry", 21, expiry},
    };
    // Not the challenge fields with more added: here the target device and key come before the
    // operator fields. The order is part of the bytes, so both lists are spelled out.
    const std::vector<Row> commandProofFields = {
        {"protocol version", 15, version},
        {"capability", 10, bytesOf("command")},
        {"attempt identifier", 9, attempt},
        {"route attempt generation", 22, gen},
        {"target device identifier", 14, device},
        {"target public key", 15, targetKey()},
        {"operator identifier", 10, operatorText},
        {"operator key digest", 17, keyDigest},
        {"operator nonce", 13, h.operatorNonce},
        {"target nonce", 11, c.targetNonce},
        {"expiry", 21, expiry},
        {"target-challenge transcript digest", 31, Digest::sha256(commandChallengeT)},
        // The challenge exactly as it came over the wire, signature included.
        {"signed target-challenge digest", 27, Digest::sha256(payloadOf(c))},
    };
    std::vector<Row> videoChallengeFields = {
        {"protocol version", 15, version},
        {"capability", 10, bytesOf("video")},
        {"attempt identifier", 9, attempt},
        {"route attempt generation", 22, gen},
        {"operator identifier", 10, operatorText},
        {"target device identifier", 14, device},
        {"target public key", 15, targetKey()},
        {"command session identifier", 16, session},
        {"command session generation", 24, bigEndian64(3)},
        {"operator nonce", 13, vh.operatorNonce},
        {"target nonce", 11, vc.targetNonce},
        {"expiry", 21, expiry},
    };
    // Unlike the command proof, the video proof repeats its challenge fields in the same order and
    // then appends two digests.
    std::vector<Row> videoProofFields = videoChallengeFields;
    videoProofFields.push_back({"target-challenge transcript digest", 31, Digest::sha256(videoChallengeT)});
    videoProofFields.push_back({"signed target-challenge digest", 27, Digest::sha256(payloadOf(vc))});

    // The outcome rows hold compact JSON with the keys in alphabetical order and no spaces. Any
    // other spelling of the same object would give different bytes and so a different digest.
    return {
        {"command target challenge", commandChallengeT, 27, commandChallengeFields},
        {"command operator proof", commandProofT, 25, commandProofFields},
        {"command authorization result",
         *Transcripts::commandAuthorizationResult(acceptedResult(), proofDigest),
         31,
         {
             {"protocol version", 15, version},
             {"attempt identifier", 9, attempt},
             {"route attempt generation", 22, gen},
             {"outcome", 7,
              bytesOf(R"({"commandSessionGeneration":3,"commandSessionID":"session-1","type":"accepted"})")},
             {"operator-proof transcript digest", 23, proofDigest},
         }},
        {"video target challenge", videoChallengeT, 25, videoChallengeFields},
        {"video operator proof", *Transcripts::videoOperatorProof(vh, vc), 23, videoProofFields},
        {"video authorization result",
         *Transcripts::videoAuthorizationResult(rejectedVideoResult(), challengeDigest),
         29,
         {
             {"protocol version", 15, version},
             {"attempt identifier", 9, attempt},
             {"route attempt generation", 22, gen},
             {"outcome", 7, bytesOf(R"({"reason":"sessionUnavailable","type":"rejected"})")},
             {"challenge transcript digest", 25, challengeDigest},
         }},
    };
}

// Checks sizes, values and label lengths against the tables. The tables do not hold the label
// texts, so this test only requires them to be consistent and distinct; the next one pins them.
TEST(NearbyAuthorizationTranscripts, FieldsFollowTheTablesWithTheirLabelLengths) {
    std::map<std::string, std::string> labelOfField;
    std::set<std::string> domains;
    std::set<Bytes> headers;
    for (const TranscriptCase& t : transcriptCases()) {
        SCOPED_TRACE(t.name);
        // The header, then the domain field: two bytes of label length, a 6-byte label, four bytes
        // of value length and the value. For a 27-byte domain that is 30 + 2 + 6 + 4 + 27 = 69. A
        // 2-byte version with a 15-byte label then adds 2 + 15 + 4 + 2 = 23.
        std::size_t predicted = headerSize + 2 + 6 + 4 + t.domainSize;
        for (const Row& e : t.fields) predicted += 2 + e.labelSize + 4 + e.value.size();
        EXPECT_EQ(t.transcript.size(), predicted);

        headers.insert(Bytes(t.transcript.begin(), t.transcript.begin() + headerSize));
        // The second-last header byte must be printable ASCII other than a space, and the last one
        // zero.
        EXPECT_GE(t.transcript[28], 0x21);
        EXPECT_LE(t.transcript[28], 0x7E);
        EXPECT_EQ(t.transcript[29], 0x00);
        // The first field begins here: 00 06 is the length of the domain label, the same 6 as in
        // the prediction above.
        EXPECT_EQ(t.transcript[30], 0x00);
        EXPECT_EQ(t.transcript[31], 0x06);

        const std::vector<Field> fields = fieldsOf(t.transcript);
        // One more than the rows, for the domain field in front. Stopping here on a mismatch keeps
        // the index i + 1 below within range.
        ASSERT_EQ(fields.size(), t.fields.size() + 1);
        EXPECT_EQ(fields[0].value.size(), t.domainSize);
        domains.insert(std::string(textOf(fields[0].value)));
        labelOfField.emplace("domain", fields[0].label);
        for (std::size_t i = 0; i < t.fields.size(); ++i) {
            const Row& e = t.fields[i];
            SCOPED_TRACE(e.field);
            EXPECT_EQ(fields[i + 1].label.size(), e.labelSize);
            EXPECT_EQ(fields[i + 1].value, e.value);
            // One label per field name, the same wherever the field appears.
            const auto [it, inserted] = labelOfField.emplace(e.field, fields[i + 1].label);
            // emplace() keeps the label stored first, so a later transcript with another label for
            // the same field fails here.
            EXPECT_EQ(it->second, fields[i + 1].label);
        }
    }
    // A set with one entry means that all transcripts share the same header.
    EXPECT_EQ(headers.size(), 1u);
    // Six cases must give six domains, so that a signature over one kind of transcript cannot be
    // taken for one over another.
    EXPECT_EQ(domains.size(), 6u);
    std::set<std::string> labels;
    for (const auto& [field, label] : labelOfField) labels.insert(label);
    // Equal counts mean that no two different fields share a label.
    EXPECT_EQ(labels.size(), labelOfField.size());
}

// The labels and header are shared with every phone: any change to them must
// show up here, not as failed handshakes in the field.
TEST(NearbyAuthorizationTranscripts, BytesArePinned) {
    // One digest per entry of transcriptCases(), matched by index. A new or moved case needs its
    // digest at the same position.
    const char* digests[] = {
        "820a5aae4ed5175496a602688a6dfdfd8b667ee5e86378a58490be302315f9d7",
        "03254bd61bdef4856157d5903e871928663568574a05f970a5f4167d76593e1a",
        "4a2dca01eef85235dc4d1ca37deadfb154964d4c6552d7c39bf728cbdc8c934d",
        "68ddfdf45e130e3593bc29d7614b9cc2b33c64a11433ed9f31802d79f81ebb1c",
        "9f26183a12003383976d4b3249970bdd9732b2e71374e7738c366b2358acbeaa",
        "dffe63a6da65a27a00581b9be56350a848115c236255c96082e064ada7211dbc",
    };
    const auto cases = transcriptCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Hex::encode(Digest::sha256(cases[i].transcript)), digests[i]) << cases[i].name;
    }
}

// Both the challenge and the proof transcripts compare the challenge with its hello first, and the
// error names the differing field. The samples use generation 7 and "session-1", so 8 and
// "session-2" do not match.
TEST(NearbyAuthorizationTranscripts, ChallengesMustAnswerTheirHello) {
    auto otherGeneration = challenge();
    otherGeneration.routeAttemptGeneration = 8;
    auto otherAttempt = challenge();
    otherAttempt.attemptID = {uuid("11111111-2222-4333-8444-555555555555")};
    auto otherVideoSession = videoChallenge();
    otherVideoSession.commandSessionID = "session-2";
    auto otherVideoGeneration = videoChallenge();
    otherVideoGeneration.routeAttemptGeneration = 8;

    const auto mismatch = [](const char* what) { return Unexpected(Error::recoveryMismatch(what)); };
    EXPECT_EQ(Transcripts::commandTargetChallenge(hello(), otherGeneration), mismatch("routeAttemptGeneration"));
    EXPECT_EQ(Transcripts::commandTargetChallenge(hello(), otherAttempt), mismatch("attemptID"));
    EXPECT_EQ(Transcripts::commandOperatorProof(hello(), otherAttempt), mismatch("attemptID"));
    EXPECT_EQ(Transcripts::videoTargetChallenge(videoHello(), otherVideoSession), mismatch("commandSessionID"));
    EXPECT_EQ(Transcripts::videoTargetChallenge(videoHello(), otherVideoGeneration),
              mismatch("routeAttemptGeneration"));
    EXPECT_EQ(Transcripts::videoOperatorProof(videoHello(), otherVideoSession), mismatch("commandSessionID"));

    // A challenge that cannot be written cannot be hashed into a proof.
    auto unwritable = challenge();
    // The byte 0xFF never occurs in valid UTF-8, so this challenge cannot be encoded. The
    // challenge transcript still builds, but the proof transcript needs the digest of the encoded
    // challenge and has to fail.
    unwritable.targetDeviceID = "\xFF";
    EXPECT_TRUE(Transcripts::commandTargetChallenge(hello(), unwritable));
    EXPECT_EQ(Transcripts::commandOperatorProof(hello(), unwritable),
              Unexpected(Error::invalidField("targetDeviceID")));
}

TEST(NearbyAuthorizationTranscripts, ResultDigestsMustBe32Bytes) {
    // Empty, one byte short and one byte long, the cases next to the single permitted length.
    for (const std::size_t size : {0u, 31u, 33u}) {
        const Bytes digest(size, 0x01);
        EXPECT_EQ(Transcripts::commandAuthorizationResult(acceptedResult(), digest),
                  Unexpected(Error::invalidField("commandTranscriptDigest")));
        EXPECT_EQ(Transcripts::videoAuthorizationResult(acceptedVideoResult(), digest),
                  Unexpected(Error::invalidField("challengeTranscriptDigest")));
    }
}

// The signature covers the challenge transcript, so it cannot be part of it. The proof includes
// the digest of the signed challenge, so even one changed signature bit must alter the proof.
TEST(NearbyAuthorizationTranscripts, TheChallengeSignatureEntersOnlyTheProof) {
    auto resigned = challenge();
    resigned.targetSignature[10] ^= 0x01;
    EXPECT_EQ(Transcripts::commandTargetChallenge(hello(), resigned),
              Transcripts::commandTargetChallenge(hello(), challenge()));
    EXPECT_NE(Transcripts::commandOperatorProof(hello(), resigned),
              Transcripts::commandOperatorProof(hello(), challenge()));

    auto resignedVideo = videoChallenge();
    resignedVideo.targetSignature[0] ^= 0x80;
    EXPECT_EQ(Transcripts::videoTargetChallenge(videoHello(), resignedVideo),
              Transcripts::videoTargetChallenge(videoHello(), videoChallenge()));
    EXPECT_NE(Transcripts::videoOperatorProof(videoHello(), resignedVideo),
              Transcripts::videoOperatorProof(videoHello(), videoChallenge()));

    // Every signed field moves the challenge transcript.
    auto otherNonce = challenge();
    otherNonce.targetNonce[31] ^= 0x01;
    auto otherExpiry = challenge();
    otherExpiry.expiresAtMilliseconds += 1;
    auto otherKeyHello = hello();
    // Changes the last byte of the 65-byte key. The key enters the transcript only through its
    // digest, so this shows that the digest covers the key to its end.
    otherKeyHello.operatorPublicKey[64] ^= 0x01;
    const auto original = Transcripts::commandTargetChallenge(hello(), challenge());
    EXPECT_NE(Transcripts::commandTargetChallenge(hello(), otherNonce), original);
    EXPECT_NE(Transcripts::commandTargetChallenge(hello(), otherExpiry), original);
    EXPECT_NE(Transcripts::commandTargetChallenge(otherKeyHello, challenge()), original);
}

// Known SHA-256 results for a short and an empty message. The field tables call this same function
// for their expected digests, so they could not notice a wrong algorithm.
TEST(NearbyAuthorizationDigest, IsSHA256) {
    const Bytes abc = Digest::sha256(bytesOf("abc"));
    EXPECT_EQ(abc, fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Digest::sha256({}), fromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

}  // namespace
}  // namespace vesk
