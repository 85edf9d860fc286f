#include "ControllerApp/ControllerBeatsCommands.hpp"

#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace vesk {
namespace {

QKeySequence beatShortcut(RemoteBeatAction action) {
    switch (action) {
        case RemoteBeatAction::go:
            return QKeySequence(Qt::CTRL | Qt::Key_Return);
        case RemoteBeatAction::back:
            return QKeySequence(Qt::CTRL | Qt::Key_Backspace);
        case RemoteBeatAction::blackout:
            return QKeySequence(Qt::CTRL | Qt::Key_B);
        case RemoteBeatAction::resetScene:
            return QKeySequence(Qt::CTRL | Qt::Key_Escape);
    }
    return {};
}

}  // namespace

ControllerBeatsCommands::ControllerBeatsCommands(QMenu& menu, RemoteSurfaceControlling& model)
    : QObject(&menu), model_(model) {
    for (const RemoteBeatAction beat : remoteBeatActionAllCases) {
        if (beat == RemoteBeatAction::blackout || beat == RemoteBeatAction::resetScene) menu.addSeparator();
        QAction* item = menu.addAction(remoteQString(title(beat)));
        item->setObjectName(remoteQString(identifier(beat)));
        item->setShortcut(beatShortcut(beat));
        connect(item, &QAction::triggered, this, [this, beat] { model_.performBeatAction(beat); });
        actions_[static_cast<std::size_t>(beat)] = item;
        if (beat == RemoteBeatAction::back) {
            skip_ = menu.addAction(QStringLiteral("Skip Declined Beat"));
            skip_->setObjectName(remoteQString(skipID));
            connect(skip_, &QAction::triggered, this, [this] { model_.skipDeclinedBeat(); });
        }
    }
    menu.addSeparator();
    stopKeyboardForwarding_ = menu.addAction(QStringLiteral("Stop Keyboard Forwarding"));
    stopKeyboardForwarding_->setObjectName(remoteQString(stopKeyboardForwardingID));
    stopKeyboardForwarding_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(stopKeyboardForwarding_, &QAction::triggered, this, [this] { model_.setKeyboardForwardingEnabled(false); });

    connect(&model_, &RemoteSurfaceControlling::changed, this, &ControllerBeatsCommands::refresh);
    connect(&menu, &QMenu::aboutToShow, this, &ControllerBeatsCommands::refresh);
    refresh();
}

std::string ControllerBeatsCommands::identifier(RemoteBeatAction action) {
    return actionIDPrefix + RemoteAXID::kebabCase(rawValue(action));
}

void ControllerBeatsCommands::refresh() {
    for (const RemoteBeatAction beat : remoteBeatActionAllCases) {
        actions_[static_cast<std::size_t>(beat)]->setEnabled(model_.canPerformBeatAction(beat));
    }
    // A menu item's accessible name is its text, so the label follows the title.
    action(RemoteBeatAction::blackout)
        ->setText(remoteQString(RemoteBlackScreenPresentation::menuTitle(model_.blackScreenAggregate())));
    skip_->setEnabled(model_.canSkipDeclinedBeat());
    stopKeyboardForwarding_->setEnabled(model_.keyboardForwardingEnabled().value());
}

}  // namespace vesk
