#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// The targets that have shown they support VFX. A device that once reported
// VFX settings (or VFX mode) stays proven while it remains a target, even when
// a later state carries neither, so the VFX section does not flicker.
struct RemoteVFXCapabilityLatch {
    std::set<std::string> provenPeerIDs;

    // Forgets devices that are no longer targets, then adds those that show
    // VFX support now.
    void update(const std::vector<RemoteCommandTargetReport>& reports, const std::set<std::string>& currentIDs);

    // Whether the VFX controls apply: with no targets, or when some target is
    // proven, has not reported yet, or reports VFX support.
    static bool supportsVFX(const std::vector<RemoteCommandTargetReport>& reports,
                            const std::set<std::string>& provenIDs);

    friend bool operator==(const RemoteVFXCapabilityLatch&, const RemoteVFXCapabilityLatch&) = default;
};

struct RemoteSceneCapabilities {
    bool supportsVFX = false;

    friend bool operator==(const RemoteSceneCapabilities&, const RemoteSceneCapabilities&) = default;
};

// Whether the scene controls stay available for the targets' states (no
// targets, one not reported yet, or one with a scene), beside the VFX flag
// handed in.
std::pair<bool, bool> sceneAvailableForReports(const std::vector<std::optional<WireState>>& states, bool supportsVFX);

// A marker colour that reads on the given background: a nearly black colour
// is lifted 85% of the way to white, any other darkened to 85%.
WireColorRGBA clampedRGBColor(double red, double green, double blue);

// The settings with a background preset chosen: its colour, and the marker
// colour made from it; the rest stays.
WireVFXSettings vfxBackgroundColor(WireVFXBackgroundPreset preset, const WireVFXSettings& settings);

}  // namespace vesk
