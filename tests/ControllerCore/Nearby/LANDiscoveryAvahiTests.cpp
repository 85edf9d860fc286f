#include "ControllerCore/Nearby/BonjourLANDiscovery.hpp"
#include "ControllerCore/Nearby/LANSceneDiscovery.hpp"
#include "ControllerCore/Nearby/NetworkBrowserFactoryImpl.hpp"
#include "Foundation/Uuid.hpp"
#include "support/AvahiTestDaemon.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedPhoneAdvertiser.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace vesk {
namespace {

constexpr std::chrono::seconds discoveryTimeout{20};

// Live browsers, counted per lane.
class CountingBrowserFactory final : public NetworkBrowserFactory {
public:
    std::unique_ptr<NetworkBrowser> makeBrowser(const NetworkBrowseDescriptor& descriptor,
                                                const NetworkBrowserParameters& parameters) override {
        ++(parameters.includePeerToPeer ? peerCapable : lanRestricted);
        return live_.makeBrowser(descriptor, parameters);
    }

    int lanRestricted = 0;
    int peerCapable = 0;

private:
    NetworkBrowserFactoryImpl live_;
};

const LANAdvertisement* find(const LANDiscoverySnapshot& snapshot, const std::string& deviceID, NearbyRouteLane lane) {
    for (const auto& advertisement : snapshot.advertisements) {
        if (advertisement.deviceID() == deviceID && advertisement.lane == lane) return &advertisement;
    }
    return nullptr;
}

bool listedOnBothLanes(const LANDiscoverySnapshot& snapshot, const std::string& deviceID) {
    return find(snapshot, deviceID, NearbyRouteLane::lanRestricted) &&
           find(snapshot, deviceID, NearbyRouteLane::peerCapable);
}

// Instance names are unique per run so that nothing left over can answer.
std::string uniqueName(const std::string& base) {
    return base + " " + Uuid::random().lowerText().substr(0, 6);
}

// A phone elsewhere on the network as the daemon hears it: unsolicited mDNS
// responses with its PTR, SRV, TXT and address records, written byte by byte so
// that the TXT entries stand on the wire exactly as given. The address is the
// loopback one; the daemon takes the response from the mDNS port on loopback.
bool announceFromTheNetwork(const std::string& instanceName, const std::string& host, std::uint16_t port,
                            const TXTEntries& txt) {
    using Bytes = std::string;
    const auto name = [](const std::vector<std::string>& labels) {
        Bytes out;
        for (const std::string& label : labels) out += static_cast<char>(label.size()) + label;
        return out + '\0';
    };
    const auto u16 = [](unsigned value) { return Bytes{static_cast<char>(value >> 8), static_cast<char>(value & 0xff)}; };
    const auto record = [&](const Bytes& owner, unsigned type, unsigned recordClass, const Bytes& data) {
        return owner + u16(type) + u16(recordClass) + u16(0) + u16(120) + u16(static_cast<unsigned>(data.size())) + data;
    };
    const Bytes service = name({"_trellimond", "_tcp", "local"});
    const Bytes instance = name({instanceName, "_trellimond", "_tcp", "local"});
    const Bytes target = name({host, "local"});
    Bytes txtData;
    for (const std::string& entry : txt) txtData += static_cast<char>(entry.size()) + entry;
    constexpr unsigned ptr = 12, srv = 33, txtType = 16, a = 1, shared = 1, unique = 0x8001;
    const Bytes packet = u16(0) + u16(0x8400) + u16(0) + u16(4) + u16(0) + u16(0) +
                         record(service, ptr, shared, instance) +
                         record(instance, srv, unique, u16(0) + u16(0) + u16(port) + target) +
                         record(instance, txtType, unique, txtData) +
                         record(target, a, unique, Bytes{127, 0, 0, 1});

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    const unsigned char ttl = 255;
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(5353);
    from.sin_addr = loopback;
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(5353);
    inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
    bool sent = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
                ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback) == 0 &&
                ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
                ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
    // The daemon caches what it hears whether or not anyone browses yet, and loopback loses nothing: once is enough.
    sent = sent && ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                            sizeof group) == static_cast<ssize_t>(packet.size());
    ::close(fd);
    return sent;
}

// A program left running until the end of the scope. Started with
// posix_spawn rather than QProcess, whose way of forking breaks
// ThreadSanitizer's runtime in a process with threads.
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() { stop(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class LANDiscoveryAvahiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AvahiTestDaemon::available()) << "run this through tests/support/with-avahi.sh";
    }
};

