#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include <string>
#include <vector>
#endif

namespace vesk {

class RemoteColorControls;
class RemoteControlSection;
class RemoteSurfaceControlling;
class RemoteTextScalingControl;

// The "Image & Color" section: the text size and the advanced colour rows.
class RemoteImageAndColorControls : public QWidget {
    Q_OBJECT

public:
    RemoteImageAndColorControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                                QWidget* parent = nullptr);

    void refresh(bool sceneAvailable);
    // One line per connected checked device whose last counted text-size step was refused.
    static std::vector<std::string> textScaleRejectionDetails(const RemoteSurfaceControlling& controller);

    RemoteControlSection* section() const { return section_; }
    RemoteTextScalingControl* textSize() const { return textSize_; }
    RemoteColorControls* colors() const { return colors_; }

private:
    RemoteSurfaceControlling& controller_;
    RemoteControlSection* section_ = nullptr;
    RemoteTextScalingControl* textSize_ = nullptr;
    RemoteColorControls* colors_ = nullptr;
};

}  // namespace vesk
