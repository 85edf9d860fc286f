#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"

#include <string_view>

namespace vesk {
namespace {

namespace Limits = NearbyAuthorizationLimits;

using Check = Expected<void, NearbyAuthorizationError>;

Check fieldFails(const char* name) {
    return Unexpected(NearbyAuthorizationError::invalidField(name));
}

Check checkAttempt(const NearbyAuthorizationAttemptID& attemptID, std::uint64_t routeAttemptGeneration) {
    if (attemptID.rawValue == Uuid()) return fieldFails("attemptID");
    if (routeAttemptGeneration == 0) return fieldFails("routeAttemptGeneration");
    return {};
}

bool withinBound(std::string_view text, std::size_t bound) {
    return !text.empty() && text.size() <= bound;
}

// Runs the checks in order and stops at the first failing one.
class Checks {
public:
    Checks& require(bool holds, const char* name) {
        if (!failed_ && !holds) failed_ = name;
        return *this;
    }
    Check result() const { return failed_ ? fieldFails(failed_) : Check(); }

private:
    const char* failed_ = nullptr;
};

template <typename Outcome>
Check checkResult(const Outcome& outcome, const Bytes& targetSignature) {
    Checks checks;
    checks.require(targetSignature.size() == Limits::signatureByteCount, "targetSignature");
    if (const auto* accepted = outcome.acceptance()) {
        checks.require(withinBound(accepted->commandSessionID, Limits::maximumCommandSessionIDByteCount),
                       "commandSessionID");
        checks.require(accepted->commandSessionGeneration != 0, "commandSessionGeneration");
    }
    return checks.result();
}

Check checkRecord(const NearbyOperatorHello& r) {
    return Checks()
        .require(withinBound(r.installationName, Limits::maximumInstallationNameByteCount), "installationName")
        .require(r.operatorPublicKey.size() == Limits::publicKeyByteCount, "operatorPublicKey")
        .require(r.operatorNonce.size() == Limits::nonceByteCount, "operatorNonce")
        .require(r.capability == NearbyAuthorizationCapability::command, "capability")
        .result();
}

Check checkRecord(const NearbyTargetChallenge& r) {
    return Checks()
        .require(withinBound(r.targetDeviceID, Limits::maximumTargetDeviceIDByteCount), "targetDeviceID")
        .require(r.targetPublicKey.size() == Limits::publicKeyByteCount, "targetPublicKey")
        .require(r.targetNonce.size() == Limits::nonceByteCount, "targetNonce")
        .require(r.targetSignature.size() == Limits::signatureByteCount, "targetSignature")
        .require(r.expiresAtMilliseconds != 0, "expiry")
        .result();
}

Check checkRecord(const NearbyOperatorProof& r) {
    return Checks().require(r.signature.size() == Limits::signatureByteCount, "operatorSignature").result();
}

Check checkRecord(const NearbyVideoProof& r) {
    return Checks().require(r.signature.size() == Limits::signatureByteCount, "operatorSignature").result();
}

Check checkRecord(const NearbyAuthorizationCancel&) {
    return {};
}

Check checkRecord(const NearbyAuthorizationResult& r) {
    return checkResult(r.outcome, r.targetSignature);
}

Check checkRecord(const NearbyVideoAuthorizationResult& r) {
    return checkResult(r.outcome, r.targetSignature);
}

Check checkRecord(const NearbyVideoHello& r) {
    return Checks()
        .require(withinBound(r.commandSessionID, Limits::maximumCommandSessionIDByteCount), "commandSessionID")
        .require(r.operatorNonce.size() == Limits::nonceByteCount, "operatorNonce")
        .require(r.capability == NearbyAuthorizationCapability::video, "capability")
        .result();
}

Check checkRecord(const NearbyVideoChallenge& r) {
    return Checks()
        .require(withinBound(r.targetDeviceID, Limits::maximumTargetDeviceIDByteCount), "targetDeviceID")
        .require(withinBound(r.commandSessionID, Limits::maximumCommandSessionIDByteCount), "commandSessionID")
        .require(r.targetPublicKey.size() == Limits::publicKeyByteCount, "targetPublicKey")
        .require(r.targetNonce.size() == Limits::nonceByteCount, "targetNonce")
        .require(r.targetSignature.size() == Limits::signatureByteCount, "targetSignature")
        .require(r.commandSessionGeneration != 0, "commandSessionGeneration")
        .require(r.expiresAtMilliseconds != 0, "expiry")
        .result();
}

}  // namespace

static_assert(std::variant_size_v<NearbyAuthorizationFrame::Record> == nearbyAuthorizationFrameKindAllCases.size());

NearbyAuthorizationFrameKind NearbyAuthorizationFrame::kind() const {
    return nearbyAuthorizationFrameKindAllCases[record.index()];
}

Expected<void, NearbyAuthorizationError> NearbyAuthorizationFrame::validate() const {
    return std::visit(
        [](const auto& r) -> Check {
            if (auto attempt = checkAttempt(r.attemptID, r.routeAttemptGeneration); !attempt) return attempt;
            return checkRecord(r);
        },
        record);
}

}  // namespace vesk
