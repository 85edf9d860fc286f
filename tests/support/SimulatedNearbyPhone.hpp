#pragma once

#include "ControllerCore/Nearby/LANAdvertisement.hpp"
#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "Foundation/Expected.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "support/ScriptedNearbyPhoneServer.hpp"
#include "support/SimulatedPhoneAdvertiser.hpp"
#include "support/SimulatedPhoneWireSession.hpp"
#include "support/TestingNamespace.hpp"

#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

namespace testing {
struct VideoTestClip;
}  // namespace testing

struct SimulatedNearbyPhoneOptions {
    // Who the phone says it is, in its TXT record, its handshake and its hello.
    SimulatedPhoneProfile profile{};
    std::optional<SimulatedPhoneScene> scene = std::nullopt;
    // Publish the phone through the test's private Avahi daemon (with-avahi.sh).
    bool advertise = false;
    // The phone's key; a new one when absent. A restarted phone passes the key it had.
    std::optional<P256SigningIdentity> key = std::nullopt;
    // Streamed, looped, on every authorized video connection while a wire
    // session of the phone is streaming. Without one, video connections stay silent.
    std::shared_ptr<const testing::VideoTestClip> video = nullptr;
    // Told of every frame the phone read from the controller, as soon as it was
    // read, before its answer goes out: a benchmark times arrivals with it.
    std::function<void(const WireFrame&)> frameRead = nullptr;
};

// A whole nearby phone for tests, over real loopback TCP: the handshake of a
// ScriptedNearbyPhoneServer, then, on every command connection it authorized,
// a SimulatedPhoneWireSession of its own that the phone's sockets are pumped
// through. Its hello goes out with the accepted result, so it is the first
// frame the controller reads. Optionally published through Avahi with its real
// command port, video port and device id.
//
// The phone's clock, which its sessions read for cue ages and pong readings,
// stays at 0. Authorized video connections are held open and left unread; with
// a clip, each one gets the clip's configuration packet and then a picture
// every 100 ms, in a loop, from a streamStart on any of the phone's links
// until a streamStop. Lives on the Qt main thread; tests wait with waitUntil.
class SimulatedNearbyPhone {
    struct MadeByStart {
        explicit MadeByStart() = default;
    };

public:
    // Listening, and published when asked, or why it could not be.
    static Expected<std::unique_ptr<SimulatedNearbyPhone>, std::string> start(SimulatedNearbyPhoneOptions options = {});

    SimulatedNearbyPhone(MadeByStart, SimulatedNearbyPhoneOptions options);
    ~SimulatedNearbyPhone();
    SimulatedNearbyPhone(const SimulatedNearbyPhone&) = delete;
    SimulatedNearbyPhone& operator=(const SimulatedNearbyPhone&) = delete;

    const std::string& deviceID() const { return options_.profile.deviceId; }
    const Bytes& publicKey() { return server_.phone().publicKey(); }
    LANHostPortEndpoint commandEndpoint() const { return server_.commandEndpoint(); }
    LANHostPortEndpoint videoEndpoint() const { return server_.videoEndpoint(); }
    SimulatedPhoneTXT txt() const;
    // The phone as discovery reports it on a lane, for tests that run without
    // Avahi: its service at the command endpoint, with its TXT record.
    LANAdvertisement advertisement(NearbyRouteLane lane = NearbyRouteLane::lanRestricted) const;

    // The handshake side: scripts, conduct and what each connection did.
    ScriptedNearbyPhoneServer& server() { return server_; }

    // One wire session per authorized command connection, in order.
    std::size_t linkCount() const { return links_.size(); }
    SimulatedPhoneWireSession& session(std::size_t index) { return links_.at(index)->session; }
    // Until either end closed the connection.
    bool isLinkOpen(std::size_t index) const { return links_.at(index)->open; }

    // Authorized video connections so far, and the video packets written on them.
    std::size_t videoConnectionCount() const { return videoLinks_.size(); }
    std::size_t videoPacketsSent() const { return videoPacketsSent_; }
    // Until either end closed the connection.
    bool isVideoConnectionOpen(std::size_t index) const { return videoLinks_.at(index)->open; }
    // The phone hangs up every command and video connection it holds.
    void dropConnections();

private:
    struct Link {
        std::unique_ptr<QTcpSocket> socket;
        SimulatedPhoneWireSession session;
        bool open = true;
    };

    struct VideoLink {
        std::unique_ptr<QTcpSocket> socket;
        bool open = true;
        bool sending = false;
        std::size_t nextFrame = 0;
    };

    std::optional<std::string> listenAndPublish();
    void adopt(ScriptedNearbyPhoneServer::Authorized authorized);
    void adoptVideo(std::unique_ptr<QTcpSocket> socket);
    void pump(Link& link, ByteView bytes);
    bool isStreaming() const;
    // Starts and stops each video connection with the streaming flag; one picture each while it streams.
    void serveVideo(bool nextPicture);
    void write(VideoLink& link, const Bytes& bytes);

    const SimulatedNearbyPhoneOptions options_;
    // The DNS-SD instance name, unique per phone, also when not published.
    const std::string instanceName_;
    ScriptedNearbyPhoneServer server_;
    std::unique_ptr<SimulatedPhoneAdvertiser> advertiser_;
    std::vector<std::unique_ptr<Link>> links_;
    std::vector<std::unique_ptr<VideoLink>> videoLinks_;
    QTimer videoTimer_;
    std::uint64_t videoSequence_ = 0;
    std::size_t videoPacketsSent_ = 0;
};

}  // namespace vesk
