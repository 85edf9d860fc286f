#pragma once

// Test doubles for the engine's seams and a way into the working state that
// the link-adoption and discovery paths fill in the running application.

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/TestingNamespace.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

namespace testing {

// A clock that moves only when told to and counts its readings.
class CountingControllerClock final : public ControllerClock {
public:
    ControllerInstant now() override {
        ++readings;
        return at;
    }
    void set(double seconds) { at = ControllerInstant(seconds); }

    ControllerInstant at;
    int readings = 0;
};

class FakeLANDiscovery final : public LANDiscovery {
public:
    const SnapshotHandler& onSnapshot() const override { return handler; }
    void setOnSnapshot(SnapshotHandler h) override { handler = std::move(h); }
    void start() override { ++starts; }
    void restart() override { ++restarts; }
    void stop() override { ++stops; }

    SnapshotHandler handler;
    int starts = 0;
    int restarts = 0;
    int stops = 0;
};

class FakeLANDialAttempt final : public LANDialAttempt {
public:
    void cancel() override {
        ++cancels;
        if (onCancel) onCancel();
    }
    int cancels = 0;
    std::function<void()> onCancel;
};

class FakeLANDialer final : public LANDialer {
public:
    std::shared_ptr<LANDialAttempt> dial(LANDialRequest request, LANDialEventHandler) override {
        requests.push_back(std::move(request));
        return std::make_shared<FakeLANDialAttempt>();
    }
    std::vector<LANDialRequest> requests;
};

class FakePathWatching final : public ControllerPathWatching {
public:
    void start(ChangeHandler h) override {
        ++starts;
        handler = std::move(h);
    }
    void stop() override {
        ++stops;
        handler = nullptr;
    }
    void report(bool usable, std::vector<std::string> signature) {
        if (handler) handler(usable, signature);
    }
    ChangeHandler handler;
    int starts = 0;
    int stops = 0;
};

class FakeLinkChannel final : public LinkChannel {
public:
    LinkEventHandler onEvent() const override { return handler; }
    void setOnEvent(LinkEventHandler h) override { handler = std::move(h); }
    void start() override { started = true; }
    bool send(const WireFrame& frame) override {
        if (cancelled || refuses) return false;
        sent.push_back(frame);
        return true;
    }
    void cancel() override { cancelled = true; }
    bool hasUnreadInput() const override { return unreadInput; }
    // The phone's side: one event, as the carrier would deliver it.
    void deliver(const LinkEvent& event) {
        if (handler) handler(event);
    }

    LinkEventHandler handler;
    std::vector<WireFrame> sent;
    bool started = false;
    bool cancelled = false;
    bool refuses = false;
    // Bytes of the phone waiting for a reader that has not come yet.
    bool unreadInput = false;
};

inline WireHello phoneHelloFor(const std::string& deviceID, const std::string& name) {
    return WireHello::make(WireRole::phone, deviceID, name, "ios", "3.2", {}, std::nullopt,
                           WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
}

inline WireState phoneStateFor(const std::string& name, std::int64_t seq) {
    return WireState{
        .stateSeq = seq, .deviceName = name, .timelineRevision = "rev-1", .step = 1, .surface = "messages"};
}

}  // namespace testing

struct ControllerCoreTestAccess {
    static void addRow(ControllerCore& engine, const PhoneID& phone, PhoneLinkStatus status) {
        engine.rows_.insert_or_assign(phone, PhoneSnapshot::make(phone, std::move(status), std::nullopt, std::nullopt,
                                                                 std::nullopt, std::nullopt, std::nullopt, false, {}));
        engine.noteRowsChanged();
    }

