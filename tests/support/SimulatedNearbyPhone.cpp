/*
 * Runs a whole phone behind the handshake server. The server hands each authorized socket to
 * adopt: a command socket gets its own wire session, with pump carrying bytes in and answers out,
 * while a video socket joins the list that serveVideo writes to. Whether video flows is worked out
 * afresh from the command sessions whenever serveVideo runs: after incoming command bytes, on a
 * new video connection and on each timer tick.
 */
#include "support/SimulatedNearbyPhone.hpp"

#include "ControllerCore/Nearby/AvahiServiceTable.hpp"
#include "Foundation/Uuid.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "support/FakeNetworkBrowserFactory.hpp"
#include "support/VideoPacketWriter.hpp"
#include "support/VideoTestClip.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

namespace {

constexpr std::chrono::seconds publishTimeout{20};
// The phone's sessions read cue ages and pong readings off a clock that stays at 0.
constexpr double phoneClock = 0;
// Ten pictures a second, as the phone's default stream settings ask.
constexpr int simulatedPictureInterval = 100;

P256SigningIdentity simulatedNearbyPhoneNewKey() {
    SystemTrustRandomness randomness;
    return P256SigningIdentity::generate(randomness).value();
}

}  // namespace

// The constructor is public for make_unique, but its tag type is private, which leads callers
// here. If listening or publishing fails, the phone is destroyed on return and only the message
// comes back.
Expected<std::unique_ptr<SimulatedNearbyPhone>, std::string> SimulatedNearbyPhone::start(
    SimulatedNearbyPhoneOptions options) {
    auto phone = std::make_unique<SimulatedNearbyPhone>(MadeByStart{}, std::move(options));
    if (auto error = phone->listenAndPublish()) return Unexpected(std::move(*error));
    return phone;
}

// The wire session made here is a throwaway: it yields the hello for the same profile and scene
// that the later sessions use. The instance name adds eight characters of a random UUID, so a
// device name "Desk" gives something like "Desk 1f0c9a3e".
SimulatedNearbyPhone::SimulatedNearbyPhone(MadeByStart, SimulatedNearbyPhoneOptions options)
    : options_(std::move(options)),
      instanceName_(options_.profile.deviceName + " " + Uuid::random().lowerText().substr(0, 8)),
      server_(SimulatedPhoneWireSession(options_.profile, options_.scene).hello(),
              options_.key ? *options_.key : simulatedNearbyPhoneNewKey()) {
    server_.setAuthorizedHandler(
        [this](ScriptedNearbyPhoneServer::Authorized authorized) { adopt(std::move(authorized)); });
    if (options_.video && !options_.video->frames.empty()) {
        videoTimer_.setInterval(simulatedPictureInterval);
        QObject::connect(&videoTimer_, &QTimer::timeout, &videoTimer_, [this] { serveVideo(true); });
        videoTimer_.start();
    }
}

SimulatedNearbyPhone::~SimulatedNearbyPhone() {
    // The sockets' signals point here; stop them before anything goes.
    videoTimer_.stop();
    for (const auto& link : links_) link->socket->disconnect();
    for (const auto& link : videoLinks_) link->socket->disconnect();
}

std::optional<std::string> SimulatedNearbyPhone::listenAndPublish() {
    // Listening comes first because the advertisement carries the ports the system picked.
    if (!server_.listen()) return "the phone could not listen on the loopback interface";
    if (!options_.advertise) return std::nullopt;
    advertiser_ = std::make_unique<SimulatedPhoneAdvertiser>();
    advertiser_->publish({.instanceName = instanceName_,
                          .port = commandEndpoint().port,
                          .txt = txt().entries(),
                          .address = commandEndpoint().host});
    if (!advertiser_->waitUntilEstablished(publishTimeout)) {
        return "the phone could not be published: " + advertiser_->lastError().value_or("timed out");
    }
    return std::nullopt;
}

SimulatedPhoneTXT SimulatedNearbyPhone::txt() const {
    return {.deviceId = options_.profile.deviceId,
            .displayName = options_.profile.deviceName,
            .videoPort = std::to_string(videoEndpoint().port),
            .sceneTransferPort = "",
            .protocolVersion = std::to_string(options_.profile.protocolVersion)};
}

LANAdvertisement SimulatedNearbyPhone::advertisement(NearbyRouteLane lane) const {
    const TXTEntries entries = txt().entries();
    const std::vector<std::string_view> views(entries.begin(), entries.end());
    return LANAdvertisement::fromBrowseResult(
        serviceResult(instanceName_, txtRecordFromEntries(views), commandEndpoint()), lane);
}

