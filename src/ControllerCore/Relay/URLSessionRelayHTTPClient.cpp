// One of the relay's two Boost.Beast files: the claim post. Beast rather than
// QNetworkAccessManager, which buffers an answer's whole header section before
// anything can judge its size.
#include "ControllerCore/Relay/URLSessionRelayHTTPClient.hpp"

#include "ControllerCore/MainThread.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayNetworkThread.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

namespace {

namespace relayPostBeast = boost::beast;
namespace relayPostHTTP = boost::beast::http;
namespace relayPostSSL = boost::asio::ssl;
using RelayPostTCP = boost::asio::ip::tcp;

// Shared by the header and body limits, so a caller cannot tell from the text which one was
// passed.
constexpr const char* relayPostTooLargeText = "The relay's answer is too large.";
// The most one read adds while the header section is still incomplete.
constexpr std::size_t relayPostReadSize = 4096;

// What one request brought back: an answer, or the transport's description of
// why none came.
struct RelayPostAnswer {
    int status = 0;
    std::string body;
    std::optional<std::string> retryAfter;
    std::optional<std::string> location;
};
using RelayPostOutcome = std::variant<RelayPostAnswer, std::string>;

// One request and its answer on the network thread, where every member
// function but the constructor runs; the outcome reaches the post on the main
// thread, held weakly. Nothing is reported after cancel.
class RelayPostExchange : public std::enable_shared_from_this<RelayPostExchange> {
public:
    using Report = std::function<void(RelayPostOutcome)>;

    virtual ~RelayPostExchange() = default;
    virtual void start() = 0;
    virtual void cancel() = 0;
};

// One class serves plain TCP and TLS. The two differ only in how the stream is made and in the
// handshake before the write; from write on, the path is the same.
template <typename Stream>
class RelayPostExchangeOn final : public RelayPostExchange {
public:
    // Only prepares the request and the limits; no network work happens until start. The body is
    // copied, because the post needs its own again for a redirect.
    RelayPostExchangeOn(RelayNetworkThread& network, RelayNetworkTarget target, const Bytes& body, Report report)
        : stream_(makeStream(network)), resolver_(network.io()), target_(std::move(target)), report_(std::move(report)) {
        request_.method(relayPostHTTP::verb::post);
        request_.target(target_.resource);
        // Beast's notation for HTTP/1.1.
        request_.version(11);
        request_.set(relayPostHTTP::field::host, target_.hostHeader);
        request_.set(relayPostHTTP::field::content_type, "application/json");
        // Each exchange opens its own connection and closes it at the end, so the server is told
        // not to hold it open.
        request_.keep_alive(false);
        request_.body().assign(body.begin(), body.end());
        // Derives Content-Length from the body, so it must follow the assignment above.
        request_.prepare_payload();
        parser_.header_limit(static_cast<std::uint32_t>(URLSessionRelayHTTPClient::maxHeaderBytes));
        parser_.body_limit(URLSessionRelayHTTPClient::maxAnswerBytes);
    }

    void start() override {
        // A cancel that ran before start leaves nothing to do.
        if (finished_) return;
        // The handler owns the exchange through self, as do those of the later steps. The post may
        // let go of it while an operation is pending, and the members that operation uses stay
        // alive.
        resolver_.async_resolve(target_.host, target_.port,
                                [self = self()](const boost::system::error_code& error,
                                                const RelayPostTCP::resolver::results_type& results) {
                                    self->resolved(error, results);
                                });
    }

    void cancel() override {
        if (finished_) return;
        // The flag is set before closing, so handlers of the aborted operations return without
        // reporting.
        finished_ = true;
        close();
    }

private:
    static Stream makeStream(RelayNetworkThread& network) {
        if constexpr (std::is_same_v<Stream, relayPostBeast::tcp_stream>) {
            return Stream(network.io());
        } else {
            return Stream(network.io(), network.tls());
        }
    }

    // Works only on an object already owned by a shared_ptr, hence not from the constructor.
    std::shared_ptr<RelayPostExchangeOn> self() {
        return std::static_pointer_cast<RelayPostExchangeOn>(shared_from_this());
    }

