// Every text the operator reads about a command's outcome. A command that got no
// answer is never called failed: each unknown sentence says it may or may not have run.

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "Foundation/Overloaded.hpp"

namespace vesk {

std::string_view sentence(CommandUnknown reason) {
    switch (reason) {
        case CommandUnknown::noAnswer:
            return "No answer. It may or may not have run. Check the device.";
        case CommandUnknown::linkLost:
            return "Connection lost before an answer. It may or may not have run. Check the device.";
        case CommandUnknown::invalidAnswer:
            return "The device gave an invalid answer. It may or may not have run. Check the device.";
        case CommandUnknown::relayPhoneOffline:
            return "The relay could not reach the device. It may or may not have run. Check the device.";
        case CommandUnknown::relayBusy:
            return "The relay was busy and may not have passed it on. It may or may not have run. Check the device.";
    }
    return "No answer. It may or may not have run. Check the device.";
}

std::optional<std::string_view> relayDetail(CommandUnknown reason) {
    switch (reason) {
        case CommandUnknown::relayPhoneOffline:
            return "the relay could not reach the device";
        case CommandUnknown::relayBusy:
            return "the relay was busy and may not have passed it on";
        case CommandUnknown::noAnswer:
        case CommandUnknown::linkLost:
        case CommandUnknown::invalidAnswer:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string CommandReceiptState::text() const {
    return std::visit(Overloaded{
                          [](const Pending&) { return std::string("Sending\u2026"); },
                          [](const Applied&) { return std::string("Done"); },
                          [](const Declined& declined) { return "Declined: " + declined.reason.detail; },
                          [](const Rejected& rejected) {
                              const CommandRejection& rejection = rejected.rejection;
                              return std::visit(
                                  Overloaded{
                                      [&](const CommandRejection::Phone&) { return "Refused: " + rejection.detail; },
                                      [&](const CommandRejection::NotSent&) { return "Not sent: " + rejection.detail; },
                                      [&](const CommandRejection::NothingToDo&) { return rejection.detail; },
                                  },
                                  rejection.code);
                          },
                          [](const Unknown& unknown) { return std::string(sentence(unknown.reason)); },
                      },
                      value);
}

std::string CommandRecord::outcomeText() const {
    if (kind == WireCommandKind::adjustTextScale) {
        const auto* rejected = std::get_if<CommandReceiptState::Rejected>(&state.value);
        // The phone's refusal of a text-size step already reads as the reason (at the
        // largest size, say), so it is shown without "Refused: ".
        if (rejected && std::holds_alternative<CommandRejection::Phone>(rejected->rejection.code)) {
            return rejected->rejection.detail;
        }
    }
    return state.text();
}

bool CommandRecord::isNothingToDoRefusal() const {
    const auto* rejected = std::get_if<CommandReceiptState::Rejected>(&state.value);
    if (!rejected) return false;
    const CommandRejection::Code& code = rejected->rejection.code;
    if (std::holds_alternative<CommandRejection::NothingToDo>(code)) return true;
    const auto* phone = std::get_if<CommandRejection::Phone>(&code);
    if (!phone || phone->code != WireRejection::Code::nothingToControl) return false;
    // Nothing to control after a go, back or skip means the timeline had nowhere to go;
    // for a reset or jump it is a real refusal.
    return kind == WireCommandKind::go || kind == WireCommandKind::stepBack || kind == WireCommandKind::skip;
}

}  // namespace vesk
