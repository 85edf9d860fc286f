#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

// The JSON of the handshake's records: keys sorted by byte, no whitespace, "/"
// not escaped, byte strings as padded standard base64, attempt identifiers in
// lower case and operator identifiers in upper case.
//
// This is the one writer of those bytes. Both ends of a handshake hash the
// JSON of a challenge into the operator-proof transcript, so the controller
// and anything standing in for a phone must write through these functions.
namespace vesk::NearbyAuthorizationPayloadJSON {

// Fails only with invalidField naming a text that is not UTF-8.
Expected<Bytes, NearbyAuthorizationError> write(const NearbyOperatorHello& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyTargetChallenge& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyOperatorProof& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyAuthorizationResult& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyAuthorizationCancel& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoHello& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoChallenge& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoProof& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoAuthorizationResult& record);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyCommandAuthorizationOutcome& outcome);
Expected<Bytes, NearbyAuthorizationError> write(const NearbyVideoAuthorizationOutcome& outcome);

// Reads one record from a whole payload. Every field is required and further
// keys are ignored. A missing or null key, a wrong JSON type, bad base64, an
// unsigned field that is negative, fractional, written as a floating number or
// too large, or an unknown enumeration value is malformedPayload; an attempt
// identifier whose text is not a UUID is invalidField "attemptID".
template <typename Record>
Expected<Record, NearbyAuthorizationError> read(ByteView payload);

}  // namespace vesk::NearbyAuthorizationPayloadJSON