    void resolved(const boost::system::error_code& error, const RelayPostTCP::resolver::results_type& results) {
        if (finished_) return;
        if (error) return end(error.message());
        // Tries the resolved addresses in turn until one accepts; the handler sees an error only
        // when none did.
        relayPostBeast::get_lowest_layer(stream_).async_connect(
            results, [self = self()](const boost::system::error_code& connectError, const RelayPostTCP::endpoint&) {
                self->connected(connectError);
            });
    }

    void connected(const boost::system::error_code& error) {
        if (finished_) return;
        if (error) return end(error.message());
        if constexpr (std::is_same_v<Stream, relayPostBeast::tcp_stream>) {
            write();
        } else {
            // Must come before the handshake. If it fails, the exchange ends without any part of
            // the request having been sent.
            if (!relayNetworkNameHost(stream_.native_handle(), target_)) {
                return end("The relay's host name cannot be checked.");
            }
            stream_.async_handshake(relayPostSSL::stream_base::client,
                                    [self = self()](const boost::system::error_code& tlsError) {
                                        if (self->finished_) return;
                                        if (tlsError) return self->end(tlsError.message());
                                        self->write();
                                    });
        }
    }

    // Reached straight from the connection on plain TCP, and only after a successful handshake on
    // TLS.
    void write() {
        relayPostHTTP::async_write(stream_, request_,
                                   [self = self()](const boost::system::error_code& error, std::size_t) {
                                       if (self->finished_) return;
                                       if (error) return self->end(error.message());
                                       self->read();
                                   });
    }

    // The header section is read here, piece by piece, and counted whole:
    // Beast's own header limit restarts at every complete field, and it
    // judges a Content-Length against the body limit only when the header is
    // parsed apart from the body.
    void read() {
        // With eager off, put stops at the end of the header and leaves any body bytes that came
        // along in buffer_.
        parser_.eager(false);
        stream_.async_read_some(buffer_.prepare(relayPostReadSize),
                                [self = self()](const boost::system::error_code& error, std::size_t count) {
                                    if (self->finished_) return;
                                    if (error) return self->end(error.message());
                                    self->buffer_.commit(count);
                                    self->parseHeader();
                                });
    }

    // Takes what is complete out of buffer_ and either reads more or goes on to the body.
    void parseHeader() {
        boost::system::error_code error;
        const std::size_t used = parser_.put(buffer_.data(), error);
        buffer_.consume(used);
        headerBytes_ += used;
        // need_more only means that the header is unfinished. Other errors, including a declared
        // length above the body limit, are sorted out in received.
        if (error && error != relayPostHTTP::error::need_more) return received(error);
        if (!parser_.is_header_done()) {
            // The unfinished line still in the buffer counts too: with 3000 bytes taken and 1096
            // waiting, the sum is 4096. Without it, one endless line would escape the limit.
            if (headerBytes_ + buffer_.size() > URLSessionRelayHTTPClient::maxHeaderBytes) {
                return end(relayPostTooLargeText);
            }
            return read();
        }
        // The last piece can both finish the header and carry it past the limit, which the check
        // above does not see. Body bytes left in the buffer are not counted here.
        if (headerBytes_ > URLSessionRelayHTTPClient::maxHeaderBytes) return end(relayPostTooLargeText);
        // Starts with the bytes already in buffer_, then reads the rest of the body under the
        // parser's limit.
        relayPostHTTP::async_read(stream_, buffer_, parser_,
                                  [self = self()](const boost::system::error_code& bodyError, std::size_t) {
                                      self->received(bodyError);
                                  });
    }

    // Both a parse error in the header and the end of the body read arrive here.
    void received(const boost::system::error_code& error) {
        if (finished_) return;
        if (error == relayPostHTTP::error::header_limit || error == relayPostHTTP::error::body_limit) {
            return end(relayPostTooLargeText);
        }
        if (error) return end(error.message());
        const auto& answer = parser_.get();
        RelayPostAnswer outcome;
        outcome.status = static_cast<int>(answer.result_int());
        outcome.body = answer.body();
        // Copied, because the field's value is only a view into the parser's message.
        if (const auto field = answer.find(relayPostHTTP::field::retry_after); field != answer.end()) {
            outcome.retryAfter = std::string(field->value().data(), field->value().size());
        }
        if (const auto field = answer.find(relayPostHTTP::field::location); field != answer.end()) {
            outcome.location = std::string(field->value().data(), field->value().size());
        }
        end(std::move(outcome));
    }

