#pragma once

#include "RemoteWireProtocol/WireHandshake.hpp"
#include "RemoteWireProtocol/WireRole.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// Why a phone's session closed. The operator's sentence for it is made here
// and nowhere else.
struct PeerSessionClose {
    // The protocol versions do not overlap; update says which side must move.
    struct Incompatible {
        std::int64_t peerVersion = 0;
        WireHandshake::Update update = WireHandshake::Update::peer;
        friend bool operator==(const Incompatible&, const Incompatible&) = default;
    };
    // The peer is not a phone.
    struct WrongRole {
        WireRole role = WireRole::controller;
        friend bool operator==(const WrongRole&, const WrongRole&) = default;
    };
    struct ProtocolViolation {
        std::string detail;
        friend bool operator==(const ProtocolViolation&, const ProtocolViolation&) = default;
    };
    // The engine's own reason, already a whole sentence.
    struct Local {
        std::string sentence;
        friend bool operator==(const Local&, const Local&) = default;
    };
    // The hello names another device than the link was opened for.
    struct IdentityMismatch {
        friend bool operator==(const IdentityMismatch&, const IdentityMismatch&) = default;
    };
    // The phone stayed silent past its route's limit.
    struct Dead {
        friend bool operator==(const Dead&, const Dead&) = default;
    };
    // The phone said hello but sent no state in time.
    struct NoState {
        friend bool operator==(const NoState&, const NoState&) = default;
    };

    using Case = std::variant<Incompatible, WrongRole, ProtocolViolation, Local, IdentityMismatch, Dead, NoState>;

    Case value;

    static PeerSessionClose incompatible(std::int64_t peerVersion, WireHandshake::Update update) {
        return {Incompatible{peerVersion, update}};
    }
    static PeerSessionClose wrongRole(WireRole role) { return {WrongRole{role}}; }
    static PeerSessionClose protocolViolation(std::string detail) { return {ProtocolViolation{std::move(detail)}}; }
    static PeerSessionClose local(std::string sentence) { return {Local{std::move(sentence)}}; }
    static PeerSessionClose identityMismatch() { return {IdentityMismatch{}}; }
    static PeerSessionClose dead() { return {Dead{}}; }
    static PeerSessionClose noState() { return {NoState{}}; }

    // The operator's sentence, for a controller running on the named platform
    // (the wire's platform word): only a controller on a phone can tell its
    // operator to update the app on this very device.
    std::string operatorMessage(std::string_view controllerPlatform) const;
    // The sentence without a platform: the desktop controller's form.
    std::string message() const;

    // Whether the phone is worth redialling or waiting for: false when it is
    // the wrong kind of peer or speaks no version we speak.
    bool isRecoverable() const;

    friend bool operator==(const PeerSessionClose&, const PeerSessionClose&) = default;
};

}  // namespace vesk
