#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceModel/Commands/RemoteSendCoalescer.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>
#endif

class QLabel;
class QPushButton;

namespace vesk {

class RemoteBrightnessSlider;
class RemoteGradingRow;
class RemoteSurfaceControlling;

// The block at the top of the controls pane: Brightness, the "GRADING" header
// with its Reset, and White Balance. Brightness sends through a send coalescer
// (the model does not throttle it); white balance is drafted by the model.
class RemotePrimaryGradingControls : public QWidget {
    Q_OBJECT

public:
    RemotePrimaryGradingControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                                 QWidget* parent = nullptr);
    ~RemotePrimaryGradingControls() override;

    // Re-reads the controller.
    void refresh(bool sceneAvailable);

    RemoteBrightnessSlider* brightnessSlider() const { return slider_; }
    QString brightnessReadout() const;
    RemoteSendCoalescer& brightnessCoalescer() { return *coalescer_; }
    RemoteGradingRow* whiteBalanceRow() const { return whiteBalance_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void showBrightness();
    void resetBrightness();

    RemoteSurfaceControlling& controller_;
    std::unique_ptr<RemoteSendCoalescer> coalescer_;
    std::optional<std::vector<std::string>> lastTargets_;
    QWidget* brightnessRow_ = nullptr;
    RemoteBrightnessSlider* slider_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* noScene_ = nullptr;
    QPushButton* reset_ = nullptr;
    RemoteGradingRow* whiteBalance_ = nullptr;
};

}  // namespace vesk
