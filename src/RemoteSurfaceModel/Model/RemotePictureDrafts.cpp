/*
 * Keeps a draft of the colour grading and one of the VFX settings per device, keyed by the peer's
 * id, and decides when a grading edit may be sent. Reports enter through keepInStep, which makes a
 * draft at a device's first report; the edit methods skip a device without one, so it has to run
 * before them. An edited grading is then paced, and noteGradingSent both supplies the value to
 * send and stamps the time from which the next pacing decision measures. Dropping a draft leaves
 * its pacing entries behind, so prunePacing has to follow.
 */
#include "RemoteSurfaceModel/Model/RemotePictureDrafts.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace vesk {

double RemotePictureDrafts::sendInterval(const PhoneID& phone) {
    return phone.route == PhoneID::Route::relay ? 1.0 : 0.1;
}

// The value travels through a whole neutral grading so that the limits stay in
// WireColorGrading::make alone; the other fields are there only to make that call possible.
double RemotePictureDrafts::clampedGradingValue(RemoteGradingField field, double value) {
    WireColorGrading raw = WireColorGrading::neutral;
    raw.*gradingMember(field) = value;
    const WireColorGrading clamped = WireColorGrading::make(
        raw.contrast, raw.saturation, raw.brightness, raw.hueRotation, raw.temperature, raw.gamma, raw.whitePoint);
    return clamped.*gradingMember(field);
}

// For example -0.25 gives 0.75, while 0.5 gives 1.5 and is cut to 1.
double RemotePictureDrafts::brightnessLevelForGradingValue(double value) {
    // The grading's brightness slider runs -1...0 onto the screen's 0...1.
    return WireClamping::clamp(value + 1, 0, 1, 0);
}

bool RemotePictureDrafts::keepInStep(const std::vector<RemotePeer>& peers, bool reportingChanged,
                                     const std::vector<std::size_t>& reported, ControllerInstant now) {
    // Drafts go with the devices that stopped reporting; only a sync in which
    // a device began or stopped reporting can leave one behind.
    bool dropped = false;
    if (reportingChanged) {
        // The sets borrow the ids in `peers` instead of copying them, so they must not be kept
        // beyond this block.
        std::unordered_set<std::string_view> reporting;
        std::unordered_set<std::string_view> reportingVFX;
        for (const RemotePeer& peer : peers) {
            if (!peer.state) continue;
            reporting.insert(peer.id);
            // A device that still reports, but without VFX settings, keeps its grading draft and
            // loses its VFX draft.
            if (peer.state->vfxSettings) reportingVFX.insert(peer.id);
        }
        const std::size_t before = gradings_.size() + vfx_.size();
        std::erase_if(gradings_, [&](const auto& entry) { return !reporting.contains(entry.first); });
        std::erase_if(vfx_, [&](const auto& entry) { return !reportingVFX.contains(entry.first); });
        // Entries are only erased between the two counts, so a different sum means at least one
        // draft went.
        dropped = gradings_.size() + vfx_.size() != before;
    }

    // Reports reach the drafts of the devices whose state changed; a device
    // whose state is the one it reported before has nothing new to say.
    for (const std::size_t i : reported) {
        // The places in `reported` index this same vector and are not checked against its size, so
        // both must stem from the same list of peers.
        const RemotePeer& peer = peers[i];
        if (!peer.state) continue;
        const WireState& state = *peer.state;
        if (const auto draft = gradings_.find(peer.id); draft == gradings_.end()) {
            // The first report becomes the draft as it is, since there are no edits yet to lay it
            // under.
            gradings_.emplace(peer.id, RemoteControlDraft<WireColorGrading>(state.colorGrading));
        } else {
            auto& grading = draft->second;
            const WireColorGrading& report = state.colorGrading;
            // Reports are applied field by field, so an edit held on one field does not keep the
            // others from following the device. A field added to WireColorGrading needs its own
            // line here, or existing drafts would not take up its reports.
            grading.applyReport(&WireColorGrading::contrast, report, now);
            grading.applyReport(&WireColorGrading::saturation, report, now);
            grading.applyReport(&WireColorGrading::brightness, report, now);
            grading.applyReport(&WireColorGrading::hueRotation, report, now);
            grading.applyReport(&WireColorGrading::temperature, report, now);
            grading.applyReport(&WireColorGrading::gamma, report, now);
            grading.applyReport(&WireColorGrading::whitePoint, report, now);
        }

        // Without VFX settings in the report an existing VFX draft stays as it is; only the
        // clean-up above removes it.
        if (!state.vfxSettings) continue;
        if (const auto draft = vfx_.find(peer.id); draft == vfx_.end()) {
            vfx_.emplace(peer.id, RemoteControlDraft<WireVFXSettings>(*state.vfxSettings));
        } else {
            auto& vfx = draft->second;
            const WireVFXSettings& report = *state.vfxSettings;
            vfx.applyReport(&WireVFXSettings::backgroundPreset, report, now);
            vfx.applyReport(&WireVFXSettings::backgroundColor, report, now);
            vfx.applyReport(&WireVFXSettings::markerShape, report, now);
            vfx.applyReport(&WireVFXSettings::markerColor, report, now);
            vfx.applyReport(&WireVFXSettings::markerSize, report, now);
            vfx.applyReport(&WireVFXSettings::proximityEnabled, report, now);
            vfx.applyReport(&WireVFXSettings::markersEnabled, report, now);
        }
    }
    return dropped;
}

