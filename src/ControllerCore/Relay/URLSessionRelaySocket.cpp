// The only file of the controller that includes Boost.Beast: the live room
// socket and the network thread its connections run on.
#include "ControllerCore/Relay/URLSessionRelaySocket.hpp"

#include "ControllerCore/MainThread.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayHTTPResult.hpp"
#include "ControllerCore/Relay/RelayNetworkThread.hpp"
#include "ControllerCore/Relay/URLSessionRelaySocketFactory.hpp"

#include <QString>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <type_traits>
#include <utility>

namespace vesk {

Q_LOGGING_CATEGORY(relayNetworkLog, "com.trellimond.controllercore.RelayNetwork")

namespace {

namespace relayAsio = boost::asio;
namespace relayBeast = boost::beast;
namespace relayHTTP = boost::beast::http;
namespace relayWS = boost::beast::websocket;
namespace relaySSL = boost::asio::ssl;
using RelayTCP = boost::asio::ip::tcp;

// The close code the WebSocket protocol reserves for a close frame that named
// no code: the relay did close, it just gave no reason.
constexpr int relayNoStatusReceived = 1005;

// A token goes into a header line, so it must not be able to end that line.
bool relaySocketTokenFitsHeader(const std::string& token) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and compare below 0x20. Carriage return, line feed, the other control bytes and DEL are
    // refused, while bytes from 0x80 up pass.
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return !token.empty();
}

// A close reason is bytes chosen by the relay. QString::fromUtf8 puts the replacement character in
// place of invalid sequences, so what comes back is valid UTF-8 whatever the frame held.
std::string relaySocketRepairedUTF8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

}  // namespace

// The network side of one socket: lives on the network thread, where every
// member function but the constructor runs. Reports reach the socket on the
// main thread, held weakly.
class RelaySocketConnection : public std::enable_shared_from_this<RelaySocketConnection> {
public:
    virtual ~RelaySocketConnection() = default;
    virtual void start() = 0;
    // May be called before the upgrade is done: the text then waits and goes out in call order
    // once it is.
    virtual void send(std::string text) = 0;
    // Reads the message after the one last reported.
    virtual void readNext() = 0;
    virtual void close() = 0;
};

namespace {

// One connection for both ws and wss, told apart by NextLayer. Control runs start, resolved,
// connected, secured (TLS only), upgrade, upgraded, and then two independent chains: read and
// received for incoming messages, writeNext and wrote for outgoing texts. Each pending operation's
// handler holds a shared_ptr to the session, so the session outlives the socket until its last
// handler has run. The flags need no lock because they are touched on the network thread alone.
template <typename NextLayer>
class RelaySocketSession final : public RelaySocketConnection {
public:
    // Runs on the main thread, so it only builds the stream and the resolver; no operation begins
    // before start().
    RelaySocketSession(RelayNetworkThread& network, RelayNetworkTarget target, std::string authorization,
                       std::weak_ptr<URLSessionRelaySocket> owner)
        : ws_(makeStream(network)),
          resolver_(network.io()),
          target_(std::move(target)),
          authorization_(std::move(authorization)),
          owner_(std::move(owner)) {}

    void start() override {
        if (finished_) return;
        // One deadline serves the whole opening instead of a fresh limit for each step. If
        // resolving, connecting and TLS took 12 of the 30 seconds, the upgrade gets the remaining
        // 18.
        deadline_ = std::chrono::steady_clock::now() + URLSessionRelaySocket::openTimeout;
        resolver_.async_resolve(target_.host, target_.port,
                                [self = self()](const boost::system::error_code& error, RelayTCP::resolver::results_type results) {
                                    self->resolved(error, std::move(results));
                                });
    }

    void send(std::string text) override {
        if (finished_) return;
        outbox_.push_back(std::move(text));
        // Beast permits one pending async_write per stream, so a text that arrives during a write
        // stays queued until wrote() reaches it.
        if (upgraded_ && !writing_) writeNext();
    }

    void readNext() override {
        if (finished_ || !upgraded_) return;
        read();
    }

