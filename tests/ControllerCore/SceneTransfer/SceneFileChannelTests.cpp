/*
 * Pins down the bytes and the rules of SceneFileChannel without opening a socket: framing, header
 * validation and signing, JSON decoding, error mapping and the registry of kinds. The header tests
 * build on signedHeader, which makes a valid header, applies a change and then signs the result. A
 * case can therefore break one field under a matching signature, or break the header after
 * signing. Expected bytes and JSON are written out literally where both ends have to agree on
 * them, so a change to the format fails here.
 */
#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"

#include "OperatorTrust/OperatorIdentity.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vesk {
namespace {

using SceneFileChannel::FailureReason;
using SceneFileChannel::Header;
using SceneFileChannel::KindRegistry;
using SceneFileChannel::Reply;

OperatorIdentity testIdentity() {
    Bytes scalar(32, 0);
    // A fixed scalar gives the same public key in each run; the identity's UUID is what varies.
    scalar.back() = 7;
    return OperatorIdentity{Uuid::random(), "Test", *P256SigningIdentity::fromRawPrivateKey(scalar)};
}

const Bytes issuedNonce(32, 0x22);

// A header that passes every check for "phone-1" and issuedNonce, changed before it is signed.
Header signedHeader(const std::function<void(Header&)>& change = {}) {
    static const OperatorIdentity identity = testIdentity();
    Header header{.transferID = Uuid::random(),
                  .receiverID = "phone-1",
                  .sceneID = "scene-1",
                  .kind = "veskscene",
                  .byteLength = 600'000,
                  .sha256 = Bytes(32, 0x11),
                  .senderPublicKey = identity.publicKeyX963(),
                  .nonce = issuedNonce,
                  .signature = {}};
    // The change has to come before signing. The signature then covers the altered field, and a
    // refusal comes from the check on that field instead of from a signature mismatch.
    if (change) change(header);
    header.signature = identity.sign(header.signingInput()).value();
    return header;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// One row of the validation table. beforeSigning alters a header whose signature will still match,
// while afterSigning leaves the signature out of step with the header. An empty function changes
// nothing, and an empty expected means that the header must pass.
struct ValidationCase {
    const char* name;
    std::function<void(Header&)> beforeSigning;
    std::function<void(Header&)> afterSigning;
    std::optional<SceneFileError> expected;
};

TEST(SceneFileFramingTest, TheLengthPrefixIsBigEndianAndReadsBack) {
    // Each length's four bytes differ, so a swapped or shifted byte shows.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{0x0102}, std::size_t{0x030201}}) {
        SCOPED_TRACE(length);
        const Bytes body(length, 0xab);
        const Bytes frame = SceneFileChannel::framed(body);
        ASSERT_EQ(frame.size(), 4 + length);
        // A length of 0x0102, or 258, gives the bytes 0, 0, 1, 2. The first byte is zero for these
        // lengths because they all fit in 24 bits.
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4),
                  (Bytes{0, static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length)}));
        EXPECT_EQ(Bytes(frame.begin() + 4, frame.end()), body);
        EXPECT_EQ(SceneFileChannel::framedLength(frame), length);
    }
    // High bits are read as length, never as a sign.
    EXPECT_EQ(SceneFileChannel::framedLength(Bytes{0xff, 0x00, 0x80, 0x01}), 0xff008001u);
}

