#include "ControllerApp/VeskControllerAppMain.hpp"

#include "ControllerApp/ControllerAboutDialog.hpp"
#include "ControllerApp/ControllerBeatsCommands.hpp"
#include "ControllerApp/ControllerConnectionCommands.hpp"
#include "ControllerApp/ControllerHelpCommands.hpp"
#include "ControllerApp/ControllerHelpView.hpp"
#include "ControllerApp/ControllerLiveModel.hpp"
#include "ControllerApp/ControllerSingleInstance.hpp"
#include "ControllerApp/ControllerWelcomeSheet.hpp"
#include "ControllerApp/LiveRemoteOperatorHost.hpp"
#include "ControllerCore/Defaults/FileUserDefaults.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "RemoteSurfaceKit/Monitor/PhonePreviewsLiveMonitors.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteApplicationStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Window/RemoteKeyEventFilter.hpp"
#include "RemoteSurfaceKit/Window/RemotePanelVisibilityCommands.hpp"
#include "RemoteSurfaceKit/Window/RemoteStandardSurfacePanes.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace vesk {
namespace {

// The launch state of the process.
struct AppLaunchState {
    std::optional<VeskControllerComposition> composition;
    bool launched = false;
};

AppLaunchState& appLaunchState() {
    static AppLaunchState state;
    return state;
}

std::once_flag appCompositionFilled;

void fillAppComposition() {
    std::call_once(appCompositionFilled,
                   [] { appLaunchState().composition.emplace(VeskControllerComposition::shared()); });
}

}  // namespace

// --- Launch ------------------------------------------------------------------------

const VeskControllerComposition& VeskControllerAppMain::composition() {
    fillAppComposition();
    return *appLaunchState().composition;
}

void VeskControllerAppMain::beginLaunch(VeskControllerComposition composition) {
    AppLaunchState& state = appLaunchState();
    // One application object per process: a second launch is wrong code.
    if (state.launched) std::abort();
    state.launched = true;
    fillAppComposition();
    state.composition.emplace(std::move(composition));
}

VeskControllerAppMain::Environment VeskControllerAppMain::liveEnvironment() {
    std::shared_ptr<UserDefaults> defaults = FileUserDefaults::makeStandard();
    Environment environment;
    environment.defaults = defaults;
    environment.wallClock = [] { return std::chrono::system_clock::now(); };
    environment.makeModel = [defaults, wallClock = environment.wallClock](const ControllerComposition& controller,
                                                                          bool discoveryHeldBack) {
        const LiveRemoteOperatorHost host;
        ControllerIdentity identity = RemoteControllerSurfaceModel::makeOperatorIdentity(*defaults, host);
        PhonePreviewsLiveMonitors::LiveParts monitors = PhonePreviewsLiveMonitors::liveParts();
        return ControllerLiveModel::make(std::move(identity), controller, discoveryHeldBack,
                                         {.standardDefaults = defaults,
                                          .makePreviews = std::move(monitors.makePreviews),
                                          .makeLiveMonitors = std::move(monitors.makeLiveMonitors),
                                          .wallClock = wallClock,
                                          .keyMonitoring = std::make_shared<RemoteApplicationKeyMonitoring>()});
    };
    environment.scheduler = std::make_shared<MainThreadScheduler>();
    environment.clock = std::make_shared<MonotonicControllerClock>();
    environment.openURL = ControllerLinks::system();
    environment.copyText = [](const std::string& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(remoteQString(text));
    };
    environment.bundle = VeskControllerBuildInfo::BundleValues::fromBuild();
    environment.relayAvailable = RelayEndpoint::standard().isAvailable();
    return environment;
}

int VeskControllerAppMain::launch(VeskControllerComposition composition, int& argc, char** argv) {
    beginLaunch(std::move(composition));
    QApplication application(argc, argv);
    const VeskControllerBuildInfo::BundleValues& bundle = VeskControllerBuildInfo::BundleValues::fromBuild();
    QApplication::setApplicationName(QStringLiteral("VeskController"));
    QApplication::setApplicationDisplayName(remoteQString(VeskControllerBuildInfo::displayName(bundle)));
    QApplication::setApplicationVersion(remoteQString(VeskControllerBuildInfo::shortVersion(bundle)));
    QApplication::setDesktopFileName(QStringLiteral("veskcontroller"));
    // Closing the main window keeps the model, its engine and every link; Quit ends the process.
    QApplication::setQuitOnLastWindowClosed(false);

    VeskControllerAppMain* running = nullptr;
    ControllerSingleInstance::Claim claim =
        ControllerSingleInstance::claim(ControllerSingleInstance::standardFolder(), [&running] {
            if (running) running->showMainWindow();
        });
    if (claim.outcome == ControllerSingleInstance::Outcome::handedOver) return 0;
    if (claim.outcome == ControllerSingleInstance::Outcome::failed) {
        std::fprintf(stderr, "%s\n", claim.failure.toUtf8().constData());
        return 1;
    }

    RemoteApplicationStyle::apply(application);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("video-display")));
    installControllerQuitSignals();

    VeskControllerAppMain app(VeskControllerAppMain::composition(), liveEnvironment());
    running = &app;
    app.showMainWindow();
    const int status = QApplication::exec();
    running = nullptr;
    return status;
}

