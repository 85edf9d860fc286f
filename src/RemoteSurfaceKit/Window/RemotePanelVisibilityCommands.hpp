#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Presentation/RemotePanel.hpp"

#include <array>
#endif

class QAction;

namespace vesk {

class RemotePanelFlags;

// The View menu's three panel items: checkable actions with Ctrl+Alt+1/2/3,
// checked while their panel is shown, following the shared flags. The
// application puts them in its View menu (and on the window, so that the
// shortcuts work without opening it).
class RemotePanelVisibilityCommands final : public QObject {
    Q_OBJECT

public:
    explicit RemotePanelVisibilityCommands(RemotePanelFlags& flags, QObject* parent = nullptr);

    // In panel order.
    const std::array<QAction*, 3>& actions() const { return actions_; }
    QAction* action(RemotePanel panel) const;

private:
    RemotePanelFlags& flags_;
    std::array<QAction*, 3> actions_{};
};

}  // namespace vesk
