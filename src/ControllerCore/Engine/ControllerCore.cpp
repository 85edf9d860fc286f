#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Engine/PhonePresentation.hpp"

#include "ControllerCore/Nearby/BonjourLANDiscovery.hpp"
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "ControllerCore/Nearby/NetworkPathWatcher.hpp"
#include "ControllerCore/Nearby/OperatorAuthorizationComposition.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "Foundation/Overloaded.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "OperatorTrust/KeychainTrustStorage.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <utility>

std::size_t std::hash<vesk::RundownKey>::operator()(const vesk::RundownKey& key) const noexcept {
    std::size_t seed = 0;
    const auto combine = [&seed](std::string_view text) {
        seed ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(vesk::PhoneID::rawValue(key.phone.route));
    combine(key.phone.value);
    combine(key.operatorID);
    combine(key.authority);
    return seed;
}

namespace vesk {

namespace {

// The rtnetlink watcher behind the engine's path seam.
class ControllerCoreLivePathWatching final : public ControllerPathWatching {
public:
    void start(ChangeHandler onChange) override {
        watcher_ = std::make_unique<NetworkPathWatcher>(std::move(onChange));
        // A watcher that cannot open its sockets reports nothing: the network
        // then simply never shows as down.
        if (!watcher_->start()) watcher_.reset();
    }
    void stop() override {
        if (watcher_) watcher_->stop();
        watcher_.reset();
    }

private:
    std::unique_ptr<NetworkPathWatcher> watcher_;
};

}  // namespace

std::shared_ptr<ControllerCore> ControllerCore::make(Parts parts) {
    auto engine = std::make_shared<ControllerCore>(MadeByMake{}, std::move(parts));
    if (engine->discovery_) {
        std::weak_ptr<ControllerCore> weak = engine;
        engine->discovery_->setOnSnapshot([weak](const LANDiscoverySnapshot& snapshot) {
            if (const auto self = weak.lock()) self->applyDiscoverySnapshot(snapshot);
        });
    }
    return engine;
}

std::shared_ptr<ControllerCore> ControllerCore::makeLive(
    ControllerIdentity identity, const RelayEndpoint& relayEndpoint, std::string installationName,
    std::shared_ptr<RelayCredentialStoring> relayCredentials, std::set<std::string> excludedLANDeviceIDs,
    ControllerComposition composition, bool discoveryDeferred, MakePreviews makePreviews) {
    auto clock = std::make_shared<MonotonicControllerClock>();
    const OperatorAuthorizationComposition authorization("com.trellimond.operator-trust-kit",
                                                         std::move(installationName));
    auto discovery = std::make_shared<BonjourLANDiscovery>();
    auto dialer = std::make_shared<NearbyLANDialer>(composition.wireTables(), authorization.client,
                                                    NearbyLANDialer::makeDefaultConnection);
    MakeRelayRoom makeRelayRoom = liveRelayRoomFactory(relayEndpoint, clock);
    Parts parts{.identity = std::move(identity),
                .clock = std::move(clock),
                .wallClock = [] { return std::chrono::system_clock::now(); },
                .discovery = std::move(discovery),
                .dialer = std::move(dialer),
                .videoAuthorizer = authorization.client,
                .makeRelayRoom = std::move(makeRelayRoom),
                .relayCredentials = std::move(relayCredentials),
                .composition = std::move(composition),
                .excludedLANDeviceIDs = std::move(excludedLANDeviceIDs),
                .scheduler = std::make_shared<MainThreadScheduler>(),
                .pathWatcher = std::make_shared<ControllerCoreLivePathWatching>(),
                .discoveryDeferred = discoveryDeferred,
                // Next to the operator identity, under the same service.
                .targetKeyPins =
                    std::make_shared<KeychainTrustStorage>(std::string(KeychainTrustStorage::operatorTrustService)),
                .makePreviews = std::move(makePreviews)};
    auto engine = make(std::move(parts));
    engine->start();
    return engine;
}

ControllerCore::ControllerCore(MadeByMake, Parts parts)
    : identity_(std::move(parts.identity)),
      clock_(std::move(parts.clock)),
      wallClock_(std::move(parts.wallClock)),
      discovery_(std::move(parts.discovery)),
      dialer_(std::move(parts.dialer)),
      videoAuthorizer_(std::move(parts.videoAuthorizer)),
      makeRelayRoom_(std::move(parts.makeRelayRoom)),
      relayCredentials_(std::move(parts.relayCredentials)),
      composition_(std::move(parts.composition)),
      excludedLANDeviceIDs_(std::move(parts.excludedLANDeviceIDs)),
      scheduler_(std::move(parts.scheduler)),
      localHello_(identity_.makeHello(composition_.helloFeatures())),
      pinRepository_(parts.targetKeyPins ? std::optional<PinnedTargetKeyRepository>(std::move(parts.targetKeyPins))
                                         : std::nullopt),
      makePreviews_(std::move(parts.makePreviews)),
      pathWatcher_(std::move(parts.pathWatcher)),
      discoveryDeferred_(parts.discoveryDeferred) {}

// Nothing is torn down on release: links stay open until the process ends.
// The timer's work holds the engine weakly, so a firing after this does nothing.
ControllerCore::~ControllerCore() {
    // Nobody is left to read a diagnostic: the keys are written as well as they can be.
    if (pinSave_) pinSave_->cancel();
    if (pinRepository_ && !unsavedPins_.empty()) (void)pinRepository_->pin(unsavedPins_);
}

void ControllerCore::start() {
    // Pins first: a dial that discovery makes due must know them.
    loadPinnedTargetKeys();
    if (!discoveryDeferred_ && discovery_) discovery_->start();
    loadRelayClaim();
    if (pathWatcher_ && !pathWatcherRunning_) {
        pathWatcherRunning_ = true;
        std::weak_ptr<ControllerCore> weak = weak_from_this();
        pathWatcher_->start([weak](bool usable, const std::vector<std::string>& signature) {
            if (const auto self = weak.lock()) self->handlePathChange(usable, signature);
        });
    }
    if (!timer_) armTimer();
}

void ControllerCore::armTimer() {
    if (!scheduler_) return;
    std::weak_ptr<ControllerCore> weak = weak_from_this();
    timer_ = scheduler_->schedule(tickInterval, [weak] {
        if (const auto self = weak.lock()) self->timerFired();
    });
}

void ControllerCore::timerFired() {
    // Armed again first, so that a tick that stops the engine leaves no timer.
    armTimer();
    tick();
}

void ControllerCore::stop() {
    savePins();
    if (pathWatcher_ && pathWatcherRunning_) pathWatcher_->stop();
    pathWatcher_.reset();
    pathWatcherRunning_ = false;
    lastUsableInterfaces_.reset();
    nextPathDiscoveryRestartAt_.reset();
    lastPathDiscoveryRestartAt_.reset();

    if (timer_) timer_->cancel();
    timer_.reset();

    if (discovery_) discovery_->stop();

    // Every dial leaves the table before its attempt is cancelled, so the
    // failure the attempt reports from inside cancel finds no dial of its
    // generation. A stopped dial is no failure of the device: its planner entry
    // only stops counting as dialing, with no failure and no hold.
    std::map<std::string, Dial> stopped;
    stopped.swap(dials_);
    for (auto& [deviceID, dial] : stopped) {
        if (auto entry = planner_.entry(deviceID)) {
            entry->dialing = false;
            planner_.store(deviceID, *entry);
        }
        if (dial.attempt) dial.attempt->cancel();
    }

    std::vector<PhoneID> linked;
    linked.reserve(links_.size());
    for (const auto& [phone, link] : links_) linked.push_back(phone);
    for (const PhoneID& phone : linked) {
        dropLink(phone, PeerSessionClose::local(OperatorSentences::stopSentence), false, false);
    }

    shutDownRelayRoom();
    publish();
}

std::shared_ptr<ControllerPreviews> ControllerCore::previews() {
    if (!previews_ && makePreviews_) previews_ = makePreviews_(shared_from_this());
    return previews_;
}

void ControllerCore::assignLastError(std::optional<std::string> message) {
    lastErrorPhone_.reset();
    lastError_.set(std::move(message));
}

void ControllerCore::assignLastError(std::string message, const PhoneID& phone) {
    assignLastError(std::optional<std::string>(std::move(message)));
    lastErrorPhone_ = phone;
}

void ControllerCore::setLastError(std::optional<std::string> message) {
    assignLastError(std::move(message));
}

void ControllerCore::noteLedgerChanged() {
    ledgerRevision_.set(ledgerRevision_.value() + 1);
}

PhoneSnapshot* ControllerCore::mutableRow(const PhoneID& phone) {
    const auto it = rows_.find(phone);
    if (it == rows_.end()) return nullptr;
    publishing_.changedRows.insert(phone);
    return &it->second;
}

void ControllerCore::recordDiagnostic(const std::string& key, const std::string& message, ControllerInstant at) {
    const auto seenWithin = [&](const std::string& seenKey) {
        const auto it = diagnosticSeen_.find(seenKey);
        return it != diagnosticSeen_.end() && at.difference(it->second) < diagnosticRepeatWindow;
    };
    const std::string messageKey = "message:" + message;
    if (seenWithin(key) || seenWithin(messageKey)) return;
    diagnosticSeen_[key] = at;
    diagnosticSeen_[messageKey] = at;

    std::vector<ControllerDiagnostic> lines = diagnostics_.value();
    // Each diagnostic is one line of the reports, whatever text a message carries.
    lines.push_back(ControllerDiagnostic{at, WireText::escapedForOneLine(message)});
    if (lines.size() > diagnosticsKept) {
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - diagnosticsKept));
    }
    diagnostics_.set(std::move(lines));

    if (diagnosticSeen_.size() > diagnosticKeyLimit) {
        std::erase_if(diagnosticSeen_,
                      [&](const auto& entry) { return !(at.difference(entry.second) < diagnosticRepeatWindow); });
    }
}

