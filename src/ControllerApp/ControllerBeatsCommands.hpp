#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"

#include <array>
#include <string>
#endif

class QAction;
class QMenu;

namespace vesk {

class RemoteSurfaceControlling;

// The Beats menu: GO, Back, Skip Declined Beat, the black-out item whose title
// follows the checked screens, Restart and Stop Keyboard Forwarding. The four
// transport shortcuts use Control alone, as the operator keys do.
class ControllerBeatsCommands final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* actionIDPrefix = "veskcontroller.menu-bar.beats-item.";
    static constexpr const char* skipID = "veskcontroller.menu-bar.beats-item.skip";
    static constexpr const char* stopKeyboardForwardingID = "veskcontroller.menu-bar.stop-keyboard-forwarding";

    ControllerBeatsCommands(QMenu& menu, RemoteSurfaceControlling& model);

    // The prefix and the action's raw value in kebab case.
    static std::string identifier(RemoteBeatAction action);

    QAction* action(RemoteBeatAction action) const { return actions_[static_cast<std::size_t>(action)]; }
    QAction* skip() const { return skip_; }
    QAction* stopKeyboardForwarding() const { return stopKeyboardForwarding_; }
    void refresh();

private:
    RemoteSurfaceControlling& model_;
    std::array<QAction*, 4> actions_{};
    QAction* skip_ = nullptr;
    QAction* stopKeyboardForwarding_ = nullptr;
};

}  // namespace vesk
