// The engine's previews against a simulated phone over real loopback TCP: the
// engine dials, authorizes and adopts the phone's command link, the stream
// commands go out through it, the video connection is authorized by the real
// client, and real H.264 pictures are decoded by FFmpeg. Only discovery is
// faked: it reports the phone's advertisement.

#include "VideoMonitor/PhonePreviews.hpp"
#include "support/TestEngine.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include "ControllerCore/Engine/NearbyAuthorizationControllerMessage.hpp"
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "ControllerCore/Previews/ControllerCorePreviewsEngine.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "OperatorAuthorization/OperatorIdentityProviding.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedNearbyPhone.hpp"
#include "support/VideoTestClip.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Kind = RemoteStreamSession::State::Kind;

const PhoneID loopbackPhone{PhoneID::Route::lan, "phone-v"};

class LoopbackPreviewsClock final : public ControllerClock {
public:
    explicit LoopbackPreviewsClock(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ControllerInstant now() override { return ControllerInstant(scheduler_->now()); }

private:
    std::shared_ptr<ManualScheduler> scheduler_;
};

// Passes every authorization to the real client and, when asked, alters the
// grant it reports: an authorizer that hands back a grant for something else.
class GrantAlteringAuthorizer final : public VideoAuthorizing {
public:
    explicit GrantAlteringAuthorizer(std::shared_ptr<NearbyOperatorAuthorizationClient> client)
        : client_(std::move(client)) {}

    std::function<void(NearbyOperatorVideoAuthorizationGrant&)> alter;

private:
    void startVideoAuthorization(NearbyOperatorVideoAuthorizationRequest request,
                                 std::shared_ptr<NearbyAuthorizationTransport> transport,
                                 EventHandler onEvent) override {
        client_->VideoAuthorizing::authorizeVideo(
            std::move(request), std::move(transport),
            [alter = alter, onEvent = std::move(onEvent)](const NearbyOperatorVideoAuthorizationEvent& event) {
                NearbyOperatorVideoAuthorizationEvent passed = event;
                if (alter) {
                    if (auto* grant = std::get_if<NearbyOperatorVideoAuthorizationGrant>(&passed.finished.value)) {
                        alter(*grant);
                    }
                }
                onEvent(passed);
            });
    }