// --- The application object ----------------------------------------------------

VeskControllerAppMain::VeskControllerAppMain(const VeskControllerComposition& composition, Environment environment)
    : composition_(composition), environment_(std::move(environment)) {}

VeskControllerAppMain::~VeskControllerAppMain() {
    // The sheet's closing must not reach a model that is going away.
    if (welcome_) welcome_->disconnect(this);
    extensionWindows_.clear();
    helpView_.reset();
    mainWindow_.reset();
}

RemoteControllerSurfaceModel& VeskControllerAppMain::controller() {
    if (!controller_) {
        // Discovery waits for the welcome only until it has been accepted once.
        const bool welcomed = environment_.defaults->boolean(firstRunWelcomeShownKey).value_or(false);
        controller_ = environment_.makeModel(composition_.controller(), !welcomed);
        if (composition_.coreReady()) composition_.coreReady()(controller_->core());
        if (composition_.controllerReady()) composition_.controllerReady()(*controller_);
    }
    return *controller_;
}

QMainWindow& VeskControllerAppMain::mainWindow() {
    if (!mainWindow_) buildMainWindow();
    return *mainWindow_;
}

void VeskControllerAppMain::buildMainWindow() {
    RemoteControllerSurfaceModel& model = controller();
    mainWindow_ = std::make_unique<QMainWindow>();
    QMainWindow& window = *mainWindow_;
    window.setObjectName(remoteQString(mainWindowID));
    window.setWindowTitle(QStringLiteral("VeskController"));

    announcer_ = std::make_shared<AccessibleRemoteAnnouncer>(&window);
    RemoteSurfaceView::Parts parts;
    parts.defaults = environment_.defaults;
    parts.scheduler = environment_.scheduler;
    parts.announcer = announcer_;
    parts.panes = remoteStandardSurfacePanes({.defaults = environment_.defaults,
                                              .scheduler = environment_.scheduler,
                                              .clock = environment_.clock,
                                              .wallClock = environment_.wallClock,
                                              .announcer = announcer_,
                                              .openWindow = [this](const std::string& id) { openWindow(id); }});
    parts.extensions = composition_.surface();
    surfaceView_ = new RemoteSurfaceView(model, std::nullopt, std::move(parts), &window);
    surfaceView_->setMinimumSize(mainMinimumWidth, mainMinimumHeight);
    window.setCentralWidget(surfaceView_);
    buildMenus();
    window.resize(mainDefaultWidth, mainDefaultHeight);
    window.installEventFilter(this);
}

