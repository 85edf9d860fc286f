/*
 * Turns handshake messages into the exact bytes that get hashed and signed. Each challenge
 * function first checks that the challenge answers the hello, then appends fields to a Transcript
 * in a fixed order and takes the bytes out. Each proof function rebuilds the matching challenge
 * transcript, so it makes the same check, and adds the digests of that transcript and of the
 * challenge's JSON. The result functions take an earlier transcript's digest from the caller.
 * Nothing is kept between calls, and a failure comes back as an error in place of bytes.
 */
#include "RemoteWireProtocol/NearbyAuthorizationTranscripts.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationPayloadJSON.hpp"

#include <string_view>

namespace vesk::NearbyAuthorizationTranscripts {
namespace {

namespace Limits = NearbyAuthorizationLimits;

// These words are part of what both ends sign: changing any of them breaks
// every handshake with a phone that still uses the old ones.
constexpr std::string_view header{"vesk.nearby-authorization.v01\0", 30};
// The length is given by hand because a view built from the literal alone would stop at the zero
// byte. This catches an edit that changes the text's length: 29 characters and then the zero.
static_assert(header.size() == 30 && header.find('\0') == 29);

namespace Domain {
// Each transcript has its own domain, so a signature over one cannot stand for another even where
// the fields that follow are alike, as in the video challenge and proof.
constexpr std::string_view commandTargetChallenge = "command-target-challenge.v1";
constexpr std::string_view commandOperatorProof = "command-operator-proof.v1";
constexpr std::string_view commandAuthorizationResult = "command-authorization-result.v1";
constexpr std::string_view videoTargetChallenge = "video-target-challenge.v1";
constexpr std::string_view videoOperatorProof = "video-operator-proof.v1";
constexpr std::string_view videoAuthorizationResult = "video-authorization-result.v1";
}  // namespace Domain

namespace Label {
constexpr std::string_view domain = "domain";
constexpr std::string_view protocolVersion = "protocolVersion";
constexpr std::string_view capability = "capability";
constexpr std::string_view attemptID = "attemptID";
constexpr std::string_view routeAttemptGeneration = "routeAttemptGeneration";
constexpr std::string_view operatorID = "operatorID";
constexpr std::string_view operatorKeyDigest = "operatorKeyDigest";
constexpr std::string_view operatorNonce = "operatorNonce";
constexpr std::string_view targetDeviceID = "targetDeviceID";
constexpr std::string_view targetPublicKey = "targetPublicKey";
constexpr std::string_view targetNonce = "targetNonce";
constexpr std::string_view expiry = "expiresAtMilliseconds";
constexpr std::string_view commandSessionID = "commandSessionID";
constexpr std::string_view commandSessionGeneration = "commandSessionGeneration";
constexpr std::string_view targetChallengeTranscriptDigest = "targetChallengeTranscriptDigest";
constexpr std::string_view signedTargetChallengeDigest = "signedTargetChallengeDigest";
constexpr std::string_view outcome = "outcome";
constexpr std::string_view operatorProofTranscriptDigest = "operatorProofTranscript";
constexpr std::string_view challengeTranscriptDigest = "challengeTranscriptDigest";
}  // namespace Label

// An append-only builder: the order of the calls is the order of the bytes, and there is no field
// count or end mark. Reordering, adding or dropping a call therefore changes the digest.
class Transcript {
public:
    // The header goes in bare, without label or lengths; the domain is the first labelled field.
    explicit Transcript(std::string_view domain) {
        bytes_.assign(header.begin(), header.end());
        field(Label::domain, domain);
    }