    void close() override {
        if (finished_) return;
        // Set before anything is cancelled: the handlers that then complete with an error see it
        // and return without a report. It also stops wrote(), so texts queued behind the one being
        // written are not sent.
        finished_ = true;
        resolver_.cancel();
        // After the upgrade the relay is told with a close frame. Before it there is no WebSocket
        // to close, so the TCP connection is simply dropped.
        if (upgraded_) {
            // The handshake timeout also bounds the closing handshake, so a relay that does not
            // answer the close frame holds the connection for five seconds at most.
            relayWS::stream_base::timeout timeouts{std::chrono::seconds(5), relayWS::stream_base::none(), false};
            ws_.set_option(timeouts);
            // The handler does nothing but hold the session, which must stay alive until the
            // closing handshake has ended.
            ws_.async_close(relayWS::close_code::normal, [self = self()](const boost::system::error_code&) {});
        } else {
            relayBeast::get_lowest_layer(ws_).close();
        }
    }

private:
    static relayWS::stream<NextLayer> makeStream(RelayNetworkThread& network) {
        // The choice has to be made at compile time: a tcp_stream cannot be constructed with a TLS
        // context, and the branch not taken is not instantiated.
        if constexpr (std::is_same_v<NextLayer, relayBeast::tcp_stream>) {
            return relayWS::stream<NextLayer>(network.io());
        } else {
            return relayWS::stream<NextLayer>(network.io(), network.tls());
        }
    }

    std::shared_ptr<RelaySocketSession> self() {
        // Works only while a shared_ptr owns the session, so it must not be called from the
        // constructor.
        return std::static_pointer_cast<RelaySocketSession>(shared_from_this());
    }

    void resolved(const boost::system::error_code& error, const RelayTCP::resolver::results_type& results) {
        if (finished_) return;
        if (error) return fail(RelaySocketClose::Network{error.message()});
        // The timer of the TCP stream covers connecting, through all the resolved addresses, and
        // the reads and writes of the TLS handshake.
        relayBeast::get_lowest_layer(ws_).expires_at(deadline_);
        relayBeast::get_lowest_layer(ws_).async_connect(
            results, [self = self()](const boost::system::error_code& connectError, const RelayTCP::endpoint&) {
                self->connected(connectError);
            });
    }

    void connected(const boost::system::error_code& error) {
        if (finished_) return;
        if (error) return fail(RelaySocketClose::Network{error.message()});
        if constexpr (std::is_same_v<NextLayer, relayBeast::tcp_stream>) {
            upgrade();
        } else {
            // Must come before the handshake, which is where the name counts. A false result ends
            // the attempt before any TLS byte is sent.
            if (!relayNetworkNameHost(ws_.next_layer().native_handle(), target_)) return fail(RelaySocketClose::Network{"The relay's host name cannot be checked."});
            ws_.next_layer().async_handshake(relaySSL::stream_base::client,
                                             [self = self()](const boost::system::error_code& tlsError) {
                                                 self->secured(tlsError);
                                             });
        }
    }

    // The upgrade request, and with it the token, leaves only after the TLS handshake has
    // succeeded.
    void secured(const boost::system::error_code& error) {
        if (finished_) return;
        if (error) return fail(RelaySocketClose::Network{error.message()});
        upgrade();
    }

    void upgrade() {
        // From here the WebSocket's own timer watches the upgrade.
        relayBeast::get_lowest_layer(ws_).expires_never();
        // Rounded towards zero to whole milliseconds, and negative when the deadline has already
        // passed. With 0.4 ms left this gives 0, which the next statement raises to 1 ms, so the
        // upgrade still gets a valid, very short limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        relayWS::stream_base::timeout timeouts{std::max(left, std::chrono::milliseconds(1)), relayWS::stream_base::none(),
                                               false};
        ws_.set_option(timeouts);
        // Beast calls the decorator while it builds the upgrade request. The lambda owns a copy of
        // the header value, so it does not depend on the session's member.
        ws_.set_option(relayWS::stream_base::decorator([authorization = authorization_](relayWS::request_type& request) {
            request.set(relayHTTP::field::authorization, authorization);
        }));
        // A longer message makes the read fail with message_too_big, which received() turns into
        // its own error text.
        ws_.read_message_max(URLSessionRelaySocket::maxMessageBytes);
        // The relay's answer is stored even when it refuses the upgrade, which lets upgraded()
        // tell the refusals apart by status.
        ws_.async_handshake(upgradeAnswer_, target_.hostHeader, target_.resource,
                            [self = self()](const boost::system::error_code& error) { self->upgraded(error); });
    }

    void upgraded(const boost::system::error_code& error) {
        if (finished_) return;
        if (error) {
            // If no answer arrived, for example after a timeout, the status is none of the three
            // codes below and the default case reports the network error.
            switch (upgradeAnswer_.result_int()) {
                case 429: {
                    const auto header = upgradeAnswer_.find(relayHTTP::field::retry_after);
                    // Stays empty when the relay sent no Retry-After field, so the close still
                    // says rate limited but names no delay.
                    std::optional<double> retryAfter;
                    if (header != upgradeAnswer_.end()) {
                        retryAfter = RelayHTTPResult::retryAfterSeconds(
                            std::string_view(header->value().data(), header->value().size()));
                    }
                    return fail(RelaySocketClose::RateLimited{retryAfter});
                }
                case 404:
                    return fail(RelaySocketClose::NotFound{});
                case 401:
                    return fail(RelaySocketClose::Unauthorized{});
                default:
                    return fail(RelaySocketClose::Network{error.message()});
            }
        }
        upgraded_ = true;
        upgradeAnswer_ = {};
        ws_.text(true);
        // Texts that were queued during the opening start going out now. Writing and reading may
        // overlap, since Beast allows one of each at a time.
        if (!outbox_.empty()) writeNext();
        read();
    }

