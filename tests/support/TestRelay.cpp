// The only test file that includes Boost.Beast: the test relay's server side.
#include "support/TestRelay.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace vesk {

namespace {

namespace testRelayAsio = boost::asio;
namespace testRelayBeast = boost::beast;
namespace testRelayHTTP = boost::beast::http;
namespace testRelayWS = boost::beast::websocket;
namespace testRelaySSL = boost::asio::ssl;
using TestRelayTCP = boost::asio::ip::tcp;
using TestRelayRequest = testRelayHTTP::request<testRelayHTTP::string_body>;
using TestRelayResponse = testRelayHTTP::response<testRelayHTTP::string_body>;
using TestRelayJSON = nlohmann::json;

// The relay's end of a controller's room socket.
class TestRelayControllerLink {
public:
    virtual ~TestRelayControllerLink() = default;
    // Answers the upgrade request that the HTTP session has already read off the stream; the room
    // hears of the link only once that answer has gone out.
    virtual void start(TestRelayRequest request) = 0;
    virtual void sendText(std::string text, bool binary, int times) = 0;
    // Takes its turn behind frames already queued, so a text sent just before still goes out ahead
    // of the close frame.
    virtual void closeWith(int code, std::string reason) = 0;
    // Cuts the connection at once; frames still waiting in the queue are lost.
    virtual void drop() = 0;
};

// Outlives its controller's socket and its own end: an ended room stays in the map, so tests can
// still read what it received. The controller is null while no socket has joined. nextPhone holds
// the last number given out and is not lowered when a phone leaves, so peer ids are not reused.
struct TestRelayRoom {
    RelayClaim claim;
    std::shared_ptr<TestRelayControllerLink> controller;
    std::vector<std::string> received;
    std::map<std::string, TestRelay::Phone> phones;
    int nextPhone = 0;
    bool ended = false;
};

// Echoes the HTTP version of the request. The body has to be set before prepare_payload, which
// derives Content-Length from it, and keep_alive(false) tells the client that one connection
// carries one answer.
TestRelayResponse testRelayAnswer(const TestRelay::Answer& answer, unsigned version) {
    TestRelayResponse response{static_cast<testRelayHTTP::status>(answer.status), version};
    response.set(testRelayHTTP::field::content_type, "application/json");
    if (answer.retryAfter) response.set(testRelayHTTP::field::retry_after, *answer.retryAfter);
    response.body() = answer.body;
    response.keep_alive(false);
    response.prepare_payload();
    return response;
}

// Gives the raw value of the first "code" parameter, without percent-decoding. For
// "/room?x=1&code=ABC" the query is "x=1&code=ABC"; the first item "x=1" does not match, the query
// shrinks to "code=ABC", and "ABC" is returned. Another path or a missing code gives an empty
// string, which matches no room because makeRoom's codes have twelve digits.
std::string testRelayCodeOf(std::string_view target) {
    const auto question = target.find('?');
    if (question == std::string_view::npos || target.substr(0, question) != "/room") return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        if (item.substr(0, 5) == "code=") return std::string(item.substr(5));
        // Without this stop the last item would loop forever: npos + 1 wraps to 0, and substr(0)
        // is the same query again.
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return {};
}

}  // namespace