void ControllerCore::updateRundownOrder(const RundownKey& key, const PhoneRundown& rundown) {
    rundowns_.insert_or_assign(key, rundown);
    std::erase(rundownOrder_, key);
    rundownOrder_.push_back(key);
    while (rundownOrder_.size() > rundownCacheSize) {
        rundowns_.erase(rundownOrder_.front());
        rundownOrder_.erase(rundownOrder_.begin());
    }
}

void ControllerCore::tick() {
    const ControllerInstant now = clock_->now();

    if (lastTickAt_ && now.difference(*lastTickAt_) >= pauseThreshold) {
        resumedAfterGapAt_ = now;
        for (auto& [deviceID, startedAt] : lanRecoveryStarted_) {
            if (startedAt < now) startedAt = now;
        }
        planner_.retryAllNow(now);
    }
    lastTickAt_ = now;

    // Applying one phone's effects may add or remove links, so the phones are
    // taken first and each looked up again.
    tickPhones_.clear();
    for (const auto& [phone, link] : links_) tickPhones_.push_back(phone);
    for (const PhoneID& phone : tickPhones_) {
        auto it = links_.find(phone);
        if (it == links_.end()) continue;
        // A phone is judged on when its bytes arrived, not on when this
        // process got round to reading them: bytes waiting unread past a
        // tick of silence count as heard now.
        if (it->second.channel && now.difference(it->second.session.lastInboundAt()) >= tickInterval &&
            it->second.channel->hasUnreadInput()) {
            const PeerSession::Effects heard = it->second.session.heardUnread(now);
            if (!heard.empty()) applySessionEffects(heard, phone, now);
            it = links_.find(phone);
            if (it == links_.end()) continue;
        }
        const PeerSession::Effects effects = it->second.session.tick(now);
        if (!effects.empty()) applySessionEffects(effects, phone, now);
    }

    takeDueMapsSeeks(now);
    syncControlled(now);

    // Sending cannot change the table: a channel refuses a frame without an event.
    // A phone with bytes waiting unread may have answered already: its answers
    // are read before anything goes to it again, or a busy turn of this process
    // would send every phone the same command twice. Only a pending record goes
    // out again, and asking the system for unread bytes is a call per link.
    for (auto& [phone, link] : links_) {
        if (!link.session.isLive() || !ledger_.hasPending(phone)) continue;
        if (link.channel && link.channel->hasUnreadInput()) continue;
        resendOnLink(phone, link, false, now);
    }

    const bool expired = !ledger_.expireUnanswered(now).empty();
    const bool pruned = ledger_.pruneSettled(now);
    if (expired || pruned) noteLedgerChanged();

    pathDrivenDiscoveryRestart(now);
    serviceDials(now);
    expireLANRecovery(now);
    tickRelayRoom();
    checkRelayRoomExpiry();
    serviceRelayRecoveryDeadlines(now);
    publish();
}

