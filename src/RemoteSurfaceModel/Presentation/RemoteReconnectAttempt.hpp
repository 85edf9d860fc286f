#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteTimeFormatter.hpp"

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

    // "Connected at 9:41 PM", "Failed (<reason>) at …", "<label> (started …)",
    // "No new device connected (rescan at …)": the date as the locale's hour
    // and minutes, in the computer's locale and time zone or the formatter's.
    std::string statusText() const;
    std::string statusText(const RemoteTimeFormatter& time) const;

    friend bool operator==(const RemoteReconnectAttempt&, const RemoteReconnectAttempt&) = default;
};

}  // namespace vesk