// Holds the relay's state and the one thread that works on it. There is no mutex: socket handlers
// run on that thread, and TestRelay's calls get there through run. The exceptions are port and
// isTLS, which read values fixed in the constructor.
class TestRelay::Core {
public:
    // Opens the listening socket before the thread starts, so a client can connect as soon as the
    // constructor returns. A port in use or an unreadable certificate throws here, while there is
    // no thread to join yet.
    Core(const std::optional<TLS>& tls, std::uint16_t port) : work_(io_.get_executor()), acceptor_(io_) {
        if (tls) {
            tls_.emplace(testRelaySSL::context::tls_server);
            tls_->use_certificate_chain_file(tls->certificateFile);
            tls_->use_private_key_file(tls->keyFile, testRelaySSL::context::pem);
        }
        const TestRelayTCP::endpoint endpoint(testRelayAsio::ip::make_address("127.0.0.1"), port);
        acceptor_.open(endpoint.protocol());
        // Lets restart bind the same port again while connections from before the stop still
        // linger in the system.
        acceptor_.set_option(testRelayAsio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
        // With port 0 the system picks one, so the real number is read back; restart and baseURL
        // depend on it.
        port_ = acceptor_.local_endpoint().port();
        accept();
        // Comes last because the handlers use the other members. Those declared after thread_ are
        // already built too, since this assignment is in the constructor's body.
        thread_ = std::thread([this] { io_.run(); });
    }

    // The sockets are closed on the relay's thread, as its handlers may be using them. work_ would
    // keep io_.run() going without end, so stop() is needed before join(), and the rooms are
    // cleared once no thread can reach them.
    ~Core() {
        run([this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            for (auto& [code, room] : rooms_) {
                if (room.controller) room.controller->drop();
            }
        });
        io_.stop();
        thread_.join();
        rooms_.clear();
    }

    // Runs the work on the relay's thread and waits for its result.
    template <typename Work>
    auto run(Work work) -> decltype(work()) {
        // The packaged task also carries an exception back to the caller, which is how joinPhone's
        // error reaches the test. Never call this from the relay's own thread: it would wait for
        // work that only it can carry out.
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        testRelayAsio::post(io_, [&task] { task(); });
        return result.get();
    }

    std::uint16_t port() const { return port_; }
    bool isTLS() const { return tls_.has_value(); }

    // Everything below runs on the relay's thread.

    TestRelayRoom* room(const std::string& code) {
        // The pointer stays valid when more rooms are made, since a std::map does not move its
        // elements and rooms are erased only in the destructor.
        const auto found = rooms_.find(code);
        return found == rooms_.end() ? nullptr : &found->second;
    }

    // Listed in order of code, which is also the order of making: the codes have equal length and
    // count upwards.
    std::vector<RelayClaim> claims() const {
        std::vector<RelayClaim> claims;
        for (const auto& [code, room] : rooms_) claims.push_back(room.claim);
        return claims;
    }

    // The first room gets code "A1B2C3000001", peer id "controller-1" and token "token-1-x7Q". The
    // buffer's 13 characters are the twelve hex digits and the terminating null.
    RelayClaim makeRoom() {
        ++roomCount_;
        char code[13];
        std::snprintf(code, sizeof code, "%012llX", 0xA1B2C3000000ULL + static_cast<unsigned long long>(roomCount_));
        RelayClaim claim{code, "controller-" + std::to_string(roomCount_), "token-" + std::to_string(roomCount_) + "-x7Q"};
        rooms_[claim.code].claim = claim;
        return claim;
    }

    // Only a POST to exactly "/claim" counts as a claim; anything else gets 404 and leaves the
    // counters and the last body as they were.
    TestRelayResponse answerHTTP(const TestRelayRequest& request) {
        if (request.method() != testRelayHTTP::verb::post || request.target() != "/claim") {
            return testRelayAnswer({404, R"({"error":"not_found"})", std::nullopt}, request.version());
        }
        // Counted and recorded ahead of the script, so a test also sees the claims that got a
        // scripted answer.
        ++claimCount_;
        lastClaimBody_ = request.body();
        lastClaimContentType_ = std::string(request[testRelayHTTP::field::content_type]);
        // A scripted answer makes no room, even when its status is 201.
        if (!claimScript_.empty()) {
            const Answer answer = claimScript_.front();
            claimScript_.pop_front();
            return testRelayAnswer(answer, request.version());
        }
        const RelayClaim claim = makeRoom();
        const TestRelayJSON body = {{"code", claim.code}, {"peerId", claim.peerId}, {"token", claim.token}};
        return testRelayAnswer({201, body.dump(), std::nullopt}, request.version());
    }

    // The refusal of an upgrade request, or none to accept it.
    std::optional<TestRelayResponse> judgeUpgrade(const TestRelayRequest& request) {
        // Counts refused upgrades as well as accepted ones.
        ++upgradeCount_;
        lastAuthorizations_.clear();
        for (auto [it, end] = request.equal_range(testRelayHTTP::field::authorization); it != end; ++it) {
            lastAuthorizations_.emplace_back(it->value());
        }
        // Used before the room or token is looked at, so a scripted answer refuses even a correct
        // upgrade.
        if (!upgradeScript_.empty()) {
            const Answer answer = upgradeScript_.front();
            upgradeScript_.pop_front();
            return testRelayAnswer(answer, request.version());
        }
        TestRelayRoom* room = this->room(testRelayCodeOf(std::string(request.target())));
        // An ended room answers just like one that never existed.
        if (room == nullptr || room->ended) return testRelayAnswer({404, R"({"error":"no_room"})", {}}, request.version());
        // Compares the whole list, so there must be exactly one Authorization header: none, a
        // wrong one, or the right one sent twice all give 401.
        if (lastAuthorizations_ != std::vector<std::string>{"Bearer " + room->claim.token}) {
            return testRelayAnswer({401, R"({"error":"unauthorized"})", {}}, request.version());
        }
        return std::nullopt;
    }

    // Seats the link as the room's only controller and greets it. A controller that joins again
    // replaces the earlier one, whose connection is dropped.
    void controllerJoined(const std::string& code, std::shared_ptr<TestRelayControllerLink> link) {
        TestRelayRoom* room = this->room(code);
        if (room == nullptr) return link->drop();
        if (room->controller && room->controller != link) room->controller->drop();
        room->controller = link;
        TestRelayJSON phones = TestRelayJSON::array();
        // Goes by peer id as text, so "phone-10" comes before "phone-2". Denied and released
        // phones are left out; one still waiting is listed with approved false, so a controller
        // that joins late learns of it.
        for (const auto& [peerId, phone] : room->phones) {
            if (phone.denied || phone.released) continue;
            phones.push_back({{"peerId", peerId}, {"approved", phone.approved}, {"connected", phone.connected}});
        }
        send(*room, {{"type", "connected"}, {"peerId", room->claim.peerId}, {"phones", phones}});
    }

    // Compares the link because a replaced socket reports its end late: by then the room may hold
    // its successor, which must stay.
    void controllerGone(const std::string& code, const TestRelayControllerLink* link) {
        TestRelayRoom* room = this->room(code);
        if (room != nullptr && room->controller.get() == link) room->controller.reset();
    }

    // Records the message, then acts on it as the relay would. Recording comes first, so
    // controllerMessages also shows messages that were rate limited, malformed or left unanswered.
    void controllerSent(const std::string& code, const std::string& text) {
        TestRelayRoom* room = this->room(code);
        if (room == nullptr) return;
        room->received.push_back(text);
        if (!answering_) return;
        // A refused message has no other effect. After rateLimitNextMessages(2), two messages get
        // "rate_limited" and the third is handled. Messages that arrive while answering is off do
        // not use up the count.
        if (rateLimited_ > 0) {
            --rateLimited_;
            return send(*room, {{"type", "rate_limited"}});
        }
        // With exceptions turned off, broken JSON gives a discarded value, which is not an object
        // and so is ignored on the next line.
        const TestRelayJSON message = TestRelayJSON::parse(text, nullptr, false);
        if (!message.is_object()) return;
        const std::string type = message.value("type", "");
        const std::string peerId = message.value("peerId", "");
        // A relay message names its phone in "to", the others in "peerId". A missing field becomes
        // an empty string, which finds no phone.
        const auto phone = room->phones.find(type == "relay" ? message.value("to", "") : peerId);
        const bool known = phone != room->phones.end();
        if (type == "heartbeat") return send(*room, {{"type", "heartbeatAck"}});
        // Approval also lifts an earlier denial. If the phone is disconnected, no confirmation
        // goes out now; reconnectPhone sends "phoneConnected" when it returns.
        if (type == "approve" && known) {
            phone->second.approved = true;
            phone->second.denied = false;
            if (phone->second.connected) send(*room, {{"type", "phoneConnected"}, {"peerId", peerId}});
            return;
        }
        if (type == "reject" && known) {
            phone->second.denied = true;
            phone->second.approved = false;
            return;
        }
        if (type == "release" && known) {
            phone->second.released = true;
            phone->second.approved = false;
            return;
        }
        if (type == "relay") {
            // known has to be tested first, because the iterator may be the end of the map. A
            // phone that is waiting, denied, released or disconnected is reported as offline, just
            // like an unknown one.
            if (known && phone->second.approved && phone->second.connected && !phone->second.released) {
                phone->second.frames.push_back(message.value("message", ""));
            } else {
                send(*room, {{"type", "recipient_offline"}, {"peerId", message.value("to", "")}});
            }
            return;
        }
        // "ended" is queued ahead of the close frame, so the controller reads the confirmation
        // before its socket closes.
        if (type == "end") {
            room->ended = true;
            send(*room, {{"type", "ended"}});
            if (room->controller) room->controller->closeWith(1000, "room_end");
            return;
        }
        // Unlike "end", this leaves the room open, so the controller can join again with the same
        // token.
        if (type == "leave" && room->controller) room->controller->closeWith(1000, "");
    }

    // Without a controller the message is lost, not kept for later; a controller that joins
    // afterwards learns of the phones from its greeting.
    void send(TestRelayRoom& room, const TestRelayJSON& message) {
        if (room.controller) room.controller->sendText(message.dump(), false, 1);
    }

    // The first phone of a room is "phone-1". It starts out connected but not approved, and it is
    // kept even if no controller is there to receive the request.
    std::string joinPhone(const std::string& code) {
        TestRelayRoom* room = this->room(code);
        if (room == nullptr) throw std::runtime_error("No such room");
        const std::string peerId = "phone-" + std::to_string(++room->nextPhone);
        room->phones[peerId].peerId = peerId;
        send(*room, {{"type", "joinRequested"}, {"peerId", peerId}});
        return peerId;
    }

    // The pointer is good until phoneLeaves erases the phone, so use it within one piece of work
    // on the relay's thread.
    Phone* phone(const std::string& code, const std::string& peerId) {
        TestRelayRoom* room = this->room(code);
        if (room == nullptr) return nullptr;
        const auto found = room->phones.find(peerId);
        return found == room->phones.end() ? nullptr : &found->second;
    }

    testRelayAsio::io_context& io() { return io_; }
    testRelaySSL::context& tls() { return *tls_; }

    // The state from here to lastAuthorizations_ is public for TestRelay's methods, which touch it
    // only inside run.
    std::deque<Answer> claimScript_;
    std::deque<Answer> upgradeScript_;
    int claimCount_ = 0;
    int upgradeCount_ = 0;
    int rateLimited_ = 0;
    bool answering_ = true;
    std::string lastClaimBody_;
    std::string lastClaimContentType_;
    std::vector<std::string> lastAuthorizations_;

    // Closing the acceptor fails the pending accept, which ends the accept loop. The links are
    // reset here so that controllerConnected is false on return, without waiting for their reads
    // to fail.
    void stop() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        for (auto& [code, room] : rooms_) {
            if (room.controller) room.controller->drop();
            room.controller.reset();
        }
    }

