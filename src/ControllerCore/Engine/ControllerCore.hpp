#pragma once

#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerDiagnostic.hpp"
#include "ControllerCore/Engine/ControllerIdentity.hpp"
#include "ControllerCore/Engine/ControllerPathWatching.hpp"
#include "ControllerCore/Engine/MapsSeekCoordinator.hpp"
#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "ControllerCore/Engine/PeerSession.hpp"
#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Engine/PhoneSnapshotList.hpp"
#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"
#include "ControllerCore/Link/ControllerClock.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/LinkChannel.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "ControllerCore/Nearby/LANAdvertisement.hpp"
#include "ControllerCore/Nearby/LANDialFailure.hpp"
#include "ControllerCore/Nearby/LANDialer.hpp"
#include "ControllerCore/Nearby/LANDiscovery.hpp"
#include "ControllerCore/Nearby/LANReconnectPlanner.hpp"
#include "ControllerCore/Relay/RelayClaim.hpp"
#include "ControllerCore/Relay/RelayCredential.hpp"
#include "ControllerCore/Relay/RelayDeviceProof.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Uuid.hpp"
#include "OperatorAuthorization/NearbyOperatorCommandSession.hpp"
#include "OperatorAuthorization/VideoAuthorizing.hpp"
#include "OperatorTrust/PinnedTargetKeyRepository.hpp"
#include "OperatorTrust/TrustStorage.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk {

class RelayRoomClient;
class RelayCredentialStoring;
class RelayEndpoint;
class RelaySeatChannel;
struct RelayRoomEvent;

// The live previews of nearby phones, as far as the engine knows them. They are
// made on first use and install the engine's video hooks themselves, holding
// the engine weakly; the engine only keeps them alive.
class ControllerPreviews {
public:
    virtual ~ControllerPreviews() = default;
};

// Where a complete rundown of one link is cached: the same phone, operator and
// authority (the nearby phone's proven key, or the relay room code) find it again.
struct RundownKey {
    PhoneID phone;
    std::string operatorID;
    std::string authority;

    friend bool operator==(const RundownKey&, const RundownKey&) = default;
};

// The order the engine keeps its per-phone tables in: route, then the value's
// bytes. The roster has an order of its own; the tables need only a cheap one,
// as they are walked and searched on every tick.
struct PhoneIDStorageOrder {
    bool operator()(const PhoneID& a, const PhoneID& b) const noexcept {
        if (a.route != b.route) return a.route < b.route;
        return a.value < b.value;
    }
};

template <class Value>
using PhoneTable = std::map<PhoneID, Value, PhoneIDStorageOrder>;

}  // namespace vesk

template <>
struct std::hash<vesk::RundownKey> {
    std::size_t operator()(const vesk::RundownKey& key) const noexcept;
};

namespace vesk {

// The engine: the one owner of every link to a phone, its session, the command
// ledger, nearby discovery and dialing, and the values the surface reads. Lives
// on the main thread; every operation takes one clock reading and passes it down.
//
// Working state is changed in place: a tick never copies the link table or the
// ledger. The ledger has no equality, so it is published as a revision number
// that moves whenever an operation changed it; subscribers read `ledger()`.
class ControllerCore : public std::enable_shared_from_this<ControllerCore> {
public:
    static constexpr double tickInterval = 0.5;
    // Keys proved within this long of each other reach the pin store in one write.
    static constexpr double pinSaveDelay = 0.5;
    static constexpr double pauseThreshold = 5;
    static constexpr double relayRecoveryWindow = 20;
    static constexpr double dialAnswerTimeout = 15;
    static constexpr double nearbyRecoveryWindow = 25;
    static constexpr std::size_t diagnosticsKept = 20;
    static constexpr double diagnosticRepeatWindow = 30;
    static constexpr std::size_t diagnosticKeyLimit = 512;
    static constexpr std::size_t rundownCacheSize = 32;
    static constexpr double pathRestartDelay = 2;
    static constexpr double pathRestartSpacing = 10;

    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using MakeRelayRoom = std::function<std::shared_ptr<RelayRoomClient>()>;
    using PhoneCallback = std::function<void(const PhoneID&)>;
    using MakePreviews = std::function<std::shared_ptr<ControllerPreviews>(const std::shared_ptr<ControllerCore>&)>;