    // Reads one whole message, however many frames it came in. Only upgraded() and readNext() call
    // it, and readNext() is asked for after the last message was handled, so two reads are never
    // pending together.
    void read() {
        ws_.async_read(buffer_, [self = self()](const boost::system::error_code& error, std::size_t byteCount) {
            self->received(error, byteCount);
        });
    }

    void received(const boost::system::error_code& error, std::size_t byteCount) {
        if (finished_) return;
        if (error == relayWS::error::closed) {
            const relayWS::close_reason& reason = ws_.reason();
            // Beast reports a close frame without a code as none, which becomes 1005 here. A frame
            // with code 1001 is passed on as 1001.
            const int code = reason.code == relayWS::close_code::none ? relayNoStatusReceived : reason.code;
            return fail(RelaySocketClose::ClosedByServer{code, relaySocketRepairedUTF8(std::string_view(reason.reason.data(), reason.reason.size()))});
        }
        if (error == relayWS::error::message_too_big) {
            return fail(RelaySocketClose::Network{"The relay sent a message larger than 1 MiB."});
        }
        if (error) return fail(RelaySocketClose::Network{error.message()});

        // Left empty for a binary message. The socket is told all the same, because its answer is
        // what triggers the next read.
        std::optional<std::string> text;
        if (ws_.got_text()) text = relayBeast::buffers_to_string(buffer_.data());
        // async_read appends to the buffer, so without this the next message would arrive glued to
        // the end of this one.
        buffer_.consume(byteCount);
        // The next message is read once the main thread has taken this one
        // (readNext): a relay that floods the socket fills the TCP window, not
        // this process's memory.
        postToMainThread(owner_, [text = std::move(text)](URLSessionRelaySocket& socket) { socket.receivedMessage(text); });
    }

    // The write refers to the bytes of the front text without copying them. They stay in place
    // until wrote() pops that text, because appending to a deque does not move its elements.
    void writeNext() {
        writing_ = true;
        ws_.async_write(relayAsio::buffer(outbox_.front()),
                        [self = self()](const boost::system::error_code& error, std::size_t) { self->wrote(error); });
    }

    void wrote(const boost::system::error_code& error) {
        writing_ = false;
        if (finished_) return;
        if (error) return fail(RelaySocketClose::Network{error.message()});
        outbox_.pop_front();
        if (!outbox_.empty()) writeNext();
    }

    // The first failure ends the connection and is the only one reported.
    void fail(RelaySocketClose close) {
        if (finished_) return;
        finished_ = true;
        resolver_.cancel();
        boost::system::error_code ignored;
        // Closed abruptly, without a closing handshake, since the connection has already failed.
        // Pending operations end with an error and their handlers stop at finished_.
        relayBeast::get_lowest_layer(ws_).socket().close(ignored);
        postToMainThread(owner_, [close = std::move(close)](URLSessionRelaySocket& socket) { socket.failed(close); });
    }

    relayWS::stream<NextLayer> ws_;
    RelayTCP::resolver resolver_;
    const RelayNetworkTarget target_;
    // "Bearer <token>": a secret, never logged.
    const std::string authorization_;
    // Weak so that the session cannot keep the socket alive: the socket's destructor is what asks
    // for the close when the owner forgot to.
    const std::weak_ptr<URLSessionRelaySocket> owner_;

    std::chrono::steady_clock::time_point deadline_;
    relayWS::response_type upgradeAnswer_;
    relayBeast::flat_buffer buffer_;
    // While writing_ is set, the front element is the one being sent and must not be removed.
    std::deque<std::string> outbox_;
    bool upgraded_ = false;
    bool writing_ = false;
    // Set by the first failure or the owner's close: nothing is reported after it.
    bool finished_ = false;
};

using RelayPlainSession = RelaySocketSession<relayBeast::tcp_stream>;
using RelayTLSSession = RelaySocketSession<relayBeast::ssl_stream<relayBeast::tcp_stream>>;

}  // namespace

URLSessionRelaySocketFactory::URLSessionRelaySocketFactory(const std::string& extraCAFile)
    : network_(std::make_shared<RelayNetworkThread>(extraCAFile)) {}

URLSessionRelaySocketFactory::~URLSessionRelaySocketFactory() = default;