    const std::shared_ptr<NearbyOperatorAuthorizationClient> client_;
};

std::shared_ptr<const testing::VideoTestClip> loopbackClip() {
    static const auto clip = [] {
        auto encoded = testing::encodeVideoTestClip(VideoCodec::h264, 320, 240, 20, 10);
        return encoded ? std::make_shared<const testing::VideoTestClip>(std::move(*encoded)) : nullptr;
    }();
    return clip;
}

// The stream commands the phone received on one link, in order; the engine sends others of its own.
std::vector<WireCommandKind> commandsReceived(SimulatedNearbyPhone& phone, std::size_t link) {
    std::vector<WireCommandKind> kinds;
    for (const WireFrame& frame : phone.session(link).receivedFrames()) {
        const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
        if (!request) continue;
        const WireCommandKind kind = request->request.command.kind();
        if (kind == WireCommandKind::streamQuality || kind == WireCommandKind::streamStart ||
            kind == WireCommandKind::streamStop) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

class PhonePreviewsEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(loopbackClip(), nullptr) << "libx264 is missing";
        auto started = SimulatedNearbyPhone::start(
            {.profile = {.deviceId = "phone-v", .deviceName = "Phone V"}, .video = loopbackClip()});
        ASSERT_TRUE(started.has_value()) << started.error();
        phone = std::move(*started);
        engine = testing::makeTestEngine(engineClock, [this](ControllerCore::Parts& parts) {
            parts.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(1000)); };
            parts.discovery = discovery;
            parts.dialer =
                std::make_shared<NearbyLANDialer>(ControllerComposition::copyStandard().wireTables(), client);
            parts.videoAuthorizer = authorizer;
            parts.scheduler = std::make_shared<ManualScheduler>();
            parts.makePreviews =
                [this](const std::shared_ptr<ControllerCore>& core) -> std::shared_ptr<ControllerPreviews> {
                return PhonePreviews::make({
                    .engine = std::make_shared<ControllerCorePreviewsEngine>(core),
                    .videoSocketFactory = PhonePreviews::makeVideoConnection,
                    .failureText = [](const NearbyOperatorAuthorizationFailure& failure) {
                        return controllerMessage(failure);
                    },
                    .clock = std::make_shared<LoopbackPreviewsClock>(scheduler),
                    .scheduler = scheduler,
                    .decoderFactory = [] { return std::make_unique<VideoStreamDecoder>(); },
                });
            };
        });
        engine->start();
        // Made by the engine on first use, as the surface asks for them.
        previews = std::dynamic_pointer_cast<PhonePreviews>(engine->previews());
        ASSERT_NE(previews, nullptr);
        LANDiscoverySnapshot snapshot;
        snapshot.isBrowsing = true;
        snapshot.advertisements.push_back(phone->advertisement());
        discovery->handler(snapshot);
        ASSERT_TRUE(waitUntilLive()) << engine->lastError().value().value_or("");
    }
    void TearDown() override {
        if (previews) previews->stopAll();
        if (engine) engine->stop();
        for (int round = 0; round < 10; ++round) QCoreApplication::sendPostedEvents();
    }

    // The engine's ticks move on half a second at a time while the phone answers.
    bool waitWithTicks(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                if (condition()) return true;
                engineClock->set(engineClock->at.seconds() + 0.05);
                engine->tick();
                return condition();
            },
            20s);
    }
    bool waitUntilLive() {
        return waitWithTicks([&] { return engine->lanVideoRoute(loopbackPhone).has_value(); });
    }
    std::shared_ptr<RemoteStreamSession> session() { return previews->streamSession(loopbackPhone); }
    // The session's first connection attempt is due, then real I/O runs until pictures are decoded.
    bool waitForPictures(std::size_t packetsAfter = 0) {
        scheduler->advance(0.2);
        return waitUntil(
            [&] {
                return session()->state().value().kind == Kind::streaming && session()->latestFrame().value() &&
                       phone->videoPacketsSent() > packetsAfter;
            },
            15s);
    }

    const OperatorIdentity identity = testing::newTestOperator();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<NearbyOperatorAuthorizationClient> client = testing::testAuthorizationClient(identity);
    std::shared_ptr<GrantAlteringAuthorizer> authorizer = std::make_shared<GrantAlteringAuthorizer>(client);
    std::shared_ptr<testing::CountingControllerClock> engineClock = std::make_shared<testing::CountingControllerClock>();
    std::shared_ptr<testing::FakeLANDiscovery> discovery = std::make_shared<testing::FakeLANDiscovery>();
    std::unique_ptr<SimulatedNearbyPhone> phone;
    std::shared_ptr<ControllerCore> engine;
    std::shared_ptr<PhonePreviews> previews;
};

TEST_F(PhonePreviewsEngineTest, aStartedPreviewAsksForTheStreamAndShowsDecodedPictures) {
    previews->startPreview(loopbackPhone);
    ASSERT_TRUE(waitUntil([&] { return phone->session(0).isStreaming(); }, 5s));
    EXPECT_EQ(commandsReceived(*phone, 0),
              (std::vector<WireCommandKind>{WireCommandKind::streamQuality, WireCommandKind::streamStart}));
    EXPECT_EQ(phone->session(0).streamSettings(), (WireCommand::StreamQuality{540, 10, 35}));

    ASSERT_TRUE(waitForPictures()) << static_cast<int>(session()->state().value().kind);
    EXPECT_EQ(phone->videoConnectionCount(), 1u);
    EXPECT_TRUE(previews->errorsByPhone().value().empty());
    EXPECT_FALSE(session()->latestFrame().value()->isNull());

    previews->stopPreview(loopbackPhone);
    ASSERT_TRUE(waitUntil([&] { return !phone->session(0).isStreaming(); }, 5s));
    EXPECT_EQ(commandsReceived(*phone, 0).back(), WireCommandKind::streamStop);
    EXPECT_EQ(session()->state().value().kind, Kind::stopped);
    EXPECT_EQ(previews->attempt(loopbackPhone), nullptr);
}