    // One link per linked phone.
    struct Link {
        std::shared_ptr<LinkChannel> channel;
        PeerSession session;
        RundownKey rundownKey;
        std::optional<NearbyOperatorCommandSession> authorized = std::nullopt;
        std::optional<std::string> host = std::nullopt;
        std::optional<bool> controlSent = std::nullopt;
        std::optional<std::string> controlRequestID = std::nullopt;
        std::optional<ControllerInstant> lastStateAt = std::nullopt;
        // The last Restart sent on this link and the state it left. Until the
        // phone reports a later state, or the Restart is refused or lost, a
        // command aimed at a step of that state would aim at a position the
        // phone has already left.
        std::optional<std::string> restartID = std::nullopt;
        std::optional<std::int64_t> restartLeftStateSeq = std::nullopt;
        // The session revision the phone's row was last refreshed from.
        std::optional<std::uint64_t> rowFromSession = std::nullopt;
    };
    // One nearby dial in progress.
    struct Dial {
        std::shared_ptr<LANDialAttempt> attempt;
        ControllerInstant startedAt;
        std::uint64_t generation = 0;
        std::map<std::string, std::string> record = {};
    };
    // One advertised nearby device.
    struct LANPhone {
        std::vector<LANAdvertisement> advertisements;
        bool conflict = false;
        bool tooOld = false;
    };
    // Why a relay phone's seat is not reopened by itself.
    enum class RelayHold { refused, operatorDisconnected };

    // What the engine is built from. Everything but the identity, clock and
    // composition may be absent.
    struct Parts {
        ControllerIdentity identity;
        std::shared_ptr<ControllerClock> clock;
        WallClock wallClock;
        std::shared_ptr<LANDiscovery> discovery;
        std::shared_ptr<LANDialer> dialer;
        std::shared_ptr<VideoAuthorizing> videoAuthorizer;
        MakeRelayRoom makeRelayRoom;
        std::shared_ptr<RelayCredentialStoring> relayCredentials;
        ControllerComposition composition;
        std::set<std::string> excludedLANDeviceIDs;
        // Times the tick; the live engine's runs on the main thread.
        std::shared_ptr<Scheduler> scheduler;
        // Watched from the first start until stop; none in an engine that watches no path.
        std::shared_ptr<ControllerPathWatching> pathWatcher;
        // Discovery waits for the operator to start it.
        bool discoveryDeferred = false;
        // Where the key each nearby device proved is pinned; without one, keys
        // are known for the engine's lifetime only.
        std::shared_ptr<TrustStorage> targetKeyPins = nullptr;
        // Builds the previews on first use; without it there are none.
        MakePreviews makePreviews = nullptr;
    };

    // Builds an engine that runs nothing yet; with a discovery, installs the
    // engine's snapshot callback on it.
    static std::shared_ptr<ControllerCore> make(Parts parts);
    // The running application's engine, started. The relay credential store
    // may be absent; an endpoint the relay cannot be used with leaves the
    // engine without rooms. The previews live in a layer above the engine, so
    // the application hands in their factory.
    static std::shared_ptr<ControllerCore> makeLive(ControllerIdentity identity, const RelayEndpoint& relayEndpoint,
                                                    std::string installationName,
                                                    std::shared_ptr<RelayCredentialStoring> relayCredentials,
                                                    std::set<std::string> excludedLANDeviceIDs,
                                                    ControllerComposition composition, bool discoveryDeferred,
                                                    MakePreviews makePreviews);

    ControllerCore(const ControllerCore&) = delete;
    ControllerCore& operator=(const ControllerCore&) = delete;
    ~ControllerCore();

    // Discovery (unless deferred), the saved relay room, the path watcher on the
    // first start only, and the tick timer, of which there is only ever one.
    void start();
    // Tears everything down with "Remote control stopped.". Rows, the ledger
    // and the caches stay.
    void stop();

    // Published values. A row that did not change stays the same shared snapshot
    // from one publish to the next.
    const Published<PhoneSnapshotList>& phones() const { return phones_; }
    const Published<PhoneSnapshotList>& relayPhones() const { return relayPhones_; }
    const Published<RelayRoomSnapshot>& relayRoom() const { return relayRoom_; }
    const CommandLedger& ledger() const { return ledger_; }
    // Moves whenever the ledger changed.
    const Published<std::uint64_t>& ledgerRevision() const { return ledgerRevision_; }
    const Published<bool>& isBrowsing() const { return isBrowsing_; }
    const Published<bool>& isDiscoveryBlocked() const { return isDiscoveryBlocked_; }
    const Published<std::optional<std::string>>& lastError() const { return lastError_; }
    const Published<std::vector<ControllerDiagnostic>>& diagnostics() const { return diagnostics_; }
    const Published<bool>& isNetworkDown() const { return isNetworkDown_; }

