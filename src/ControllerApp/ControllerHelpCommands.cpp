#include "ControllerApp/ControllerHelpCommands.hpp"

#include "ControllerApp/VeskControllerBuildInfo.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Presentation/VeskControllerWebsite.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <utility>

namespace vesk {
namespace {

constexpr const char* helpWindowIDForMenu = "controller-help";

}  // namespace

ControllerHelpCommands::ControllerHelpCommands(QMenu& menu, Application application)
    : QObject(&menu), application_(std::move(application)) {
    QAction* help = add(menu, "VeskController Help", helpID);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this] {
        application_.setShortcutsRequest(helpRequest(application_.shortcutsRequest()));
        application_.openWindow(helpWindowIDForMenu);
    });
    QAction* shortcuts = add(menu, "Keyboard Shortcuts", shortcutsID);
    connect(shortcuts, &QAction::triggered, this, [this] {
        application_.setShortcutsRequest(shortcutsRequest(application_.shortcutsRequest()));
        application_.openWindow(helpWindowIDForMenu);
    });
    QAction* welcome = add(menu, "Welcome to VeskController", welcomeID);
    connect(welcome, &QAction::triggered, this, [this] { application_.showWelcome(); });

    menu.addSeparator();
    website_ = add(menu, "VeskController Website", "");
    connect(website_, &QAction::triggered, this, [this] {
        ControllerLinks::open(QUrl(remoteQString(VeskControllerWebsite::productPageURL())), application_.openURL);
    });
    privacy_ = add(menu, "Privacy Policy", "");
    connect(privacy_, &QAction::triggered, this, [this] {
        ControllerLinks::open(QUrl(remoteQString(VeskControllerBuildInfo::privacyPageURL())), application_.openURL);
    });
    menu.addSeparator();
    QAction* email = add(menu, "Email Support…", emailSupportID);
    connect(email, &QAction::triggered, this, [this] {
        ControllerLinks::open(QUrl(remoteQString(VeskControllerBuildInfo::supportMailLink(supportMailQuery))),
                              application_.openURL);
    });

    menu.addSeparator();
    QAction* about = add(menu, "About VeskController", aboutID);
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { application_.showAbout(); });
}

QAction* ControllerHelpCommands::add(QMenu& menu, const char* title, const char* id) {
    QAction* action = menu.addAction(remoteQString(title));
    action->setObjectName(remoteQString(id));
    return action;
}

int ControllerHelpCommands::helpRequest(int current) {
    return std::min(current, 0) - 1;
}

int ControllerHelpCommands::shortcutsRequest(int current) {
    return std::max(current, 0) + 1;
}

QAction* ControllerHelpCommands::action(const std::string& id) const {
    const QString name = remoteQString(id);
    // The items belong to the menu, which is this object's parent.
    for (QAction* action : static_cast<QMenu*>(parent())->actions()) {
        if (!name.isEmpty() && action->objectName() == name) return action;
    }
    return nullptr;
}

}  // namespace vesk