TEST(SceneFileHeaderTest, ChecksInOrderTheFirstFailureDeciding) {
    const auto invalid = SceneFileError::invalidHeader();
    // Rows with several faults fix the order of the checks; the others probe one rule at a time.
    // Limits are tested on both sides: a scene id of 128 bytes passes and one of 129 fails. Size
    // is counted in bytes, not characters, so 43 characters of three bytes each make 129 and are
    // refused. The row with another 32-byte nonce is correctly signed, which shows that a good
    // signature does not replace the issued nonce.
    const std::vector<ValidationCase> cases{
        {"a valid header", {}, {}, std::nullopt},
        {"version 2 with every other field wrong",
         [](Header& h) {
             // With every later check due to fail as well, versionMismatch can be reported only if
             // the version is looked at first.
             h.version = 2;
             h.byteLength = SceneFileChannel::maxSceneBytes + 1;
             h.receiverID = "";
             h.sceneID = "";
             h.kind = "other";
             h.sha256.clear();
             h.nonce.clear();
         },
         [](Header& h) { h.signature.clear(); }, SceneFileError::versionMismatch()},
        {"one byte over 500 MB with a wrong receiver",
         [](Header& h) {
             // tooLarge must win over the wrong receiver, which alone would give invalidHeader.
             h.byteLength = SceneFileChannel::maxSceneBytes + 1;
             h.receiverID = "phone-2";
         },
         {},
         SceneFileError::tooLarge()},
        {"exactly 500 MB", [](Header& h) { h.byteLength = SceneFileChannel::maxSceneBytes; }, {}, std::nullopt},
        {"another receiver", [](Header& h) { h.receiverID = "phone-2"; }, {}, invalid},
        {"a scene id of 128 bytes", [](Header& h) { h.sceneID = std::string(128, 's'); }, {}, std::nullopt},
        {"a scene id of 129 bytes", [](Header& h) { h.sceneID = std::string(129, 's'); }, {}, invalid},
        {"a scene id of 43 three-byte characters", [](Header& h) { h.sceneID = repeated("\u20AC", 43); }, {}, invalid},
        {"an empty scene id", [](Header& h) { h.sceneID = ""; }, {}, invalid},
        {"a kind outside the registry", [](Header& h) { h.kind = "maps"; }, {}, invalid},
        {"an empty file", [](Header& h) { h.byteLength = 0; }, {}, invalid},
        {"a negative length", [](Header& h) { h.byteLength = -1; }, {}, invalid},
        {"a 31-byte digest", [](Header& h) { h.sha256.pop_back(); }, {}, invalid},
        {"a 64-byte key", {}, [](Header& h) { h.senderPublicKey.pop_back(); }, invalid},
        {"another 32-byte nonce", [](Header& h) { h.nonce = Bytes(32, 0x23); }, {}, invalid},
        {"a 31-byte nonce", [](Header& h) { h.nonce.pop_back(); }, {}, invalid},
        {"a transfer id changed after signing", {}, [](Header& h) { h.transferID = Uuid::random(); }, invalid},
        {"a malformed signature", {}, [](Header& h) { h.signature.pop_back(); }, invalid},
    };
    for (const auto& c : cases) {
        Header header = signedHeader(c.beforeSigning);
        if (c.afterSigning) c.afterSigning(header);
        const auto checked = header.validate("phone-1", issuedNonce, KindRegistry::standard());
        if (c.expected) {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), *c.expected) << c.name;
        } else {
            EXPECT_TRUE(checked) << c.name;
        }
    }
}

TEST(SceneFileHeaderTest, AnEmptyReceiverNeverMatches) {
    // Both sides are empty and so compare equal, and the signature matches. The refusal must come
    // from a rule against empty receivers, so a device without an id accepts nothing.
    const Header header = signedHeader([](Header& h) { h.receiverID = ""; });
    EXPECT_EQ(header.validate("", issuedNonce, KindRegistry::standard()), Unexpected(SceneFileError::invalidHeader()));
}

TEST(SceneFileHeaderTest, SigningInputIsTheLabelThenEachTextEndedByAZeroByte) {
    // Each binary field has its own fill byte, so swapped fields would show in the base64. The
    // signature is filled too, yet must not appear in the input, since it is computed from it.
    Header header{.transferID = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                  .receiverID = "phone-1",
                  .sceneID = "scene",
                  .kind = "veskscene",
                  .byteLength = 600'000,
                  .sha256 = Bytes(32, 0x11),
                  .senderPublicKey = Bytes(65, 0x33),
                  .nonce = Bytes(32, 0x22),
                  .signature = Bytes(64, 0x44)};
    header.senderPublicKey[0] = 0x04;
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes; a plain literal would end at the first. The
    // pieces must stay separate: joined to the digits of 600000, the \0 before them would be read
    // as a longer octal escape.
    const std::string expected =
        "VeskSceneFileV1\0"
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F\0"
        "phone-1\0"
        "scene\0"
        "veskscene\0"
        "600000\0"
        "ERERERERERERERERERERERERERERERERERERERERERE=\0"
        "BDMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzMzM=\0"
        "IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiI=\0"s;
    EXPECT_EQ(textOf(header.signingInput()), expected);
    // Each term counts one text and its zero byte: 32 bytes become 44 base64 characters, hence 45,
    // and the 65-byte key becomes 88, hence 89. The sum of 263 catches a slip in the literal.
    EXPECT_EQ(expected.size(), 16u + 37 + 8 + 6 + 10 + 7 + 45 + 89 + 45);
}

TEST(SceneFileHeaderTest, ReadsBackWhatItWritesAndRefusesMalformedFields) {
    const Header header = signedHeader();
    const Bytes json = header.encoded().value();
    EXPECT_EQ(Header::decode(json), header);

    const auto decodeChanged = [&](const std::string& from, const std::string& to) {
        std::string text(textOf(json));
        const auto at = text.find(from);
        // Guards against a change that matches nothing, which would leave the JSON as it was. Only
        // the first occurrence is replaced.
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return Header::decode(bytesOf(text));
    };
    using Kind = SceneFileMessageError::Kind;
    EXPECT_EQ(decodeChanged("\"byteLength\":600000", "\"byteLength\":600000.5").error(),
              (SceneFileMessageError{Kind::wrongType, "byteLength"}));
    // This is 2 to the power 63, one more than a signed 64-bit integer holds. It must be refused,
    // not wrapped or rounded.
    EXPECT_EQ(decodeChanged("\"byteLength\":600000", "\"byteLength\":9223372036854775808").error(),
              (SceneFileMessageError{Kind::wrongType, "byteLength"}));
    EXPECT_EQ(decodeChanged("\"version\"", "\"revision\"").error(),
              (SceneFileMessageError{Kind::missingKey, "version"}));
    EXPECT_EQ(decodeChanged("\"sha256\":\"", "\"sha256\":\"!").error(),
              (SceneFileMessageError{Kind::invalidBase64, "sha256"}));
    // Identifiers are read in either case; unknown keys are passed over.
    EXPECT_EQ(decodeChanged(header.transferID.upperText(), header.transferID.lowerText()), header);
    EXPECT_EQ(decodeChanged("{", "{\"extra\":[1,2],"), header);
}

