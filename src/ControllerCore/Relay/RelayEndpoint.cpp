/*
 * Holds a relay base URL, derives the claim and room socket addresses from it, and decides whether
 * it may be used. The URLs are built without asking unavailableReason(), so checking availability
 * is the caller's part. A base and a finished URL follow the same scheme rule: secure schemes pass
 * with a host, plain ones only with a loopback IP address.
 */
#include "ControllerCore/Relay/RelayEndpoint.hpp"

#include <QHostAddress>
#include <QUrlQuery>
#include <QtGlobal>

#include <utility>

#ifndef VESK_RELAY_BASE_URL
#error "VESK_RELAY_BASE_URL must be set by the build"
#endif

namespace vesk {

namespace {

bool relayEndpointIsSecureScheme(const QString& scheme) {
    return scheme == QLatin1String("https") || scheme == QLatin1String("wss");
}

bool relayEndpointIsPlainScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("ws");
}

bool relayEndpointIsSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

RelayEndpoint::RelayEndpoint(std::string baseURL) : baseURL_(std::move(baseURL)) {}

const RelayEndpoint& RelayEndpoint::standard() {
    // A function-local static is made once, also when first read from two threads at once.
    static const RelayEndpoint endpoint = [] {
        // StrictMode rejects text that the default tolerant parsing would repair, and isRelative()
        // catches text without a scheme.
        const std::string text = VESK_RELAY_BASE_URL;
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative()) qFatal("The built-in relay base URL does not parse: %s", text.c_str());
        return RelayEndpoint(text);
    }();
    return endpoint;
}

std::optional<std::string> RelayEndpoint::unavailableReason() const {
    const QUrl url(QString::fromStdString(baseURL_));
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty()) return "The relay address has no host.";
    // Tested before the scheme, so a host such as relay.invalid is reported as switched off even
    // when the scheme is https.
    if (host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"))) {
        return "The relay is switched off in this build.";
    }
    const QString scheme = url.scheme();
    if (relayEndpointIsSecureScheme(scheme)) return std::nullopt;
    if (relayEndpointIsPlainScheme(scheme)) {
        if (isLoopbackHost(url.host())) return std::nullopt;
        return "The relay address must use https: plain http is accepted only on this computer.";
    }
    return "The relay address must use https.";
}

QUrl RelayEndpoint::claimURL() const {
    return appendingPathComponent(QStringLiteral("claim"));
}

QUrl RelayEndpoint::socketURL(std::string_view roomCode) const {
    QUrl url = appendingPathComponent(QStringLiteral("room"));
    // The text is compared as written: a base beginning with "HTTP:" gets "wss", because only
    // lower-case "http" selects "ws".
    url.setScheme(writtenScheme() == "http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), QString::fromUtf8(roomCode.data(), static_cast<qsizetype>(roomCode.size())));
    url.setQuery(query);
    if (!url.isValid()) qFatal("The relay room URL could not be formed");
    return url;
}

bool RelayEndpoint::isLoopbackHost(const QString& host) {
    QHostAddress address;
    if (!address.setAddress(host)) return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return (address.toIPv4Address() >> 24) == 127;
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool RelayEndpoint::isPermittedTransportURL(const QUrl& url) {
    const QString scheme = url.scheme();
    if (relayEndpointIsSecureScheme(scheme)) return !url.host().isEmpty();
    return relayEndpointIsPlainScheme(scheme) && isLoopbackHost(url.host());
}

QUrl RelayEndpoint::appendingPathComponent(const QString& component) const {
    QUrl url(QString::fromStdString(baseURL_));
    QString path = url.path();
    // A base path of "/v1" or "/v1/" gives "/v1/claim", and an empty path gives "/claim". A query
    // in the base stays in place here; socketURL() replaces it afterwards.
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    url.setPath(path + component);
    return url;
}

// The view points into baseURL_, so it must not outlive the endpoint. Text that starts with a
// digit, or has a space before the first colon, gives an empty view, which socketURL() treats like
// any scheme other than "http".
std::string_view RelayEndpoint::writtenScheme() const {
    const std::string_view text = baseURL_;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        if (!relayEndpointIsSchemeCharacter(text[i], i == 0)) return {};
    }
    return text.substr(0, colon);
}

}  // namespace vesk
