#include "ControllerApp/ControllerConnectionCommands.hpp"

#include "ControllerApp/ControllerDiagnosticsReport.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <utility>

namespace vesk {

ControllerConnectionCommands::ControllerConnectionCommands(QMenu& menu, RemoteSurfaceControlling& model,
                                                           bool relayAvailable, CopyText copyText)
    : QObject(&menu), model_(model), copyText_(std::move(copyText)) {
    QAction* rescan = add(menu, "Rescan for Devices", rescanID);
    rescan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(rescan, &QAction::triggered, this, [this] { model_.reconnectAll(); });

    connectAll_ = add(menu, "Connect All", connectAllID);
    connectAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(connectAll_, &QAction::triggered, this, [this] { model_.reconnectUnavailablePeers(); });

    checkAllConnected_ = add(menu, "Check All Connected", checkAllConnectedID);
    connect(checkAllConnected_, &QAction::triggered, this, [this] { model_.syncControlGroupTargets(); });

    menu.addSeparator();
    if (relayAvailable) {
        createRoom_ = add(menu, "Create Relay Room", createRoomID);
        connect(createRoom_, &QAction::triggered, this, [this] { model_.createRelayRoom(); });
        endRoom_ = add(menu, "End Relay Room", endRoomID);
        connect(endRoom_, &QAction::triggered, this, [this] { model_.endRelayRoom(); });
        menu.addSeparator();
    }

    QAction* copy = add(menu, "Copy Diagnostics", copyDiagnosticsID);
    connect(copy, &QAction::triggered, this, [this] {
        if (copyText_) copyText_(ControllerDiagnosticsReport::text(model_.connectionDiagnostics()));
    });

    // A shortcut fires without the menu being opened, so the states follow every change, not only the menu's showing.
    connect(&model_, &RemoteSurfaceControlling::changed, this, &ControllerConnectionCommands::refresh);
    connect(&menu, &QMenu::aboutToShow, this, &ControllerConnectionCommands::refresh);
    refresh();
}

QAction* ControllerConnectionCommands::add(QMenu& menu, const char* title, const char* id) {
    QAction* action = menu.addAction(remoteQString(title));
    action->setObjectName(remoteQString(id));
    actions_.push_back(action);
    return action;
}

bool ControllerConnectionCommands::canConnectAll(const std::vector<RemotePeer>& peers) {
    return std::any_of(peers.begin(), peers.end(), [](const RemotePeer& peer) { return peer.status.isUnavailable(); });
}

bool ControllerConnectionCommands::canCheckAllConnected(const std::vector<RemotePeer>& peers) {
    return std::any_of(peers.begin(), peers.end(), [](const RemotePeer& peer) { return peer.status.isConnected(); });
}

QAction* ControllerConnectionCommands::action(const std::string& id) const {
    const QString name = remoteQString(id);
    for (QAction* action : actions_) {
        if (action->objectName() == name) return action;
    }
    return nullptr;
}

void ControllerConnectionCommands::refresh() {
    const std::vector<RemotePeer>& peers = model_.peers().value();
    connectAll_->setEnabled(canConnectAll(peers));
    checkAllConnected_->setEnabled(canCheckAllConnected(peers));
    if (createRoom_) {
        const bool hasRoom = model_.relayRoomCode().has_value();
        createRoom_->setEnabled(!hasRoom && !model_.isRelayRoomStarting());
        endRoom_->setEnabled(hasRoom && !model_.isRelayRoomEnding());
    }
}

}  // namespace vesk