TEST(SceneFileMessagesTest, ChallengeAndReplyKeepToTheirKeys) {
    // An absent optional leaves its key out instead of writing null. Reading is more lenient: the
    // null message below counts as absent.
    EXPECT_EQ(textOf(SceneFileChannel::Challenge{"busy", std::nullopt}.encoded().value()), "{\"state\":\"busy\"}");

    using Kind = SceneFileMessageError::Kind;
    const auto reply = [](std::string_view text) { return Reply::decode(bytesOf(text)); };
    EXPECT_EQ(reply(R"({"state":"savingMaps","progress":0.5,"message":null})"),
              (Reply{"savingMaps", std::nullopt, std::nullopt, 0.5}));
    EXPECT_EQ(reply(R"({"state":"failed","reason":"installFailed"})"),
              (Reply{"failed", std::nullopt, FailureReason::installFailed, std::nullopt}));
    EXPECT_EQ(reply(R"({"state":"failed","reason":"diskFull"})").error(),
              (SceneFileMessageError{Kind::unknownReason, "reason"}));
    EXPECT_EQ(reply(R"({"message":"hello"})").error(), (SceneFileMessageError{Kind::missingKey, "state"}));
    EXPECT_EQ(reply(R"(["state"])").error().kind, Kind::notAnObject);
    EXPECT_EQ(reply("{\"state\":\"ready\"").error().kind, Kind::notJSON);
    // The byte 0xff cannot occur in UTF-8, so the text is refused as a whole.
    EXPECT_EQ(reply("{\"state\":\"\xff\"}").error().kind, Kind::notJSON);
}

TEST(SceneFileErrorTest, AReceiversReasonBringsTheSenderBackToTheSameError) {
    const std::vector<SceneFileError> errors{
        SceneFileError::failed("Storage is full."),
        SceneFileError::invalidHeader(),
        SceneFileError::tooLarge(),
        SceneFileError::busy(),
        SceneFileError::versionMismatch(),
        SceneFileError::connectionClosed(),
        SceneFileError::timedOut(),
        SceneFileError::digestMismatch(),
        SceneFileError::unreachable(),
    };
    for (const auto& error : errors) {
        const auto reason = error.replyReason();
        // No message is passed, so an error that has no reason, or whose reason is installFailed,
        // falls back to the default text. The other reasons identify the error by themselves.
        const auto raised = SceneFileError::forReply(reason, std::nullopt, "Default.");
        if (reason && reason != FailureReason::installFailed) {
            EXPECT_EQ(raised, error) << error.description();
        } else {
            EXPECT_EQ(raised, SceneFileError::failed("Default.")) << error.description();
        }
    }
    EXPECT_EQ(SceneFileError::forReply(FailureReason::installFailed, "Storage is full.", "Default."),
              SceneFileError::failed("Storage is full."));
}

TEST(SceneFileKindRegistryTest, AcceptsOnlyShortLowercaseKindsBesideTheBuiltInOne) {
    const std::string longest(64, 'k');
    const auto registry = KindRegistry::create({"maps-2", longest});
    ASSERT_TRUE(registry);
    EXPECT_TRUE(registry->contains("maps-2"));
    EXPECT_TRUE(registry->contains(longest));
    EXPECT_TRUE(registry->contains("veskscene"));
    EXPECT_FALSE(registry->contains("maps"));
    EXPECT_EQ(KindRegistry::standard().kinds(), (std::set<std::string, std::less<>>{"veskscene"}));

    // Covers an upper-case letter, an underscore, the empty text, the built-in kind, one byte over
    // the limit of 64, and an embedded zero byte. The explicit length of 5 keeps that zero byte;
    // without it the text would be the acceptable "map". Zero bytes matter because they end each
    // text in the signing input.
    for (const std::string& kind :
         std::vector<std::string>{"Maps", "maps_2", "", "veskscene", std::string(65, 'k'), std::string("map\0s", 5)}) {
        EXPECT_EQ(KindRegistry::create({kind}).error(), SceneFileError::invalidHeader()) << kind;
    }
}

}  // namespace
}  // namespace vesk