void VeskControllerAppMain::buildMenus() {
    QMenuBar* bar = mainWindow_->menuBar();
    RemoteControllerSurfaceModel& model = *controller_;

    // File: no New, only Quit.
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* quit = file->addAction(QStringLiteral("Quit VeskController"));
    quit->setObjectName(QStringLiteral("veskcontroller.menu-bar.quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    panels_ = new RemotePanelVisibilityCommands(surfaceView_->panelFlags(), view);
    for (QAction* action : panels_->actions()) view->addAction(action);

    QMenu* connection = bar->addMenu(QStringLiteral("&Connection"));
    connection->setObjectName(QStringLiteral("veskcontroller.menu-bar.connection"));
    connection_ =
        new ControllerConnectionCommands(*connection, model, environment_.relayAvailable, environment_.copyText);

    QMenu* beats = bar->addMenu(QStringLiteral("&Beats"));
    beats->setObjectName(QStringLiteral("veskcontroller.menu-bar.beats"));
    beats_ = new ControllerBeatsCommands(*beats, model);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("veskcontroller.menu-bar.help-menu"));
    help_ = new ControllerHelpCommands(
        *help, {.shortcutsRequest = [this] { return helpShortcutsRequest_; },
                .setShortcutsRequest = [this](int request) { setHelpShortcutsRequest(request); },
                .openWindow = [this](const std::string& id) { openWindow(id); },
                .showWelcome = [this] { setShowWelcome(true); },
                .showAbout = [this] { showAbout(); },
                .openURL = environment_.openURL});
}

void VeskControllerAppMain::showMainWindow() {
    QMainWindow& window = mainWindow();
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

bool VeskControllerAppMain::eventFilter(QObject* watched, QEvent* event) {
    if (mainWindow_ && watched == mainWindow_.get() && event->type() == QEvent::Show) {
        // Queued, so that the sheet opens over a window that is on screen.
        QMetaObject::invokeMethod(this, &VeskControllerAppMain::mainContentShown, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void VeskControllerAppMain::mainContentShown() {
    if (!mainWindow_ || !mainWindow_->isVisible()) return;
    if (!firstRunWelcomeShown()) setShowWelcome(true);
}

void VeskControllerAppMain::openWindow(const std::string& id) {
    if (id == mainWindowID) {
        showMainWindow();
        return;
    }
    if (id != helpWindowID) return;
    if (!helpView_) {
        helpView_ = std::make_unique<ControllerHelpView>(
            ControllerHelpView::Settings{.bundle = environment_.bundle,
                                         .relayAvailable = environment_.relayAvailable,
                                         .openURL = environment_.openURL});
        helpView_->resize(helpDefaultWidth, helpDefaultHeight);
        helpView_->setShortcutsRequest(helpShortcutsRequest_);
    }
    helpView_->show();
    helpView_->raise();
    helpView_->activateWindow();
}

QWidget* VeskControllerAppMain::openExtensionWindow(const std::optional<std::string>& value) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(remoteQString(VeskControllerComposition::extensionWindowSceneID));
    window->setWindowTitle(QStringLiteral("Controller Extension"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (const VeskControllerWindow* found = value ? composition_.window(*value) : nullptr) {
        window->setWindowTitle(remoteQString(found->title));
        if (found->content) {
            if (QWidget* content = found->content(controller())) layout->addWidget(content);
        }
    }
    window->show();
    extensionWindows_.push_back(std::move(window));
    return extensionWindows_.back().get();
}

bool VeskControllerAppMain::firstRunWelcomeShown() const {
    return environment_.defaults->boolean(firstRunWelcomeShownKey).value_or(false);
}

void VeskControllerAppMain::setShowWelcome(bool show) {
    if (show == showWelcome_) return;
    showWelcome_ = show;
    if (show) {
        QMainWindow& window = mainWindow();
        welcome_ = new ControllerWelcomeSheet(
            environment_.relayAvailable, [this] { continueFromWelcome(); }, &window);
        welcome_->setAttribute(Qt::WA_DeleteOnClose);
        // However the sheet closes (Continue, Escape, the window manager), the flag follows.
        connect(welcome_, &QDialog::finished, this, [this] { setShowWelcome(false); });
        welcome_->open();
        return;
    }
    if (welcome_) {
        ControllerWelcomeSheet* sheet = welcome_;
        welcome_ = nullptr;
        sheet->disconnect(this);
        if (sheet->isVisible()) sheet->close();
    }
    // Only a held-back discovery starts; a sheet reopened later changes nothing.
    if (controller_) controller_->core().startDeferredDiscovery();
}

void VeskControllerAppMain::continueFromWelcome() {
    // A store that cannot be written leaves the value unset: the welcome comes again next time, nothing worse.
    [[maybe_unused]] const auto stored =
        environment_.defaults->set(firstRunWelcomeShownKey, UserDefaultsValue::boolean(true));
    setShowWelcome(false);
}

ControllerWelcomeSheet* VeskControllerAppMain::welcomeSheet() const {
    return welcome_;
}

void VeskControllerAppMain::setHelpShortcutsRequest(int request) {
    helpShortcutsRequest_ = request;
    if (helpView_) helpView_->setShortcutsRequest(request);
}

ControllerHelpView* VeskControllerAppMain::helpView() const {
    return helpView_.get();
}

void VeskControllerAppMain::showAbout() {
    if (!about_) {
        about_ = new ControllerAboutDialog(environment_.bundle, environment_.openURL, &mainWindow());
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

ControllerAboutDialog* VeskControllerAppMain::aboutDialog() const {
    return about_;
}

}  // namespace vesk