    // Call it only after stop: opening an acceptor that is still open throws, and run passes that
    // on to the test. accept() starts the loop that stop ended.
    void restart() {
        const TestRelayTCP::endpoint endpoint(testRelayAsio::ip::make_address("127.0.0.1"), port_);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(testRelayAsio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
        accept();
    }

private:
    // Defined further down, because it creates the session template, which in turn needs Core
    // complete.
    void accept();

    // Declared first so that it goes last: whatever its handlers hold goes with it.
    testRelayAsio::io_context io_;
    // Keeps the thread running while the relay is stopped and has no socket.
    testRelayAsio::executor_work_guard<testRelayAsio::io_context::executor_type> work_;
    std::optional<testRelaySSL::context> tls_;
    TestRelayTCP::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::map<std::string, TestRelayRoom> rooms_;
    // Only ever goes up, so no two rooms share a code.
    int roomCount_ = 0;
};

namespace {

// A controller's WebSocket over plain TCP or TLS. Its pending handlers hold shared pointers to it,
// so it lives until the last one has run, even after the room lets go. One read is pending at a
// time, and busy_ keeps writes to one at a time, as Beast requires.
template <typename Stream>
class TestRelayControllerSocket final : public TestRelayControllerLink,
                                        public std::enable_shared_from_this<TestRelayControllerSocket<Stream>> {
public:
    TestRelayControllerSocket(TestRelay::Core& core, Stream stream, std::string code)
        : core_(core), ws_(std::move(stream)), code_(std::move(code)) {}

    void start(TestRelayRequest request) override {
        // The session's thirty-second deadline still runs on this stream and would cut a healthy
        // room socket; from here the WebSocket's own timeouts apply.
        testRelayBeast::get_lowest_layer(ws_).expires_never();
        // Thirty seconds for the handshake and for closing, no idle limit and no pings, so a
        // silent controller stays connected.
        ws_.set_option(testRelayWS::stream_base::timeout{std::chrono::seconds(30), testRelayWS::stream_base::none(), false});
        ws_.async_accept(request, [self = this->shared_from_this()](const boost::system::error_code& error) {
            if (error) return;
            // Joining before the first read puts the greeting in the queue ahead of any reply to
            // the controller's messages.
            self->core_.controllerJoined(self->code_, self);
            self->read();
        });
    }

    void sendText(std::string text, bool binary, int times) override {
        // A count of 0 would be lowered to -1 after the first write, miss the test for zero and
        // keep sending.
        if (times < 1) return;
        outbox_.push_back({std::move(text), binary, std::nullopt, times});
        if (!busy_) next();
    }

    void closeWith(int code, std::string reason) override {
        outbox_.push_back({std::move(reason), false, code, 1});
        if (!busy_) next();
    }

    // gone_ keeps next from starting another write. The pending read then fails, and its handler
    // tells the core that this link is gone.
    void drop() override {
        gone_ = true;
        boost::system::error_code ignored;
        testRelayBeast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    struct Outgoing {
        std::string payload;
        bool binary = false;
        // A close frame with this code, the payload its reason.
        std::optional<int> closeCode;
        // How many times the message goes out, each after the last was written.
        int times = 1;
    };

    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](const boost::system::error_code& error, std::size_t) {
            if (error) {
                self->gone_ = true;
                self->core_.controllerGone(self->code_, self.get());
                return;
            }
            std::string text = testRelayBeast::buffers_to_string(self->buffer_.data());
            // async_read appends to the buffer, so without this the next message would begin with
            // the text of this one.
            self->buffer_.consume(self->buffer_.size());
            self->core_.controllerSent(self->code_, text);
            self->read();
        });
    }

