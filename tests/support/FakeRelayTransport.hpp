#pragma once

// A relay transport held in the test's hand, for the room client's machine
// where no network is wanted (fuzzing, orderings a live relay cannot force).
// Header-only and free of test frameworks, so that fuzz targets can use it.
// The test delivers every answer and socket callback itself; they run
// synchronously from that call, never from inside the client's own call.

#include "ControllerCore/Relay/RelayHTTPClient.hpp"
#include "ControllerCore/Relay/RelaySocket.hpp"
#include "support/TestingNamespace.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesk::testing {

class FakeRelayHTTPClient final : public RelayHTTPClient {
public:
    struct Post {
        QUrl url;
        Bytes body;
        Completion completion;
    };

    void post(const QUrl& url, Bytes body, Completion completion) override {
        posts.push_back({url, std::move(body), std::move(completion)});
    }

    // Answers the oldest unanswered post; false when none waits.
    bool answer(RelayHTTPResult result) {
        if (answered >= posts.size()) return false;
        const Completion completion = posts[answered++].completion;
        if (completion) completion(std::move(result));
        return true;
    }

    std::vector<Post> posts;
    std::size_t answered = 0;
};

class FakeRelaySocket final : public RelaySocket {
public:
    void setOnOpen(OpenHandler handler) override { onOpen = std::move(handler); }
    void setOnText(TextHandler handler) override { onText = std::move(handler); }
    void setOnClose(CloseHandler handler) override { onClose = std::move(handler); }
    void start() override { started = true; }
    void send(std::string text) override {
        if (!closed) sent.push_back(std::move(text));
    }
    void close() override { closed = true; }

    // The relay's side. Each does nothing once the socket is closed.
    void deliver(const std::string& text) {
        if (closed) return;
        if (!opened) {
            opened = true;
            if (const OpenHandler handler = onOpen) handler();
        }
        if (const TextHandler handler = onText) handler(text);
    }
    void fail(const RelaySocketClose& close) {
        if (closed) return;
        closed = true;
        if (const CloseHandler handler = onClose) handler(close);
    }

    QUrl url;
    std::string token;
    OpenHandler onOpen;
    TextHandler onText;
    CloseHandler onClose;
    bool started = false;
    bool opened = false;
    bool closed = false;
    std::vector<std::string> sent;
};

class FakeRelaySocketFactory final : public RelaySocketFactory {
public:
    std::shared_ptr<RelaySocket> makeSocket(const QUrl& url, const std::string& token) override {
        auto socket = std::make_shared<FakeRelaySocket>();
        socket->url = url;
        socket->token = token;
        sockets.push_back(socket);
        return socket;
    }

    // The newest socket, or null.
    std::shared_ptr<FakeRelaySocket> current() const { return sockets.empty() ? nullptr : sockets.back(); }

    std::vector<std::shared_ptr<FakeRelaySocket>> sockets;
};

}  // namespace vesk::testing