    // Adopts a link the way the dial and seat paths do: a row, the link, the
    // channel's event handler (holding engine and channel weakly), the session
    // started and its effects applied.
    static void addLink(ControllerCore& engine, const PhoneID& phone, std::shared_ptr<LinkChannel> channel,
                        ControllerInstant now, std::string authority = "key") {
        if (!engine.rows_.contains(phone)) addRow(engine, phone, PhoneLinkStatus{PhoneLinkStatus::Connecting{}});
        PeerSession session(phone, engine.localHello_, std::nullopt, engine.composition_.wireTables());
        const PeerSession::Effects effects = session.start(now);
        std::weak_ptr<ControllerCore> weakEngine = engine.weak_from_this();
        std::weak_ptr<LinkChannel> weakChannel = channel;
        channel->setOnEvent([weakEngine, weakChannel, phone](const LinkEvent& event) {
            const auto self = weakEngine.lock();
            const auto current = weakChannel.lock();
            if (self && current) self->receiveLinkEvent(event, phone, current);
        });
        engine.links_.insert_or_assign(
            phone, ControllerCore::Link{.channel = std::move(channel),
                                        .session = std::move(session),
                                        .rundownKey = RundownKey{phone, "op", std::move(authority)}});
        engine.applySessionEffects(effects, phone, now);
    }

    // A nearby adoption's identity step, with the key the phone proved.
    static void proveNearbyKey(ControllerCore& engine, const std::string& deviceID, const Bytes& key) {
        engine.reconcileDeviceIdentity(deviceID, key);
    }
    static std::optional<Bytes> lanTargetKey(const ControllerCore& engine, const std::string& deviceID) {
        return engine.lanTargetKey(deviceID);
    }
    static void applyRelayDeviceProof(ControllerCore& engine, const RelayClaim& claim, const std::string& peerID,
                                      const WireHello& hello) {
        engine.applyRelayDeviceProof(claim, peerID, hello);
    }
    // A relay peer taken as proven to be the nearby device `deviceID`, without the proof's cryptography.
    static void proveRelayDevice(ControllerCore& engine, const std::string& peerID, const std::string& deviceID) {
        engine.relayDevices_.insert_or_assign(peerID,
                                              RelayDeviceProof{.deviceID = deviceID, .publicKey = {}, .signature = {}});
    }
    static const std::map<std::string, RelayDeviceProof>& relayDevices(const ControllerCore& engine) {
        return engine.relayDevices_;
    }
    static void applyEffects(ControllerCore& engine, const PeerSession::Effects& effects, const PhoneID& phone,
                             ControllerInstant now) {
        engine.applySessionEffects(effects, phone, now);
    }
    static void dropLink(ControllerCore& engine, const PhoneID& phone, const PeerSessionClose& reason, bool keep,
                         bool quietly) {
        engine.dropLink(phone, reason, keep, quietly);
    }
    static void handleAuthorizationFailure(ControllerCore& engine, const std::string& deviceID,
                                           std::uint64_t generation, const LANDialFailure& failure) {
        engine.handleAuthorizationFailure(deviceID, generation, failure);
    }
    static std::uint64_t dialGeneration(const ControllerCore& engine) { return engine.dialGeneration_; }
    static MapsSeekCoordinator& mapsSeeks(ControllerCore& engine) { return engine.mapsSeeks_; }
    static std::set<std::string>& relaySeats(ControllerCore& engine) { return engine.relaySeats_; }

    // A frame from the phone, as the link-event path hands it on.
    static void deliver(ControllerCore& engine, const PhoneID& phone, const WireFrame& frame, ControllerInstant now) {
        const auto it = engine.links_.find(phone);
        if (it == engine.links_.end()) return;
        const PeerSession::Effects effects = it->second.session.receive(frame, now);
        engine.applySessionEffects(effects, phone, now);
        engine.publish();
    }

    // A linked phone that said hello and sent its first state.
    static void addLivePhone(ControllerCore& engine, const PhoneID& phone, std::shared_ptr<LinkChannel> channel,
                             const std::string& name, ControllerInstant now) {
        addLink(engine, phone, std::move(channel), now);
        deliver(engine, phone, WireFrame{WireFrame::Hello{testing::phoneHelloFor(phone.value, name)}}, now);
        deliver(engine, phone, WireFrame{WireFrame::State{testing::phoneStateFor(name, 1)}}, now);
    }

