/*
 * Turns a scene name, beat index and beat count into the title, position and go button to show. A
 * blank name or a count that is not positive gives the no-scene form with go disabled.
 */
#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>

namespace vesk {

RemoteScenePresentation RemoteScenePresentation::make(const std::optional<std::string>& sceneName,
                                                      std::int64_t beatIndex, std::optional<std::int64_t> beatCount) {
    std::string title = sceneName ? std::string(WireText::trimmedOfUnicodeWhiteSpace(*sceneName)) : std::string();
    if (title.empty() || !beatCount || *beatCount <= 0) {
        return RemoteScenePresentation{.sceneTitle = noSceneTitle,
                                       .positionLabel = std::nullopt,
                                       .goTitle = goTitleText,
                                       .isGoEnabled = false,
                                       .hasScene = false};
    }
    const std::int64_t count = *beatCount;
    // With 5 beats, index -1 gives the opening label, 2 gives "3 / 5", and both 4 and 9 give "5 /
    // 5", as the index is capped before one is added.
    std::string position = beatIndex < 0
                               ? std::string(atOpeningLabel)
                               : std::to_string(std::min(beatIndex, count - 1) + 1) + " / " + std::to_string(count);
    // Of 5 beats, -1 to 3 leave go enabled; from 4 on the end title shows.
    const bool goEnabled = beatIndex < count - 1;
    return RemoteScenePresentation{.sceneTitle = std::move(title),
                                   .positionLabel = std::move(position),
                                   .goTitle = goEnabled ? goTitleText : endOfSceneTitle,
                                   .isGoEnabled = goEnabled,
                                   .hasScene = true};
}

}  // namespace vesk