    const ControllerIdentity& identity() const { return identity_; }
    ControllerClock& clock() const { return *clock_; }
    const ControllerComposition& composition() const { return composition_; }
    const std::set<std::string>& excludedLANDeviceIDs() const { return excludedLANDeviceIDs_; }
    const std::optional<PhoneID>& lastErrorPhone() const { return lastErrorPhone_; }
    bool discoveryDeferred() const { return discoveryDeferred_; }

    // The surface's way to set or clear the error line; it then names no phone.
    void setLastError(std::optional<std::string> message);
    void recordDiagnostic(const std::string& key, const std::string& message, ControllerInstant at);
    void updateRundownOrder(const RundownKey& key, const PhoneRundown& rundown);

    void tick();
    void serviceDials(ControllerInstant now);
    void publish();
    // Publishes once the current turn of the event loop is over, so that the
    // frames of many phones read in one turn make one publish; at once in an
    // engine without a scheduler. A publish in between takes the changes along.
    void publishSoon();
    void handlePathChange(bool usable, const std::vector<std::string>& signature);

    // The phone's row, or none.
    std::optional<PhoneSnapshot> phoneSnapshot(const PhoneID& phone) const;
    // The row's roster name among the published phones; without a row, the phone's text form.
    std::string phoneLabel(const PhoneID& phone) const;
    // `phoneLabel` of each phone, in order; a press names all its phones at once.
    std::vector<std::string> phoneLabels(const std::vector<PhoneID>& phones) const;
    // The operator removes an offline nearby phone from the list; its pinned key goes with it.
    void forgetLANPhone(const PhoneID& phone);
    // Writes the keys proved since the last write to the pin store now; for a
    // process about to end (stop and the destructor do it too).
    void savePins();

    // The previews, made on first use; none when the engine was built without them.
    std::shared_ptr<ControllerPreviews> previews();

    // Nearby discovery, dialing and the operator's link requests.
    struct LANVideoRoute {
        NearbyOperatorCommandSession session;
        std::string host;
        std::uint16_t port = 0;
    };
    static constexpr double previewRouteRefreshSpacing = 3;
    void reconnectPhone(const PhoneID& phone);
    void disconnectPhone(const PhoneID& phone);
    void rescanNearby();
    void startDeferredDiscovery();
    bool isDiscoveryDeferred() const { return discoveryDeferred_; }
    std::set<std::string> unforgetLANDevices(const std::set<std::string>& deviceIDs);
    std::optional<LANAdvertisement> preferredAdvertisement(const std::string& deviceID) const;
    bool canPreview(const PhoneID& phone) const;
    std::optional<LANVideoRoute> lanVideoRoute(const PhoneID& phone) const;
    void requestPreviewRouteRefresh();

    // The relay room (ControllerCoreRelayRoom.cpp, ControllerCoreRelaySeats.cpp,
    // ControllerCoreRelayClaim.cpp).
    // Room clients over the live transport, each on its own HTTP client and
    // socket factory; none when the relay cannot be used with the endpoint.
    static MakeRelayRoom liveRelayRoomFactory(const RelayEndpoint& endpoint, std::shared_ptr<ControllerClock> clock);
    void createRelayRoom();
    // The operator's End Relay Room: the relay links go at once, the room
    // itself once the relay confirms its end.
    void discardRelayRoom();
    bool isRelayRoomOpen() const;
    bool approveJoinRequest(const std::string& peerID);
    void denyJoinRequest(const std::string& peerID);
    void releaseRelayPhone(const PhoneID& phone);
    bool canReleaseRelayPhone(const PhoneID& phone) const;
    bool isReleasePending(const PhoneID& phone) const;
    // Tells the room client only; the application does not call it.
    void relayNetworkPathChanged();
    // The current room client, none without a room.
    const std::shared_ptr<RelayRoomClient>& relayRoomClient() const { return relay_; }

