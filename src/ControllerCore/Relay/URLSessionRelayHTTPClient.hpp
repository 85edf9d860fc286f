#pragma once

#include "ControllerCore/Relay/RelayHTTPClient.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace vesk {

class RelayNetworkThread;

// The live RelayHTTPClient: Boost.Beast over Asio and OpenSSL on a network
// thread of its own, started at the first post. No cache and no cookies:
// every post goes to the network and leaves nothing behind. Lives on the Qt
// main thread, where the completions run.
//
// TLS verifies the relay's certificate chain against the system's CA store
// (and the certificates of extraCAFile, a PEM file, when one is given: tests
// trust their own CA that way) and its host name. A post over plain http to a
// host other than a loopback address is refused without being sent, and so is
// a redirect there: a redirect (307 or 308, which keep the post as it is) is
// followed only to an address the first one could have been, at most five
// times; any other status is the answer.
//
// A post has 15 seconds, from the call to the whole answer, redirects
// included: a relay that drips its answer cannot hold it longer. The answer's
// header section (status line, fields and the blank line after them) and its
// body may each be 64 KiB at most; a larger one is refused as it arrives,
// never buffered whole. Bodies
// are never logged: a claim answer holds the room's bearer token.
//
// Letting go of the client drops the completions of posts still running.
class URLSessionRelayHTTPClient final : public RelayHTTPClient {
public:
    static constexpr double timeoutSeconds = 15;
    static constexpr std::size_t maxAnswerBytes = 64 * 1024;
    static constexpr std::size_t maxHeaderBytes = 64 * 1024;
    static constexpr int maxRedirects = 5;

    // The scheduler times the posts; none: the Qt main thread's.
    explicit URLSessionRelayHTTPClient(std::string extraCAFile = {}, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~URLSessionRelayHTTPClient() override;
    URLSessionRelayHTTPClient(const URLSessionRelayHTTPClient&) = delete;
    URLSessionRelayHTTPClient& operator=(const URLSessionRelayHTTPClient&) = delete;

    void post(const QUrl& url, Bytes body, Completion completion) override;

private:
    class Post;

    const std::string extraCAFile_;
    const std::shared_ptr<Scheduler> scheduler_;
    // The posts still running, until their completion.
    std::map<const Post*, std::shared_ptr<Post>> posts_;
    std::shared_ptr<RelayNetworkThread> network_;
};

}  // namespace vesk
