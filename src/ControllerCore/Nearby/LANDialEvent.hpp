#pragma once

#include "ControllerCore/Link/LinkChannel.hpp"
#include "ControllerCore/Nearby/LANDialFailure.hpp"
#include "OperatorAuthorization/NearbyOperatorCommandSession.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesk {

// What a granted dial hands the engine.
struct LANAuthorizedLink {
    // The framed channel over the authorized connection, not yet started;
    // what the phone sent behind its result is delivered first on start.
    std::shared_ptr<LinkChannel> channel;
    NearbyOperatorCommandSession session;
    // The address the connection reached, which for a service is one of its
    // addresses, and its port; absent when the connection cannot tell.
    std::optional<std::string> host;
    std::optional<std::uint16_t> commandPort;
};

// The one report of a dial.
struct LANDialEvent {
    struct Authorized {
        LANAuthorizedLink link;
    };
    struct Failed {
        LANDialFailure failure;
    };

    using Case = std::variant<Authorized, Failed>;

    static LANDialEvent authorized(LANAuthorizedLink link) { return {Authorized{std::move(link)}}; }
    static LANDialEvent failed(LANDialFailure failure) { return {Failed{std::move(failure)}}; }

    const LANAuthorizedLink* link() const {
        const auto* authorized = std::get_if<Authorized>(&value);
        return authorized ? &authorized->link : nullptr;
    }
    const LANDialFailure* failure() const {
        const auto* failed = std::get_if<Failed>(&value);
        return failed ? &failed->failure : nullptr;
    }

    Case value;
};

}  // namespace vesk
