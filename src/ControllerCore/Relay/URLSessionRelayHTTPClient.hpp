#pragma once

#include "ControllerCore/Relay/RelayHTTPClient.hpp"

#include <QList>
#include <QSslCertificate>

#include <memory>
#include <string>

class QNetworkAccessManager;

namespace vesk {

// The live RelayHTTPClient on QNetworkAccessManager, with no cache and no
// cookies: every post goes to the network and leaves nothing behind. Lives on
// the Qt main thread.
//
// TLS verifies the relay's certificate chain against the system's CA store
// (and the certificates of extraCAFile, a PEM file, when one is given: tests
// trust their own CA that way) and its host name. A post over plain http to a
// host other than a loopback address is refused without being sent. Posts time
// out after 15 seconds; an answer body over 64 KiB is refused. Bodies are
// never logged: a claim answer holds the room's bearer token.
class URLSessionRelayHTTPClient final : public RelayHTTPClient {
public:
    static constexpr int timeoutMilliseconds = 15'000;
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

    explicit URLSessionRelayHTTPClient(const std::string& extraCAFile = {});
    ~URLSessionRelayHTTPClient() override;
    URLSessionRelayHTTPClient(const URLSessionRelayHTTPClient&) = delete;
    URLSessionRelayHTTPClient& operator=(const URLSessionRelayHTTPClient&) = delete;

    void post(const QUrl& url, Bytes body, Completion completion) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    QList<QSslCertificate> extraCertificates_;
};

}  // namespace vesk