    // The first outcome ends the exchange and is the only one reported.
    void end(RelayPostOutcome outcome) {
        // Set before close for the same reason as in cancel: the operations it aborts must not
        // report a second outcome.
        finished_ = true;
        close();
        report_(std::move(outcome));
    }

    // Drops the connection at whatever stage it has reached, without a TLS shutdown. Errors are
    // ignored since the outcome is already settled.
    void close() {
        resolver_.cancel();
        boost::system::error_code ignored;
        relayPostBeast::get_lowest_layer(stream_).socket().close(ignored);
    }

    Stream stream_;
    RelayPostTCP::resolver resolver_;
    const RelayNetworkTarget target_;
    const Report report_;
    relayPostHTTP::request<relayPostHTTP::string_body> request_;
    relayPostHTTP::response_parser<relayPostHTTP::string_body> parser_;
    // Bytes received but not yet parsed; it carries the start of the body from the header reads
    // over to the body read.
    relayPostBeast::flat_buffer buffer_;
    // The bytes of the header section taken so far.
    std::size_t headerBytes_ = 0;
    // Needs no lock, as it is read and written on the network thread alone.
    bool finished_ = false;
};

// Plain http passes here; whether it is allowed for a given address is up to
// isPermittedTransportURL, which is asked as well.
bool relayPostIsHTTP(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

}  // namespace

// One post from the call to its completion, on the main thread: the
// exchanges it makes (one, and one more per redirect) and its deadline. The
// client keeps it until it completes.
class URLSessionRelayHTTPClient::Post : public std::enable_shared_from_this<Post> {
public:
    Post(URLSessionRelayHTTPClient& client, Bytes body, Completion completion)
        : client_(client), body_(std::move(body)), completion_(std::move(completion)) {}

    // Separate from the constructor because weak_from_this needs an owning shared_ptr. The
    // deadline is set once and covers the redirects too, so each hop leaves less time for the
    // next.
    void begin(const QUrl& url) {
        const std::weak_ptr<Post> weak = weak_from_this();
        deadline_ = client_.scheduler_->schedule(timeoutSeconds, [weak] {
            if (const auto post = weak.lock()) post->complete(RelayHTTPResult::Failure{"The request timed out."});
        });
        send(url);
    }

    // Stops the timer and the exchange without calling the completion. The exchange is moved out,
    // so a repeated call does not cancel it twice, and its cancel is posted because its state
    // belongs to the network thread.
    void cancel() {
        if (deadline_) deadline_->cancel();
        if (exchange_) client_.network_->post([exchange = std::move(exchange_)] { exchange->cancel(); });
    }

private:
    void send(const QUrl& url) {
        // Kept so that a relative Location resolves against the address that gave the answer, not
        // the first one.
        url_ = url;
        RelayNetworkThread& network = *client_.network_;
        RelayNetworkTarget target = relayNetworkTargetOf(url);
        // Called on the network thread, where it does no more than pass the outcome to the main
        // thread; if the post is gone by then, the outcome is dropped.
        auto report = [post = weak_from_this()](RelayPostOutcome outcome) {
            postToMainThread(post, [outcome = std::move(outcome)](Post& self) { self.exchangeEnded(outcome); });
        };
        if (target.tls) {
            exchange_ = std::make_shared<RelayPostExchangeOn<relayPostBeast::ssl_stream<relayPostBeast::tcp_stream>>>(
                network, std::move(target), body_, std::move(report));
        } else {
            exchange_ = std::make_shared<RelayPostExchangeOn<relayPostBeast::tcp_stream>>(network, std::move(target),
                                                                                           body_, std::move(report));
        }
        // exchange_ is set before this, so a cancel that follows finds the exchange and is posted
        // after its start.
        network.post([exchange = exchange_] { exchange->start(); });
    }