// Only the fields that differ are edited, so targets keep their own values in the fields the
// operator did not touch. If the marker size alone changes over two devices with different
// background colours, both get the new size and each is sent its own colour.
std::vector<std::pair<PhoneID, WireVFXSettings>> RemotePictureDrafts::editVFX(const std::vector<RemotePeer>& targets,
                                                                              const WireVFXSettings& settings,
                                                                              const WireVFXSettings& previous,
                                                                              bool forced, ControllerInstant now) {
    std::vector<std::pair<PhoneID, WireVFXSettings>> sends;
    for (const RemotePeer& peer : targets) {
        const auto draft = vfx_.find(peer.id);
        if (draft == vfx_.end()) continue;
        const auto phone = PhoneID::fromDescription(peer.id);
        if (!phone) continue;
        auto& held = draft->second;
        // `forced` spreads the preset and both colours even where they equal `previous`, which
        // brings devices that differ among themselves to the same values. Shape, size and the two
        // switches still go by change alone.
        if (forced || settings.backgroundPreset != previous.backgroundPreset) {
            held.edit(&WireVFXSettings::backgroundPreset, settings.backgroundPreset, now);
        }
        if (forced || settings.backgroundColor != previous.backgroundColor) {
            held.edit(&WireVFXSettings::backgroundColor, settings.backgroundColor, now);
        }
        if (settings.markerShape != previous.markerShape) {
            held.edit(&WireVFXSettings::markerShape, settings.markerShape, now);
        }
        if (forced || settings.markerColor != previous.markerColor) {
            held.edit(&WireVFXSettings::markerColor, settings.markerColor, now);
        }
        if (remotePictureValuesDiffer(settings.markerSize, previous.markerSize)) {
            held.edit(&WireVFXSettings::markerSize, settings.markerSize, now);
        }
        if (settings.proximityEnabled != previous.proximityEnabled) {
            held.edit(&WireVFXSettings::proximityEnabled, settings.proximityEnabled, now);
        }
        if (settings.markersEnabled != previous.markersEnabled) {
            held.edit(&WireVFXSettings::markersEnabled, settings.markersEnabled, now);
        }
        // The whole draft is sent, not just the change, and this happens even when no field
        // differed.
        sends.emplace_back(*phone, held.value());
    }
    return sends;
}

void RemotePictureDrafts::expireEdits(ControllerInstant now) {
    for (auto& [id, draft] : gradings_) draft.expireEdits(now);
    for (auto& [id, draft] : vfx_) draft.expireEdits(now);
}

// A phone off the relay, last sent to at 10.00 and asked about at 10.04, is inside its 0.1 s
// interval: it becomes a pending target and the flush is due after 10.00 + 0.1 - 10.04 = 0.06 s. A
// device with no earlier send goes at once unless a flush is set. Nothing is stamped here; without
// noteGradingSent after a send, the next call would not know of it.
RemotePictureDrafts::GradingPace RemotePictureDrafts::paceGrading(const std::string& id, const PhoneID& phone,
                                                                  bool force, bool flushScheduled, double now) {
    const double interval = sendInterval(phone);
    const auto lastSent = gradingLastSentAt_.find(id);
    const bool hasLast = lastSent != gradingLastSentAt_.end();
    const double last = hasLast ? lastSent->second : now;
    if (!force && ((hasLast && now - last < interval) || flushScheduled)) {
        gradingPendingTargets_.insert_or_assign(id, phone);
        // The flush already set will take the target just stored, so a second one must not be
        // asked for.
        if (flushScheduled) return {};
        // Reached only with an earlier send on record, so `last` is a real send time here. The
        // clamp matters when the clock reads earlier than that send: 9.95 after 10.00 would give
        // 0.15 and is held to 0.1.
        return GradingPace{.sendNow = false, .scheduleFlushAfter = std::clamp(last + interval - now, 0.0, interval)};
    }
    // The send going now covers the waiting one, so a flush that still fires finds no target
    // unless a later edit was postponed again.
    gradingPendingTargets_.erase(id);
    return GradingPace{.sendNow = true, .scheduleFlushAfter = std::nullopt};
}

// Taking removes the entry, so one postponed target yields one trailing send however often this is
// called. The phone is copied out before the erase that ends the iterator.
std::optional<PhoneID> RemotePictureDrafts::takePendingGrading(const std::string& id) {
    const auto pending = gradingPendingTargets_.find(id);
    if (pending == gradingPendingTargets_.end()) return std::nullopt;
    PhoneID phone = pending->second;
    gradingPendingTargets_.erase(pending);
    return phone;
}

// The draft is looked up first so that a device without one leaves no send time. Its value is read
// at this moment, so a trailing send carries the edits made while it waited.
std::optional<WireColorGrading> RemotePictureDrafts::noteGradingSent(const std::string& id, double now) {
    const auto draft = gradings_.find(id);
    if (draft == gradings_.end()) return std::nullopt;
    gradingLastSentAt_.insert_or_assign(id, now);
    return draft->second.value();
}

// Goes by the grading drafts as they stand, so a device is forgotten only after keepInStep has
// dropped its draft.
void RemotePictureDrafts::prunePacing() {
    const auto gone = [&](const auto& entry) { return !gradings_.contains(entry.first); };
    std::erase_if(gradingLastSentAt_, gone);
    std::erase_if(gradingPendingTargets_, gone);
}

// An id with both a send time and a waiting target appears twice, and the order is that of the
// unordered maps.
std::vector<std::string> RemotePictureDrafts::pacedIDs() const {
    std::vector<std::string> ids;
    for (const auto& entry : gradingLastSentAt_) ids.push_back(entry.first);
    for (const auto& entry : gradingPendingTargets_) ids.push_back(entry.first);
    return ids;
}

}  // namespace vesk