TEST_F(LANDiscoveryAvahiTest, FindsAPublishedPhoneOnBothLanesFollowsItsTXTAndLosesItWhenWithdrawn) {
    BonjourLANDiscovery discovery;
    LANDiscoverySnapshot latest;
    discovery.setOnSnapshot([&](const LANDiscoverySnapshot& snapshot) { latest = snapshot; });
    LANSceneDiscovery sceneDiscovery;
    LANDiscoverySnapshot sceneLatest;
    sceneDiscovery.setOnSnapshot([&](const LANDiscoverySnapshot& snapshot) { sceneLatest = snapshot; });
    discovery.start();
    sceneDiscovery.start();

    const std::string instanceName = uniqueName("Hero Phone");
    SimulatedPhoneTXT txt{
        .deviceId = "phone-7", .displayName = "Hero Phone", .videoPort = " 5001 ", .sceneTransferPort = "+5002"};
    SimulatedPhoneAdvertiser phone;
    phone.publish({.instanceName = instanceName, .port = 5000, .txt = txt.entries()});
    // A service that does not say which device it is.
    SimulatedPhoneAdvertiser anonymous;
    anonymous.publish({.instanceName = uniqueName("Anonymous"), .port = 5100, .txt = {"displayName=Nobody"}});
    ASSERT_TRUE(phone.waitUntilEstablished(discoveryTimeout)) << phone.lastError().value_or("timed out");
    ASSERT_TRUE(anonymous.waitUntilEstablished(discoveryTimeout)) << anonymous.lastError().value_or("timed out");

    ASSERT_TRUE(waitUntil(
        [&] {
            return listedOnBothLanes(latest, "phone-7") && latest.advertisements.size() == 4 &&
                   sceneLatest.advertisements.size() == 1;
        },
        discoveryTimeout))
        << latest.advertisements.size() << " advertisements";
    EXPECT_TRUE(latest.isBrowsing);
    EXPECT_EQ(latest.failure, std::nullopt);

    const LANAdvertisement& found = *find(latest, "phone-7", NearbyRouteLane::lanRestricted);
    EXPECT_EQ(found.displayName, "Hero Phone");
    EXPECT_EQ(found.videoPort(), 5001);
    EXPECT_EQ(found.sceneTransferPort(), 5002);
    EXPECT_EQ(found.protocolVersion(), 1);
    EXPECT_TRUE(found.supportsAuthProtocol());
    EXPECT_EQ(found.serviceName, instanceName + "._trellimond._tcp.local");
    EXPECT_EQ(found.endpoint,
              LANEndpoint(LANServiceEndpoint{instanceName, "_trellimond._tcp", "local", {{"127.0.0.1", 5000}}}));
    EXPECT_EQ(sceneLatest.advertisements[0].deviceID(), "phone-7");

    // A phone renamed while running changes its TXT record in place.
    txt.displayName = "Renamed Phone";
    phone.updateTXT(txt.entries());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* restricted = find(latest, "phone-7", NearbyRouteLane::lanRestricted);
            const auto* peer = find(latest, "phone-7", NearbyRouteLane::peerCapable);
            return restricted && peer && restricted->displayName == "Renamed Phone" &&
                   peer->displayName == "Renamed Phone";
        },
        discoveryTimeout));

    phone.withdraw();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !find(latest, "phone-7", NearbyRouteLane::lanRestricted) &&
                   !find(latest, "phone-7", NearbyRouteLane::peerCapable) && sceneLatest.advertisements.empty();
        },
        discoveryTimeout));
    EXPECT_EQ(latest.advertisements.size(), 2u) << "the anonymous service stays";
}

// TXT entries go on the wire in the order they are listed, and of a key given twice the first counts (DNS-SD ignores
// the repeats). A phone heard off the network, whose record is written here byte by byte, pins the wire order; Avahi's
// own publisher and the advertiser of the tests must agree with it.
TEST_F(LANDiscoveryAvahiTest, TakesTheFirstOfARepeatedTXTKeyFromTheWireTheAdvertiserAndAvahisOwnPublisher) {
    BonjourLANDiscovery discovery;
    LANDiscoverySnapshot latest;
    discovery.setOnSnapshot([&](const LANDiscoverySnapshot& snapshot) { latest = snapshot; });
    discovery.start();

    SimulatedPhoneAdvertiser phone;
    phone.publish({.instanceName = uniqueName("Twice"),
                   .port = 5400,
                   .txt = {"deviceId=phone-first", "displayName=First Name", "deviceId=phone-second",
                           "displayName=Second Name"}});
    ASSERT_TRUE(phone.waitUntilEstablished(discoveryTimeout)) << phone.lastError().value_or("timed out");

    // The daemon publishes no address of its own on the loopback interface, so the reference service points at a
    // host name whose address a second publisher gives.
    const std::string referenceHost = "vesk-reference-" + Uuid::random().lowerText().substr(0, 6) + ".local";
    BackgroundProgram referenceAddress({"avahi-publish", "--address", "--no-reverse", referenceHost, "127.0.0.1"});
    ASSERT_TRUE(referenceAddress.started());
    BackgroundProgram reference({"avahi-publish", "--service", "--host", referenceHost, uniqueName("Reference"),
                                 "_trellimond._tcp", "5500", "deviceId=reference-first", "displayName=First Name",
                                 "deviceId=reference-second", "displayName=Second Name"});
    ASSERT_TRUE(reference.started());

    // Keys and values with bytes that are no text ahead of clean repeats: the first occurrence still counts, so the
    // name falls back to the instance name.
    const std::string wireName = uniqueName("Wire");
    ASSERT_TRUE(announceFromTheNetwork(wireName, "vesk-wire-" + Uuid::random().lowerText().substr(0, 6), 5600,
                                       {"deviceId=wire-first", "de\x84\x96" "ceId=wire-invalid", "displayName=caf\xc3",
                                        "deviceId=wire-second", "displayName=Second Name"}));

    const auto listed = [&](const std::string& deviceID) {
        return find(latest, deviceID, NearbyRouteLane::lanRestricted) != nullptr;
    };
    const bool allFound = waitUntil(
        [&] {
            return (listed("phone-first") || listed("phone-second")) &&
                   (listed("reference-first") || listed("reference-second")) &&
                   (listed("wire-first") || listed("wire-second"));
        },
        discoveryTimeout);
    reference.stop();
    referenceAddress.stop();
    ASSERT_TRUE(allFound);
    ASSERT_TRUE(listed("wire-first")) << "the discovery reads the record out of order";
    EXPECT_TRUE(listed("reference-first")) << "Avahi's publisher and the wire disagree";
    EXPECT_TRUE(listed("phone-first")) << "the advertiser publishes out of order";
    for (const auto& advertisement : latest.advertisements) {
        if (advertisement.deviceID() == "wire-first") {
            EXPECT_EQ(advertisement.displayName, wireName);
            EXPECT_EQ(advertisement.record.size(), 1u);
        } else {
            EXPECT_EQ(advertisement.displayName, "First Name");
        }
    }
}

