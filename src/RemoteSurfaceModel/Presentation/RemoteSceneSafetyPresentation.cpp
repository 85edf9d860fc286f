#include "RemoteSurfaceModel/Presentation/RemoteSceneSafetyPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteGradingReadout.hpp"

namespace vesk {

std::optional<std::string> vfxAggregateText(RemoteBooleanAggregate aggregate) {
    switch (aggregate) {
        case RemoteBooleanAggregate::unavailable:
        case RemoteBooleanAggregate::unknown:
            return std::nullopt;
        case RemoteBooleanAggregate::off:
            return "VFX off";
        case RemoteBooleanAggregate::on:
            return "VFX on";
        case RemoteBooleanAggregate::mixed:
            return "VFX mixed";
    }
    return std::nullopt;
}

std::string blackScreenStatusText(RemoteBooleanAggregate blackScreen) {
    switch (blackScreen) {
        case RemoteBooleanAggregate::off:
            return "Screen showing";
        case RemoteBooleanAggregate::on:
            return "Screen blacked out";
        case RemoteBooleanAggregate::mixed:
            return "Some screens blacked out";
        case RemoteBooleanAggregate::unavailable:
        case RemoteBooleanAggregate::unknown:
            break;
    }
    return "Screen state unavailable";
}

std::string sceneSafetyStatusLines(RemoteBooleanAggregate blackScreen, RemoteBooleanAggregate vfx, bool vfxApplies) {
    std::string line = blackScreenStatusText(blackScreen);
    if (vfxApplies) {
        if (const std::optional<std::string> vfxText = vfxAggregateText(vfx)) line += " \u00b7 " + *vfxText;
    }
    return line;
}

std::string gradingSummaryText(double contrast, double saturation) {
    const std::string contrastPart = "Contrast " + RemoteGradingReadout::percentText(contrast);
    const std::string saturationPart = "Saturation " + RemoteGradingReadout::percentText(saturation);
    const bool showsContrast = contrast != 0;
    const bool showsSaturation = saturation != 0;
    if (showsContrast && showsSaturation) return contrastPart + " \u00b7 " + saturationPart;
    if (showsContrast) return contrastPart;
    if (showsSaturation) return saturationPart;
    return contrastPart + " \u00b7 " + saturationPart;
}

}  // namespace vesk