    // Sends the front of the queue and calls itself again from the completion handler until the
    // queue is empty, a write fails or the socket is gone.
    void next() {
        if (outbox_.empty() || gone_) return;
        busy_ = true;
        // The entry stays in the queue while it is written, since the write reads its payload in
        // place. Adding to the back of a deque leaves this reference valid.
        Outgoing& outgoing = outbox_.front();
        // The trailing pack lets one handler serve both calls: async_write also passes a byte
        // count, async_close does not.
        const auto done = [self = this->shared_from_this()](const boost::system::error_code& error, auto&&...) {
            self->busy_ = false;
            // An entry with times 3 is written at 3, 2 and 1, and removed when the count reaches
            // 0.
            if (--self->outbox_.front().times == 0) self->outbox_.pop_front();
            if (!error) self->next();
        };
        if (outgoing.closeCode) {
            testRelayWS::close_reason reason(static_cast<testRelayWS::close_code>(*outgoing.closeCode));
            // A close frame has room for at most 123 bytes of reason.
            reason.reason = outgoing.payload;
            ws_.async_close(reason, done);
            return;
        }
        // The setting sticks to the stream, so it is made for every message; otherwise a text
        // after a binary frame would go out as binary.
        ws_.binary(outgoing.binary);
        ws_.async_write(testRelayAsio::buffer(outgoing.payload), done);
    }

