/*
 * Turns an arriving command request into a decision and a finished attempt into a receipt. Both
 * decide functions follow one path: work out the cue window and answer lifetime, ask the
 * deduplicator to admit the id, answer at once if nothing is to run, then check the cue and hand
 * out the token. A refusal made after admission is settled in the deduplicator before it is
 * returned, so no attempt stays pending behind it. The functions keep no state of their own; what
 * links one call to the next is the caller's deduplicator and the attempt token.
 */
#include "RemoteWireProtocol/WireCommandIngress.hpp"

#include <string_view>
#include <utility>

namespace vesk::WireCommandIngress {
namespace {

using Disposition = WireCommandDeduplicator::Disposition;
using Admission = WireCommandDeduplicator::Admission;

constexpr std::string_view clockPendingText = "Clock synchronization is pending — press again shortly";
constexpr std::string_view extensionCueText = "Cue expired or clock synchronization is pending — press again";
constexpr std::string_view unknownCommandText = "This phone does not know that command";

WireOutcome failed(std::string_view detail) {
    return WireOutcome::rejected(WireRejection::Code::failed, detail);
}

std::optional<double> answerLifetime(WireCommandKind kind) {
    switch (kind) {
        case WireCommandKind::recordTake:
            return recordTakeLifetime;
        case WireCommandKind::finishTake:
            return finishTakeLifetime;
        case WireCommandKind::reset:
            return resetLifetime;
        // With none, admission falls back on the deduplicator's in-flight lifetime, so a new slow
        // command needs its own case here.
        default:
            return std::nullopt;
    }
}

// Why a cue-timed request must not run now, or none when it may.
std::optional<std::string_view> cueRefusal(const WireCommandRequest& request, const Now& now) {
    // Both optionals must be tested before the next line dereferences them. A request without cue
    // timing gets the same text as a phone without a synchronised clock.
    if (!now.clockNow || !request.cueTiming) return clockPendingText;
    // For example, a press that maps to 100 on the phone's clock with uncertainty 0.2 is fresh up
    // to 102.2; at 102.3 it is refused as expired.
    if (request.cueTiming->isStale(*now.clockNow)) return WireCommandDeduplicator::cueExpiredText;
    return std::nullopt;
}

// The answer to an admission that runs nothing, or none for an apply.
template <typename Result>
std::optional<Result> answerWithoutRunning(const Admission& admission, const std::string& commandID) {
    if (const auto* duplicate = std::get_if<Admission::Duplicate>(&admission.value)) {
        return Result{Decision::Reply{WireReceipt{commandID, duplicate->outcome}}};
    }
    if (const auto* refused = std::get_if<Admission::Refused>(&admission.value)) {
        return Result{Decision::Reply{WireReceipt{commandID, refused->outcome}}};
    }
    if (std::holds_alternative<Admission::InFlight>(admission.value)) {
        return Result{Decision::InFlight{commandID}};
    }
    // Callers dereference the admission's token as soon as they get none from here, so any further
    // alternative that carries no token must be answered above.
    return std::nullopt;
}

// Refuses the attempt for good: a repeat of the id gets the same answer.
Decision::Reply answerAndSettle(const AttemptToken& token, WireOutcome outcome, WireCommandDeduplicator& deduplicator,
                                double now) {
    // The record takes a copy of the outcome and must come first, because the next line moves the
    // outcome into the receipt.
    deduplicator.resolve(token, {Disposition::Answered{outcome}}, now);
    return Decision::Reply{WireReceipt{token.commandID, std::move(outcome)}};
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clips to the text's length, so a text shorter than the prefix compares unequal
    // instead of being read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

WireOutcome undecodableOutcome(const WireSchemaViolation& violation) {
    // These are exact matches: the path "extCommandRequest" alone means an unknown command, while
    // a longer path below it falls through to invalidArgument, with the path and problem quoted in
    // the detail.
    const bool unknownCommand =
        (violation.path == "commandRequest.command.kind" && violation.problem == "unknown variant") ||
        violation.path == "extCommandRequest" || (violation.path == "frame" && violation.problem == "unknown type");
    if (unknownCommand) {
        return WireOutcome::rejected(WireRejection::Code::unsupported, unknownCommandText);
    }
    const std::string detail =
        "This phone could not use that command (" + violation.path + ": " + violation.problem + ")";
    return WireOutcome::rejected(WireRejection::Code::invalidArgument, detail);
}

}  // namespace

double Now::seconds() const {
    // The test is for presence, not value, so a clock reading of 0 is still used as the time.
    return clockNow ? *clockNow : WireCommandDeduplicator::secondsSinceReferenceDate(date);
}

Decision decide(const WireCommandRequest& request, WireCommandDeduplicator& deduplicator, const Now& now) {
    const WireCommandKind kind = request.command.kind();
    const bool cueTimed = requiresCueTiming(kind);
    const std::optional<double> cueWindow =
        cueTimed ? std::optional<double>(WireCueTiming::freshnessWindow) : std::nullopt;
    // Read once, so that admission and a refusal settled below carry the same time.
    const double seconds = now.seconds();

    // Admission comes before the cue check, so a repeat of an answered id gets its recorded answer
    // and is not judged afresh by a later clock.
    const Admission admission = deduplicator.admit(request.id, false, cueWindow, answerLifetime(kind), seconds);
    if (auto answer = answerWithoutRunning<Decision>(admission, request.id)) return std::move(*answer);

    AttemptToken token = *admission.token();
    if (cueTimed) {
        if (const auto refusal = cueRefusal(request, now)) {
            return {answerAndSettle(token, failed(*refusal), deduplicator, seconds)};
        }
    }
    return {Decision::Apply{std::move(token), request}};
}

std::optional<Decision> decideUndecodable(const WireError& error, WireCommandDeduplicator& deduplicator,
                                          const Now& now) {
    const auto* schema = std::get_if<WireError::Schema>(&error.value);
    // Without an id there is nothing to deduplicate or address a receipt to, so the caller gets
    // none and the deduplicator is not touched.
    if (!schema || !schema->commandID) return std::nullopt;
    const WireSchemaViolation& violation = schema->violation;
    const std::string& commandID = *schema->commandID;
    // Wider than the unknown-command test: a violation at any path below "extCommandRequest" also
    // counts as an extension when the id is admitted.
    const bool isExtension = startsWith(violation.path, "extCommandRequest") ||
                             (violation.path == "frame" && violation.problem == "unknown type");
    const double seconds = now.seconds();

    // No cue window and no lifetime of its own: an abandoned attempt is
    // admitted again however late, and a new one gets the in-flight lifetime.
    const Admission admission = deduplicator.admit(commandID, isExtension, std::nullopt, std::nullopt, seconds);
    if (auto answer = answerWithoutRunning<Decision>(admission, commandID)) return answer;
    return Decision{answerAndSettle(*admission.token(), undecodableOutcome(violation), deduplicator, seconds)};
}

std::optional<WireReceipt> complete(const AttemptToken& token, const WireCommandRequest& request, WireOutcome outcome,
                                    WireCommandDeduplicator& deduplicator, const Now& now) {
    // Checked before anything is built or recorded, so a late attempt leaves the id's present
    // state as it is.
    if (!deduplicator.isPending(token)) return std::nullopt;
    WireReceipt receipt = WireReceipt::forRequest(request, std::move(outcome));
    // Records the receipt's outcome, not the one passed in: forRequest may have replaced it, and a
    // repeat must get the answer that was sent.
    deduplicator.resolve(token, {Disposition::Answered{receipt.outcome}}, now.seconds());
    return receipt;
}

void abandon(const AttemptToken& token, WireCommandDeduplicator& deduplicator, const Now& now) {
    deduplicator.resolve(token, {Disposition::Abandoned{}}, now.seconds());
}

std::vector<WireReceipt> expireOverdue(WireCommandDeduplicator& deduplicator, const Now& now) {
    std::vector<WireReceipt> receipts;
    // The receipts keep the order in which the deduplicator returns the expired attempts.
    for (auto& [commandID, outcome] : deduplicator.expireOverdue(now.seconds())) {
        receipts.push_back(WireReceipt{std::move(commandID), std::move(outcome)});
    }
    return receipts;
}

ExtensionDecision decideExtension(const WireExtensionCommandRequest& request, const WireVariantDescriptor& descriptor,
                                  WireCommandDeduplicator& deduplicator, double now) {
    const bool durable = descriptor.expiry == WireExtensionExpiry::durable;
    // A durable variant has no window here and skips the cue check below, so its age alone does
    // not get it refused there.
    const std::optional<double> cueWindow =
        durable ? std::nullopt : std::optional<double>(WireCueTiming::freshnessWindow);

    const Admission admission = deduplicator.admit(request.id, true, cueWindow, descriptor.answerLifetime, now);
    if (auto answer = answerWithoutRunning<ExtensionDecision>(admission, request.id)) return std::move(*answer);

    AttemptToken token = *admission.token();
    // A missing cue and a stale one share one refusal text. The presence test must stay to the
    // left of the dereference.
    if (!durable && (!request.cueTiming || request.cueTiming->isStale(now))) {
        return {answerAndSettle(token, failed(extensionCueText), deduplicator, now)};
    }
    return {ExtensionDecision::Apply{std::move(token), request}};
}

std::optional<WireReceipt> completeExtension(const AttemptToken& token, const WireExtensionCommandRequest& request,
                                             const WireVariantDescriptor& descriptor, WireOutcome outcome, double now,
                                             WireCommandDeduplicator& deduplicator) {
    // As in complete, an attempt that is no longer pending yields no receipt and changes nothing.
    if (!deduplicator.isPending(token)) return std::nullopt;
    WireReceipt receipt = WireReceipt::forExtensionRequest(request, descriptor, std::move(outcome));
    deduplicator.resolve(token, {Disposition::Answered{receipt.outcome}}, now);
    return receipt;
}

}  // namespace vesk::WireCommandIngress
