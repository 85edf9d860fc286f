// Feeds arbitrary byte streams, cut into arbitrary chunks, to the handshake
// frame parser, and checks what it hands out: every frame re-encodes to a
// frame that decodes back equal, and the sequence machines and transcripts
// accept or refuse it without harm.

#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSequenceMachine.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationTranscripts.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using namespace vesk;

void require(bool holds) {
    if (!holds) std::abort();
}

// Remembers the latest hello and challenge so that the transcript builders see
// the combinations an attacker can put together.
struct Attempt {
    std::optional<NearbyOperatorHello> hello;
    std::optional<NearbyTargetChallenge> challenge;
    std::optional<NearbyVideoHello> videoHello;
    std::optional<NearbyVideoChallenge> videoChallenge;

    void see(const NearbyAuthorizationFrame& frame) {
        const Bytes digest(32, 0x5C);
        if (const auto* h = frame.get<NearbyOperatorHello>()) hello = *h;
        if (const auto* c = frame.get<NearbyTargetChallenge>()) challenge = *c;
        if (const auto* h = frame.get<NearbyVideoHello>()) videoHello = *h;
        if (const auto* c = frame.get<NearbyVideoChallenge>()) videoChallenge = *c;
        if (hello && challenge) {
            (void)NearbyAuthorizationTranscripts::commandTargetChallenge(*hello, *challenge);
            (void)NearbyAuthorizationTranscripts::commandOperatorProof(*hello, *challenge);
        }
        if (videoHello && videoChallenge) {
            (void)NearbyAuthorizationTranscripts::videoTargetChallenge(*videoHello, *videoChallenge);
            (void)NearbyAuthorizationTranscripts::videoOperatorProof(*videoHello, *videoChallenge);
        }
        if (const auto* r = frame.get<NearbyAuthorizationResult>()) {
            require(NearbyAuthorizationTranscripts::commandAuthorizationResult(*r, digest).has_value());
        }
        if (const auto* r = frame.get<NearbyVideoAuthorizationResult>()) {
            require(NearbyAuthorizationTranscripts::videoAuthorizationResult(*r, digest).has_value());
        }
    }
};

void checkRoundTrip(const NearbyAuthorizationFrame& frame) {
    const auto encoded = NearbyAuthorizationCodec::encode(frame);
    if (!encoded) {
        // A frame that was read passed the field checks and holds only
        // UTF-8 texts; only a payload that grows when rewritten can fail.
        require(std::holds_alternative<NearbyAuthorizationError::FrameTooLarge>(encoded.error().value));
        return;
    }
    const auto decoded = NearbyAuthorizationCodec::decode(*encoded);
    require(decoded.has_value());
    require(decoded->frame == frame);
    require(decoded->consumedByteCount == static_cast<std::int64_t>(encoded->size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto handoff = static_cast<NearbyAuthorizationHandoff>(data[0] % 3);
    std::uint32_t chunkSeed = data[1] | 1u;
    const ByteView stream(data + 2, size - 2);

    // The whole stream as one buffer, through the stateless codec.
    if (const auto decoded = NearbyAuthorizationCodec::decode(stream)) {
        require(decoded->consumedByteCount >= 7 &&
                static_cast<std::size_t>(decoded->consumedByteCount) <= stream.size());
        checkRoundTrip(decoded->frame);
    }

    constexpr std::uint64_t start = 5000;
    auto parser = NearbyAuthorizationFrameParser::make(start, 30000);
    require(parser.has_value());
    NearbyAuthorizationSequenceMachine command(NearbyAuthorizationSocketKind::command);
    NearbyAuthorizationSequenceMachine video(NearbyAuthorizationSocketKind::video);
    Attempt attempt;

    std::size_t fed = 0;
    std::uint64_t now = start;
    while (fed < stream.size()) {
        chunkSeed = chunkSeed * 1103515245u + 12345u;
        const std::size_t chunk = std::min<std::size_t>(1 + (chunkSeed >> 16) % 512, stream.size() - fed);
        const auto result = parser->feed(stream.subspan(fed, chunk), handoff, now);
        fed += chunk;
        now += chunkSeed % 7;
        if (!result) break;
        require(parser->buffer().size() < 65540);
        for (std::size_t i = 0; i < result->frames.size(); ++i) {
            const NearbyAuthorizationFrame& frame = result->frames[i];
            require(frame.validate().has_value());
            checkRoundTrip(frame);
            const bool handsOff = matches(handoff, frame);
            // Only the last frame of a feed may be the hand-off point.
            require(!handsOff || (i + 1 == result->frames.size() && parser->didHandOff()));
            (void)command.accept(frame);
            (void)video.accept(frame);
            attempt.see(frame);
        }
        if (parser->didHandOff()) {
            require(parser->buffer().empty());
            require(!parser->feed({}, handoff, now).has_value());
            break;
        }
        require(result->unconsumedSuffix.empty());
    }
    (void)parser->finish(now);
    return 0;
}