    TestRelay::Core& core_;
    testRelayWS::stream<Stream> ws_;
    const std::string code_;
    testRelayBeast::flat_buffer buffer_;
    std::deque<Outgoing> outbox_;
    bool busy_ = false;
    bool gone_ = false;
};

// One accepted connection up to its first request: a claim, answered and
// closed, or an upgrade, handed to a controller socket.
template <typename Stream>
class TestRelayHTTPSession final : public std::enable_shared_from_this<TestRelayHTTPSession<Stream>> {
public:
    TestRelayHTTPSession(TestRelay::Core& core, Stream stream) : core_(core), stream_(std::move(stream)) {}

    void start() {
        // One deadline covers the TLS handshake, the request and a plain answer.
        testRelayBeast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        // Has to be decided at compile time, as a plain tcp_stream has no async_handshake.
        if constexpr (std::is_same_v<Stream, testRelayBeast::tcp_stream>) {
            read();
        } else {
            stream_.async_handshake(testRelaySSL::stream_base::server,
                                    [self = this->shared_from_this()](const boost::system::error_code& error) {
                                        if (!error) self->read();
                                    });
        }
    }

private:
    void read() {
        // Limits the body to 1,048,576 bytes. A larger one fails the read, and the session ends
        // without an answer.
        parser_.body_limit(1 << 20);
        testRelayHTTP::async_read(stream_, buffer_, parser_,
                                  [self = this->shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                      if (!error) self->handle(self->parser_.release());
                                  });
    }