void ControllerCore::resendOnLink(const PhoneID& phone, Link& link, bool ignoreSpacing, ControllerInstant now) {
    resendExtensionCommands(phone, link, ignoreSpacing, now);
    const auto& state = link.session.state();
    std::vector<WireCommandRequest> requests =
        ledger_.commandRequestsToResend(phone, ignoreSpacing, state ? state->timelineRevision : std::nullopt, now);
    // Only the latest controlled flag may go out again; an older one would undo it.
    std::erase_if(requests, [&](const WireCommandRequest& request) {
        return request.command.kind() == WireCommandKind::setControlled && request.id != link.controlRequestID;
    });
    if (requests.empty()) return;
    std::vector<std::string> sent;
    for (WireCommandRequest& request : requests) {
        std::string id = request.id;
        if (link.channel->send(WireFrame{WireFrame::CommandRequest{std::move(request)}})) sent.push_back(std::move(id));
    }
    ledger_.noteResent(sent, now);
    noteLedgerChanged();
}

void ControllerCore::serviceDials(ControllerInstant now) {
    std::vector<std::pair<std::string, Dial>> overdue;
    for (const auto& [deviceID, dial] : dials_) {
        if (now.difference(dial.startedAt) >= dialAnswerTimeout) overdue.emplace_back(deviceID, dial);
    }
    for (auto& [deviceID, dial] : overdue) {
        const auto it = dials_.find(deviceID);
        if (it != dials_.end() && it->second.generation == dial.generation) {
            dials_.erase(it);
            planner_.recordFailure(deviceID, true, OperatorSentences::dialTimeoutSentence, now);
            // The row only says the phone is reconnecting while the dial is retried; the diagnostics say why.
            const PhoneID phone{PhoneID::Route::lan, deviceID};
            recordDiagnostic("dial:" + deviceID, phoneLabel(phone) + ": " + OperatorSentences::dialTimeoutSentence,
                             now);
            continueLANRecovery(deviceID, now);
        }
        if (dial.attempt) dial.attempt->cancel();
    }
    for (const std::string& deviceID : planner_.dueDials(now)) startDueDials(deviceID, now);
}

