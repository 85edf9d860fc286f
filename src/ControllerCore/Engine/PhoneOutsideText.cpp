#include "ControllerCore/Engine/PhoneOutsideText.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <type_traits>

namespace vesk::PhoneOutsideText {
namespace {

// The most bytes the wire lets an app version have.
constexpr std::int64_t appVersionMaxBytes = 32;

// Most texts are short printable ASCII with nothing at either end to trim: they are clean as they are.
bool isAlreadyClean(std::string_view text, std::int64_t maxBytes) {
    const bool printableASCII = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printableASCII && static_cast<std::int64_t>(text.size()) <= maxBytes) {
        return text.empty() || (text.front() != ' ' && text.back() != ' ');
    }
    return WireText::cleanedOutsideText(text, maxBytes) == text;
}

bool clean(std::string& text, std::int64_t maxBytes) {
    if (isAlreadyClean(text, maxBytes)) return false;
    text = WireText::cleanedOutsideText(text, maxBytes);
    return true;
}

bool clean(std::optional<std::string>& text, std::int64_t maxBytes) {
    if (!text || isAlreadyClean(*text, maxBytes)) return false;
    text = WireText::cleanedOptionalOutsideText(text, maxBytes);
    return true;
}

// A reason that cleans to nothing reads as its code, as one made for sending does.
template <typename Reason>
bool cleanReason(Reason& reason) {
    if (isAlreadyClean(reason.detail, WireText::reasonMaxBytes)) return false;
    reason = Reason::make(reason.code, WireText::cleanedOutsideText(reason.detail, WireText::reasonMaxBytes));
    return true;
}

bool clean(WireHello& hello) {
    const bool name = clean(hello.deviceName, WireText::deviceNameMaxBytes);
    const bool version = clean(hello.appVersion, appVersionMaxBytes);
    return name || version;
}

bool clean(WireState& state) {
    bool changed = clean(state.deviceName, WireText::deviceNameMaxBytes);
    changed = clean(state.sceneName, WireText::titleMaxBytes) || changed;
    changed = clean(state.actorTapRefusal, WireText::titleMaxBytes) || changed;
    changed = clean(state.interruptedRingNotice, WireText::titleMaxBytes) || changed;
    if (state.heldDecline) changed = cleanReason(state.heldDecline->reason) || changed;
    return changed;
}

bool clean(WireRundownPage& page) {
    bool changed = clean(page.sceneName, WireText::titleMaxBytes);
    for (WireBeatSummary& beat : page.beats) {
        changed = clean(beat.title, WireText::titleMaxBytes) || changed;
        changed = clean(beat.cueLabel, WireText::titleMaxBytes) || changed;
    }
    return changed;
}

bool clean(WireReceipt& receipt) {
    if (auto* rejected = std::get_if<WireOutcome::Rejected>(&receipt.outcome.value)) {
        return cleanReason(rejected->rejection);
    }
    if (auto* declined = std::get_if<WireOutcome::Declined>(&receipt.outcome.value)) {
        return cleanReason(declined->reason);
    }
    return false;
}

}  // namespace

std::optional<WireFrame> cleaned(const WireFrame& frame) {
    return std::visit(
        [](const auto& payload) -> std::optional<WireFrame> {
            using F = std::decay_t<decltype(payload)>;
            const auto changedCopy = [&](auto member) -> std::optional<WireFrame> {
                F copy = payload;
                if (!clean(copy.*member)) return std::nullopt;
                return WireFrame{std::move(copy)};
            };
            if constexpr (std::is_same_v<F, WireFrame::Hello>) {
                return changedCopy(&F::hello);
            } else if constexpr (std::is_same_v<F, WireFrame::State>) {
                return changedCopy(&F::state);
            } else if constexpr (std::is_same_v<F, WireFrame::Rundown>) {
                return changedCopy(&F::page);
            } else if constexpr (std::is_same_v<F, WireFrame::CommandReceipt>) {
                return changedCopy(&F::receipt);
            } else {
                return std::nullopt;
            }
        },
        frame.value);
}

}  // namespace vesk::PhoneOutsideText
