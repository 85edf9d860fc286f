#include "RemoteWireProtocol/WireRequestPolicy.hpp"

#include "Foundation/Overloaded.hpp"

namespace vesk {
namespace {

// A cue-timed v1 command is resent and answered on the same short clock as a
// cue extension; every other one like a durable extension.
constexpr double cueWindow = 2.0;
constexpr double cueInterval = 0.5;
constexpr double durableWindow = 20.0;
constexpr double durableInterval = 4.0;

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
                          [](const V1& v1) { return requiresCueTiming(v1.kind) ? cueWindow : durableWindow; },
                          [](const Ext& ext) { return vesk::resendWindow(ext.descriptor.expiry); },
                      },
                      value);
}

double WireRequestPolicy::resendInterval() const {
    return std::visit(Overloaded{
                          [](const V1& v1) { return requiresCueTiming(v1.kind) ? cueInterval : durableInterval; },
                          [](const Ext& ext) { return vesk::resendInterval(ext.descriptor.expiry); },
                      },
                      value);
}

bool WireRequestPolicy::resendsAfterLinkDrop() const {
    return std::visit(Overloaded{
                          [](const V1& v1) { return !isTap(v1.kind); },
                          [](const Ext& ext) { return vesk::resendsAfterLinkDrop(ext.descriptor.expiry); },
                      },
                      value);
}

double WireRequestPolicy::answerLifetime(std::optional<double> givenLifetime) const {
    return std::visit(Overloaded{
                          [&](const V1& v1) {
                              if (givenLifetime) return *givenLifetime + answerMargin;
                              if (const auto allowance = processingAllowance(v1.kind)) return *allowance + answerMargin;
                              return requiresCueTiming(v1.kind) ? cueWindow : durableWindow;
                          },
                          [](const Ext& ext) { return ext.descriptor.answerLifetime + answerMargin; },
                      },
                      value);
}

bool WireRequestPolicy::shouldResend(bool linkDroppedWhilePending, bool immediate, double sinceFirstSend,
                                     double sinceLastSend) const {
    if (!(sinceFirstSend >= 0)) return false;
    if (!(sinceFirstSend < resendWindow())) return false;
    if (linkDroppedWhilePending && !resendsAfterLinkDrop()) return false;
    if (immediate) return true;
    return sinceLastSend >= resendInterval();
}

}  // namespace vesk
