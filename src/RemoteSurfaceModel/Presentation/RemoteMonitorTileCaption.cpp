#include "RemoteSurfaceModel/Presentation/RemoteMonitorTileCaption.hpp"

#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"
#include "RemoteWireProtocol/WireText.hpp"

namespace vesk::RemoteMonitorTileCaption {

std::string positionText(std::string_view positionLabel) {
    if (positionLabel == RemoteScenePresentation::atOpeningLabel) return std::string(positionLabel);
    std::string text = "Beat ";
    constexpr std::string_view spaced = " / ";
    std::size_t from = 0;
    for (std::size_t at = positionLabel.find(spaced); at != std::string_view::npos;
         at = positionLabel.find(spaced, from)) {
        text.append(positionLabel.substr(from, at - from));
        text += "/";
        from = at + spaced.size();
    }
    text.append(positionLabel.substr(from));
    return text;
}

std::string caption(std::string_view sceneTitle, const std::optional<std::string>& positionLabel,
                    const std::optional<std::string>& beatTitle, bool compact) {
    std::string text = "Scene: " + WireText::isolatedForAppending(sceneTitle);
    if (compact) {
        if (beatTitle) text += " \u00b7 " + *beatTitle;
        return text;
    }
    if (!positionLabel) return text;
    text += " \u00b7 ";
    text += positionText(*positionLabel);
    if (beatTitle) text += ": " + *beatTitle;
    return text;
}

}  // namespace vesk::RemoteMonitorTileCaption