void SimulatedNearbyPhone::adopt(ScriptedNearbyPhoneServer::Authorized authorized) {
    if (authorized.socketKind == NearbyAuthorizationSocketKind::video) return adoptVideo(std::move(authorized.socket));
    links_.push_back(std::make_unique<Link>(
        Link{std::move(authorized.socket), SimulatedPhoneWireSession(options_.profile, options_.scene)}));
    Link& link = *links_.back();
    // The server already wrote this session's hello with its accepted result;
    // the session only has to count it as said.
    link.session.open();

    QTcpSocket* socket = link.socket.get();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, &link] {
        const QByteArray chunk = link.socket->readAll();
        pump(link, Bytes(chunk.begin(), chunk.end()));
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [&link] { link.open = false; });
    // Stream order matters: first what the server had already read, then what has reached the
    // socket since, for which no further readyRead may come.
    pump(link, authorized.bytesAfterHandshake);
    const QByteArray waiting = socket->readAll();
    pump(link, Bytes(waiting.begin(), waiting.end()));
}

void SimulatedNearbyPhone::pump(Link& link, ByteView bytes) {
    if (bytes.empty() || !link.open) return;
    // One chunk may complete several frames or none, so the new ones are found by count: with 3
    // frames before and 5 after, frameRead is told of indexes 3 and 4.
    const std::size_t readBefore = link.session.receivedFrames().size();
    const Bytes answer = link.session.receive(bytes, phoneClock);
    if (options_.frameRead) {
        const std::vector<WireFrame>& read = link.session.receivedFrames();
        for (std::size_t index = readBefore; index < read.size(); ++index) options_.frameRead(read[index]);
    }
    if (!answer.empty()) {
        link.socket->write(reinterpret_cast<const char*>(answer.data()), static_cast<qint64>(answer.size()));
    }
    // A phone that finds the controller breaking the protocol hangs up.
    if (link.session.phase() == SimulatedPhoneWireSession::Phase::closed) link.socket->disconnectFromHost();
    // The bytes may have started or stopped a stream, so video follows at once instead of at the
    // next tick. Passing false keeps links that are already sending from getting an extra picture.
    serveVideo(false);
}

void SimulatedNearbyPhone::adoptVideo(std::unique_ptr<QTcpSocket> socket) {
    videoLinks_.push_back(std::make_unique<VideoLink>(VideoLink{std::move(socket)}));
    VideoLink& link = *videoLinks_.back();
    QObject::connect(link.socket.get(), &QTcpSocket::disconnected, link.socket.get(), [&link] { link.open = false; });
    // The controller writes nothing after its proof; whatever comes is dropped.
    QObject::connect(link.socket.get(), &QTcpSocket::readyRead, link.socket.get(), [&link] { link.socket->readAll(); });
    serveVideo(false);
}

bool SimulatedNearbyPhone::isStreaming() const {
    for (const auto& link : links_) {
        // A link that closed without a streamStop no longer counts, so video ends by the next tick
        // unless another link is streaming.
        if (link->open && link->session.isStreaming()) return true;
    }
    return false;
}

void SimulatedNearbyPhone::serveVideo(bool nextPicture) {
    if (!options_.video || options_.video->frames.empty()) return;
    const testing::VideoTestClip& clip = *options_.video;
    const bool streaming = isStreaming();
    for (const auto& each : videoLinks_) {
        VideoLink& link = *each;
        if (!link.open || !streaming) {
            // Clearing this makes the next start send the configuration again and restart the
            // clip.
            link.sending = false;
            continue;
        }
        if (!link.sending) {
            // Every start begins with the configuration and a keyframe.
            link.sending = true;
            link.nextFrame = 0;
            // The first picture follows below even when nextPicture is false, so a start writes
            // two packets.
            write(link, testing::configPacketBytes(clip.config()));
        } else if (!nextPicture) {
            continue;
        }
        // Works on a copy, as the clip is const. Sequence numbers come from one counter for the
        // whole phone and keep rising when the clip loops: two links started together on a new
        // phone get 0 and 1, then 2 and 3 on the next tick.
        VideoFramePacket frame = clip.frames[link.nextFrame];
        frame.sequenceNumber = videoSequence_++;
        link.nextFrame = (link.nextFrame + 1) % clip.frames.size();
        write(link, testing::framePacketBytes(frame));
    }
}

void SimulatedNearbyPhone::write(VideoLink& link, const Bytes& bytes) {
    link.socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Counts configuration packets as well as pictures, when they are handed to the socket rather
    // than when they arrive.
    ++videoPacketsSent_;
}

// Links stay in their lists and are marked closed by their disconnected signal, so counts and
// indexes remain valid. Connections still in the handshake belong to the server and are left
// alone.
void SimulatedNearbyPhone::dropConnections() {
    for (const auto& link : links_) {
        if (link->open) link->socket->disconnectFromHost();
    }
    for (const auto& link : videoLinks_) {
        if (link->open) link->socket->disconnectFromHost();
    }
}

}  // namespace vesk