// MadeByFactory is a private type whose constructor is explicit, so only the socket class and its
// friend can supply it, although make_shared needs the constructor itself to be public.
std::shared_ptr<RelaySocket> URLSessionRelaySocketFactory::makeSocket(const QUrl& url, const std::string& token) {
    return std::make_shared<URLSessionRelaySocket>(URLSessionRelaySocket::MadeByFactory{}, network_, url, token);
}

URLSessionRelaySocket::URLSessionRelaySocket(MadeByFactory, std::shared_ptr<RelayNetworkThread> network, QUrl url,
                                             std::string token)
    : network_(std::move(network)), url_(std::move(url)), token_(std::move(token)) {}

URLSessionRelaySocket::~URLSessionRelaySocket() {
    // The task takes over the reference, so the session lives until the network thread has closed
    // it. After an earlier close() this second one finds finished_ set and does nothing.
    if (connection_) network_->post([connection = std::move(connection_)] { connection->close(); });
}

void URLSessionRelaySocket::setOnOpen(OpenHandler handler) {
    onOpen_ = std::move(handler);
}

void URLSessionRelaySocket::setOnText(TextHandler handler) {
    onText_ = std::move(handler);
}

void URLSessionRelaySocket::setOnClose(CloseHandler handler) {
    onClose_ = std::move(handler);
}

// Works once. A refused address or token is reported through failed() like any network failure,
// but leaves connection_ null, and send() then drops its texts.
void URLSessionRelaySocket::start() {
    if (started_ || closed_) return;
    started_ = true;
    const std::weak_ptr<URLSessionRelaySocket> weak = weak_from_this();
    const bool secure = url_.scheme() == QLatin1String("wss");
    if (!RelayEndpoint::isPermittedTransportURL(url_) || !(secure || url_.scheme() == QLatin1String("ws"))) {
        postToMainThread(weak, [](URLSessionRelaySocket& socket) {
            socket.failed(RelaySocketClose::Network{"The relay address must use wss."});
        });
        return;
    }
    if (!relaySocketTokenFitsHeader(token_)) {
        postToMainThread(weak, [](URLSessionRelaySocket& socket) {
            socket.failed(RelaySocketClose::Network{"The relay token is not valid."});
        });
        return;
    }
    RelayNetworkTarget target = relayNetworkTargetOf(url_);
    std::string authorization = "Bearer " + token_;
    if (secure) {
        connection_ = std::make_shared<RelayTLSSession>(*network_, std::move(target), std::move(authorization), weak);
    } else {
        connection_ = std::make_shared<RelayPlainSession>(*network_, std::move(target), std::move(authorization), weak);
    }
    // Posted before start(), so these texts are in the outbox, in call order, before the
    // connection opens and ahead of later sends.
    for (std::string& text : unsent_) {
        relayAsio::post(network_->io(), [connection = connection_, text = std::move(text)]() mutable {
            connection->send(std::move(text));
        });
    }
    unsent_.clear();
    network_->post([connection = connection_] { connection->start(); });
}

void URLSessionRelaySocket::send(std::string text) {
    if (closed_) return;
    if (!connection_) {
        // Not started yet: the text goes out once the socket is open.
        if (!started_) unsent_.push_back(std::move(text));
        return;
    }
    relayAsio::post(network_->io(), [connection = connection_, text = std::move(text)]() mutable {
        connection->send(std::move(text));
    });
}

// Closing by the owner is final and silent: with closed_ set, neither late messages nor failures
// reach the handlers, onClose_ included.
void URLSessionRelaySocket::close() {
    if (closed_) return;
    closed_ = true;
    unsent_.clear();
    if (connection_) network_->post([connection = connection_] { connection->close(); });
}

void URLSessionRelaySocket::receivedMessage(const std::optional<std::string>& text) {
    if (closed_) return;
    if (!opened_) {
        opened_ = true;
        // The first message, text or not, is what marks the socket as open, so this handler runs
        // just before that message is delivered. Calling a copy keeps the function alive if the
        // handler replaces or clears itself.
        if (const OpenHandler handler = onOpen_) handler();
        if (closed_) return;
    }
    if (text) {
        if (const TextHandler handler = onText_) handler(*text);
    }
    // Either handler may have closed the socket. Otherwise this request, made after the text was
    // handled, is what lets the connection read on; leaving it out would stall the socket after
    // one message.
    if (closed_ || !connection_) return;
    network_->post([connection = connection_] { connection->readNext(); });
}

void URLSessionRelaySocket::failed(const RelaySocketClose& close) {
    if (closed_) return;
    // Set before the handler runs, so a close() or a second failure from inside it has no effect.
    closed_ = true;
    if (const CloseHandler handler = onClose_) handler(close);
}

}  // namespace vesk
