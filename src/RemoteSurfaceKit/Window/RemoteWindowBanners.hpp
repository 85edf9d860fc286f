#pragma once

#include <QWidget>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Model/RemotePeer.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteWindowAnnouncements.hpp"

#include <optional>
#include <string>
#include <vector>
#endif

class QLabel;
class QPushButton;
class QToolButton;

namespace vesk {

// What the window's banners and announcements are made of, read from the
// controller.
struct RemoteWindowBannerValues {
    // Connected, blacked out and not checked, in roster order.
    static std::vector<RemotePeer> uncheckedBlackedOutPeers(const RemoteSurfaceControlling& controller);
    // A checked connected device whose screen shows (or has not said).
    static bool someCheckedDeviceIsShowing(const RemoteSurfaceControlling& controller);
    static RemoteWindowWatchedValues watched(const RemoteSurfaceControlling& controller);
};

// The strip under the approval banner that shows the surface's error with a
// Dismiss button; hidden while there is no error.
class RemoteConnectionErrorBanner final : public QWidget {
    Q_OBJECT

public:
    explicit RemoteConnectionErrorBanner(RemoteSurfaceControlling& controller, QWidget* parent = nullptr);
    // Reads the error again.
    void refresh();

private:
    void dismiss();

    RemoteSurfaceControlling& controller_;
    QLabel* text_;
    QToolButton* dismiss_;
};

// The red strip above the dock naming the blacked-out devices that are not
// checked (Show Screen Again would not reach them), with Check Them.
class RemoteBlackScreenBanner final : public QWidget {
    Q_OBJECT

public:
    explicit RemoteBlackScreenBanner(RemoteSurfaceControlling& controller, QWidget* parent = nullptr);
    // Reads the devices again; hidden when none is left.
    void refresh();

private:
    void checkThem();

    RemoteSurfaceControlling& controller_;
    QLabel* notice_;
    QPushButton* check_;
};

}  // namespace vesk
