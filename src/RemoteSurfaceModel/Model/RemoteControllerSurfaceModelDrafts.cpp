// The picture controls over the checked devices: grading and VFX edits held
// in per-device drafts until the devices report them, grading sends
// throttled per device, and the release of edits the devices never confirmed.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteWireProtocol/WireClamping.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace vesk {

namespace {

// Between sends to one device while a slider moves.
double remoteDraftsSendInterval(const PhoneID& phone) {
    return phone.route == PhoneID::Route::relay ? 1.0 : 0.1;
}

// Later than the edit hold, so every edit of the latest send has expired when it runs.
constexpr double remoteDraftsHoldReleaseDelay = 3.1;

// One value of one grading field as the wire would carry it.
double remoteDraftsClampedGradingValue(RemoteGradingField field, double value) {
    WireColorGrading raw = WireColorGrading::neutral;
    raw.*gradingMember(field) = value;
    const WireColorGrading clamped = WireColorGrading::make(
        raw.contrast, raw.saturation, raw.brightness, raw.hueRotation, raw.temperature, raw.gamma, raw.whitePoint);
    return clamped.*gradingMember(field);
}

bool remoteDraftsDiffers(double a, double b) {
    return !(a == b);
}

// Each target that has a draft and a readable id, with both.
template <typename Drafts, typename Visit>
void remoteDraftsForEachTarget(const std::vector<RemotePeer>& targets, Drafts& drafts, Visit&& visit) {
    for (const RemotePeer& peer : targets) {
        const auto draft = drafts.find(peer.id);
        if (draft == drafts.end()) continue;
        const auto phone = PhoneID::fromDescription(peer.id);
        if (!phone) continue;
        visit(peer.id, *phone, draft->second);
    }
}

}  // namespace

double RemoteControllerSurfaceModel::brightnessLevelForGradingValue(double value) {
    // The grading's brightness slider runs -1...0 onto the screen's 0...1.
    return WireClamping::clamp(value + 1, 0, 1, 0);
}

