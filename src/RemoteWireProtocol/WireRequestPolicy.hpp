#pragma once

#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"

#include <optional>
#include <string>
#include <variant>

namespace vesk {

// A request as it was sent: a v1 command request or an extension one.
struct WireRequestBody {
    struct V1 {
        WireCommandRequest request;
        friend bool operator==(const V1&, const V1&) = default;
    };
    struct Ext {
        WireExtensionCommandRequest request;
        friend bool operator==(const Ext&, const Ext&) = default;
    };

    std::variant<V1, Ext> value;

    // The request's command id.
    const std::string& id() const;

    friend bool operator==(const WireRequestBody&, const WireRequestBody&) = default;
};

// How one sent request is delivered: which answers it takes, when it may be
// sent again and how long its answer may take. Every sent command follows
// these values, whatever route it takes.
struct WireRequestPolicy {
    struct V1 {
        WireCommandKind kind = WireCommandKind::go;
        friend bool operator==(const V1&, const V1&) = default;
    };
    struct Ext {
        WireVariantDescriptor descriptor;
        friend bool operator==(const Ext&, const Ext&) = default;
    };

    // Extra time the controller waits beyond what the phone allows itself, so
    // that a phone's own "no result" answer arrives before the controller
    // gives up.
    static constexpr double answerMargin = 5.0;

    std::variant<V1, Ext> value;

    // Whether the outcome is an acceptable answer to the request.
    bool permits(const WireOutcome& outcome) const;

    // Seconds after the first send during which the request may be sent again.
    double resendWindow() const;
    // Seconds between two sends.
    double resendInterval() const;
    // Whether a pending copy is sent again once the link dropped while it waited.
    bool resendsAfterLinkDrop() const;

    // Seconds to wait for the answer. A v1 request takes a given lifetime
    // over its kind's own; an extension request always uses its variant's.
    double answerLifetime(std::optional<double> givenLifetime = std::nullopt) const;

    // Whether to send the pending request again now. immediate (a link that
    // has just become usable again) skips only the interval between sends;
    // the window and the link-drop rule always hold. A time since the first
    // send that is negative or not a number never resends.
    bool shouldResend(bool linkDroppedWhilePending, bool immediate, double sinceFirstSend, double sinceLastSend) const;

    friend bool operator==(const WireRequestPolicy&, const WireRequestPolicy&) = default;
};

}  // namespace vesk
