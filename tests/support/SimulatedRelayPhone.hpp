#pragma once

#include "OperatorTrust/P256SigningIdentity.hpp"
#include "support/SimulatedPhoneWireSession.hpp"
#include "support/TestRelay.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// A phone that joins a room of the test relay and speaks the operator wire
// through it: the frames the controller relayed to it go through a
// SimulatedPhoneWireSession, whose answers the relay hands back to the
// controller. The relay keeps the phone; this object only reads what the
// controller sent it and answers, when the test pumps it.
//
// With a device key, the phone's hello carries its device proof for the room,
// made once it knows its own seat; without one it proves no identity. A
// controller's hello after the first opens a new session, as a reopened seat
// is a new link to the phone.
class SimulatedRelayPhone {
public:
    struct Options {
        // The hello names the phone's seat; profile.deviceId is the device id its proof claims.
        SimulatedPhoneProfile profile{};
        std::optional<SimulatedPhoneScene> scene = std::nullopt;
        // Signs the device proof as profile.deviceId.
        std::optional<P256SigningIdentity> deviceKey = std::nullopt;
    };

    // Joins the room at once: the controller sees a join request.
    SimulatedRelayPhone(TestRelay& relay, std::string code, std::string controllerPeerID, Options options);

    const std::string& peerID() const { return peerID_; }
    // Answers every frame the controller relayed since the last pump, with
    // the phone's clock at `now` seconds; the number of frames taken.
    std::size_t pump(double now);
    // The current session.
    const SimulatedPhoneWireSession& session() const { return *session_; }
    std::size_t sessionCount() const { return sessionCount_; }

private:
    static SimulatedPhoneProfile provenProfile(Options options, const std::string& code,
                                               const std::string& controllerPeerID, const std::string& peerID);

    TestRelay& relay_;
    const std::string code_;
    const std::string peerID_;
    const SimulatedPhoneProfile profile_;
    const std::optional<SimulatedPhoneScene> scene_;
    std::unique_ptr<SimulatedPhoneWireSession> session_;
    std::size_t sessionCount_ = 1;
    std::size_t framesTaken_ = 0;
};

}  // namespace vesk
