/*
 * Builds one checkable action for each panel and keeps its check mark equal to the stored flag. A
 * click is passed to RemotePanelFlags and the mark is then read back from it; changes made
 * elsewhere arrive through panelVisibilityChanged. Both paths use setChecked, which does not emit
 * triggered, so following a flag never writes it again.
 */
#include "RemoteSurfaceKit/Window/RemotePanelVisibilityCommands.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Window/RemotePanelFlags.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QAction>
#include <QKeySequence>

namespace vesk {

namespace {

struct RemotePanelMenuItem {
    const char* title;  // `&` doubled: it is an action text
    const char* shortcut;
    std::string_view itemKey;  // after the panels item's identifier
};

RemotePanelMenuItem remotePanelMenuItem(RemotePanel panel) {
    switch (panel) {
        case RemotePanel::playersAndBeats:
            return {"Devices && Beats", "Ctrl+Alt+1", "players-and-beats"};
        case RemotePanel::liveMonitor:
            return {"Live Monitor", "Ctrl+Alt+2", "live-monitor"};
        case RemotePanel::controls:
            return {"Controls", "Ctrl+Alt+3", "controls"};
    }
    // Reached only for a value outside the enum; the title and shortcut are then null.
    return {};
}

}  // namespace

RemotePanelVisibilityCommands::RemotePanelVisibilityCommands(RemotePanelFlags& flags, QObject* parent)
    : QObject(parent), flags_(flags) {
    for (std::size_t n = 0; n < remotePanels.size(); ++n) {
        const RemotePanel panel = remotePanels[n];
        const RemotePanelMenuItem item = remotePanelMenuItem(panel);
        auto* action = new QAction(remoteQString(item.title), this);
        action->setObjectName(remoteAXID(RemoteAXID::MenuBar::panelsItem, item.itemKey));
        action->setShortcut(QKeySequence(remoteQString(item.shortcut)));
        action->setCheckable(true);
        action->setChecked(flags_.isPanelVisible(panel));
        // Qt has already switched the mark when triggered arrives, so `checked` is the state the
        // operator wants.
        connect(action, &QAction::triggered, this, [this, panel, action](bool checked) {
            flags_.setPanelVisible(panel, checked);
            // A refused hide leaves the item checked.
            action->setChecked(flags_.isPanelVisible(panel));
        });
        actions_[n] = action;
    }
    connect(&flags_, &RemotePanelFlags::panelVisibilityChanged, this,
            [this](RemotePanel panel, bool visible) { action(panel)->setChecked(visible); });
}

QAction* RemotePanelVisibilityCommands::action(RemotePanel panel) const {
    // The array was filled in the order of remotePanels, so the enum's values must be 0, 1 and 2
    // in that same order.
    return actions_[static_cast<std::size_t>(panel)];
}

}  // namespace vesk
