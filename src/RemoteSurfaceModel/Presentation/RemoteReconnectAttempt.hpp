#pragma once

#include <chrono>
#include <string>
#include <variant>

namespace vesk {

// The last connect attempt as the operator sees it: how it stands and when it
// last changed (wall clock, for display only).
struct RemoteReconnectAttempt {
    struct InProgress {
        std::string label;
        friend bool operator==(const InProgress&, const InProgress&) = default;
    };
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Succeeded {
        friend bool operator==(const Succeeded&, const Succeeded&) = default;
    };
    struct NoNewPhone {
        friend bool operator==(const NoNewPhone&, const NoNewPhone&) = default;
    };
    using Outcome = std::variant<InProgress, Failed, Succeeded, NoNewPhone>;

    Outcome outcome;
    std::chrono::system_clock::time_point date;

    friend bool operator==(const RemoteReconnectAttempt&, const RemoteReconnectAttempt&) = default;
};

}  // namespace vesk