    void handle(TestRelayRequest request) {
        if (testRelayWS::is_upgrade(request)) {
            if (auto refusal = core_.judgeUpgrade(request)) return answer(std::move(*refusal));
            // The stream moves to the new socket, so the session must not touch it afterwards. The
            // code is taken from the request before the next line moves that too.
            auto link = std::make_shared<TestRelayControllerSocket<Stream>>(core_, std::move(stream_),
                                                                            testRelayCodeOf(std::string(request.target())));
            link->start(std::move(request));
            return;
        }
        answer(core_.answerHTTP(request));
    }

    void answer(TestRelayResponse response) {
        // Kept in a member because async_write needs the response to live until it has been sent.
        response_ = std::move(response);
        testRelayHTTP::async_write(stream_, response_,
                                   [self = this->shared_from_this()](const boost::system::error_code&, std::size_t) {
                                       boost::system::error_code ignored;
                                       // Ends only the sending side, so the client reads the whole
                                       // answer and then the end of the stream; the socket itself
                                       // closes with the session.
                                       testRelayBeast::get_lowest_layer(self->stream_).socket().shutdown(
                                           TestRelayTCP::socket::shutdown_send, ignored);
                                   });
    }

    TestRelay::Core& core_;
    Stream stream_;
    testRelayBeast::flat_buffer buffer_;
    testRelayHTTP::request_parser<testRelayHTTP::string_body> parser_;
    TestRelayResponse response_;
};

}  // namespace