void ControllerCore::serviceRelayRecoveryDeadlines(ControllerInstant now) {
    for (auto it = relayRecoveryDeadlines_.begin(); it != relayRecoveryDeadlines_.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        if (relayPaused()) {
            it->second = now.advanced(relayRecoveryWindow);
            ++it;
            continue;
        }
        const PhoneID phone = it->first;
        it = relayRecoveryDeadlines_.erase(it);
        const auto row = rows_.find(phone);
        if (row != rows_.end() && std::holds_alternative<PhoneLinkStatus::Reconnecting>(row->second.status.value)) {
            mutableRow(phone)->status = PhoneLinkStatus{PhoneLinkStatus::Failed{OperatorSentences::relayGoneSentence}};
        }
    }
}

void ControllerCore::handlePathChange(bool usable, const std::vector<std::string>& signature) {
    const bool wasDown = isNetworkDown_.value();
    const std::optional<std::vector<std::string>> previous = lastUsableInterfaces_;
    const bool changed = !previous || wasDown || *previous != signature;
    lastUsableInterfaces_ = signature;
    if (usable == wasDown) isNetworkDown_.set(!usable);
    if (!usable) {
        nextPathDiscoveryRestartAt_.reset();
        return;
    }
    if (previous) {
        if (!changed) return;
        nextPathDiscoveryRestartAt_ = clock_->now().advanced(pathRestartDelay);
    }
    if (!wasDown) return;

    const ControllerInstant t = clock_->now();
    for (auto& [phone, deadline] : relayRecoveryDeadlines_) deadline = t.advanced(relayRecoveryWindow);
    if (const std::shared_ptr<RelayRoomClient> client = relay_) client->networkPathChanged();
    planner_.retryAllNow(t);
    serviceDials(t);
    publish();
}

void ControllerCore::pathDrivenDiscoveryRestart(ControllerInstant now) {
    if (!nextPathDiscoveryRestartAt_ || *nextPathDiscoveryRestartAt_ > now) return;
    if (lastPathDiscoveryRestartAt_ && now.difference(*lastPathDiscoveryRestartAt_) < pathRestartSpacing) return;
    nextPathDiscoveryRestartAt_.reset();
    lastPathDiscoveryRestartAt_ = now;
    if (!discoveryDeferred_ && discovery_) discovery_->restart();
}

}  // namespace vesk
