#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteVFXCapabilityLatch.hpp"
#endif

namespace vesk {

class RemoteImageAndColorControls;
class RemoteInputControls;
class RemotePrimaryGradingControls;
class RemoteSceneSafetyControls;
class RemoteSurfaceControlling;

// The ready state's column: primary grading, then the input, image and colour,
// and scene safety sections. It remembers which checked devices have shown
// VFX support while they stay connected, so the VFX controls do not flicker.
class RemoteControlStack : public QWidget {
    Q_OBJECT

public:
    RemoteControlStack(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                       QWidget* parent = nullptr);

    void refresh();

    bool sceneAvailable() const { return sceneAvailable_; }
    bool rendersVFX() const { return rendersVFX_; }
    RemotePrimaryGradingControls* primary() const { return primary_; }
    RemoteInputControls* input() const { return input_; }
    RemoteImageAndColorControls* imageAndColor() const { return imageAndColor_; }
    RemoteSceneSafetyControls* sceneSafety() const { return sceneSafety_; }

private:
    RemoteSurfaceControlling& controller_;
    RemoteVFXCapabilityLatch latch_;
    bool sceneAvailable_ = true;
    bool rendersVFX_ = true;
    RemotePrimaryGradingControls* primary_ = nullptr;
    RemoteInputControls* input_ = nullptr;
    RemoteImageAndColorControls* imageAndColor_ = nullptr;
    RemoteSceneSafetyControls* sceneSafety_ = nullptr;
};

}  // namespace vesk