void TestRelay::Core::accept() {
    acceptor_.async_accept(io_, [this](const boost::system::error_code& error, TestRelayTCP::socket socket) {
        // Closing the acceptor ends up here, and the loop is not renewed until restart calls
        // accept again.
        if (error) return;
        if (tls_) {
            using Stream = testRelayBeast::ssl_stream<testRelayBeast::tcp_stream>;
            // start must be called on a shared object, since its handlers take shared_from_this;
            // they alone keep the session alive after this line.
            std::make_shared<TestRelayHTTPSession<Stream>>(*this, Stream(std::move(socket), *tls_))->start();
        } else {
            using Stream = testRelayBeast::tcp_stream;
            std::make_shared<TestRelayHTTPSession<Stream>>(*this, Stream(std::move(socket)))->start();
        }
        accept();
    });
}

TestRelay::TestRelay(std::optional<TLS> tls, std::uint16_t port) : core_(std::make_shared<Core>(tls, port)) {}

TestRelay::~TestRelay() = default;

std::uint16_t TestRelay::port() const {
    return core_->port();
}

std::string TestRelay::baseURL(const std::string& host) const {
    return std::string(core_->isTLS() ? "https://" : "http://") + host + ":" + std::to_string(port());
}

void TestRelay::scriptClaimAnswer(Answer answer) {
    core_->run([&] { core_->claimScript_.push_back(answer); });
}

RelayClaim TestRelay::openRoom() {
    return core_->run([&] { return core_->makeRoom(); });
}

std::vector<RelayClaim> TestRelay::rooms() const {
    return core_->run([&] { return core_->claims(); });
}

int TestRelay::claimCount() const {
    return core_->run([&] { return core_->claimCount_; });
}

std::string TestRelay::lastClaimBody() const {
    // The lambda returns by value, so the copy is made on the relay's thread, before another claim
    // can change the string.
    return core_->run([&] { return core_->lastClaimBody_; });
}

std::string TestRelay::lastClaimContentType() const {
    return core_->run([&] { return core_->lastClaimContentType_; });
}

void TestRelay::scriptUpgradeRefusal(Answer answer) {
    core_->run([&] { core_->upgradeScript_.push_back(answer); });
}

int TestRelay::upgradeCount() const {
    return core_->run([&] { return core_->upgradeCount_; });
}

std::vector<std::string> TestRelay::lastUpgradeAuthorizations() const {
    return core_->run([&] { return core_->lastAuthorizations_; });
}

bool TestRelay::roomIsOpen(const std::string& code) const {
    return core_->run([&] {
        const TestRelayRoom* room = core_->room(code);
        return room != nullptr && !room->ended;
    });
}

// Turns true only after the upgrade has been answered, and false once a read fails or the link is
// dropped, so a test has to wait for either change.
bool TestRelay::controllerConnected(const std::string& code) const {
    return core_->run([&] {
        const TestRelayRoom* room = core_->room(code);
        return room != nullptr && room->controller != nullptr;
    });
}

std::vector<std::string> TestRelay::controllerMessages(const std::string& code) const {
    return core_->run([&] {
        const TestRelayRoom* room = core_->room(code);
        return room ? room->received : std::vector<std::string>{};
    });
}

// The text goes out as it is, JSON or not, and is skipped without an error if the room or its
// controller is missing. Returning means queued, not yet received.
void TestRelay::sendToController(const std::string& code, const std::string& text) {
    core_->run([&] {
        if (TestRelayRoom* room = core_->room(code); room && room->controller) room->controller->sendText(text, false, 1);
    });
}

void TestRelay::floodController(const std::string& code, const std::string& text, int times) {
    core_->run([&] {
        if (TestRelayRoom* room = core_->room(code); room && room->controller) {
            room->controller->sendText(text, false, times);
        }
    });
}

