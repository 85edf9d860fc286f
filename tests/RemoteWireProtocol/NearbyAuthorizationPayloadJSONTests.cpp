/*
 * Checks the JSON form of the authorization payloads in both directions: records are written to
 * text, edited as text and read back. Most tests take a valid sample, change one spot and expect
 * either an equal record or one exact error. Reading is lenient about unknown keys, whitespace and
 * the letter case of identifiers, but strict about number form, enumeration names, Base64 and
 * UTF-8. Writing is deterministic, so whole texts can be compared.
 */
#include "RemoteWireProtocol/NearbyAuthorizationPayloadJSON.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSamples.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using namespace NearbySamples;
using Error = NearbyAuthorizationError;
namespace JSON = NearbyAuthorizationPayloadJSON;

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed write the
// caller gets an empty string, and its own checks then fail as well.
std::string written(const auto& record) {
    const auto bytes = JSON::write(record);
    EXPECT_TRUE(bytes) << bytes.error().description();
    return bytes ? std::string(textOf(*bytes)) : std::string();
}

template <typename Record>
Expected<Record, Error> readText(const std::string& text) {
    return JSON::read<Record>(bytesOf(text));
}

// Replaces the first occurrence only, so from needs enough context to hit the right place; ":7}"
// for example can only be the generation at the end of the cancel. A pattern that is not found
// fails the test, since an unedited text would otherwise pass as a changed one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Must describe the same record as the sample cancel, because the readable cases are compared with
// it. The generation stands last, which the ":7}" edits rely on.
constexpr const char* cancelJSON =
    R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","reason":"superseded","routeAttemptGeneration":7})";

// There are two kinds of failure. An attempt identifier that is a string but no UUID is reported
// by field name; every other fault here, including an attempt of the wrong JSON type, is a
// malformed payload. A generation must be written in plain digits: 7.0 and 7e0 equal 7 and are
// still refused, and so is -0.
TEST(NearbyAuthorizationPayloadJSON, ReadingRefusesWhatIsNotTheRecord) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Error> error;  // absent: reads as the sample cancel
    };
    const std::string c = cancelJSON;
    const Case cases[] = {
        {"as written", c, std::nullopt},
        {"unknown key ignored", replaced(c, R"("reason")", R"("extra":[1,{"x":null}],"reason")"), std::nullopt},
        {"whitespace around values", replaced(c, R"(:7})", R"( : 7 } )"), std::nullopt},
        {"upper-case attempt",
         replaced(c, "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF"), std::nullopt},
        {"negative generation", replaced(c, ":7}", ":-7}"), Error::malformedPayload()},
        {"negative zero generation", replaced(c, ":7}", ":-0}"), Error::malformedPayload()},
        {"fractional generation", replaced(c, ":7}", ":7.5}"), Error::malformedPayload()},
        {"floating whole generation", replaced(c, ":7}", ":7.0}"), Error::malformedPayload()},
        {"exponent generation", replaced(c, ":7}", ":7e0}"), Error::malformedPayload()},
        {"generation past 64 bits", replaced(c, ":7}", ":18446744073709551616}"), Error::malformedPayload()},
        {"generation as text", replaced(c, ":7}", R"(:"7"})"), Error::malformedPayload()},
        {"generation null", replaced(c, ":7}", ":null}"), Error::malformedPayload()},
        {"generation missing", replaced(c, R"(,"routeAttemptGeneration":7)", ""), Error::malformedPayload()},
        {"unknown reason", replaced(c, "superseded", "later"), Error::malformedPayload()},
        {"reason in other case", replaced(c, "superseded", "Superseded"), Error::malformedPayload()},
        {"attempt not a UUID", replaced(c, "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff", "attempt-1"),
         Error::invalidField("attemptID")},
        {"attempt in braces",
         replaced(c, R"("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff")", R"("{0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff}")"),
         Error::invalidField("attemptID")},
        // The attempt is read before the generation, so its fault is the one reported.
        {"attempt bad and generation missing",
         replaced(replaced(c, "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff", "x"), R"(,"routeAttemptGeneration":7)", ""),
         Error::invalidField("attemptID")},
        {"attempt a number", replaced(c, R"("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff")", "12"), Error::malformedPayload()},
        {"attempt null", replaced(c, R"("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff")", "null"), Error::malformedPayload()},
        {"array", "[]", Error::malformedPayload()},
        {"string", R"("x")", Error::malformedPayload()},
        {"empty", "", Error::malformedPayload()},
        {"trailing bytes", c + "{}", Error::malformedPayload()},
        {"not UTF-8",
         replaced(c, "superseded",
                  "supers\xFF"
                  "eded"),
         Error::malformedPayload()},
    };
    for (const Case& k : cases) {
        const auto read = readText<NearbyAuthorizationCancel>(k.text);
        if (k.error) {
            EXPECT_EQ(read, Unexpected(*k.error)) << k.name;
        } else {
            EXPECT_EQ(read, cancel()) << k.name;
        }
    }
    // The largest 64-bit value must arrive exactly. It is one below the number refused above, and
    // a detour through a double would round it up to that number.
    EXPECT_EQ(readText<NearbyAuthorizationCancel>(replaced(c, ":7}", ":18446744073709551615}"))->routeAttemptGeneration,
              18446744073709551615u);
}

