#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerApp/ControllerLinks.hpp"

#include <functional>
#include <string>
#endif

class QAction;
class QMenu;

namespace vesk {

// The Help menu: the help page at its top or at its shortcut table, the
// welcome again, the product and privacy pages, the support mail, and About.
class ControllerHelpCommands final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* helpID = "veskcontroller.menu-bar.help";
    static constexpr const char* shortcutsID = "veskcontroller.menu-bar.shortcuts";
    static constexpr const char* welcomeID = "veskcontroller.menu-bar.welcome";
    static constexpr const char* emailSupportID = "veskcontroller.menu-bar.email-support";
    static constexpr const char* aboutID = "veskcontroller.menu-bar.about";
    static constexpr const char* supportMailQuery = "subject=VeskController%20Support";

    // What the items act on: the application's help request and welcome flag.
    struct Application {
        std::function<int()> shortcutsRequest;
        std::function<void(int)> setShortcutsRequest;
        std::function<void(const std::string&)> openWindow;
        std::function<void()> showWelcome;
        std::function<void()> showAbout;
        ControllerOpenURL openURL;
    };

    ControllerHelpCommands(QMenu& menu, Application application);

    // Every use changes the value, so an open page sees each request: the top
    // is asked for with a value below 1, the table with 1 or more.
    static int helpRequest(int current);
    static int shortcutsRequest(int current);

    QAction* action(const std::string& id) const;
    QAction* websiteAction() const { return website_; }
    QAction* privacyAction() const { return privacy_; }

private:
    QAction* add(QMenu& menu, const char* title, const char* id);

    Application application_;
    QAction* website_ = nullptr;
    QAction* privacy_ = nullptr;
};

}  // namespace vesk
