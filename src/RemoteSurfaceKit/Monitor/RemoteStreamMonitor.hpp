#pragma once

#include <QPointer>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "Foundation/Published.hpp"
#include "RemoteSurfaceModel/Commands/RemoteStreamTouchCapture.hpp"
#include "VideoMonitor/RemoteStreamSession.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#endif

class QLabel;
class QPushButton;

namespace vesk {

class RemoteAnnouncer;
class RemoteStreamTouchCaptureView;

// One phone's live screen inside its monitor tile: the newest decoded picture,
// painted as the decoder made it (the decoder is told the picture's size in
// device pixels, so the main thread scales nothing while the tile keeps its
// size), a frozen banner once the picture is no longer live, the touch overlay
// while it is, and one line per stream state before the first picture. It
// reads the session and never changes it; starting and touches go through the
// tile's callbacks. It tells the session whether it is on screen, so that
// the pictures of tiles scrolled out of sight are not made at full rate.
class RemoteStreamMonitor final : public QWidget {
public:
    struct Inputs {
        bool touchEnabled = false;
        RemoteStreamTouchCapture::Sender sendTouch;
        std::function<void()> startStream;
        std::function<bool()> canCaptureTouch;
        // The device id, for the accessibility identifiers.
        std::optional<std::string> rowID;
        std::optional<std::string> displayName;
    };

    // What the no-picture rows say for a state.
    struct StateRow {
        const char* symbol;
        const char* title;
        std::optional<std::string> detail;
    };
    static StateRow stateRow(const RemoteStreamSessionState& state);

    static constexpr double cornerRadius = 12;
    static constexpr const char* frozenTitle = "Frozen monitor \u00b7 touch paused";
    static constexpr const char* startButtonTitle = "Live Monitor off \u2014 Start Live Monitor";

    explicit RemoteStreamMonitor(RemoteAnnouncer* announcer, QWidget* parent = nullptr);
    ~RemoteStreamMonitor() override;

    void setSession(std::shared_ptr<RemoteStreamSession> session);
    void setInputs(Inputs inputs);
    // An extension's view, centred over the picture while it is live; the
    // monitor takes it over (none removes the current one).
    void setExtensionOverlay(QWidget* overlay);
    // The shared 1 s tick: the picture checks whether it is still live.
    void livenessTick();
    // Out of the grid's view, a change of the stream's state waits to be
    // shown until the monitor is back in view or brought up to date.
    void setOffScreen(bool offScreen);
    void bringUpToDate();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Readings for tests and benchmarks.
    double aspectRatio() const;
    QRect pictureRect() const;
    bool isPictureLive() const { return live_; }
    bool showsFrozenBanner() const;
    bool showsTouchCapture() const;
    RemoteStreamTouchCaptureView* touchCapture() const { return capture_; }
    QString frozenDetailText() const;
    // The no-picture row: the state's title (empty while the start button shows) and detail.
    QString stateTitleText() const;
    QString stateDetailText() const;
    QPushButton* startButton() const { return startButton_; }
    // Pictures the main thread had to scale because they did not come at the
    // size they are shown at; each picture is scaled at most once.
    std::uint64_t rescaleCount() const { return rescaleCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sessionChanged();
    void frameChanged();
    void showNewestFrame();
    // Rebuilds what shows from the session's current state, frame and generations.
    void refresh();
    void placeChildren();
    void updateCapture();
    void updatePictureBounds();
    // Tells the session whether any of the picture is on screen.
    void updateShown();
    const QImage* pictureToPaint(QSize deviceSize);

    RemoteAnnouncer* announcer_;
    std::shared_ptr<RemoteStreamSession> session_;
    Published<RemoteStreamSession::State>::Subscription stateSubscription_;
    Published<RemoteStreamSession::Picture>::Subscription frameSubscription_;
    Inputs inputs_;

    // What the shown content was built with.
    RemoteStreamSession::Picture frame_;
    // A newer picture came while off screen and is not shown yet.
    bool pictureWaiting_ = false;
    bool offScreen_ = false;
    // The stream's state changed while off screen.
    bool stateWaiting_ = false;
    std::optional<std::string> shownTarget_;
    std::uint64_t shownStreamGeneration_ = 0;
    std::uint64_t shownContinuityGeneration_ = 0;
    bool live_ = false;
    double aspectRatio_ = 9.0 / 19.5;

    // The picture scaled for a size it did not come at, kept for that picture.
    RemoteStreamSession::Picture scaledFrom_;
    QImage scaled_;
    std::uint64_t rescaleCount_ = 0;
    // The picture painted last, told once to the pictures log.
    std::weak_ptr<const QImage> lastPainted_;
    // The start button's title on one line, measured once per font.
    int startTitleAdvance_ = -1;

    QWidget* noFrame_ = nullptr;
    QLabel* stateSymbol_ = nullptr;
    QLabel* stateTitle_ = nullptr;
    QLabel* stateDetail_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QWidget* frozenBanner_ = nullptr;
    QLabel* frozenDetail_ = nullptr;
    RemoteStreamTouchCaptureView* capture_ = nullptr;
    QPointer<QWidget> overlay_;
};

}  // namespace vesk
