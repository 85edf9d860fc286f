/*
 * Answers delivery questions about one sent request by visiting the two alternatives its policy
 * can hold. For resending, a v1 kind is first mapped to an extension expiry, so both alternatives
 * read the same free functions for window, interval and link-drop rule. shouldResend combines
 * those three values with the caller's elapsed times. Nothing here keeps a clock or a send count,
 * so the caller supplies both times on each call.
 */
#include "RemoteWireProtocol/WireRequestPolicy.hpp"

#include "Foundation/Overloaded.hpp"

namespace vesk {
namespace {

// A v1 command is resent and answered on the clock of the extension expiry
// it matches: a tap like a tap, any other cue-timed one like a cue, the rest
// like a durable extension.
WireExtensionExpiry expiry(WireCommandKind kind) {
    if (isTap(kind)) return WireExtensionExpiry::tap;
    return requiresCueTiming(kind) ? WireExtensionExpiry::cue : WireExtensionExpiry::durable;
}

}  // namespace

const std::string& WireRequestBody::id() const {
    return std::visit([](const auto& body) -> const std::string& { return body.request.id; }, value);
}

bool WireRequestPolicy::permits(const WireOutcome& outcome) const {
    return std::visit(Overloaded{
                          [&](const V1& v1) { return outcome.permittedForKind(v1.kind); },
                          [&](const Ext& ext) { return ext.descriptor.permits(outcome); },
                      },
                      value);
}

double WireRequestPolicy::resendWindow() const {
    return std::visit(Overloaded{
                          [](const V1& v1) { return vesk::resendWindow(expiry(v1.kind)); },
                          [](const Ext& ext) { return vesk::resendWindow(ext.descriptor.expiry); },
                      },
                      value);
}

double WireRequestPolicy::resendInterval() const {
    return std::visit(Overloaded{
                          [](const V1& v1) { return vesk::resendInterval(expiry(v1.kind)); },
                          [](const Ext& ext) { return vesk::resendInterval(ext.descriptor.expiry); },
                      },
                      value);
}

bool WireRequestPolicy::resendsAfterLinkDrop() const {
    return std::visit(Overloaded{
                          [](const V1& v1) { return vesk::resendsAfterLinkDrop(expiry(v1.kind)); },
                          [](const Ext& ext) { return vesk::resendsAfterLinkDrop(ext.descriptor.expiry); },
                      },
                      value);
}

double WireRequestPolicy::answerLifetime(std::optional<double> givenLifetime) const {
    return std::visit(Overloaded{
                          [&](const V1& v1) {
                              // The margin is added to a given lifetime too: a given 10 seconds
                              // makes the wait 15.
                              if (givenLifetime) return *givenLifetime + answerMargin;
                              if (const auto allowance = processingAllowance(v1.kind)) return *allowance + answerMargin;
                              // With neither a lifetime nor an allowance, the wait equals the
                              // resend window and no margin is added.
                              return vesk::resendWindow(expiry(v1.kind));
                          },
                          [](const Ext& ext) { return ext.descriptor.answerLifetime + answerMargin; },
                      },
                      value);
}

bool WireRequestPolicy::shouldResend(bool linkDroppedWhilePending, bool immediate, double sinceFirstSend,
                                     double sinceLastSend) const {
    // Negated so that a NaN, for which each comparison is false, is refused too.
    if (!(sinceFirstSend >= 0)) return false;
    // The end of the window is exclusive: a request exactly as old as the window is no longer sent
    // again.
    if (!(sinceFirstSend < resendWindow())) return false;
    if (linkDroppedWhilePending && !resendsAfterLinkDrop()) return false;
    if (immediate) return true;
    // The interval is inclusive, so a resend is due as soon as the time since the last send
    // reaches it.
    return sinceLastSend >= resendInterval();
}

}  // namespace vesk
