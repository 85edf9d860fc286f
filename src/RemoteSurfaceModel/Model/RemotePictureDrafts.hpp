#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "RemoteSurfaceModel/Commands/RemoteControlDraft.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Values/RemoteGradingField.hpp"
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

// The picture controls over the checked devices: grading and VFX edits held
// in per-device drafts until the devices report them, and the pacing of
// grading sends per device. Plain state; the owner sends, and keeps the
// tasks that make trailing sends and release unconfirmed edits.
class RemotePictureDrafts {
public:
    using GradingDrafts = std::unordered_map<std::string, RemoteControlDraft<WireColorGrading>>;
    using VFXDrafts = std::unordered_map<std::string, RemoteControlDraft<WireVFXSettings>>;

    // Later than the edit hold, so every edit of the latest send has expired when the owner releases them.
    static constexpr double holdReleaseDelay = 3.1;
    // Between grading sends to one device while a slider moves: the relay is slower.
    static double sendInterval(const PhoneID& phone);
    // One value of one grading field as the wire would carry it.
    static double clampedGradingValue(RemoteGradingField field, double value);
    // The screen level the grading section's brightness slider stands for;
    // a value that is not a number gives 0.
    static double brightnessLevelForGradingValue(double value);

    const GradingDrafts& gradings() const { return gradings_; }
    const VFXDrafts& vfx() const { return vfx_; }

    // Reports in: drafts go with the devices that stopped reporting (looked for
    // only when `reportingChanged`), and the peers at the places `reported`
    // have their reports laid under the held edits. Returns whether a draft went.
    bool keepInStep(const std::vector<RemotePeer>& peers, bool reportingChanged,
                    const std::vector<std::size_t>& reported, ControllerInstant now);

    // A grading edit on each target with a draft: `edit` is applied to its
    // draft. Returns the ids and phones edited, in target order.
    template <class Edit>
    std::vector<std::pair<std::string, PhoneID>> editGrading(const std::vector<RemotePeer>& targets, Edit&& edit);
    // A VFX change from `previous` to `settings` on each target with a draft:
    // the fields that changed (or, `forced`, the colours and preset) are held.
    // Returns what each edited device is sent, in target order.
    std::vector<std::pair<PhoneID, WireVFXSettings>> editVFX(const std::vector<RemotePeer>& targets,
                                                             const WireVFXSettings& settings,
                                                             const WireVFXSettings& previous, bool forced,
                                                             ControllerInstant now);
    // Every edit old enough falls back to its device's report.
    void expireEdits(ControllerInstant now);

    // What a grading send to device `id` at `now` (controller seconds) does:
    // goes now, or waits for the trailing send, which `flushScheduled` says
    // is set already or else is to be made after `delay`.
    struct GradingPace {
        bool sendNow = false;
        std::optional<double> scheduleFlushAfter;
    };
    GradingPace paceGrading(const std::string& id, const PhoneID& phone, bool force, bool flushScheduled, double now);
    // The trailing send's target, taken.
    std::optional<PhoneID> takePendingGrading(const std::string& id);
    // The draft to send to device `id`, its send noted at `now`; none without a draft.
    std::optional<WireColorGrading> noteGradingSent(const std::string& id, double now);
    // The pacing of devices without a grading draft is forgotten: a device that comes back starts quiet.
    void prunePacing();
    // Devices the pacing keeps anything for, by id.
    std::vector<std::string> pacedIDs() const;

private:
    GradingDrafts gradings_;
    VFXDrafts vfx_;
    // Per device: the controller clock reading of its last grading send and the target of a trailing send.
    std::unordered_map<std::string, double> gradingLastSentAt_;
    std::unordered_map<std::string, PhoneID> gradingPendingTargets_;
};

template <class Edit>
std::vector<std::pair<std::string, PhoneID>> RemotePictureDrafts::editGrading(const std::vector<RemotePeer>& targets,
                                                                              Edit&& edit) {
    std::vector<std::pair<std::string, PhoneID>> edited;
    for (const RemotePeer& peer : targets) {
        const auto draft = gradings_.find(peer.id);
        if (draft == gradings_.end()) continue;
        const auto phone = PhoneID::fromDescription(peer.id);
        if (!phone) continue;
        edit(draft->second);
        edited.emplace_back(peer.id, *phone);
    }
    return edited;
}

}  // namespace vesk
