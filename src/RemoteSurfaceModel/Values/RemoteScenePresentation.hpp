#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// How a device's scene reads on its row, tile and in the dock: the scene's
// title, where the device stands in it and what GO does next.
struct RemoteScenePresentation {
    static constexpr const char* noSceneTitle = "No scene open — open one on the device";
    static constexpr const char* atOpeningLabel = "At opening";
    static constexpr const char* goTitleText = "GO";
    static constexpr const char* endOfSceneTitle = "End of scene";

    std::string sceneTitle;
    std::optional<std::string> positionLabel;
    std::string goTitle;
    bool isGoEnabled = false;
    bool hasScene = false;

    // A beat index below 0 stands before the first beat. A scene shows only
    // with a name that is not blank and a beat count above 0.
    static RemoteScenePresentation make(const std::optional<std::string>& sceneName, std::int64_t beatIndex,
                                        std::optional<std::int64_t> beatCount);

    friend bool operator==(const RemoteScenePresentation&, const RemoteScenePresentation&) = default;
};

}  // namespace vesk
