#pragma once

#include <QPointer>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Monitor/RemoteMonitorTilePresentation.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteStreamMonitor.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceModel/Values/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#endif

class QLabel;
class QPushButton;
class QToolButton;

namespace vesk {

class RemoteDeviceDot;

class RemoteAnnouncer;
class RemoteBlackScreenBadge;
class RemoteElidedLabel;
class RemoteMonitorHeaderChip;
class RemoteMonitorPlaceholderView;
class RemoteWrappedLabel;

// One device's cell in the live monitor grid: its name, status dot and chip,
// the black-out badge and liveness line, the live picture or why there is
// none, the Inspect, Stop and Retry buttons and the scene caption. It holds
// no state of its own: the pane hands it every value and action, and it is
// updated in place.
class RemoteConfidenceTile final : public QWidget {
public:
    using Date = std::chrono::system_clock::time_point;
    using Liveness = std::function<std::optional<RemoteDeviceLiveness>(Date)>;

    struct Inputs {
        RemotePeer peer;
        std::string displayName;
        bool isFocused = false;
        std::shared_ptr<RemoteStreamSession> session;
        bool touchEnabled = false;
        RemoteStreamTouchCapture::Sender sendTouch;
        std::function<bool()> canCaptureTouch;
        std::function<void()> focus;
        std::function<void()> startStream;
        std::function<void()> stopStream;
        // None: no liveness line.
        Liveness liveness;
        // The wall clock a redrawn tile reads its liveness at; between redraws the pane's tick gives the time.
        std::function<Date()> now;
        // An extension's overlay for the live picture, made for the device.
        std::function<QWidget*(const RemotePeer&)> monitorOverlay;
    };

    RemoteConfidenceTile(RemoteAnnouncer* announcer, QWidget* parent = nullptr);
    ~RemoteConfidenceTile() override;

    void setInputs(Inputs inputs);
    // The shared 1 s tick: the liveness line and the picture's live check.
    void livenessTick(Date now);
    // Out of the grid's view, new values and stream states only mark the tile
    // as behind, and the handler is told; back in view, or brought up to date,
    // it shows them all at once. A tile starts in view.
    void setOffScreen(bool offScreen);
    void setOnFallenBehind(std::function<void()> handler) { onFallenBehind_ = std::move(handler); }
    bool isOffScreen() const { return offScreen_; }
    bool isBehind() const { return behind_; }
    // Marks the tile as behind: its owner has newer values for it.
    void fallBehind();
    void bringUpToDate();

    const RemoteMonitorTilePresentation& presentation() const { return presentation_; }
    RemoteStreamMonitor* streamMonitor() const { return monitor_; }
    RemoteMonitorHeaderChip* chip() const { return chip_; }
    QString livenessText() const;
    QString captionText() const;
    RemoteMonitorPlaceholderView* placeholder() const { return placeholder_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Grows whenever the tile's height may have changed: its values were set
    // again, or its layout was asked to be redone.
    std::uint64_t layoutGeneration() const { return layoutGeneration_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Applies now, or marks the tile as behind while it is out of view.
    void applyWhenSeen();
    void apply();
    // The name keeps its width before the chip: a chip that would crowd it
    // shows its symbol alone.
    void fitChip();
    void updateLiveness(Date now);

    RemoteAnnouncer* announcer_;
    Inputs inputs_;
    // What the widgets were last set from; none before the first inputs. Later
    // inputs with the same values change nothing shown.
    struct Applied {
        RemoteMonitorTilePresentation presentation;
        std::string peerID;
        std::string displayName;
        bool isFocused = false;
        bool touchEnabled = false;
        // Not kept alive by the tile: a replaced session goes with its decoder.
        std::weak_ptr<RemoteStreamSession> session;
        RemoteColorScheme scheme = RemoteColorScheme::light;
    };
    std::optional<Applied> applied_;
    // The liveness line as last set; none while it is hidden without a clock.
    struct LivenessShown {
        std::optional<std::string> text;
        bool live = false;
        RemoteColorScheme scheme = RemoteColorScheme::light;
        friend bool operator==(const LivenessShown&, const LivenessShown&) = default;
    };
    std::optional<LivenessShown> livenessShown_;
    std::uint64_t layoutGeneration_ = 0;
    // The height last measured, for a width and a layout generation.
    struct Measured {
        int width = -1;
        std::uint64_t generation = 0;
        int height = 0;
    };
    mutable std::optional<Measured> measured_;
    bool offScreen_ = false;
    bool behind_ = false;
    std::function<void()> onFallenBehind_;
    // The header and the buttons follow the stream's state as it changes.
    Published<RemoteStreamSession::State>::Subscription sessionState_;
    RemoteMonitorTilePresentation presentation_;
    std::optional<RemotePeer> overlayPeer_;

    RemoteDeviceDot* statusDot_ = nullptr;
    RemoteElidedLabel* name_ = nullptr;
    RemoteMonitorHeaderChip* chip_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    RemoteBlackScreenBadge* badge_ = nullptr;
    QLabel* liveness_ = nullptr;
    RemoteStreamMonitor* monitor_ = nullptr;
    RemoteMonitorPlaceholderView* placeholder_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* inspectButton_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    RemoteElidedLabel* caption_ = nullptr;
};

// Why a tile has no picture: a 6 : 13 box (at most 720 high) with a symbol,
// a title, a description and, for a relay device, the beat line; one element
// to assistive technology.
class RemoteMonitorPlaceholderView final : public QWidget {
public:
    explicit RemoteMonitorPlaceholderView(QWidget* parent = nullptr);

    void setPlaceholder(const RemoteMonitorTilePresentation::Placeholder& placeholder);
    const RemoteMonitorTilePresentation::Placeholder& placeholder() const { return placeholder_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect boxRect() const;

    RemoteMonitorTilePresentation::Placeholder placeholder_;
    QWidget* stack_;
    QLabel* symbol_;
    RemoteWrappedLabel* title_;
    RemoteWrappedLabel* description_;
    RemoteWrappedLabel* beatLine_;
};

}  // namespace vesk
