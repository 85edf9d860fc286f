#pragma once

#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "Foundation/SharedOptional.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteFocusedTransport.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#endif

class QFrame;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace vesk {

class RemoteBarButton;
class RemoteSurfaceControlling;

// The maps route strip of the focused device: "Viewing map" while a map is up
// without a route; while a route plays, its state, Resume and Pause, the
// speed menu and a progress slider, all acting on the devices the media
// commands reach. A strip belongs to one device: the dock makes a fresh one
// when the focused device changes, so a drag never carries over.
class RemoteFocusedMediaTransport final : public QWidget {
    Q_OBJECT

public:
    // A released position is shown this long at most while the device catches up.
    static constexpr double releaseHoldSeconds = 3.0;
    // The device has caught up when it reports a progress this close to the released one.
    static constexpr double catchUpTolerance = 0.01;
    // Slider steps over the route; the progress it stands for is step / steps.
    static constexpr int sliderSteps = 1000;

    RemoteFocusedMediaTransport(RemoteSurfaceControlling& controller, RemotePeer peer,
                                std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);
    ~RemoteFocusedMediaTransport() override;

    const std::string& peerID() const { return peer_.id; }
    // The device's new report; the same device only.
    void setPeer(RemotePeer peer);
    // Re-reads the controller and the device's report.
    void refresh();

    // The progress the slider and the readout show.
    double shownProgress() const;
    const std::optional<double>& draft() const { return mapDraft_; }
    std::optional<double> releasedValue() const;
    const std::optional<std::vector<std::string>>& dragTargets() const { return mapDragTargets_; }
    // "70%": the shown progress rounded half away from zero.
    static QString percentText(double progress);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Released {
        double value = 0;
        std::uint64_t token = 0;
    };

    void beginDrag();
    void dragTo(double fraction);
    void endDrag();
    // A one-step change from the keyboard or an assistive technology: a whole
    // drag at once.
    void stepTo(double fraction);
    void holdReleased(double value);
    void cancelDrag();
    void followReport(const SharedOptional<WireState>& previous, const RemotePeer& next);
    void buildViewingNote();
    void buildRoutePanel();
    void showRoute(const WireMapsTelemetry& telemetry, bool haveTargets);
    void rebuildSpeedMenu(const std::optional<RemoteRouteSpeed>& speed);
    QString targetPhrase() const;

    RemoteSurfaceControlling& controller_;
    RemotePeer peer_;
    std::shared_ptr<Scheduler> scheduler_;

    std::optional<double> mapDraft_;
    std::optional<Released> mapReleased_;
    std::uint64_t nextReleaseToken_ = 0;
    std::optional<std::vector<std::string>> mapDragTargets_;
    bool dragging_ = false;
    RemoteFocusedTransport transport_{RemoteFocusedTransport::None{}};

    QFrame* viewingNote_ = nullptr;
    QLabel* viewingReadout_ = nullptr;
    QFrame* routePanel_ = nullptr;
    QWidget* statusDot_ = nullptr;
    QLabel* routeTitle_ = nullptr;
    QLabel* routeReadout_ = nullptr;
    RemoteBarButton* resume_ = nullptr;
    RemoteBarButton* pause_ = nullptr;
    QToolButton* speed_ = nullptr;
    QMenu* speedMenu_ = nullptr;
    std::optional<RemoteRouteSpeed> shownSpeed_;
    QSlider* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* commandLine_ = nullptr;
};

}  // namespace vesk
