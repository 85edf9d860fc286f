#include "RemoteSurfaceModel/Presentation/RemoteVFXCapabilityLatch.hpp"

#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk {

namespace {

bool remoteVFXCapabilityShown(const WireState& state) {
    return state.vfxSettings.has_value() || state.isVFXMode;
}

}  // namespace

void RemoteVFXCapabilityLatch::update(const std::vector<RemoteCommandTargetReport>& reports,
                                      const std::set<std::string>& currentIDs) {
    std::erase_if(provenPeerIDs, [&](const std::string& id) { return !currentIDs.contains(id); });
    for (const RemoteCommandTargetReport& report : reports) {
        if (report.state && remoteVFXCapabilityShown(*report.state)) provenPeerIDs.insert(report.id);
    }
}

bool RemoteVFXCapabilityLatch::supportsVFX(const std::vector<RemoteCommandTargetReport>& reports,
                                           const std::set<std::string>& provenIDs) {
    if (reports.empty()) return true;
    return std::any_of(reports.begin(), reports.end(), [&](const RemoteCommandTargetReport& report) {
        return provenIDs.contains(report.id) || !report.state || remoteVFXCapabilityShown(*report.state);
    });
}

std::pair<bool, bool> sceneAvailableForReports(const std::vector<std::optional<WireState>>& states, bool supportsVFX) {
    const bool available =
        states.empty() || std::any_of(states.begin(), states.end(), [](const std::optional<WireState>& state) {
            return !state ||
                   RemoteScenePresentation::make(state->sceneName, state->beatIndex, state->beatCount).hasScene;
        });
    return {available, supportsVFX};
}

WireColorRGBA clampedRGBColor(double red, double green, double blue) {
    // A non-finite component counts as 0, like the wire's own colours.
    const auto unit = [](double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; };
    double components[] = {unit(red), unit(green), unit(blue)};
    const bool nearlyBlack = *std::max_element(std::begin(components), std::end(components)) < 0.1499999999999998;
    for (double& component : components) {
        component = nearlyBlack ? component + (1 - component) * 0.85 : component * 0.85;
    }
    return WireColorRGBA::make(components[0], components[1], components[2], 1);
}

WireVFXSettings vfxBackgroundColor(WireVFXBackgroundPreset preset, const WireVFXSettings& settings) {
    struct RGB {
        double red, green, blue;
    };
    RGB rgb{0, 0.71, 0.29};
    switch (preset) {
        case WireVFXBackgroundPreset::green:
            rgb = {0, 0.71, 0.29};
            break;
        case WireVFXBackgroundPreset::gray:
            rgb = {0.5, 0.5, 0.5};
            break;
        case WireVFXBackgroundPreset::blue:
            rgb = {0, 0.31, 0.75};
            break;
        case WireVFXBackgroundPreset::white:
            rgb = {1, 1, 1};
            break;
        case WireVFXBackgroundPreset::warmWhite:
            rgb = {0.95, 0.91, 0.85};
            break;
        case WireVFXBackgroundPreset::brown:
            rgb = {0.48, 0.36, 0.26};
            break;
    }
    WireVFXSettings result = settings;
    result.backgroundPreset = preset;
    result.backgroundColor = WireColorRGBA::make(rgb.red, rgb.green, rgb.blue, 1);
    result.markerColor = clampedRGBColor(rgb.red, rgb.green, rgb.blue);
    return result;
}

}  // namespace vesk