void TestRelay::sendBinaryToController(const std::string& code, const std::string& bytes) {
    core_->run([&] {
        if (TestRelayRoom* room = core_->room(code); room && room->controller) room->controller->sendText(bytes, true, 1);
    });
}

// Does not end the room, and the link stays seated until its read loop sees the connection finish.
void TestRelay::closeController(const std::string& code, int closeCode, const std::string& reason) {
    core_->run([&] {
        if (TestRelayRoom* room = core_->room(code); room && room->controller) room->controller->closeWith(closeCode, reason);
    });
}

void TestRelay::dropController(const std::string& code) {
    core_->run([&] {
        if (TestRelayRoom* room = core_->room(code); room && room->controller) {
            room->controller->drop();
            // Reset at once, so controllerConnected is false on return; the link's own late report
            // then finds nothing to remove.
            room->controller.reset();
        }
    });
}

std::string TestRelay::joinPhone(const std::string& code) {
    return core_->run([&] { return core_->joinPhone(code); });
}

std::optional<TestRelay::Phone> TestRelay::phone(const std::string& code, const std::string& peerId) const {
    return core_->run([&]() -> std::optional<Phone> {
        const Phone* phone = core_->phone(code, peerId);
        return phone ? std::optional<Phone>(*phone) : std::nullopt;
    });
}

// Follows the same conditions as frames in the other direction; a frame from a phone that does not
// meet them is dropped silently.
void TestRelay::phoneSends(const std::string& code, const std::string& peerId, const std::string& frame) {
    core_->run([&] {
        const Phone* phone = core_->phone(code, peerId);
        if (phone && phone->approved && phone->connected && !phone->released) {
            core_->send(*core_->room(code), {{"type", "relay"}, {"from", peerId}, {"message", frame}});
        }
    });
}

// Only an approved phone's absence is announced. The approval is kept, so the phone needs no new
// one when it reconnects.
void TestRelay::disconnectPhone(const std::string& code, const std::string& peerId) {
    core_->run([&] {
        Phone* phone = core_->phone(code, peerId);
        if (phone == nullptr || !phone->connected) return;
        phone->connected = false;
        if (phone->approved) core_->send(*core_->room(code), {{"type", "phoneDisconnected"}, {"peerId", peerId}});
    });
}

void TestRelay::reconnectPhone(const std::string& code, const std::string& peerId) {
    core_->run([&] {
        Phone* phone = core_->phone(code, peerId);
        if (phone == nullptr || phone->connected || phone->denied || phone->released) return;
        phone->connected = true;
        // A phone that was not yet approved asks again, as if it had just joined.
        const char* type = phone->approved ? "phoneConnected" : "joinRequested";
        core_->send(*core_->room(code), {{"type", type}, {"peerId", peerId}});
    });
}

// Removes the phone for good, unlike disconnectPhone. If "phone-1" was the only one and leaves,
// the next to join is "phone-2".
void TestRelay::phoneLeaves(const std::string& code, const std::string& peerId) {
    core_->run([&] {
        TestRelayRoom* room = core_->room(code);
        if (room == nullptr || room->phones.erase(peerId) == 0) return;
        core_->send(*room, {{"type", "phoneLeft"}, {"peerId", peerId}});
    });
}

// Replaces the count instead of adding to it: 3 followed by 1 leaves one refusal, and 0 cancels
// what remains.
void TestRelay::rateLimitNextMessages(int count) {
    core_->run([&] { core_->rateLimited_ = count; });
}

// Affects only reactions to the controller's messages; events a test causes, such as joinPhone or
// phoneSends, still reach the controller.
void TestRelay::setAnswering(bool answering) {
    core_->run([&] { core_->answering_ = answering; });
}

void TestRelay::stop() {
    core_->run([&] { core_->stop(); });
}

void TestRelay::restart() {
    core_->run([&] { core_->restart(); });
}

}  // namespace vesk