    void exchangeEnded(const RelayPostOutcome& outcome) {
        // An empty completion_ marks a post that has already completed, for instance by its
        // deadline.
        if (!completion_) return;
        // This exchange has closed itself, so the cancel inside complete must find none to stop.
        exchange_.reset();
        if (const auto* failure = std::get_if<std::string>(&outcome)) {
            return complete(RelayHTTPResult::Failure{*failure});
        }
        const auto& answer = std::get<RelayPostAnswer>(outcome);
        // Only these two codes are followed, since they ask for the same method and body again. A
        // 302, or a 307 without Location, goes to the caller as an ordinary response.
        if ((answer.status == 307 || answer.status == 308) && answer.location) {
            // Tested before counting: were the maximum 3, three redirects would be followed and
            // the fourth would fail.
            if (redirects_ == maxRedirects) return complete(RelayHTTPResult::Failure{"The relay redirected too many times."});
            ++redirects_;
            // The same rule as for the first address: the bearer token of the
            // answer must not come back over plain http from elsewhere.
            const QUrl next = url_.resolved(QUrl(QString::fromStdString(*answer.location)));
            if (!next.isValid() || !relayPostIsHTTP(next) || !RelayEndpoint::isPermittedTransportURL(next)) {
                return complete(RelayHTTPResult::Failure{"The relay redirected to an address that does not use https."});
            }
            return send(next);
        }
        std::optional<double> retryAfter;
        // An error status such as 429 is still a Response, with its delay if the header could be
        // read; Failure is kept for transport errors, timeouts and refused redirects.
        if (answer.retryAfter) retryAfter = RelayHTTPResult::retryAfterSeconds(*answer.retryAfter);
        complete(RelayHTTPResult::Response{answer.status, Bytes(answer.body.begin(), answer.body.end()), retryAfter});
    }

    void complete(RelayHTTPResult result) {
        if (!completion_) return;
        // Erasing the post from the client's map may drop its last owner, so this reference holds
        // it until the function returns.
        const auto keepAlive = shared_from_this();
        // Emptied before anything else happens, so a second call returns at the top and the
        // completion runs once. The local copy is what gets called, after the last use of client_.
        const Completion completion = std::exchange(completion_, nullptr);
        cancel();
        // Before the completion, which may let go of the client.
        client_.posts_.erase(this);
        completion(std::move(result));
    }

    // A plain reference: the client's destructor cancels and drops its posts, so they must not be
    // kept elsewhere.
    URLSessionRelayHTTPClient& client_;
    const Bytes body_;
    Completion completion_;
    QUrl url_;
    int redirects_ = 0;
    std::shared_ptr<Cancellable> deadline_;
    std::shared_ptr<RelayPostExchange> exchange_;
};

// A null scheduler is replaced by one for the main thread, so scheduler_ can be used without a
// check.
URLSessionRelayHTTPClient::URLSessionRelayHTTPClient(std::string extraCAFile, std::shared_ptr<Scheduler> scheduler)
    : extraCAFile_(std::move(extraCAFile)),
      scheduler_(scheduler ? std::move(scheduler) : std::make_shared<MainThreadScheduler>()) {}

URLSessionRelayHTTPClient::~URLSessionRelayHTTPClient() {
    // Completions still pending are not called. Post::cancel leaves posts_ alone, which keeps this
    // loop valid, and it needs network_ to be still there.
    for (const auto& [address, post] : posts_) post->cancel();
    posts_.clear();
}

void URLSessionRelayHTTPClient::post(const QUrl& url, Bytes body, Completion completion) {
    if (!RelayEndpoint::isPermittedTransportURL(url) || !relayPostIsHTTP(url)) {
        // Posted rather than called at once, so the completion does not run inside the caller's
        // own call to post.
        postToMainThread([completion = std::move(completion)] {
            completion(RelayHTTPResult::Failure{"The relay address must use https."});
        });
        return;
    }
    // Made for the first permitted address and shared by the later posts; a refused address does
    // not start it.
    if (!network_) network_ = std::make_shared<RelayNetworkThread>(extraCAFile_);
    auto post = std::make_shared<Post>(*this, std::move(body), std::move(completion));
    // Stored before begin, because the timer and the exchange hold the post only weakly. The raw
    // address is the key, so that the post can erase itself with this.
    posts_.emplace(post.get(), post);
    post->begin(url);
}

}  // namespace vesk
