#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

#include <optional>
#endif

class QFrame;
class QLabel;
class QPushButton;

namespace vesk {

class RemoteControlSection;
class RemoteSurfaceControlling;
class RemoteVFXControls;

// The "Scene Safety" section: the black-out button and, where VFX applies,
// the VFX button and the VFX plate.
class RemoteSceneSafetyControls : public QWidget {
    Q_OBJECT

public:
    RemoteSceneSafetyControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                              QWidget* parent = nullptr);

    void refresh(RemoteBooleanAggregate blackout, RemoteBooleanAggregate vfx, bool rendersVFX);

    RemoteControlSection* section() const { return section_; }
    QPushButton* blackoutButton() const { return blackout_; }
    QPushButton* vfxButton() const { return vfx_; }
    RemoteVFXControls* plate() const { return plate_; }
    QLabel* accessory() const { return accessory_; }

private:
    void performBlackout();

    RemoteSurfaceControlling& controller_;
    RemoteBooleanAggregate blackoutAggregate_ = RemoteBooleanAggregate::unavailable;
    RemoteBooleanAggregate vfxAggregate_ = RemoteBooleanAggregate::unavailable;
    RemoteControlSection* section_ = nullptr;
    QLabel* accessory_ = nullptr;
    QPushButton* blackout_ = nullptr;
    QFrame* divider_ = nullptr;
    QPushButton* vfx_ = nullptr;
    RemoteVFXControls* plate_ = nullptr;
    // The icons drawn for these states; drawing a symbol is not free.
    std::optional<bool> blackoutIconActive_;
    std::optional<bool> vfxIconActive_;
};

}  // namespace vesk
