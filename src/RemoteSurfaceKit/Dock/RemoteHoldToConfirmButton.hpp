#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Commands/HoldToConfirmState.hpp"

#include <functional>
#include <memory>
#include <optional>
#endif

class QVariantAnimation;

namespace vesk {

// A button that runs its action only when released after being held for
// `HoldToConfirmState::holdSeconds`: a tinted fill sweeps across it while it
// is held, an early release shows a short hint above it, moving away cancels.
// Its own activation (a click, Return, Space) does nothing; an assistive
// technology's press runs the assistive action at once. While it has keyboard
// focus its id is among the focused controls that keep the arrow keys.
class RemoteHoldToConfirmButton : public QPushButton {
    Q_OBJECT

public:
    // The monotonic clock that times a hold and the scheduler that takes the hint down.
    struct Timing {
        std::shared_ptr<ControllerClock> clock;
        std::shared_ptr<Scheduler> scheduler;
    };

    RemoteHoldToConfirmButton(QColor fillTint, bool isDisabled, QString accessibilityName, QString shortPressHint,
                              std::function<void()> action, std::function<void()> assistiveAction, Timing timing,
                              QWidget* parent = nullptr);
    ~RemoteHoldToConfirmButton() override;

    // Disabling settles a press under way: it is cancelled and reset, so the
    // next press starts afresh instead of finding the old start time.
    void setDisabledState(bool isDisabled);
    bool isDisabledState() const { return isDisabled_; }
    void setFillTint(QColor tint);
    // The plate's own tint (none: the plain bordered plate).
    void setTint(std::optional<QColor> tint);
    const std::optional<QColor>& tint() const { return tint_; }
    void setAccessibilityName(QString name);
    const QString& accessibilityName() const { return accessibilityName_; }
    void setShortPressHint(QString hint);

    // What an assistive technology's press does: the assistive action (or the
    // action) at once, no hold, no fill, no hint; nothing while disabled.
    void activateAssistively();

    const HoldToConfirmState& holdState() const { return state_; }
    bool showsHint() const { return showsHint_; }
    // The fill as drawn, 0 to 1.
    double fillProgress() const { return progress_; }
    // The label's colour where the fill has swept under it.
    QColor holdLabelColorOverFill(bool pressed) const;
    const Uuid& focusID() const { return focusID_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void settlePress();
    void followProgressTarget();
    void showHint();
    void hideHint();
    void placeHint();
    void leaveFocusedControls();

    QColor fillTint_;
    std::optional<QColor> tint_;
    bool isDisabled_ = false;
    QString accessibilityName_;
    QString shortPressHint_;
    std::function<void()> action_;
    std::function<void()> assistiveAction_;
    Timing timing_;

    HoldToConfirmState state_;
    QPoint pressOrigin_;
    double progress_ = 0;
    double animatedTarget_ = 0;
    QVariantAnimation* fill_ = nullptr;

    const Uuid focusID_ = Uuid::random();
    bool inFocusedControls_ = false;
    bool showsHint_ = false;
    // Shown in the window, so it can stand above the button; the window may
    // delete it first.
    QPointer<QLabel> hint_;
    std::shared_ptr<Cancellable> hintTask_;
};

}  // namespace vesk
