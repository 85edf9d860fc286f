#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Model/RemotePeer.hpp"

#include <functional>
#include <string>
#include <vector>
#endif

class QAction;
class QMenu;

namespace vesk {

class RemoteSurfaceControlling;

// The Connection menu: rescan, connect and check devices, the relay room's
// two items (only where the relay can be used) and Copy Diagnostics. Its
// enabled states follow the model in place.
class ControllerConnectionCommands final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* rescanID = "veskcontroller.menu-bar.rescan";
    static constexpr const char* connectAllID = "veskcontroller.menu-bar.connect-all";
    static constexpr const char* checkAllConnectedID = "veskcontroller.menu-bar.check-all-connected";
    static constexpr const char* createRoomID = "veskcontroller.menu-bar.create-room";
    static constexpr const char* endRoomID = "veskcontroller.menu-bar.end-room";
    static constexpr const char* copyDiagnosticsID = "veskcontroller.menu-bar.copy-diagnostics";

    // Puts a plain text on the clipboard.
    using CopyText = std::function<void(const std::string&)>;

    ControllerConnectionCommands(QMenu& menu, RemoteSurfaceControlling& model, bool relayAvailable, CopyText copyText);

    static bool canConnectAll(const std::vector<RemotePeer>& peers);
    static bool canCheckAllConnected(const std::vector<RemotePeer>& peers);

    // Null for an item the menu does not have.
    QAction* action(const std::string& id) const;
    void refresh();

private:
    QAction* add(QMenu& menu, const char* title, const char* id);

    RemoteSurfaceControlling& model_;
    CopyText copyText_;
    std::vector<QAction*> actions_;
    QAction* connectAll_ = nullptr;
    QAction* checkAllConnected_ = nullptr;
    QAction* createRoom_ = nullptr;
    QAction* endRoom_ = nullptr;
};

}  // namespace vesk
