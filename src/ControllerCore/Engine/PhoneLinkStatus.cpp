#include "ControllerCore/Engine/PhoneLinkStatus.hpp"

#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "Foundation/Overloaded.hpp"

namespace vesk {

std::string PhoneLinkStatus::title() const {
    return std::visit(Overloaded{
                          [](const Offline& offline) {
                              return PhonePresentation::statusText(offline.lastSeen, std::chrono::system_clock::now(),
                                                                   PhoneDateContext::current());
                          },
                          [](const Failed& failed) { return failed.message; },
                          [](const Available&) { return std::string("Available"); },
                          [](const Connecting&) { return std::string("Connecting\u2026"); },
                          [](const Syncing&) { return std::string("Waiting for state\u2026"); },
                          [](const Connected&) { return std::string("Connected"); },
                          [](const NotResponding&) { return std::string("Not responding"); },
                          [](const Reconnecting&) { return std::string("Reconnecting\u2026"); },
                          [](const Disconnected&) { return std::string("Disconnected"); },
                          [](const IdentityConflict&) { return std::string("Conflicting device identity"); },
                      },
                      value);
}

bool PhoneLinkStatus::isConnected() const {
    return std::holds_alternative<Connected>(value) || std::holds_alternative<NotResponding>(value);
}

}  // namespace vesk