void RemoteControllerSurfaceModel::setGradingValue(RemoteGradingField field, double value) {
    if (field == RemoteGradingField::brightness) {
        perform(OperatorIntent::brightness(brightnessLevelForGradingValue(value)));
        return;
    }
    // Shown, drafted and sent as the wire carries it, so a device reporting
    // the value it took releases the edit at once.
    const double clamped = remoteDraftsClampedGradingValue(field, value);
    const auto member = gradingMember(field);
    WireColorGrading shown = colorGrading_.value();
    shown.*member = clamped;
    colorGrading_.set(shown);

    const ControllerInstant now = core_->clock().now();
    bool sent = false;
    remoteDraftsForEachTarget(connectedControlledPeers(), gradingDrafts_,
                              [&](const std::string& id, const PhoneID& phone, auto& held) {
                                  held.edit(member, clamped, now);
                                  held.edit(&WireColorGrading::brightness, 0.0, now);
                                  sent = sendGradingThrottled(id, phone, false) || sent;
                              });
    if (sent) finishGradingSends();
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::setColorGrading(const WireColorGrading& grading) {
    const WireColorGrading shown = WireColorGrading::make(grading.contrast, grading.saturation, 0, grading.hueRotation,
                                                          grading.temperature, grading.gamma, grading.whitePoint);
    colorGrading_.set(shown);

    const ControllerInstant now = core_->clock().now();
    bool sent = false;
    remoteDraftsForEachTarget(
        connectedControlledPeers(), gradingDrafts_, [&](const std::string& id, const PhoneID& phone, auto& held) {
            for (const auto member :
                 {&WireColorGrading::contrast, &WireColorGrading::saturation, &WireColorGrading::brightness,
                  &WireColorGrading::hueRotation, &WireColorGrading::temperature, &WireColorGrading::gamma,
                  &WireColorGrading::whitePoint}) {
                held.edit(member, shown.*member, now);
            }
            sent = sendGradingThrottled(id, phone, true) || sent;
        });
    if (sent) finishGradingSends();
    refreshGradingAndVFX();
}

bool RemoteControllerSurfaceModel::sendGradingThrottled(const std::string& id, const PhoneID& phone, bool force) {
    const ControllerInstant reading = core_->clock().now();
    const double now = reading.seconds();
    const double interval = remoteDraftsSendInterval(phone);
    const auto lastSent = gradingLastSentAt_.find(id);
    const bool hasLast = lastSent != gradingLastSentAt_.end();
    const double last = hasLast ? lastSent->second : now;
    const bool flushScheduled = gradingFlushTasks_.contains(id);

    if (!force && ((hasLast && now - last < interval) || flushScheduled)) {
        gradingPendingTargets_.insert_or_assign(id, phone);
        if (flushScheduled) return false;
        const double delay = std::clamp(last + interval - now, 0.0, interval);
        gradingFlushTasks_.emplace(
            id, scheduler_->schedule(delay, [model = QPointer<RemoteControllerSurfaceModel>(this), id] {
                if (model) model->flushPendingGrading(id);
            }));
        return false;
    }

    if (const auto task = gradingFlushTasks_.find(id); task != gradingFlushTasks_.end()) {
        task->second->cancel();
        gradingFlushTasks_.erase(task);
    }
    gradingPendingTargets_.erase(id);
    return sendGrading(id, phone, reading);
}

void RemoteControllerSurfaceModel::flushPendingGrading(const std::string& id) {
    gradingFlushTasks_.erase(id);
    const auto pending = gradingPendingTargets_.find(id);
    if (pending == gradingPendingTargets_.end()) return;
    const PhoneID phone = pending->second;
    gradingPendingTargets_.erase(pending);
    if (sendGrading(id, phone, core_->clock().now())) finishGradingSends();
}

bool RemoteControllerSurfaceModel::sendGrading(const std::string& id, const PhoneID& phone, ControllerInstant now) {
    const auto draft = gradingDrafts_.find(id);
    if (draft == gradingDrafts_.end()) return false;
    gradingLastSentAt_.insert_or_assign(id, now.seconds());
    // Each device is sent its own draft as a press of its own, whose id is not
    // kept: grading sends leave no dock result.
    core_->sendIntentToPhone(OperatorIntent::colorGrading(draft->second.value()), phone, Uuid::random(), now);
    return true;
}

void RemoteControllerSurfaceModel::finishGradingSends() {
    // One publication for every device a change reached: a slider moves at
    // display rate, and the panes need to hear of fifty sends only once.
    core_->publish();
    rearmDraftHoldRelease();
}

std::size_t RemoteControllerSurfaceModel::gradingThrottledDeviceCount() const {
    std::unordered_set<std::string_view> devices;
    for (const auto& entry : gradingLastSentAt_) devices.insert(entry.first);
    for (const auto& entry : gradingPendingTargets_) devices.insert(entry.first);
    for (const auto& entry : gradingFlushTasks_) devices.insert(entry.first);
    return devices.size();
}

void RemoteControllerSurfaceModel::pruneGradingThrottle() {
    // The throttle paces the sends of a device's draft: with the draft gone
    // (the device left or stopped reporting) there is nothing left to pace,
    // and a device that comes back starts quiet.
    const auto gone = [&](const auto& entry) { return !gradingDrafts_.contains(entry.first); };
    std::erase_if(gradingLastSentAt_, gone);
    std::erase_if(gradingPendingTargets_, gone);
    for (auto task = gradingFlushTasks_.begin(); task != gradingFlushTasks_.end();) {
        if (!gone(*task)) {
            ++task;
            continue;
        }
        task->second->cancel();
        task = gradingFlushTasks_.erase(task);
    }
}

void RemoteControllerSurfaceModel::rearmDraftHoldRelease() {
    if (draftHoldReleaseTask_) draftHoldReleaseTask_->cancel();
    draftHoldReleaseTask_ =
        scheduler_->schedule(remoteDraftsHoldReleaseDelay, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
            if (model) model->releaseDraftHolds();
        });
}

void RemoteControllerSurfaceModel::releaseDraftHolds() {
    draftHoldReleaseTask_.reset();
    const ControllerInstant now = core_->clock().now();
    for (auto& [id, draft] : gradingDrafts_) draft.expireEdits(now);
    for (auto& [id, draft] : vfxDrafts_) draft.expireEdits(now);
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::applyVFXSettings(const WireVFXSettings& settings) {
    applyVFXSettingsForced(settings, false);
}

void RemoteControllerSurfaceModel::applyVFXSettingsForced(const WireVFXSettings& settings, bool forced) {
    const WireVFXSettings previous = vfxSettings_.value();
    vfxSettings_.set(settings);

    const ControllerInstant now = core_->clock().now();
    remoteDraftsForEachTarget(connectedControlledPeers(), vfxDrafts_,
                              [&](const std::string&, const PhoneID& phone, auto& held) {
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
                                  if (remoteDraftsDiffers(settings.markerSize, previous.markerSize)) {
                                      held.edit(&WireVFXSettings::markerSize, settings.markerSize, now);
                                  }
                                  if (settings.proximityEnabled != previous.proximityEnabled) {
                                      held.edit(&WireVFXSettings::proximityEnabled, settings.proximityEnabled, now);
                                  }
                                  if (settings.markersEnabled != previous.markersEnabled) {
                                      held.edit(&WireVFXSettings::markersEnabled, settings.markersEnabled, now);
                                  }
                                  // VFX changes come from discrete controls and are not throttled.
                                  core_->sendIntent(OperatorIntent::vfxSettings(held.value()), {phone});
                              });
    rearmDraftHoldRelease();
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::setSound(bool enabled) {
    perform(OperatorIntent::mute(!enabled));
}

void RemoteControllerSurfaceModel::setKeyboardClicks(bool enabled) {
    perform(OperatorIntent::keyboardClicks(enabled));
}

}  // namespace vesk