    // Operator presses. Each returns the press id at once, having recorded a
    // pending or refused command per physical device, and publishes once: a
    // sent intent or a black-out toggle after its commands went out (see
    // publishSoon).
    Uuid sendIntent(const OperatorIntent& intent, const std::vector<PhoneID>& phones);
    Uuid toggleBlackScreen(const std::vector<PhoneID>& phones);
    Uuid sendExtensionCommand(const std::string& table, const WireExtensionCommand& command,
                              const std::vector<PhoneID>& phones);
    // One phone of a press; the caller publishes.
    void sendIntentToPhone(const OperatorIntent& intent, const PhoneID& phone, Uuid press, ControllerInstant now);
    // One phone per physical device, in PhoneID order: a live link wins, then nearby.
    std::vector<PhoneID> oneTargetPerDevice(const std::set<PhoneID>& phones) const;

    std::optional<WireExtensionState> extensionState(const PhoneID& phone, const std::string& table) const;
    std::optional<PeerSession::ClockSample> phoneClockEstimate(const PhoneID& phone) const;

    // The operator's hand on the route strip: relay phones hold their seek
    // while dragging and release it a second after the drag ends; nearby
    // phones take every seek at once and are left out. Cancelling drops the
    // listed phones' held seeks whatever their route.
    void beginMapsDrag(const std::vector<PhoneID>& phones);
    void endMapsDrag(const std::vector<PhoneID>& phones);
    void cancelMapsDrag(const std::vector<PhoneID>& phones);
    // Drops every queued maps seek: the surface's drag targets changed under it.
    void cancelMapsSeeks() { mapsSeeks_.removeAll(); }

    // The phones the operator has checked; each live phone that understands it
    // is told whether it is among them.
    void setControlledPhones(std::set<PhoneID> phones);
    const std::set<PhoneID>& controlledPhones() const { return controlledPhones_; }
    bool isControlled(const PhoneID& phone) const;
    // The advertised device id of a nearby phone, the proven one of a relay phone.
    std::optional<std::string> physicalDeviceKey(const PhoneID& phone) const;

    // Authorizes the previews' video connections; none in an engine without one.
    const std::shared_ptr<VideoAuthorizing>& videoAuthorizer() const { return videoAuthorizer_; }
    void setVideoEnded(PhoneCallback callback) { videoEnded_ = std::move(callback); }
    void setVideoRouteReady(PhoneCallback callback) { videoRouteReady_ = std::move(callback); }
    void setVideoForgotten(PhoneCallback callback) { videoForgotten_ = std::move(callback); }

private:
    friend struct ControllerCoreTestAccess;
    struct MadeByMake {};

public:
    ControllerCore(MadeByMake, Parts parts);

private:
    // Every assignment to the error line names no phone; a caller whose error
    // concerns one phone names it right after.
    void assignLastError(std::optional<std::string> message);
    void assignLastError(std::string message, const PhoneID& phone);
    void noteLedgerChanged();
    // Rows are changed through these, so that a publish rebuilds only the rows
    // that changed; noteRowsChanged has it look at every row.
    PhoneSnapshot* mutableRow(const PhoneID& phone);
    void noteRowsChanged() { publishing_.allRowsChanged = true; }

    void armTimer();
    void timerFired();
    void pathDrivenDiscoveryRestart(ControllerInstant now);
    void applySessionEffects(const PeerSession::Effects& effects, const PhoneID& phone, ControllerInstant now);
    // One effect of the phone's session; false when the effect closed the link.
    bool applySessionEffect(const PeerSession::Effect& effect, const PhoneID& phone, Link& link, ControllerInstant now);
    void acceptHello(const WireHello& hello, const PhoneID& phone);
    void applyExtensionState(const WireExtensionState& state, const PhoneID& phone);
    void applyPhoneState(const WireState& state, const PhoneID& phone, Link& link, ControllerInstant now);
    void applyReceipt(const WireReceipt& receipt, const PhoneID& phone, ControllerInstant now);
    void applyLiveness(WireHeartbeat::Liveness liveness, const PhoneID& phone);
    // A link just added to links_: its channel's events reach the engine, and
    // the phone's row starts over as connecting.
    void listenToLinkAndShowConnecting(const std::shared_ptr<LinkChannel>& channel, const PhoneID& phone);
    void becameOperable(const PhoneID& phone, ControllerInstant now);
    void resendOnLink(const PhoneID& phone, Link& link, bool ignoreSpacing, ControllerInstant now);

