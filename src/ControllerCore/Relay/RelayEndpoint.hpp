#pragma once

#include "ControllerCore/Relay/RelayRoomCode.hpp"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Where the relay lives: its base URL, from which the claim URL and each
// room's socket URL are made, and whether the relay may be used at all.
//
// The base is kept as the text it was given: the socket scheme is chosen by an
// exact, case-sensitive look at that text's scheme, which a parsed URL (whose
// scheme is always lower case) no longer shows.
class RelayEndpoint {
public:
    // Stores the text; nothing is checked until the endpoint is used.
    explicit RelayEndpoint(std::string baseURL);

    // The built-in endpoint, made on first use from the build's base URL and
    // shared by every caller. A base URL that does not parse stops the process:
    // it is fixed when the program is built.
    static const RelayEndpoint& standard();

    const std::string& baseURL() const { return baseURL_; }

    // Whether the relay can be used with this endpoint: the base needs a host
    // outside the reserved ".invalid" domain, and https (or wss). A base that
    // speaks plain http or ws is accepted only for a loopback address
    // (127.0.0.0/8, ::1), where nothing leaves this computer: the room's bearer
    // token travels in the socket request and the claim answer.
    bool isAvailable() const { return !unavailableReason(); }
    // Why the relay cannot be used with this endpoint, or none when it can.
    std::optional<std::string> unavailableReason() const;

    // The base URL with the path component "claim" appended; a base path stays
    // in front and a trailing slash is not doubled.
    QUrl claimURL() const;
    // The room's WebSocket URL: the path component "room" appended, the scheme
    // "ws" when the base's scheme is exactly "http" and "wss" otherwise, and the
    // query replaced by the single item code=<room code>.
    QUrl socketURL(std::string_view roomCode) const;

    // Whether the host is a loopback IP address (127.0.0.0/8 or ::1). Host
    // names, "localhost" included, are not: a name may resolve anywhere.
    static bool isLoopbackHost(const QString& host);
    // Whether a URL may be used to reach the relay: https and wss anywhere,
    // http and ws on a loopback address only.
    static bool isPermittedTransportURL(const QUrl& url);

    friend bool operator==(const RelayEndpoint&, const RelayEndpoint&) = default;

private:
    QUrl appendingPathComponent(const QString& component) const;
    // The scheme exactly as written before the first colon; empty when the text
    // does not begin with a scheme.
    std::string_view writtenScheme() const;

    std::string baseURL_;
};

}  // namespace vesk