// Each byte string must have exactly one accepted spelling, so that reading and writing again
// gives the same text. This is why missing padding, whitespace and nonzero unused bits are refused
// and not tolerated.
TEST(NearbyAuthorizationPayloadJSON, ByteStringsAreStrictPaddedBase64) {
    const std::string proofJSON = written(proof());
    // Bytes of 0x22 encode to a repeating "IiIi", which makes the signature easy to find in the
    // text. 88 characters are 22 groups of four, the length of 64 encoded bytes: 63 in 21 groups
    // and the last one in a padded group.
    const std::string signature = proofJSON.substr(proofJSON.find("Ii"), 88);
    ASSERT_EQ(signature.size(), 88u);
    struct Case {
        const char* name;
        std::string value;
        std::optional<Bytes> bytes;
    };
    // One byte, 0x22, is 001000 10 and fills up with four zero bits to "Ig==". In "Ih==" the last
    // of those bits is 1, so a loose decoder would read the same byte from a second spelling. In
    // "IiJ=" it is one of the two spare bits behind two bytes.
    const Case cases[] = {
        {"empty", "", Bytes{}},
        {"one byte", "Ig==", Bytes{0x22}},
        {"two bytes", "IiI=", Bytes{0x22, 0x22}},
        {"slashes", "//8=", Bytes{0xFF, 0xFF}},
        {"no padding", "Ig", std::nullopt},
        {"short padding", "Ig=", std::nullopt},
        {"padding inside", "Ig==Ig==", std::nullopt},
        {"only padding", "====", std::nullopt},
        {"unused bits set", "Ih==", std::nullopt},
        {"unused bits set in a pair", "IiJ=", std::nullopt},
        {"URL alphabet", "__8=", std::nullopt},
        {"line break", "IiIi\nIiIi", std::nullopt},
        {"space", "IiIi IiI=", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string text = replaced(proofJSON, signature, c.value);
        const auto read = readText<NearbyOperatorProof>(text);
        if (c.bytes) {
            ASSERT_TRUE(read) << c.name;
            // The reader takes any number of bytes, even none; the length of a signature is not
            // checked at this level.
            EXPECT_EQ(read->signature, *c.bytes) << c.name;
            auto rewritten = proof();
            rewritten.signature = *c.bytes;
            // Writing must reproduce the text exactly. For "//8=" this also shows that slashes are
            // written without a backslash.
            EXPECT_EQ(written(rewritten), text) << c.name;
        } else {
            EXPECT_EQ(read, Unexpected(Error::malformedPayload())) << c.name;
        }
    }
}

// Identifiers are compared by value, so either case reads as the same one, while the writer picks
// a fixed case for each field.
TEST(NearbyAuthorizationPayloadJSON, IdentifiersAreWrittenInTheirOwnCaseAndReadInEither) {
    // The attempt identifier goes out in lower case, the operator in upper.
    NearbyOperatorHello h = hello();
    const std::string lower = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff";
    const std::string upper = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF";
    const auto fromUpper = readText<NearbyOperatorHello>(replaced(written(h), lower, upper));
    ASSERT_TRUE(fromUpper);
    EXPECT_EQ(fromUpper->attemptID, h.attemptID);
    // The upper-case spelling that was read is not remembered: writing the record again gives
    // lower case.
    EXPECT_NE(written(*fromUpper).find(lower), std::string::npos);

    const std::string text = written(h);
    EXPECT_NE(text.find(R"("operatorID":"8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F")"), std::string::npos);
    const auto fromLower = readText<NearbyOperatorHello>(
        replaced(text, "8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F", "8d3b6a2e-1c4f-4e5a-9b7d-0a1b2c3d4e5f"));
    ASSERT_TRUE(fromLower);
    EXPECT_EQ(fromLower->operatorID, h.operatorID);

    // A bad operator identifier is an ordinary read failure, not an attempt one.
    EXPECT_EQ(readText<NearbyOperatorHello>(replaced(text, "8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F", "operator")),
              Unexpected(Error::malformedPayload()));
}

// The type decides which other keys count. Keys come out in alphabetical order, and those of the
// other kind are neither written nor looked at when reading.
TEST(NearbyAuthorizationPayloadJSON, OutcomesCarryOnlyTheKeysOfTheirKind) {
    EXPECT_EQ(written(NearbyCommandAuthorizationOutcome::rejected(NearbyCommandAuthorizationRejection::expired)),
              R"({"reason":"expired","type":"rejected"})");
    // The generation is 2 to the power of 64 minus 1 and must come out digit for digit. A double
    // would turn it into 18446744073709551616, which the reader refuses.
    EXPECT_EQ(written(NearbyVideoAuthorizationOutcome::accepted("s/1", 18446744073709551615u)),
              R"({"commandSessionGeneration":18446744073709551615,"commandSessionID":"s/1","type":"accepted"})");

    // The rest of a result record, put behind the outcome under test, so that only the outcome can
    // make the read fail. An empty signature is enough because it reads as zero bytes.
    const std::string sig = R"(,"routeAttemptGeneration":7,"targetSignature":"")";
    const auto commandResult = [&](const std::string& outcome) {
        return readText<NearbyAuthorizationResult>(R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","outcome":)" +
                                                   outcome + sig + "}");
    };
    const auto videoResult = [&](const std::string& outcome) {
        return readText<NearbyVideoAuthorizationResult>(
            R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","outcome":)" + outcome + sig + "}");
    };

    // A negative generation and a numeric session ID would fail in an accepted outcome. In a
    // rejected one they are skipped without a type check, and so is an unknown reason in an
    // accepted one.
    const auto rejectedWithExtras =
        commandResult(R"({"commandSessionGeneration":-1,"commandSessionID":5,"reason":"expired","type":"rejected"})");
    ASSERT_TRUE(rejectedWithExtras);
    EXPECT_EQ(rejectedWithExtras->outcome,
              NearbyCommandAuthorizationOutcome::rejected(NearbyCommandAuthorizationRejection::expired));
    const auto acceptedWithReason =
        commandResult(R"({"commandSessionGeneration":2,"commandSessionID":"s","reason":"nonsense","type":"accepted"})");
    ASSERT_TRUE(acceptedWithReason);
    EXPECT_EQ(acceptedWithReason->outcome, NearbyCommandAuthorizationOutcome::accepted("s", 2));

    // Each kind needs all of its own keys, and the type is compared with exact case. The reason
    // sessionUnavailable exists for video only, so the command outcome refuses it here and the
    // video outcome accepts it below.
    const char* malformed[] = {
        R"({"commandSessionID":"s","type":"accepted"})",
        R"({"commandSessionGeneration":2,"type":"accepted"})",
        R"({"type":"rejected"})",
        R"({"reason":"expired"})",
        R"({"reason":"expired","type":"Rejected"})",
        R"({"reason":"sessionUnavailable","type":"rejected"})",
        R"("accepted")",
        "null",
    };
    for (const char* outcome : malformed) {
        EXPECT_EQ(commandResult(outcome), Unexpected(Error::malformedPayload())) << outcome;
    }
    EXPECT_EQ(videoResult(R"({"reason":"sessionUnavailable","type":"rejected"})")->outcome,
              NearbyVideoAuthorizationOutcome::rejected(NearbyVideoAuthorizationRejection::sessionUnavailable));
}

TEST(NearbyAuthorizationPayloadJSON, TextsAreWrittenAsUTF8AndOtherBytesAreRefused) {
    NearbyOperatorHello h = hello();
    h.installationName = "B\xC3\xBChne \xF0\x9F\x8E\xAC \"1\"";
    EXPECT_NE(written(h).find(R"("installationName":"B)"
                              "\xC3\xBC"
                              R"(hne )"
                              "\xF0\x9F\x8E\xAC"
                              R"( \"1\"")"),
              std::string::npos);
    EXPECT_EQ(readText<NearbyOperatorHello>(written(h)), h);

    // In order: a byte that never occurs in UTF-8, a lead byte with nothing behind it, an overlong
    // slash, the surrogate U+D800, U+110000 just past the last code point, and a sequence cut off
    // after valid text.
    const char* notUTF8[] = {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xE2\x82"};
    for (const char* bad : notUTF8) {
        h.installationName = bad;
        // Writing fails and names the field, so bad bytes are neither replaced nor sent. The same
        // holds for the session ID, although it sits inside the nested outcome.
        EXPECT_EQ(JSON::write(h), Unexpected(Error::invalidField("installationName")));
        NearbyAuthorizationResult r = acceptedResult();
        r.outcome = NearbyCommandAuthorizationOutcome::accepted(bad, 1);
        EXPECT_EQ(JSON::write(r), Unexpected(Error::invalidField("commandSessionID")));
    }
}

// Walks the full case lists, so a case added to one of them is covered without a change here.
TEST(NearbyAuthorizationPayloadJSON, EnumerationsMapToTheirRawValues) {
    const auto roundTrips = [](auto cases) {
        using E = typename decltype(cases)::value_type;
        // Also catches two cases that share a raw value: the lookup can return only one of them,
        // so the other would fail.
        for (const E c : cases) EXPECT_EQ(fromRawValue<E>(rawValue(c)), c) << rawValue(c);
        EXPECT_EQ(fromRawValue<E>("unknown"), std::nullopt);
    };
    roundTrips(allCases<NearbyAuthorizationCapability>());
    roundTrips(allCases<NearbyAuthorizationCancellationReason>());
    roundTrips(allCases<NearbyCommandAuthorizationRejection>());
    roundTrips(allCases<NearbyVideoAuthorizationRejection>());
    roundTrips(allCases<NearbyRouteLane>());

    EXPECT_EQ(rawValue(NearbyRouteLane::peerCapable), "peerCapable");
    EXPECT_EQ(allCases<NearbyVideoAuthorizationRejection>().front(),
              NearbyVideoAuthorizationRejection::sessionUnavailable);
    // The two rejection types keep separate names; a video reason does not turn into a command
    // one.
    EXPECT_EQ(fromRawValue<NearbyCommandAuthorizationRejection>("sessionUnavailable"), std::nullopt);
    EXPECT_EQ(nearbyAuthorizationFrameKind(0x0A), NearbyAuthorizationFrameKind::authorizationResult);
    // The kind numbers have gaps, and a number in a gap gives no value. The frame parser tests use
    // the same 0x04 to provoke an unknown kind.
    EXPECT_EQ(nearbyAuthorizationFrameKind(0x04), std::nullopt);
}

}  // namespace
}  // namespace vesk
