#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// Where a phone's link stands, as the roster shows it.
struct PhoneLinkStatus {
    using Date = std::chrono::system_clock::time_point;

    // The phone is gone; lastSeen is the wall-clock time of the last contact.
    struct Offline {
        std::optional<Date> lastSeen;
        friend bool operator==(const Offline&, const Offline&) = default;
    };
    // The link cannot be used; the message says why.
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // Advertised and can be dialed.
    struct Available {
        friend bool operator==(const Available&, const Available&) = default;
    };
    // A dial or seat is being opened.
    struct Connecting {
        friend bool operator==(const Connecting&, const Connecting&) = default;
    };
    // The link is up and the engine waits for the phone's first state.
    struct Syncing {
        friend bool operator==(const Syncing&, const Syncing&) = default;
    };
    struct Connected {
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    // A live relay phone has been silent past its liveness limit.
    struct NotResponding {
        friend bool operator==(const NotResponding&, const NotResponding&) = default;
    };
    // The link was lost and the engine is trying again.
    struct Reconnecting {
        friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
    };
    // The operator disconnected it.
    struct Disconnected {
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };
    // More than one device claims the same device id.
    struct IdentityConflict {
        friend bool operator==(const IdentityConflict&, const IdentityConflict&) = default;
    };

    std::variant<Offline, Failed, Available, Connecting, Syncing, Connected, NotResponding, Reconnecting, Disconnected,
                 IdentityConflict>
        value;

    // The status line; an offline one reads the current date, time zone and locale.
    std::string title() const;
    bool isConnected() const;
    bool isOffline() const { return std::holds_alternative<Offline>(value); }

    friend bool operator==(const PhoneLinkStatus&, const PhoneLinkStatus&) = default;
};

}  // namespace vesk
