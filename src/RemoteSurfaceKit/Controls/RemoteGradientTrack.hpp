#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlsAccessibility.hpp"

#include <functional>
#include <optional>
#include <vector>
#endif

namespace vesk {

// The grading slider: a thin bar filled with a gradient that shows what the
// value does to the picture, a white thumb, a faint mark at the neutral value
// and a focus ring. It steps by a hundredth of its range on the arrow keys and
// on accessibility increments, and is one accessibility element (a slider with
// the "Reset …" action of its row). While disabled it ignores the pointer, the
// keys and every accessibility action alike.
//
// While it holds keyboard focus its focus id is in the process's set of
// focused controls, so the operator key routing leaves the arrow keys to it.
class RemoteGradientTrack : public QWidget, public RemoteAccessibleAdjustable {
    Q_OBJECT

public:
    static constexpr double trackHeight = 20;
    // Room around the track for the focus ring.
    static constexpr int ringInset = 3;

    RemoteGradientTrack(const QString& accessibilityLabel, double lower, double upper, std::vector<QColor> colors,
                        std::optional<double> defaultValue, std::function<QString(double)> display,
                        QWidget* parent = nullptr);
    ~RemoteGradientTrack() override;

    double value() const { return value_; }
    // Shows a value; tells nobody.
    void setValue(double value);
    // The accessibility value reads "Mixed".
    void setMixed(bool mixed);
    bool isMixed() const { return mixed_; }
    // The row's named accessibility action ("Reset Contrast") and the double click.
    void setResetAction(const QString& name, std::function<void()> reset);

    double lower() const { return lower_; }
    double upper() const { return upper_; }
    double step() const { return (upper_ - lower_) / 100; }
    QString accessibilityLabel() const { return label_; }
    QString accessibilityValue() const;
    QString resetActionName() const { return resetName_; }
    const Uuid& focusID() const { return focusID_; }

    // One step up (+1) or down (-1), within the range. Does nothing while disabled.
    void stepBy(int direction);
    // The row's reset. Does nothing while disabled.
    void reset();

    // The geometry, in the track's own points: W the track's width, thumb the thumb's width.
    static double fraction(double value, double lower, double upper);
    static double thumbCentre(double value, double width, double thumb, double lower, double upper);
    static double valueAt(double x, double width, double thumb, double lower, double upper);

    QString adjustableValueText() const override { return accessibilityValue(); }
    double adjustableValue() const override { return value_; }
    double adjustableMinimum() const override { return lower_; }
    double adjustableMaximum() const override { return upper_; }
    double adjustableStep() const override { return step(); }
    void adjustableSet(double value) override;
    void adjustableStepBy(int direction) override { stepBy(direction); }
    QString adjustableResetName() const override { return resetName_; }
    void adjustableReset() override { reset(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The operator changed the value (pointer, keys, accessibility).
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double trackWidth() const;
    void edit(double value);
    void dragTo(double x);

    QString label_;
    double lower_;
    double upper_;
    std::vector<QColor> colors_;
    std::optional<double> defaultValue_;
    std::function<QString(double)> display_;
    double value_ = 0;
    bool mixed_ = false;
    QString resetName_;
    std::function<void()> reset_;
    Uuid focusID_;
    double thumbWidth_ = 16;
    double thumbHeight_ = 16;
};

}  // namespace vesk
