#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace vesk {

// TXT entries in the order they are published. An entry without '=' is a key
// without a value.
using TXTEntries = std::vector<std::string>;

// The TXT record of a current phone. Leave a field empty to publish it empty;
// use `entries` and edit the list to leave a key out or add odd ones.
struct SimulatedPhoneTXT {
    std::string deviceId{};
    std::string displayName{};
    std::string videoPort{};
    std::string sceneTransferPort{};
    std::string protocolVersion = "1";
    std::string authProtocol = "authorizedNearbyV1";

    TXTEntries entries() const;
};

struct SimulatedPhoneService {
    // The DNS-SD instance name; unique per test, or the daemon reports a collision.
    std::string instanceName{};
    // The command port the service points at (SRV).
    std::uint16_t port = 0;
    TXTEntries txt{};
    // Where the phone's own host name resolves to: a listener a test opened on
    // the loopback interface.
    std::string address = "127.0.0.1";
};

// The DNS-SD side of a simulated phone: publishes one "_trellimond._tcp"
// service, and the host name it points at, through the Avahi daemon of
// DBUS_SYSTEM_BUS_ADDRESS (see with-avahi.sh), and withdraws it. It keeps its
// own Avahi client on its own thread; when the daemon goes away and comes
// back, it publishes again by itself. Not for use from several threads at once.
class SimulatedPhoneAdvertiser {
public:
    SimulatedPhoneAdvertiser();
    ~SimulatedPhoneAdvertiser();
    SimulatedPhoneAdvertiser(const SimulatedPhoneAdvertiser&) = delete;
    SimulatedPhoneAdvertiser& operator=(const SimulatedPhoneAdvertiser&) = delete;

    // Replaces whatever this advertiser published. Returns at once; see
    // waitUntilEstablished.
    void publish(SimulatedPhoneService service);
    // Changes the TXT record of the published service in place, as a phone does
    // when it is renamed.
    void updateTXT(TXTEntries txt);
    void withdraw();

    // Waits until the daemon announces what was last published; false on a
    // time-out or when the daemon refused it (see lastError).
    bool waitUntilEstablished(std::chrono::milliseconds timeout);
    std::optional<std::string> lastError() const;

private:
    friend struct SimulatedPhoneAdvertiserCallbacks;
    void connect();
    void apply();
    void setError(std::string error);

    // The phone's host name, unique per advertiser ("vesk-phone-….local").
    std::string hostName_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    bool running_ = false;
    std::optional<SimulatedPhoneService> desired_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool established_ = false;
    std::optional<std::string> error_;
};

}  // namespace vesk