    // Link events, from the handler an adopting path installs on the channel
    // (holding the engine and the channel weakly): events of a channel that is
    // no longer the phone's are dropped.
    void receiveLinkEvent(const LinkEvent& event, const PhoneID& phone, const std::shared_ptr<LinkChannel>& channel);
    void handleLinkEvent(const LinkEvent& event, const PhoneID& phone);
    void rememberStateName(const WireState& state, const PhoneID& phone);
    void recoverStaleTarget(const CommandRecord& record, const PhoneID& phone, ControllerInstant now);
    void applyRelayDeviceProof(const std::string& peerID, const WireHello& hello);
    void applyRelayDeviceProof(const RelayClaim& claim, const std::string& peerID, const WireHello& hello);
    // At every nearby adoption, with the key the phone proved: pins it when
    // the device has none, and parts relay identities that claimed another key.
    void reconcileDeviceIdentity(const std::string& deviceID, const Bytes& key);
    // The key the local network knows for the device: its pin, else the key it
    // proved during this run. A dial passes it as the known target key.
    std::optional<Bytes> lanTargetKey(const std::string& deviceID) const;
    void loadPinnedTargetKeys();
    void forgetPinnedTargetKey(const std::string& deviceID);
    void savePinsSoon();

    // Teardown and recovery.
    void dropLink(const PhoneID& phone, const PeerSessionClose& reason, bool keep, bool quietly);
    void handleAuthorizationFailure(const std::string& deviceID, std::uint64_t generation,
                                    const LANDialFailure& failure);
    void holdAfterFailedDial(const std::string& deviceID, const std::string& text);
    void continueLANRecovery(const std::string& deviceID, ControllerInstant now);
    void expireLANRecovery(ControllerInstant now);
    PhoneLinkStatus offlineStatus(const PhoneID& phone, ControllerInstant now) const;

    // The room client's claim, none without a client or claim.
    std::optional<RelayClaim> relayClaim() const;
    void publishRelayRoom();
    void serviceRelayRecoveryDeadlines(ControllerInstant now);
    void applyDiscoverySnapshot(const LANDiscoverySnapshot& snapshot);
    void noteDiscoveryState(const LANDiscoverySnapshot& snapshot);
    std::map<std::string, std::vector<LANAdvertisement>> advertisementsByDevice(
        const LANDiscoverySnapshot& snapshot) const;
    void leaveOutForgottenDevices(std::map<std::string, std::vector<LANAdvertisement>>& byDevice);
    std::map<std::string, LANPhone> supportedPhones(std::map<std::string, std::vector<LANAdvertisement>>&& byDevice);
    void startRecoveryOfReturningPhones(const std::map<std::string, LANPhone>& table, ControllerInstant now);
    std::set<std::string> refreshAdvertisedRows(ControllerInstant now);
    void retireUnadvertisedRows(ControllerInstant now);
    void reconcileAdvertisements(const std::map<std::string, LANPhone>& previous, ControllerInstant now);
    PhoneLinkStatus advertisedStatus(const std::string& deviceID, const LANPhone& phone) const;
    void noteChangedAdvertisements(const std::map<std::string, LANPhone>& previous,
                                   const std::set<std::string>& eligible, ControllerInstant now);
    void startDueDials(const std::string& deviceID, ControllerInstant now);
    void handleDialEvent(LANDialEvent event, const std::string& deviceID, std::uint64_t generation);
    void adoptLANLink(std::shared_ptr<LinkChannel> channel, const PhoneID& phone,
                      std::optional<NearbyOperatorCommandSession> session, std::optional<std::string> host);
    PhoneSnapshot& rowOrNew(const PhoneID& phone, PhoneLinkStatus status);
    // Publishing (ControllerCorePublish.cpp). Each returns whether the row changed.
    bool refreshRow(const PhoneID& phone, PhoneSnapshot& row);
    bool refreshRecentCommands(PhoneSnapshot& row, const std::set<PhoneID>& ids);