TEST_F(PhonePreviewsEngineTest, aPreviewComesBackByItselfWhenThePhonesLinkDropsAndReturns) {
    previews->startPreview(loopbackPhone);
    ASSERT_TRUE(waitForPictures());

    phone->dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !engine->lanVideoRoute(loopbackPhone).has_value(); }, 5s));
    EXPECT_EQ(previews->sessions().existingSession("lan:phone-v"), nullptr);
    EXPECT_EQ(previews->monitoredPhones(), std::set<PhoneID>{loopbackPhone});

    // The engine dials the phone again; once its session is operable the preview resumes on its own.
    ASSERT_TRUE(waitUntilLive());
    EXPECT_EQ(previews->automaticResumes(loopbackPhone), 1);
    ASSERT_TRUE(waitUntil([&] { return phone->linkCount() == 2 && phone->session(1).isStreaming(); }, 5s));
    const std::size_t packetsBefore = phone->videoPacketsSent();
    ASSERT_TRUE(waitForPictures(packetsBefore));
    EXPECT_EQ(phone->videoConnectionCount(), 2u);
    // The successful connection ends the count of automatic resumes.
    EXPECT_EQ(previews->automaticResumes(loopbackPhone), 0);
}

TEST_F(PhonePreviewsEngineTest, aGrantForAnotherSessionOrAnotherAttemptIsNeverAdopted) {
    struct Case {
        const char* name;
        std::function<void(NearbyOperatorVideoAuthorizationGrant&)> alter;
    };
    const std::vector<Case> cases{
        {"another command session", [](auto& grant) { grant.commandSessionID = "session-0"; }},
        {"an earlier attempt", [](auto& grant) { grant.routeAttemptGeneration -= 1; }},
        {"the session's previous generation", [](auto& grant) { grant.commandSessionGeneration -= 1; }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        authorizer->alter = each.alter;
        const std::size_t connections = phone->videoConnectionCount();
        previews->startPreview(loopbackPhone);
        scheduler->advance(0.2);
        ASSERT_TRUE(waitUntil([&] { return previews->lastError().value().has_value(); }, 10s));
        EXPECT_EQ(previews->lastError().value(), PhonePreviews::grantMismatchSentence);
        EXPECT_EQ(previews->errorsByPhone().value().at(loopbackPhone), PhonePreviews::grantMismatchSentence);
        EXPECT_FALSE(previews->receiver(loopbackPhone)->authorizedStreamID().has_value());
        EXPECT_EQ(session()->state().value().kind, Kind::starting);
        // The controller hung up the video connection the phone had authorized.
        EXPECT_TRUE(waitUntil(
            [&] { return phone->videoConnectionCount() > connections && !phone->isVideoConnectionOpen(connections); },
            5s));
        previews->stopPreview(loopbackPhone);
    }
}

TEST_F(PhonePreviewsEngineTest, aPhoneThatBindsItsVideoToAnotherSessionIsRefusedByTheAuthorization) {
    ScriptedNearbyPhoneScript script;
    script.beforeSigning = [](NearbyAuthorizationFrame& frame) {
        if (auto* result = std::get_if<NearbyVideoAuthorizationResult>(&frame.record)) {
            result->outcome = NearbyVideoAuthorizationOutcome::accepted("session-1", 2);
        }
    };
    phone->server().setScript(NearbyAuthorizationSocketKind::video, script);
    previews->startPreview(loopbackPhone);
    scheduler->advance(0.2);
    ASSERT_TRUE(waitUntil([&] { return previews->lastError().value().has_value(); }, 10s));
    EXPECT_EQ(previews->lastError().value(), "The device sent an unsupported authorization message.");
    EXPECT_FALSE(previews->receiver(loopbackPhone)->authorizedStreamID().has_value());
}

}  // namespace
}  // namespace vesk
