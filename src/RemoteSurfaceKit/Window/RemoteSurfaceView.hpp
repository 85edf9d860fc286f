#pragma once

#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfacePanes.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePanel.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteWindowAnnouncements.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#endif

class QAction;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vesk {

class RemoteAnnouncer;
class RemoteBlackScreenBanner;
class RemoteConnectionErrorBanner;
class RemotePanelFlags;
class RemoteSurfaceWindowMarker;

// The main window's content: the approval and error banners, the three
// resizable panes with their remembered visibility and widths, and, once a
// device has been listed, the black-screen banner and the transport dock;
// with its toolbar (panel toggles, Connect All, the connection pill). It
// tells the model when the window comes and goes, so that the key monitor,
// keyboard and touch forwarding and the live monitors follow the window, and
// speaks what the operator must hear. Main thread only.
class RemoteSurfaceView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double devicesDefaultWidth = 330;
    static constexpr double devicesMinimumWidth = 280;
    static constexpr double devicesMaximumWidth = 440;
    static constexpr double controlsDefaultWidth = 400;
    static constexpr double controlsMinimumWidth = 320;
    static constexpr double controlsMaximumWidth = 500;
    static constexpr int monitorMinimumWidth = 400;
    static constexpr int monitorIdealWidth = 600;

    struct Parts {
        // The standard user defaults: panel flags and widths.
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<Scheduler> scheduler;
        // Speaks to the operator's screen reader; nothing is said without one.
        std::shared_ptr<RemoteAnnouncer> announcer;
        RemoteSurfacePanes panes;
        RemoteSurfacePanes::Extensions extensions;
    };

    // A given visibility replaces the stored panel flags.
    RemoteSurfaceView(RemoteSurfaceControlling& controller, std::optional<RemotePanelVisibility> visibility,
                      Parts parts, QWidget* parent = nullptr);
    ~RemoteSurfaceView() override;

    // The stored width read once, clamped; absent or not a number gives the default.
    static double idealWidth(const UserDefaults& defaults, RemotePanel panel);

    bool isPanelVisible(RemotePanel panel) const;
    void setPanelVisible(RemotePanel panel, bool visible);
    void togglePanel(RemotePanel panel);
    RemotePanelFlags& panelFlags() const { return *flags_; }

    const Uuid& surfaceID() const { return surfaceID_; }
    bool hasSeenDevice() const { return hasSeenDevice_; }
    double sidebarIdealWidth() const { return sidebarIdealWidth_; }
    double inspectorIdealWidth() const { return inspectorIdealWidth_; }
    QToolBar* toolBar() const { return toolBar_; }
    QSplitter* splitter() const { return splitter_; }
    // The frame around a pane in the split.
    QWidget* paneFrame(RemotePanel panel) const { return frames_[static_cast<std::size_t>(panel)]; }
    RemoteSurfaceWindowMarker& windowMarker() const { return *marker_; }

    bool connectionPopoverPresented() const { return connectionPopoverPresented_; }
    void setConnectionPopoverPresented(bool presented);

signals:
    void connectionPopoverPresentedChanged(bool presented);

protected:
    // Tab follows the window as it reads, not the order the widgets were made in.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBar();
    QWidget* buildPaneFrame(RemotePanel panel, QWidget* pane);
    void refresh();
    void panelVisibilityChanged(RemotePanel panel, bool visible);
    void applyPanelLayout();
    void appear();
    void disappear();
    void shownChanged(bool shown);

    RemoteSurfaceControlling& controller_;
    Parts parts_;
    RemotePanelFlags* flags_;
    const Uuid surfaceID_ = Uuid::random();
    bool hasSeenDevice_ = false;
    bool connectionPopoverPresented_ = false;
    double sidebarIdealWidth_;
    double inspectorIdealWidth_;
    bool onScreen_ = false;
    bool liveMonitorShownBefore_;
    std::optional<std::string> lastRoomCode_;
    RemoteWindowAnnouncements announcements_;

    RemoteSurfaceWindowMarker* marker_;
    QToolBar* toolBar_ = nullptr;
    std::array<QToolButton*, 3> toggles_{};
    QAction* connectAll_ = nullptr;
    RemoteConnectionErrorBanner* errorBanner_ = nullptr;
    QSplitter* splitter_ = nullptr;
    std::array<QWidget*, 3> frames_{};
    QWidget* bottomGroup_ = nullptr;
    RemoteBlackScreenBanner* blackScreenBanner_ = nullptr;
};

}  // namespace vesk
