#pragma once

// For the relay's two Boost.Beast files only (the claim post and the room
// socket): the network thread they share and what both need to reach the
// relay. Nothing else includes it, so that Asio stays out of every other file.

#include <QHostAddress>
#include <QLoggingCategory>
#include <QUrl>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <functional>
#include <string>
#include <thread>

namespace vesk {

Q_DECLARE_LOGGING_CATEGORY(relayNetworkLog)

// The io_context and the TLS settings that every connection of one client or
// factory shares, and the one thread that runs them.
//
// TLS verifies the relay's certificate chain against the system's CA store
// (and the certificates of extraCAFile, a PEM file, when one is given: tests
// trust their own CA that way); the host name is checked per connection
// (relayNetworkNameHost).
class RelayNetworkThread {
public:
    explicit RelayNetworkThread(const std::string& extraCAFile)
        : tls_(boost::asio::ssl::context::tls_client), work_(boost::asio::make_work_guard(io_)) {
        namespace ssl = boost::asio::ssl;
        tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        tls_.set_verify_mode(ssl::verify_peer);
        boost::system::error_code error;
        tls_.set_default_verify_paths(error);
        if (error) qCWarning(relayNetworkLog) << "The system's CA store could not be loaded:" << error.message().c_str();
        if (!extraCAFile.empty()) {
            tls_.load_verify_file(extraCAFile, error);
            if (error) qCWarning(relayNetworkLog) << "The extra CA file could not be loaded:" << error.message().c_str();
        }
        thread_ = std::thread([this] { io_.run(); });
    }

    // Runs on the thread that lets go last: the owner or a socket, never the
    // network thread, whose connections do not hold it.
    ~RelayNetworkThread() {
        work_.reset();
        io_.stop();
        thread_.join();
    }

    RelayNetworkThread(const RelayNetworkThread&) = delete;
    RelayNetworkThread& operator=(const RelayNetworkThread&) = delete;

    boost::asio::io_context& io() { return io_; }
    boost::asio::ssl::context& tls() { return tls_; }

    void post(std::function<void()> work) { boost::asio::post(io_, std::move(work)); }

private:
    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

// The parts of a relay URL a connection needs, read once on the main thread.
struct RelayNetworkTarget {
    bool tls = true;
    std::string host;
    std::string port;
    // The Host header: the host (bracketed when IPv6) and a port that is not the scheme's default.
    std::string hostHeader;
    // Path and query, percent-encoded.
    std::string resource;
    bool hostIsAddress = false;
};

// TLS for https and wss, plain for http and ws.
inline RelayNetworkTarget relayNetworkTargetOf(const QUrl& url) {
    RelayNetworkTarget target;
    target.tls = url.scheme() == QLatin1String("wss") || url.scheme() == QLatin1String("https");
    target.host = url.host().toStdString();
    const int defaultPort = target.tls ? 443 : 80;
    target.port = std::to_string(url.port(defaultPort));
    target.hostIsAddress = !QHostAddress(url.host()).isNull();
    const bool ipv6 = target.hostIsAddress && target.host.find(':') != std::string::npos;
    target.hostHeader = ipv6 ? "[" + target.host + "]" : target.host;
    if (url.port(defaultPort) != defaultPort) target.hostHeader += ":" + target.port;
    target.resource = url.path(QUrl::FullyEncoded).toStdString();
    if (target.resource.empty()) target.resource = "/";
    if (url.hasQuery()) target.resource += "?" + url.query(QUrl::FullyEncoded).toStdString();
    return target;
}

// The chain is checked against the CA store by the context; the certificate
// must also name the host we asked for, which a name is also sent as (SNI).
// False when the check cannot be set up.
inline bool relayNetworkNameHost(SSL* ssl, const RelayNetworkTarget& target) {
    return target.hostIsAddress ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), target.host.c_str()) == 1
                                : SSL_set1_host(ssl, target.host.c_str()) == 1 &&
                                      SSL_set_tlsext_host_name(ssl, target.host.c_str()) == 1;
}

}  // namespace vesk