    static void addDial(ControllerCore& engine, const std::string& deviceID, std::shared_ptr<LANDialAttempt> attempt,
                        ControllerInstant startedAt) {
        const std::uint64_t generation = ++engine.dialGeneration_;
        engine.dials_.insert_or_assign(
            deviceID,
            ControllerCore::Dial{
                .attempt = std::move(attempt), .startedAt = startedAt, .generation = generation, .record = {}});
        engine.planner_.recordDialStarted(deviceID);
    }

    static void setAdvertisedName(ControllerCore& engine, const PhoneID& phone, std::string name) {
        engine.rows_.at(phone).advertisedName = std::move(name);
        engine.noteRowsChanged();
    }
    static CommandLedger& ledger(ControllerCore& engine) { return engine.ledger_; }
    static void noteLedgerChanged(ControllerCore& engine) { engine.noteLedgerChanged(); }
    static LANReconnectPlanner& planner(ControllerCore& engine) { return engine.planner_; }
    static const std::map<std::string, ControllerCore::Dial>& dials(const ControllerCore& engine) {
        return engine.dials_;
    }
    static const PhoneTable<ControllerCore::Link>& links(const ControllerCore& engine) { return engine.links_; }
    static const PhoneTable<PhoneSnapshot>& rows(const ControllerCore& engine) { return engine.rows_; }
    static std::optional<ControllerInstant> lastTickAt(const ControllerCore& engine) { return engine.lastTickAt_; }
    static std::optional<ControllerInstant> resumedAfterGapAt(const ControllerCore& engine) {
        return engine.resumedAfterGapAt_;
    }
    static std::map<std::string, ControllerInstant>& lanRecoveryStarted(ControllerCore& engine) {
        return engine.lanRecoveryStarted_;
    }
    static PhoneTable<ControllerInstant>& relayRecoveryDeadlines(ControllerCore& engine) {
        return engine.relayRecoveryDeadlines_;
    }
    static std::optional<ControllerInstant> nextPathDiscoveryRestartAt(const ControllerCore& engine) {
        return engine.nextPathDiscoveryRestartAt_;
    }
    static std::size_t diagnosticKeysHeld(const ControllerCore& engine) { return engine.diagnosticSeen_.size(); }
    static const std::unordered_map<RundownKey, PhoneRundown>& rundowns(const ControllerCore& engine) {
        return engine.rundowns_;
    }
    static const std::vector<RundownKey>& rundownOrder(const ControllerCore& engine) { return engine.rundownOrder_; }
    static bool timerArmed(const ControllerCore& engine) { return engine.timer_ != nullptr; }

    // Nearby discovery and dialing.
    static const std::map<std::string, ControllerCore::LANPhone>& lanPhones(const ControllerCore& engine) {
        return engine.lanPhones_;
    }
    static const std::map<std::string, std::vector<LANAdvertisement>>& forgottenLAN(const ControllerCore& engine) {
        return engine.forgottenLAN_;
    }
    static void setStatus(ControllerCore& engine, const PhoneID& phone, PhoneLinkStatus status) {
        if (PhoneSnapshot* row = engine.mutableRow(phone)) row->status = std::move(status);
    }
    static void setLastSeen(ControllerCore& engine, const PhoneID& phone, std::optional<ControllerInstant> lastSeen) {
        if (PhoneSnapshot* row = engine.mutableRow(phone)) row->lastSeen = lastSeen;
    }
    // The room as the surface reads it, without a room client behind it.
    static void publishRelayRoom(ControllerCore& engine, RelayRoomSnapshot room) {
        engine.relayRoom_.set(std::move(room));
    }
    // The path watcher's verdict, without a watcher.
    static void setNetworkDown(ControllerCore& engine, bool down) { engine.isNetworkDown_.set(down); }
    static void adoptLANLink(ControllerCore& engine, std::shared_ptr<LinkChannel> channel, const PhoneID& phone,
                             std::optional<NearbyOperatorCommandSession> session, std::optional<std::string> host) {
        engine.adoptLANLink(std::move(channel), phone, std::move(session), std::move(host));
    }
};

}  // namespace vesk
