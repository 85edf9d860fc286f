// Dialing advertised nearby phones and adopting the authorized links, and the
// nearby video routes the previews ask for.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "Foundation/Base64.hpp"

#include <utility>

namespace vesk {

namespace {

// Stands in for the dialer's attempt until the dialer has returned it; a dial
// ended before then has nothing to call off.
class ControllerCoreLANPendingDialAttempt final : public LANDialAttempt {
public:
    void cancel() override {}
};

}  // namespace

// Does nothing when the phone is excluded, no dialer is set, a dial for it is already in flight,
// or it has no advertisement to dial. Otherwise it dials the first advertisement in the list, and
// the outcome comes back through handleDialEvent.
void ControllerCore::startDueDials(const std::string& deviceID, ControllerInstant now) {
    if (excludedLANDeviceIDs_.contains(deviceID) || !dialer_ || dials_.contains(deviceID)) return;
    const auto entry = lanPhones_.find(deviceID);
    if (entry == lanPhones_.end() || entry->second.advertisements.empty()) return;
    const LANAdvertisement advertisement = entry->second.advertisements.front();

    // The number ties each callback to the dial that caused it. If dial 4 is ended and dial 5
    // takes its place, a late event still carrying 4 no longer matches the entry in dials_ and is
    // ignored.
    const std::uint64_t generation = ++dialGeneration_;
    planner_.recordDialStarted(deviceID);
    LANDialRequest request{.deviceID = deviceID,
                           .advertisement = advertisement,
                           .generation = generation,
                           .knownTargetPublicKey = lanTargetKey(deviceID)};

    const PhoneID phone{PhoneID::Route::lan, deviceID};
    PhoneSnapshot& row = rowOrNew(phone, PhoneLinkStatus{PhoneLinkStatus::Connecting{}});
    // A row that is currently offline keeps that status while the dial runs; any other status
    // turns to connecting.
    if (!row.status.isOffline()) row.status = PhoneLinkStatus{PhoneLinkStatus::Connecting{}};

    // The entry has to be in dials_ before dial() is called. An event raised from inside that call
    // would otherwise find no matching generation and be lost.
    dials_.insert_or_assign(deviceID, Dial{.attempt = std::make_shared<ControllerCoreLANPendingDialAttempt>(),
                                           .startedAt = now,
                                           .generation = generation,
                                           .record = advertisement.record});

    // The callback holds the engine weakly, so a pending dial does not keep it alive, and an event
    // arriving after the engine is gone does nothing.
    std::weak_ptr<ControllerCore> weak = weak_from_this();
    std::shared_ptr<LANDialAttempt> attempt =
        dialer_->dial(std::move(request), [weak, deviceID, generation](LANDialEvent event) {
            if (const auto self = weak.lock()) self->handleDialEvent(std::move(event), deviceID, generation);
        });

    // Looked up afresh because the dial may have ended or been replaced while dial() ran. The real
    // attempt takes the placeholder's place only if the entry still belongs to this generation.
    const auto dial = dials_.find(deviceID);
    if (dial != dials_.end() && dial->second.generation == generation) dial->second.attempt = std::move(attempt);
}

// Acts only on events of the dial currently recorded for the phone. A failure goes to
// handleAuthorizationFailure, an authorized link is adopted, and any other event leaves the dial
// entry as it is.
void ControllerCore::handleDialEvent(LANDialEvent event, const std::string& deviceID, std::uint64_t generation) {
    const auto dial = dials_.find(deviceID);
    if (dial == dials_.end() || dial->second.generation != generation) return;

    if (const LANDialFailure* failure = event.failure()) {
        handleAuthorizationFailure(deviceID, generation, *failure);
        publish();
        return;
    }
    auto* authorized = std::get_if<LANDialEvent::Authorized>(&event.value);
    if (!authorized) return;
    // The dial is over once it is authorized, so its entry goes before adoption; while it stayed,
    // startDueDials would refuse to dial this phone again.
    dials_.erase(dial);
    LANAuthorizedLink& link = authorized->link;
    adoptLANLink(std::move(link.channel), PhoneID{PhoneID::Route::lan, deviceID}, std::move(link.session),
                 std::move(link.host));
    publish();
}

void ControllerCore::adoptLANLink(std::shared_ptr<LinkChannel> channel, const PhoneID& phone,
                                  std::optional<NearbyOperatorCommandSession> session,
                                  std::optional<std::string> host) {
    // At most one link is kept per phone, so an existing one is closed with the replaced sentence
    // before the new one is examined, even if the new one then turns out to be unusable.
    if (links_.contains(phone))
        dropLink(phone, PeerSessionClose::local(OperatorSentences::replacedSentence), true, true);
    const ControllerInstant now = clock_->now();

    if (!session || !session->operatorID) {
        // Without the operator's proven identity the phone cannot tell this
        // controller from any other: nothing goes out, and the phone waits for
        // the operator instead of being dialled again.
        channel->setOnEvent(nullptr);
        // The handler was cleared first so that cancelling cannot report an event back into the
        // engine for a link that was never registered.
        channel->cancel();
        rowOrNew(phone, PhoneLinkStatus{PhoneLinkStatus::Connecting{}}).status =
            PhoneLinkStatus{PhoneLinkStatus::Failed{OperatorSentences::unprovenIdentitySentence}};
        assignLastError(phoneLabel(phone) + ": " + OperatorSentences::unprovenIdentitySentence, phone);
        // The planner's entry is copied, changed and stored back, so its other fields keep their
        // values. Clearing the next dial time and setting the hold belong together: the first
        // removes the scheduled dial, the second records why.
        LANReconnectPlanner::Entry entry = planner_.entry(phone.value).value_or(LANReconnectPlanner::Entry{});
        entry.dialing = false;
        entry.linkUp = false;
        entry.nextDialAt.reset();
        entry.hold = LANReconnectPlanner::Failed{OperatorSentences::unprovenIdentitySentence};
        planner_.store(phone.value, entry);
        publish();
        return;
    }

    // Taken as a copy now because session is moved into the link further down, while the text is
    // needed for both the hello and the rundown key.
    const std::string operatorText = session->operatorID->upperText();
    reconcileDeviceIdentity(phone.value, session->targetPublicKey);

    // Works on a copy, so only this link's hello carries the operator's ID as its device ID and
    // identity_ stays unchanged.
    ControllerIdentity linkIdentity = identity_;
    linkIdentity.deviceId = operatorText;
    WireHello hello = linkIdentity.makeHello(composition_.helloFeatures());

    // A cached rundown is reused only when phone, operator and target public key all match. The
    // same phone returning with a different key therefore starts without one.
    RundownKey rundownKey{phone, operatorText, Base64::encode(session->targetPublicKey)};
    std::optional<PhoneRundown> cached;
    if (const auto found = rundowns_.find(rundownKey); found != rundowns_.end()) cached = found->second;

    PeerSession peerSession(phone, std::move(hello), std::move(cached), composition_.wireTables());
    // Starting the session only yields effects. They are held until the link is in links_ and its
    // listener is set, then applied below.
    const PeerSession::Effects startEffects = peerSession.start(now);

    links_.insert_or_assign(phone, Link{.channel = channel,
                                        .session = std::move(peerSession),
                                        .rundownKey = std::move(rundownKey),
                                        .authorized = std::move(session),
                                        .host = std::move(host)});

    // Must follow the insertion into links_, because the preview flag set in there is worked out
    // from the stored link's authorization and host.
    listenToLinkAndShowConnecting(channel, phone);

    // The controller's hello goes out before the channel delivers anything:
    // starting the channel hands over the frames the phone sent behind its
    // authorization at once, and what the session answers them with (pings,
    // resends) must not reach the phone ahead of the hello.
    applySessionEffects(startEffects, phone, now);
    channel->start();
    publish();
}

// Installs the channel's event handler and resets the phone's row for a fresh session. It does not
// start the channel; the caller does that after sending the hello.
void ControllerCore::listenToLinkAndShowConnecting(const std::shared_ptr<LinkChannel>& channel, const PhoneID& phone) {
    // A channel that was replaced by a newer one is no longer heard, and an engine that is gone hears nothing.
    std::weak_ptr<ControllerCore> weakEngine = weak_from_this();
    // Held weakly because the channel itself stores this handler; a strong reference would make
    // the channel own itself and never be released.
    std::weak_ptr<LinkChannel> weakChannel = channel;
    channel->setOnEvent([weakEngine, weakChannel, phone](const LinkEvent& event) {
        const auto self = weakEngine.lock();
        const auto current = weakChannel.lock();
        if (self && current) self->receiveLinkEvent(event, phone, current);
    });

    // Nothing the last session said carries over to the new one.
    PhoneSnapshot& row = rowOrNew(phone, PhoneLinkStatus{PhoneLinkStatus::Connecting{}});
    row.status = PhoneLinkStatus{PhoneLinkStatus::Connecting{}};
    row.hello.reset();
    row.state.reset();
    row.extState.reset();
    row.rundown.reset();
    // Computed once here from the link and the advertisement known at this moment.
    row.supportsPreview = canPreview(phone);
}

// Needs a LAN phone with an authorized link, a known host and an advertised video port. It does
// not ask whether the session is live, so it can be true while the row still shows connecting.
bool ControllerCore::canPreview(const PhoneID& phone) const {
    if (phone.route != PhoneID::Route::lan) return false;
    const auto link = links_.find(phone);
    if (link == links_.end() || !link->second.authorized || !link->second.host) return false;
    const std::optional<LANAdvertisement> advertisement = preferredAdvertisement(phone.value);
    return advertisement && advertisement->videoPort().has_value();
}

// Stricter than canPreview: the session must also be live. The route combines the link's own
// authorization and host with the port from the currently preferred advertisement, so a changed
// port is picked up on the next call.
std::optional<ControllerCore::LANVideoRoute> ControllerCore::lanVideoRoute(const PhoneID& phone) const {
    const auto link = links_.find(phone);
    if (link == links_.end() || !link->second.authorized || !link->second.host) return std::nullopt;
    if (!link->second.session.isLive() || !canPreview(phone)) return std::nullopt;
    const std::optional<LANAdvertisement> advertisement = preferredAdvertisement(phone.value);
    const std::optional<std::uint16_t> port = advertisement ? advertisement->videoPort() : std::nullopt;
    if (!port) return std::nullopt;
    return LANVideoRoute{*link->second.authorized, *link->second.host, *port};
}

// Restarts discovery at most once per previewRouteRefreshSpacing, however often previews ask. The
// first request always passes, since no earlier time is stored.
void ControllerCore::requestPreviewRouteRefresh() {
    const ControllerInstant now = clock_->now();
    if (lastPreviewRouteRefresh_ && now.difference(*lastPreviewRouteRefresh_) < previewRouteRefreshSpacing) return;
    // Recorded even when discovery is deferred or absent, so such a request also uses up the
    // interval. Requests refused above do not move the time, so steady asking cannot postpone the
    // next refresh.
    lastPreviewRouteRefresh_ = now;
    if (!discoveryDeferred_ && discovery_) discovery_->restart();
}

}  // namespace vesk
