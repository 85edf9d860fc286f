/*
 * Converts connection choices to and from their names and decides which of them a menu lists, and
 * in what order.
 */
#include "ControllerCore/Relay/ConnectPhoneChoice.hpp"

namespace vesk {

namespace ConnectPhoneChoices {

std::string_view rawValue(ConnectPhoneChoice choice) {
    switch (choice) {
        case ConnectPhoneChoice::findNearby:
            return "findNearby";
        case ConnectPhoneChoice::connectWithCode:
            return "connectWithCode";
        case ConnectPhoneChoice::enterRelayCode:
            return "enterRelayCode";
    }
    // Reached only by a value outside the enumerators.
    return "findNearby";
}

std::optional<ConnectPhoneChoice> fromRawValue(std::string_view text) {
    // Compares against rawValue(), so the names are spelled in one place; a choice missing from
    // allCases would never be found.
    for (const ConnectPhoneChoice choice : allCases) {
        if (rawValue(choice) == text) return choice;
    }
    return std::nullopt;
}

}  // namespace ConnectPhoneChoices

namespace ConnectPhoneMenu {

std::vector<ConnectPhoneChoice> choices(bool nearby, bool relay, bool codes) {
    std::vector<ConnectPhoneChoice> list;
    if (nearby) list.push_back(ConnectPhoneChoice::findNearby);
    // Without codes, nearby search is all that can remain: (true, true, false) gives findNearby
    // alone, (false, true, true) gives enterRelayCode alone.
    if (!codes) return list;
    if (nearby) list.push_back(ConnectPhoneChoice::connectWithCode);
    if (relay) list.push_back(ConnectPhoneChoice::enterRelayCode);
    return list;
}

std::string title(bool codes) {
    return codes ? "Nearby devices or a join code" : "Find nearby devices on Wi-Fi";
}

bool bothOffered(bool first, bool second) {
    return first && second;
}

}  // namespace ConnectPhoneMenu

}  // namespace vesk
