#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

// The byte strings that the handshake signs: a fixed 30-byte header, a domain
// field naming the transcript, then labelled fields (a 16-bit label length, the
// label, a 32-bit value length, the value; all big-endian). The phone signs the
// challenge and result transcripts, the controller the operator-proof ones;
// every signature is over the SHA-256 of a whole transcript. Both ends build
// them here, so they hash the same bytes.
namespace vesk::NearbyAuthorizationTranscripts {

// Fails with recoveryMismatch "attemptID" or "routeAttemptGeneration" when the
// challenge does not answer the hello.
Expected<Bytes, NearbyAuthorizationError> commandTargetChallenge(const NearbyOperatorHello& hello,
                                                                 const NearbyTargetChallenge& challenge);
Expected<Bytes, NearbyAuthorizationError> commandOperatorProof(const NearbyOperatorHello& hello,
                                                               const NearbyTargetChallenge& challenge);
// The digest is SHA-256 of the command operator-proof transcript; anything
// but 32 bytes fails with invalidField "commandTranscriptDigest".
Expected<Bytes, NearbyAuthorizationError> commandAuthorizationResult(const NearbyAuthorizationResult& result,
                                                                     ByteView operatorProofDigest);

// As the command ones, and "commandSessionID" must match too.
Expected<Bytes, NearbyAuthorizationError> videoTargetChallenge(const NearbyVideoHello& hello,
                                                               const NearbyVideoChallenge& challenge);
Expected<Bytes, NearbyAuthorizationError> videoOperatorProof(const NearbyVideoHello& hello,
                                                             const NearbyVideoChallenge& challenge);
// The digest is SHA-256 of the video target-challenge transcript (not of the
// proof transcript); anything but 32 bytes fails with invalidField
// "challengeTranscriptDigest".
Expected<Bytes, NearbyAuthorizationError> videoAuthorizationResult(const NearbyVideoAuthorizationResult& result,
                                                                   ByteView challengeTranscriptDigest);

}  // namespace vesk::NearbyAuthorizationTranscripts
