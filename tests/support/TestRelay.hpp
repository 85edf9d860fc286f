#pragma once

#include "ControllerCore/Relay/RelayClaim.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// An internet relay for tests, on Boost.Beast: it listens on a loopback port,
// plain or with TLS, and runs on a thread of its own. Every call below is
// carried out on that thread before it returns, so a test reads what the relay
// saw without racing it; the controller's side is awaited with waitUntil.
//
// It speaks the relay's protocol: POST /claim makes a room and answers 201
// with {"code","peerId","token"}; GET /room?code=<code> with "Authorization:
// Bearer <token>" upgrades to the room's controller socket (unknown code: 404,
// wrong token: 401), which is greeted with "connected" and its seats. Phones
// live inside the relay: they join a room by code, wait for the operator's
// approve or reject, and then exchange relayed frames with the controller.
class TestRelay {
public:
    struct TLS {
        std::string certificateFile;
        std::string keyFile;
    };
    // A scripted HTTP answer in place of the relay's own.
    struct Answer {
        int status = 201;
        std::string body;
        std::optional<std::string> retryAfter;
    };
    // What the relay knows of one phone.
    struct Phone {
        std::string peerId;
        bool approved = false;
        bool denied = false;
        bool released = false;
        bool connected = true;
        // The frame bodies the controller relayed to it, in order.
        std::vector<std::string> frames;
    };

    // Listens on 127.0.0.1 at the port, or at one the system picks. A fixed
    // port is for a relay that a built application must find (its built-in
    // relay address), inside a private network namespace where no other run
    // can hold it.
    explicit TestRelay(std::optional<TLS> tls = std::nullopt, std::uint16_t port = 0);
    ~TestRelay();
    TestRelay(const TestRelay&) = delete;
    TestRelay& operator=(const TestRelay&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>", or with TLS "https://<host>:<port>".
    std::string baseURL(const std::string& host = "127.0.0.1") const;

    // Claims. Scripted answers are used up in order, one per claim.
    void scriptClaimAnswer(Answer answer);
    // A room made as a claim would make it, without a request.
    RelayClaim openRoom();
    int claimCount() const;
    // Every room made so far, ended ones included: what the controller was handed for each.
    std::vector<RelayClaim> rooms() const;
    // The body and content type of the last claim request.
    std::string lastClaimBody() const;
    std::string lastClaimContentType() const;

    // Room socket upgrades. A scripted refusal answers the next upgrade.
    void scriptUpgradeRefusal(Answer answer);
    int upgradeCount() const;
    // Every "Authorization" value of the last upgrade request.
    std::vector<std::string> lastUpgradeAuthorizations() const;

    // The room exists and has not been ended.
    bool roomIsOpen(const std::string& code) const;
    // The controller's socket of a room.
    bool controllerConnected(const std::string& code) const;
    // The texts the controller sent, in order.
    std::vector<std::string> controllerMessages(const std::string& code) const;
    void sendToController(const std::string& code, const std::string& text);
    // The text `times` times in a row, each written once the last has left:
    // the relay holds one copy, however many it sends.
    void floodController(const std::string& code, const std::string& text, int times);
    void sendBinaryToController(const std::string& code, const std::string& bytes);
    // A close frame with the code and reason.
    void closeController(const std::string& code, int closeCode, const std::string& reason);
    // The TCP connection dropped, with no close frame.
    void dropController(const std::string& code);

    // Phones. joinPhone asks the controller for approval and gives the phone's peer id.
    std::string joinPhone(const std::string& code);
    std::optional<Phone> phone(const std::string& code, const std::string& peerId) const;
    // A frame body from an approved phone, relayed to the controller.
    void phoneSends(const std::string& code, const std::string& peerId, const std::string& frame);
    void disconnectPhone(const std::string& code, const std::string& peerId);
    void reconnectPhone(const std::string& code, const std::string& peerId);
    void phoneLeaves(const std::string& code, const std::string& peerId);

    // The next `count` controller messages are refused with "rate_limited".
    void rateLimitNextMessages(int count);

    // A relay that stops answering: controller messages are still recorded,
    // but none is acted on (no acknowledgements, confirmations or ends).
    // Sockets still open and are still greeted with "connected".
    void setAnswering(bool answering);

    // Kills the relay: it stops listening and drops every controller socket,
    // keeping its rooms and phones. restart listens again on the same port.
    void stop();
    void restart();

    // The relay's thread and state, inside TestRelay.cpp.
    class Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace vesk
