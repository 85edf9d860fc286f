#include "ControllerCore/Relay/URLSessionRelayHTTPClient.hpp"

#include "ControllerCore/MainThread.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <utility>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(relayHTTPLog, "com.trellimond.controllercore.RelayHTTPClient")

// One post's answer as it arrives: its body is gathered here, and the reply
// is given up once the body passes the cap.
struct RelayHTTPPost {
    QNetworkReply* reply = nullptr;
    Bytes body;
    bool tooLarge = false;
    RelayHTTPClient::Completion completion;
};

void relayHTTPComplete(RelayHTTPPost& post, RelayHTTPResult result) {
    if (!post.completion) return;
    auto completion = std::exchange(post.completion, nullptr);
    completion(std::move(result));
}

bool relayHTTPTakeBody(RelayHTTPPost& post) {
    const qint64 available = post.reply->bytesAvailable();
    if (static_cast<qint64>(post.body.size()) + available > URLSessionRelayHTTPClient::maxAnswerBytes) {
        post.tooLarge = true;
        return false;
    }
    const QByteArray bytes = post.reply->readAll();
    post.body.insert(post.body.end(), bytes.begin(), bytes.end());
    return true;
}

RelayHTTPResult relayHTTPResultOf(RelayHTTPPost& post) {
    QNetworkReply& reply = *post.reply;
    if (post.tooLarge) return RelayHTTPResult::Failure{"The relay's answer is too large."};
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP answer of any status is an answer: QNetworkReply reports statuses
    // of 400 and above as content and server errors, but they are the caller's
    // to judge. Network, proxy and protocol errors mean no whole answer came.
    const int error = reply.error();
    const bool statusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
                             (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (!status.isValid() || (error != QNetworkReply::NoError && !statusError)) {
        return RelayHTTPResult::Failure{reply.errorString().toStdString()};
    }
    if (!relayHTTPTakeBody(post)) return RelayHTTPResult::Failure{"The relay's answer is too large."};
    std::optional<double> retryAfter;
    if (reply.hasRawHeader("Retry-After")) {
        retryAfter = RelayHTTPResult::retryAfterSeconds(reply.rawHeader("Retry-After").toStdString());
    }
    return RelayHTTPResult::Response{status.toInt(), std::move(post.body), retryAfter};
}

}  // namespace

URLSessionRelayHTTPClient::URLSessionRelayHTTPClient(const std::string& extraCAFile)
    : manager_(std::make_unique<QNetworkAccessManager>()) {
    // A new manager has no cache; the request attributes below keep cookies
    // out of the default jar in both directions.
    if (!extraCAFile.empty()) {
        extraCertificates_ = QSslCertificate::fromPath(QString::fromStdString(extraCAFile), QSsl::Pem);
        if (extraCertificates_.isEmpty()) qCWarning(relayHTTPLog) << "No certificate could be read from the extra CA file";
    }
}

URLSessionRelayHTTPClient::~URLSessionRelayHTTPClient() = default;

void URLSessionRelayHTTPClient::post(const QUrl& url, Bytes body, Completion completion) {
    if (!RelayEndpoint::isPermittedTransportURL(url) || url.scheme() == QLatin1String("ws") ||
        url.scheme() == QLatin1String("wss")) {
        postToMainThread([completion = std::move(completion)] {
            completion(RelayHTTPResult::Failure{"The relay address must use https."});
        });
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A redirect must not take the post to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!extraCertificates_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCertificates_);
        request.setSslConfiguration(tls);
    }

    const QByteArray payload(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size()));
    QNetworkReply* reply = manager_->post(request, payload);
    auto state = std::make_shared<RelayHTTPPost>(RelayHTTPPost{reply, {}, false, std::move(completion)});

    const auto giveUpIfTooLarge = [state](qint64 announced) {
        if (state->tooLarge || announced <= maxAnswerBytes) return;
        state->tooLarge = true;
        state->reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state, giveUpIfTooLarge] {
        const QVariant length = state->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) giveUpIfTooLarge(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] {
        if (state->tooLarge) return;
        if (!relayHTTPTakeBody(*state)) state->reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [state] {
        relayHTTPComplete(*state, relayHTTPResultOf(*state));
        state->reply->deleteLater();
    });
}

}  // namespace vesk
