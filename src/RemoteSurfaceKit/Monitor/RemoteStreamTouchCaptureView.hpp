#pragma once

#include <QPointer>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Commands/RemoteStreamTouchCapture.hpp"

#include <optional>
#include <string>
#endif

class QVariantAnimation;

namespace vesk {

class RemoteAnnouncer;

// The transparent overlay over a live picture that turns clicks, drags and
// the keyboard cursor into touches on the phone's screen. It takes keyboard
// focus by Tab, or by a click on the picture (never on the bars beside it);
// a click shows no cursor ring, the first arrow or Return does. To assistive
// technology it is a button whose value is the cursor's position and whose
// press taps the middle of the picture.
class RemoteStreamTouchCaptureView final : public QWidget {
    // Named to the accessibility factory by its class name.
    Q_OBJECT

public:
    static constexpr const char* helpText =
        "Click the picture to focus it. Arrow keys move the keyboard cursor; its position is read as percentages "
        "across and down. Return taps there, and Shift with an arrow swipes from there. A screen reader's press taps "
        "the "
        "middle.";

    // Set to true on every capture view, so that the application's key filter
    // knows one has focus without knowing the monitor's types.
    static constexpr const char* focusProperty = "veskTouchCapture";

    explicit RemoteStreamTouchCaptureView(RemoteAnnouncer* announcer, QWidget* parent = nullptr);
    ~RemoteStreamTouchCaptureView() override;

    // The picture's size, the tile's sender, what the tile shows (a change drops
    // a touch in progress) and whether capture is allowed (asked at every step).
    void configure(QSizeF contentSize, RemoteStreamTouchCapture::Sender sendTouch, const std::string& captureIdentity,
                   RemoteStreamTouchCapture::CanCapture canCapture, const QString& accessibilityName,
                   const std::optional<QString>& accessibilityID);

    QString cursorDescription() const;
    // The assistive press: a tap in the middle of the picture; false when refused.
    bool accessibilityPress();

    const RemoteStreamTouchCapture& capture() const { return capture_; }
    // The fading ring where the last tap landed, while it shows.
    std::optional<QPointF> tapRingCenter() const;
    bool showsCursorRing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void carryOut(const RemoteStreamTouchCapture::Effects& effects);
    void showTapRing(QPointF center);

    RemoteStreamTouchCapture capture_;
    RemoteAnnouncer* announcer_;
    QPointer<QVariantAnimation> tapRing_;
    QPointF tapRingCenter_;
    double tapRingOpacity_ = 0;
};

}  // namespace vesk
