#include "RemoteSurfaceModel/Presentation/RemoteMonitorTileCaption.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteScenePresentation.hpp"

namespace vesk::RemoteMonitorTileCaption {

std::string caption(std::string_view sceneTitle, const std::optional<std::string>& positionLabel,
                    const std::optional<std::string>& beatTitle, bool compact) {
    std::string text = "Scene: " + std::string(sceneTitle);
    if (compact) {
        if (beatTitle) text += " \u00b7 " + *beatTitle;
        return text;
    }
    if (!positionLabel) return text;
    text += " \u00b7 ";
    if (*positionLabel == RemoteScenePresentation::atOpeningLabel) {
        text += *positionLabel;
    } else {
        text += "Beat ";
        const std::string_view position = *positionLabel;
        constexpr std::string_view spaced = " / ";
        std::size_t from = 0;
        for (std::size_t at = position.find(spaced); at != std::string_view::npos; at = position.find(spaced, from)) {
            text.append(position.substr(from, at - from));
            text += "/";
            from = at + spaced.size();
        }
        text.append(position.substr(from));
    }
    if (beatTitle) text += ": " + *beatTitle;
    return text;
}

}  // namespace vesk::RemoteMonitorTileCaption