TEST_F(LANDiscoveryAvahiTest, ShowsTheDaemonGoingAwayRestartsAndRecoversWhenItIsBack) {
    auto factory = std::make_shared<CountingBrowserFactory>();
    BonjourLANDiscovery discovery(std::string(LANServiceType::name), factory);
    LANDiscoverySnapshot latest;
    discovery.setOnSnapshot([&](const LANDiscoverySnapshot& snapshot) { latest = snapshot; });
    discovery.start();

    SimulatedPhoneAdvertiser phone;
    phone.publish({.instanceName = uniqueName("Stand-in"),
                   .port = 5200,
                   .txt = SimulatedPhoneTXT{.deviceId = "phone-9", .displayName = "Stand-in"}.entries()});
    ASSERT_TRUE(waitUntil([&] { return latest.isBrowsing && listedOnBothLanes(latest, "phone-9"); }, discoveryTimeout));

    ASSERT_TRUE(AvahiTestDaemon::stop());
    ASSERT_TRUE(waitUntil([&] { return latest.failure.has_value(); }, discoveryTimeout));
    EXPECT_EQ(latest.failure, "Device discovery failed: Daemon connection failed");
    EXPECT_FALSE(latest.isBrowsing);
    EXPECT_TRUE(find(latest, "phone-9", NearbyRouteLane::lanRestricted)) << "one failure keeps the last results";

    // Both lanes come back after their first back-off and wait for the daemon.
    ASSERT_TRUE(waitUntil([&] { return factory->lanRestricted == 2 && factory->peerCapable == 2; }, discoveryTimeout));

    // The advertiser publishes again by itself once the daemon is back.
    ASSERT_TRUE(AvahiTestDaemon::start());
    ASSERT_TRUE(waitUntil([&] { return latest.isBrowsing && !latest.failure && listedOnBothLanes(latest, "phone-9"); },
                          discoveryTimeout));
    // Waiting for the daemon is not a failure: nothing was restarted again.
    EXPECT_EQ(factory->lanRestricted, 2);
    EXPECT_EQ(factory->peerCapable, 2);
}

TEST_F(LANDiscoveryAvahiTest, APhoneThatLeftWhileTheDaemonWasAwayIsNotListedOnceItIsBack) {
    BonjourLANDiscovery discovery;
    LANDiscoverySnapshot latest;
    discovery.setOnSnapshot([&](const LANDiscoverySnapshot& snapshot) { latest = snapshot; });
    discovery.start();

    SimulatedPhoneAdvertiser phone;
    phone.publish({.instanceName = uniqueName("Leaving"),
                   .port = 5300,
                   .txt = SimulatedPhoneTXT{.deviceId = "phone-10", .displayName = "Leaving"}.entries()});
    ASSERT_TRUE(waitUntil([&] { return listedOnBothLanes(latest, "phone-10"); }, discoveryTimeout));

    ASSERT_TRUE(AvahiTestDaemon::stop());
    phone.withdraw();
    ASSERT_TRUE(waitUntil([&] { return latest.failure.has_value(); }, discoveryTimeout));
    ASSERT_TRUE(AvahiTestDaemon::start());

    // The restarted lanes find nothing, and say so.
    ASSERT_TRUE(waitUntil([&] { return latest.isBrowsing && !latest.failure && latest.advertisements.empty(); },
                          discoveryTimeout))
        << latest.advertisements.size() << " advertisements";
}

}  // namespace
}  // namespace vesk