    // The relay room and its claim.
    std::shared_ptr<RelayRoomClient> installRelayRoom(std::shared_ptr<RelayRoomClient> client);
    void handleRelayRoomEvent(const RelayRoomEvent& event);
    void requestRelayRoomEnd(const std::shared_ptr<RelayRoomClient>& client);
    void relayClientRetired(const std::shared_ptr<RelayRoomClient>& client, bool confirmed);
    void loadRelayClaim();
    void saveRelayClaim();
    // The credential as the claim to keep, written to the store (if there is
    // one) unless it holds it already; a failure warns the operator once.
    void keepRelayCredential(const RelayCredential& credential);
    void noteRelayActivity();
    void clearSavedRelayClaim();
    void tickRelayRoom();
    void checkRelayRoomExpiry();
    void shutDownRelayRoom();
    std::chrono::system_clock::time_point wallNow() const;
    // A room client exists and the network is down, the room is not open, or
    // the relay has been silent for 20 s.
    bool relayPaused() const;
    // The device id a relay phone proved, if it proved one.
    std::optional<std::string> relayDeviceID(const std::string& peerID) const;
    // The relay room client's settings budget; asked only while a client exists.
    bool relayMaySendSettings() const;

    // Relay seats and relay phones.
    void openRelaySeat(const std::string& peerID);
    void adoptRelayLink(std::shared_ptr<RelaySeatChannel> channel, const PhoneID& phone);
    void relayConnectionDropped();
    // Every relay phone's link, torn down as dropLink does.
    void dropRelayLinks(const char* reason, bool keep, bool quietly);
    void relaySeatAvailable(const std::string& peerID);
    void relaySeatDisconnected(const std::string& peerID);
    void relayFrame(const std::string& peerID, const std::string& text);
    // Everything the engine holds of a relay phone goes, its link quietly.
    void forgetRelayPhone(const PhoneID& phone, const char* reason);

    // Performing presses (ControllerCorePerform.cpp). The ledger's revision
    // moves once per press, not once per phone.
    // A Restart sent on the link still stands and the phone has reported no
    // state since; forgets the Restart once either is no longer so.
    bool awaitsStateAfterRestart(Link& link) const;
    bool performOnPhone(const OperatorIntent& intent, const PhoneID& phone, Uuid press, ControllerInstant now);
    void performExtensionOnPhone(const std::string& table, const WireExtensionCommand& command,
                                 const WireVariantDescriptor* descriptor, const PhoneID& phone, Uuid press,
                                 ControllerInstant now);
    void resendExtensionCommands(const PhoneID& phone, Link& link, bool ignoreSpacing, ControllerInstant now);
    // Relay maps seeks that came due, each a press of its own.
    void takeDueMapsSeeks(ControllerInstant now);
    // Asks the phone for its state and rundown again; pages of the old assembly are dropped.
    void requestResync(const PhoneID& phone, ControllerInstant now);
    // Every link's controlled flag, or one phone's.
    void syncControlled(ControllerInstant now);
    void syncControlled(const PhoneID& phone, ControllerInstant now);
    void syncControlledLinks(const std::optional<PhoneID>& only, ControllerInstant now);

    // Fixed at construction.
    const ControllerIdentity identity_;
    const std::shared_ptr<ControllerClock> clock_;
    const WallClock wallClock_;
    const std::shared_ptr<LANDiscovery> discovery_;
    const std::shared_ptr<LANDialer> dialer_;
    const std::shared_ptr<VideoAuthorizing> videoAuthorizer_;
    const MakeRelayRoom makeRelayRoom_;
    const std::shared_ptr<RelayCredentialStoring> relayCredentials_;
    const ControllerComposition composition_;
    const std::set<std::string> excludedLANDeviceIDs_;
    const std::shared_ptr<Scheduler> scheduler_;
    const WireHello localHello_;
    const std::optional<PinnedTargetKeyRepository> pinRepository_;
    const MakePreviews makePreviews_;

    // Published.
    Published<PhoneSnapshotList> phones_;
    Published<PhoneSnapshotList> relayPhones_;
    Published<RelayRoomSnapshot> relayRoom_{RelayRoomSnapshot::idle()};
    CommandLedger ledger_;
    Published<std::uint64_t> ledgerRevision_{0};
    Published<bool> isBrowsing_{false};
    Published<bool> isDiscoveryBlocked_{false};
    Published<std::optional<std::string>> lastError_;
    Published<std::vector<ControllerDiagnostic>> diagnostics_;
    Published<bool> isNetworkDown_{false};

