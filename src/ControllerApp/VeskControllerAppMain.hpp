#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerApp/ControllerLinks.hpp"
#include "ControllerApp/VeskControllerBuildInfo.hpp"
#include "ControllerApp/VeskControllerComposition.hpp"
#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#endif

class QMainWindow;
class QMenu;
class QWidget;

namespace vesk {

class ControllerAboutDialog;
class ControllerBeatsCommands;
class ControllerConnectionCommands;
class ControllerHelpCommands;
class ControllerHelpView;
class ControllerWelcomeSheet;
class RemoteAnnouncer;
class RemoteControllerSurfaceModel;
class RemotePanelVisibilityCommands;
class RemoteSurfaceView;

// The application object: the one surface model (made when the main window's
// content is first built, kept for the life of the process), the main window
// with its menus, the help window, the composition's extra windows, the
// welcome sheet that holds nearby discovery back, and About. Closing the main
// window keeps the model, its engine and every link. Main thread only.
class VeskControllerAppMain final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* mainWindowID = "controller";
    static constexpr const char* helpWindowID = "controller-help";
    static constexpr const char* firstRunWelcomeShownKey = "controller.firstRunWelcomeShown";
    static constexpr int mainDefaultWidth = 1360;
    static constexpr int mainDefaultHeight = 820;
    static constexpr int mainMinimumWidth = 1200;
    static constexpr int mainMinimumHeight = 600;
    static constexpr int helpDefaultWidth = 600;
    static constexpr int helpDefaultHeight = 640;

    // Builds the model over its engine, started; nearby discovery waits while `discoveryHeldBack`.
    using MakeModel = std::function<std::unique_ptr<RemoteControllerSurfaceModel>(
        const ControllerComposition& controller, bool discoveryHeldBack)>;

    // What the application is built on; tests give fakes.
    struct Environment {
        // The standard user defaults.
        std::shared_ptr<UserDefaults> defaults;
        MakeModel makeModel;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<ControllerClock> clock;
        // Wall time, for what the panes date: liveness, last seen, the relay room's expiry.
        std::function<std::chrono::system_clock::time_point()> wallClock;
        ControllerOpenURL openURL;
        std::function<void(const std::string&)> copyText;
        VeskControllerBuildInfo::BundleValues bundle;
        bool relayAvailable = false;
    };

    // The running program's environment: the file-backed defaults, the live engine and model.
    static Environment liveEnvironment();

    // --- Launch (once per process) ---------------------------------------------

    // The composition the running application uses: the shared one until launch.
    static const VeskControllerComposition& composition();
    // Marks the process launched with `composition`. A second call stops the process.
    static void beginLaunch(VeskControllerComposition composition);
    // The program: one instance per user, the application, its main loop. Returns the exit status.
    static int launch(VeskControllerComposition composition, int& argc, char** argv);

    // --- The application object ---------------------------------------------

    VeskControllerAppMain(const VeskControllerComposition& composition, Environment environment);
    ~VeskControllerAppMain() override;

    // The model, made by the first call (with the composition's callbacks).
    RemoteControllerSurfaceModel& controller();
    RemoteControllerSurfaceModel* controllerIfMade() const { return controller_.get(); }

    // The main window, its content built by the first call.
    QMainWindow& mainWindow();
    // Shows the main window (built if need be) and brings it forward.
    void showMainWindow();
    RemoteSurfaceView* surfaceView() const { return surfaceView_; }

    // Opens, or brings forward, the window with that id ("controller", "controller-help").
    void openWindow(const std::string& id);
    // A window of the extension group for the value; an empty window when no composition window has it.
    QWidget* openExtensionWindow(const std::optional<std::string>& value);

    bool firstRunWelcomeShown() const;
    bool showWelcome() const { return showWelcome_; }
    // True presents the sheet on the main window; a change to false releases held-back discovery.
    void setShowWelcome(bool show);
    // The sheet's Continue.
    void continueFromWelcome();
    ControllerWelcomeSheet* welcomeSheet() const;

    int helpShortcutsRequest() const { return helpShortcutsRequest_; }
    void setHelpShortcutsRequest(int request);
    ControllerHelpView* helpView() const;

    void showAbout();
    ControllerAboutDialog* aboutDialog() const;

    ControllerConnectionCommands* connectionCommands() const { return connection_; }
    ControllerBeatsCommands* beatsCommands() const { return beats_; }
    ControllerHelpCommands* helpCommands() const { return help_; }
    RemotePanelVisibilityCommands* panelCommands() const { return panels_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMainWindow();
    void buildMenus();
    void mainContentShown();

    const VeskControllerComposition& composition_;
    Environment environment_;
    std::unique_ptr<RemoteControllerSurfaceModel> controller_;
    bool showWelcome_ = false;
    int helpShortcutsRequest_ = 0;

    // Windows go before the model they show (declared after it).
    std::unique_ptr<QMainWindow> mainWindow_;
    std::unique_ptr<ControllerHelpView> helpView_;
    std::vector<std::unique_ptr<QWidget>> extensionWindows_;
    std::shared_ptr<RemoteAnnouncer> announcer_;
    RemoteSurfaceView* surfaceView_ = nullptr;
    ControllerWelcomeSheet* welcome_ = nullptr;
    ControllerAboutDialog* about_ = nullptr;
    ControllerConnectionCommands* connection_ = nullptr;
    ControllerBeatsCommands* beats_ = nullptr;
    ControllerHelpCommands* help_ = nullptr;
    RemotePanelVisibilityCommands* panels_ = nullptr;
};

}  // namespace vesk