    // The lengths keep neighbouring fields from running together: label "outcome" with a two-byte
    // value takes 2 + 7 + 4 + 2 = 15 bytes. An empty value still leaves its label and a zero
    // length.
    Transcript& field(std::string_view label, ByteView value) {
        appendBigEndian(label.size(), 2);
        bytes_.insert(bytes_.end(), label.begin(), label.end());
        appendBigEndian(value.size(), 4);
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    Transcript& field(std::string_view label, std::string_view text) {
        return field(label, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // Always eight bytes, high byte first, however small the number: 258 becomes 00 00 00 00 00 00
    // 01 02 after a length of 8.
    Transcript& field(std::string_view label, std::uint64_t value) {
        Bytes encoded;
        // The counter must be signed, since the loop ends when it reaches -8.
        for (int shift = 56; shift >= 0; shift -= 8) encoded.push_back(static_cast<std::uint8_t>(value >> shift));
        return field(label, ByteView(encoded));
    }
    // Signed as lower-case text, not as raw id bytes. The text is copied into the transcript
    // before the statement ends, so the view need not outlive it.
    Transcript& field(std::string_view label, const Uuid& id) { return field(label, std::string_view(id.lowerText())); }
    Transcript& version() {
        // Two bytes, unlike the eight of the integer overload: a version of 1 would be 00 01.
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(Limits::protocolVersion >> 8),
                                      static_cast<std::uint8_t>(Limits::protocolVersion)};
        return field(Label::protocolVersion, ByteView(bytes));
    }

    // Empties the builder, so it can be called only on a temporary or through std::move, and must
    // come last.
    Bytes take() && { return std::move(bytes_); }

private:
    // Writes the low width bytes, high byte first: 300 in two bytes is 01 2C. Higher bits are
    // dropped, so a label must stay below 2^16 bytes and a value below 2^32.
    void appendBigEndian(std::size_t value, int width) {
        for (int i = width - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    Bytes bytes_;
};

// Compares only what the challenge echoes from the hello, and reports the first mismatch.
template <typename Hello, typename Challenge>
Expected<void, NearbyAuthorizationError> checkAnswers(const Hello& hello, const Challenge& challenge) {
    if (challenge.attemptID != hello.attemptID) {
        return Unexpected(NearbyAuthorizationError::recoveryMismatch("attemptID"));
    }
    if (challenge.routeAttemptGeneration != hello.routeAttemptGeneration) {
        return Unexpected(NearbyAuthorizationError::recoveryMismatch("routeAttemptGeneration"));
    }
    return {};
}

// Overload resolution prefers this plain function to the template for the video types, so callers
// get the session check without asking for it.
Expected<void, NearbyAuthorizationError> checkAnswers(const NearbyVideoHello& hello,
                                                      const NearbyVideoChallenge& challenge) {
    // The explicit template arguments pick the template; without them this call would choose this
    // same function and recurse without end.
    if (auto answered = checkAnswers<NearbyVideoHello, NearbyVideoChallenge>(hello, challenge); !answered) {
        return answered;
    }
    if (challenge.commandSessionID != hello.commandSessionID) {
        return Unexpected(NearbyAuthorizationError::recoveryMismatch("commandSessionID"));
    }
    return {};
}

// The video challenge transcript's fields, which its proof transcript repeats.
Transcript videoChallengeFields(std::string_view domain, const NearbyVideoHello& h, const NearbyVideoChallenge& c) {
    // The attempt fields come from the hello alone, so the challenge must have passed checkAnswers
    // before this is called.
    Transcript t(domain);
    t.version()
        .field(Label::capability, rawValue(h.capability))
        .field(Label::attemptID, h.attemptID.rawValue)
        .field(Label::routeAttemptGeneration, h.routeAttemptGeneration)
        .field(Label::operatorID, h.operatorID)
        .field(Label::targetDeviceID, std::string_view(c.targetDeviceID))
        .field(Label::targetPublicKey, ByteView(c.targetPublicKey))
        .field(Label::commandSessionID, std::string_view(c.commandSessionID))
        .field(Label::commandSessionGeneration, c.commandSessionGeneration)
        .field(Label::operatorNonce, ByteView(h.operatorNonce))
        .field(Label::targetNonce, ByteView(c.targetNonce))
        .field(Label::expiry, c.expiresAtMilliseconds);
    return t;
}

// Both result transcripts share this layout and differ in domain and in the digest's label.
// Callers check the digest's length first.
template <typename Result>
Expected<Bytes, NearbyAuthorizationError> resultTranscript(std::string_view domain, const Result& r,
                                                           std::string_view digestLabel, ByteView digest) {
    // The outcome is signed as its JSON bytes, so any change in how that JSON is written changes
    // the signature's input.
    auto outcome = NearbyAuthorizationPayloadJSON::write(r.outcome);
    if (!outcome) return Unexpected(std::move(outcome).error());
    Transcript t(domain);
    t.version()
        .field(Label::attemptID, r.attemptID.rawValue)
        .field(Label::routeAttemptGeneration, r.routeAttemptGeneration)
        .field(Label::outcome, ByteView(*outcome))
        .field(digestLabel, digest);
    return std::move(t).take();
}

}  // namespace

Expected<Bytes, NearbyAuthorizationError> commandTargetChallenge(const NearbyOperatorHello& h,
                                                                 const NearbyTargetChallenge& c) {
    // Must come first: the transcript takes the attempt fields from the hello, so a challenge for
    // another attempt would leave no trace of it in the bytes.
    if (auto answered = checkAnswers(h, c); !answered) return Unexpected(std::move(answered).error());
    Transcript t(Domain::commandTargetChallenge);
    // The operator's key goes in as its SHA-256, the target's key whole. The digest temporary
    // lives until the whole chain ends, which keeps its view valid.
    t.version()
        .field(Label::capability, rawValue(h.capability))
        .field(Label::attemptID, h.attemptID.rawValue)
        .field(Label::routeAttemptGeneration, h.routeAttemptGeneration)
        .field(Label::operatorID, h.operatorID)
        .field(Label::operatorKeyDigest, ByteView(NearbyAuthorizationDigest::sha256(h.operatorPublicKey)))
        .field(Label::operatorNonce, ByteView(h.operatorNonce))
        .field(Label::targetDeviceID, std::string_view(c.targetDeviceID))
        .field(Label::targetPublicKey, ByteView(c.targetPublicKey))
        .field(Label::targetNonce, ByteView(c.targetNonce))
        .field(Label::expiry, c.expiresAtMilliseconds);
    return std::move(t).take();
}

Expected<Bytes, NearbyAuthorizationError> commandOperatorProof(const NearbyOperatorHello& h,
                                                               const NearbyTargetChallenge& c) {
    // Also checks the challenge against the hello; its error is passed on unchanged.
    auto challengeTranscript = commandTargetChallenge(h, c);
    if (!challengeTranscript) return challengeTranscript;
    // The JSON is written anew from the parsed challenge, not taken from received bytes, so both
    // ends must write the same challenge identically.
    auto challengeJSON = NearbyAuthorizationPayloadJSON::write(c);
    if (!challengeJSON) return challengeJSON;
    Transcript t(Domain::commandOperatorProof);
    // The order is not that of the command challenge: here the target's id and key precede the
    // operator's fields. The two lists cannot be merged without changing the signed bytes.
    t.version()
        .field(Label::capability, rawValue(h.capability))
        .field(Label::attemptID, h.attemptID.rawValue)
        .field(Label::routeAttemptGeneration, h.routeAttemptGeneration)
        .field(Label::targetDeviceID, std::string_view(c.targetDeviceID))
        .field(Label::targetPublicKey, ByteView(c.targetPublicKey))
        .field(Label::operatorID, h.operatorID)
        .field(Label::operatorKeyDigest, ByteView(NearbyAuthorizationDigest::sha256(h.operatorPublicKey)))
        .field(Label::operatorNonce, ByteView(h.operatorNonce))
        .field(Label::targetNonce, ByteView(c.targetNonce))
        .field(Label::expiry, c.expiresAtMilliseconds)
        .field(Label::targetChallengeTranscriptDigest,
               ByteView(NearbyAuthorizationDigest::sha256(*challengeTranscript)))
        .field(Label::signedTargetChallengeDigest, ByteView(NearbyAuthorizationDigest::sha256(*challengeJSON)));
    return std::move(t).take();
}

Expected<Bytes, NearbyAuthorizationError> commandAuthorizationResult(const NearbyAuthorizationResult& r,
                                                                     ByteView operatorProofDigest) {
    // Only the length can be checked here: 32 bytes hashed from the wrong transcript would pass.
    if (operatorProofDigest.size() != Limits::transcriptDigestByteCount) {
        return Unexpected(NearbyAuthorizationError::invalidField("commandTranscriptDigest"));
    }
    return resultTranscript(Domain::commandAuthorizationResult, r, Label::operatorProofTranscriptDigest,
                            operatorProofDigest);
}

Expected<Bytes, NearbyAuthorizationError> videoTargetChallenge(const NearbyVideoHello& h,
                                                               const NearbyVideoChallenge& c) {
    if (auto answered = checkAnswers(h, c); !answered) return Unexpected(std::move(answered).error());
    // The helper returns a temporary, so take() needs no std::move.
    return videoChallengeFields(Domain::videoTargetChallenge, h, c).take();
}

Expected<Bytes, NearbyAuthorizationError> videoOperatorProof(const NearbyVideoHello& h, const NearbyVideoChallenge& c) {
    auto challengeTranscript = videoTargetChallenge(h, c);
    if (!challengeTranscript) return challengeTranscript;
    auto challengeJSON = NearbyAuthorizationPayloadJSON::write(c);
    if (!challengeJSON) return challengeJSON;
    // Repeats the challenge's fields under the proof domain, so a field added to the helper
    // changes both transcripts.
    Transcript t = videoChallengeFields(Domain::videoOperatorProof, h, c);
    t.field(Label::targetChallengeTranscriptDigest, ByteView(NearbyAuthorizationDigest::sha256(*challengeTranscript)))
        .field(Label::signedTargetChallengeDigest, ByteView(NearbyAuthorizationDigest::sha256(*challengeJSON)));
    return std::move(t).take();
}

// Writes no session id of its own; the result is tied to the command session through the digest,
// whose challenge transcript holds that id and its generation.
Expected<Bytes, NearbyAuthorizationError> videoAuthorizationResult(const NearbyVideoAuthorizationResult& r,
                                                                   ByteView challengeTranscriptDigest) {
    if (challengeTranscriptDigest.size() != Limits::transcriptDigestByteCount) {
        return Unexpected(NearbyAuthorizationError::invalidField("challengeTranscriptDigest"));
    }
    return resultTranscript(Domain::videoAuthorizationResult, r, Label::challengeTranscriptDigest,
                            challengeTranscriptDigest);
}

}  // namespace vesk::NearbyAuthorizationTranscripts