    // Runtime state.
    std::shared_ptr<Cancellable> timer_;
    // Let go of on stop: a stopped engine watches the path no more.
    std::shared_ptr<ControllerPathWatching> pathWatcher_;
    bool pathWatcherRunning_ = false;
    std::optional<PhoneID> lastErrorPhone_;
    std::optional<std::vector<std::string>> lastUsableInterfaces_;
    std::optional<ControllerInstant> nextPathDiscoveryRestartAt_;
    std::optional<ControllerInstant> lastPathDiscoveryRestartAt_;
    MapsSeekCoordinator mapsSeeks_;
    std::set<PhoneID> controlledPhones_;
    std::unordered_map<RundownKey, PhoneRundown> rundowns_;
    std::vector<RundownKey> rundownOrder_;
    PhoneTable<Link> links_;
    // The tick's list of linked phones, kept to spare an allocation per tick.
    std::vector<PhoneID> tickPhones_;
    PhoneTable<PhoneSnapshot> rows_;
    std::map<std::string, LANPhone> lanPhones_;
    std::map<std::string, std::map<std::string, ControllerInstant>> advertisementChangedAt_;
    std::optional<ControllerInstant> lastPreviewRouteRefresh_;
    std::map<std::string, std::vector<LANAdvertisement>> forgottenLAN_;
    std::optional<LANDiscoverySnapshot> lastLANSnapshot_;
    LANReconnectPlanner planner_;
    std::map<std::string, Dial> dials_;
    std::uint64_t dialGeneration_ = 0;
    std::shared_ptr<RelayRoomClient> relay_;
    PhoneTable<ControllerInstant> relayRecoveryDeadlines_;
    std::set<std::string> relaySeats_;
    std::map<std::string, RelayHold> relayHolds_;
    std::map<std::string, RelayDeviceProof> relayDevices_;
    std::map<std::string, Bytes> lanTargetKeys_;
    // Loaded from the pin store at start; kept in step with it.
    std::map<std::string, Bytes> pinnedTargetKeys_;
    // Pinned here and not yet in the pin store. Every write reads and rewrites
    // the whole list through the keychain, which a crowd of phones arriving
    // at once paid once each on the main thread; they are written together.
    // Trust does not wait for the write: pinnedTargetKeys_ decides.
    std::map<std::string, Bytes> unsavedPins_;
    std::shared_ptr<Cancellable> pinSave_;
    // The publish a link event asked for, until it runs.
    std::shared_ptr<Cancellable> publishSoon_;
    // Nearby devices whose last dial presented another key than their pin:
    // the operator may remove them from the list although they are not offline.
    std::set<std::string> pinRefusedDevices_;
    std::map<std::string, ControllerInstant> lanRecoveryStarted_;
    std::unordered_map<std::string, ControllerInstant> diagnosticSeen_;
    std::optional<ControllerInstant> lastTickAt_;
    std::optional<ControllerInstant> resumedAfterGapAt_;
    bool discoveryDeferred_ = false;
    std::optional<RelayCredential> savedRelayCredential_;
    std::optional<std::chrono::system_clock::time_point> relayCreatedAt_;
    std::optional<std::chrono::system_clock::time_point> relayLastActivityAt_;
    bool relayExpiryWarned_ = false;
    bool relayClaimUnsaved_ = false;
    bool relayClaimUnreadable_ = false;
    PhoneCallback videoEnded_;
    PhoneCallback videoRouteReady_;
    PhoneCallback videoForgotten_;
    std::shared_ptr<ControllerPreviews> previews_;

    // What publishing keeps from one publish to the next, so that its cost
    // follows what changed rather than how many phones there are.
    struct PublishedRow {
        PhoneSnapshotList::Row snapshot;
        // An inactive twin leaves the roster and lends its records to its connected twin.
        bool twin = false;
        // The phones whose records the row's recent lists show, its own included.
        std::set<PhoneID> historyPhones;
        // The ledger's change count when the lists were taken; none when they must be taken again.
        std::optional<std::uint64_t> historyTakenAt = std::nullopt;
        // The collation key of the snapshot's display name; none once its names changed.
        std::optional<std::string> rosterKey = std::nullopt;
    };
    struct Publishing {
        PhoneTable<PublishedRow> rows;
        // Rows changed since the last publish; every row when allRowsChanged.
        std::set<PhoneID, PhoneIDStorageOrder> changedRows;
        bool allRowsChanged = true;
        std::uint64_t ledgerChangeCount = 0;
        // Each row's position in the published roster and relay list.
        PhoneTable<std::size_t> rosterPlace;
        PhoneTable<std::size_t> relayPlace;
        std::unique_ptr<PhoneNameCollator> collator;
    };
    Publishing publishing_;
};

}  // namespace vesk
