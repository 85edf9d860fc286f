#pragma once

#include <QSlider>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Controls/RemoteControlsAccessibility.hpp"

#include <functional>
#endif

namespace vesk {

// A horizontal slider over 0…1 in thousandths, read by assistive technology
// with the owner's readout as its value and a named reset ("Reset Brightness");
// a double click resets too. Disabled, it ignores all of them.
class RemoteBrightnessSlider : public QSlider, public RemoteAccessibleAdjustable {
    Q_OBJECT

public:
    static constexpr int resolution = 1000;

    explicit RemoteBrightnessSlider(QWidget* parent = nullptr);

    double level() const { return static_cast<double>(value()) / resolution; }
    // Shows a level; tells nobody.
    void showLevel(double level);
    void setReadout(const QString& readout) { readout_ = readout; }
    void setResetAction(const QString& name, std::function<void()> reset);

    QString adjustableValueText() const override { return readout_; }
    double adjustableValue() const override { return level(); }
    double adjustableMinimum() const override { return 0; }
    double adjustableMaximum() const override { return 1; }
    double adjustableStep() const override { return 0.01; }
    void adjustableSet(double level) override;
    void adjustableStepBy(int direction) override;
    QString adjustableResetName() const override { return resetName_; }
    void adjustableReset() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString readout_;
    QString resetName_;
    std::function<void()> reset_;
};

}  // namespace vesk
