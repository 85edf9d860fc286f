#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteContentUnavailableView.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceKit/Window/RemotePanelFlags.hpp"
#include "RemoteSurfaceKit/Window/RemotePanelWidthReporter.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceWindowMarker.hpp"
#include "RemoteSurfaceKit/Window/RemoteTabChain.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowBanners.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Holds pointers and views, not copies, so an entry must refer to text that lives for the whole
// program, as the literals below do. The entries are filled by position: the two identifiers share
// a type, and swapping them would still compile.
struct RemotePanelToggle {
    const char* symbol;
    const char* title;
    std::string_view identifier;
    std::string_view frameIdentifier;
};

RemotePanelToggle remotePanelToggle(RemotePanel panel) {
    switch (panel) {
        case RemotePanel::playersAndBeats:
            return {"sidebar.left", "Devices & Beats", RemoteAXID::Toolbar::playersAndBeats,
                    RemoteAXID::Panel::playersAndBeats};
        case RemotePanel::liveMonitor:
            return {"rectangle.on.rectangle", "Live Monitor", RemoteAXID::Toolbar::liveMonitor,
                    RemoteAXID::Panel::liveMonitor};
        case RemotePanel::controls:
            return {"sidebar.right", "Controls", RemoteAXID::Toolbar::controls, RemoteAXID::Panel::controls};
    }
    // Reached only by a value outside the cases above; symbol and title are then null, so a new
    // panel needs its own case.
    return {};
}

// Where a pane is not built yet: its name on an empty area.
QWidget* remotePanePlaceholder(const char* symbol, const char* title, std::string_view identifier) {
    auto* pane = new RemoteContentUnavailableView;
    pane->setObjectName(remoteAXID(identifier));
    pane->setContent(symbol, remoteQString(title));
    return pane;
}

// Afterwards all six builders are callable, which lets the constructor call them without a check;
// an empty std::function would throw.
RemoteSurfacePanes remoteSurfacePanesWithStandIns(RemoteSurfacePanes panes) {
    if (!panes.devices) {
        panes.devices = [](RemoteSurfaceControlling&, RemoteSurfacePanes::Collapse) {
            return remotePanePlaceholder("sidebar.left", "Devices & Beats", RemoteAXID::Placeholder::playersAndBeats);
        };
    }
    if (!panes.liveMonitor) {
        panes.liveMonitor = [](RemoteSurfaceControlling&, RemoteSurfacePanes::MonitorOverlay,
                               std::function<std::set<std::string>()>, RemoteSurfacePanes::Collapse) {
            return remotePanePlaceholder("rectangle.on.rectangle", "Live Monitor",
                                         RemoteAXID::Placeholder::liveMonitor);
        };
    }
    if (!panes.controls) {
        panes.controls = [](RemoteSurfaceControlling&, const RemoteSurfacePanes::Extensions&,
                            RemoteSurfacePanes::Collapse) {
            return remotePanePlaceholder("sidebar.right", "Controls", RemoteAXID::Placeholder::controls);
        };
    }
    if (!panes.dock) {
        panes.dock = [](RemoteSurfaceControlling&) {
            QWidget* dock = remotePanePlaceholder("play.fill", "Transport", RemoteAXID::Placeholder::dock);
            // Keeps the bottom group from shrinking to the height of the text alone.
            dock->setMinimumHeight(96);
            return dock;
        };
    }
    if (!panes.approvalBanner) {
        panes.approvalBanner = [](RemoteSurfaceControlling&, std::function<void()>) {
            // The banner decides itself whether it shows; the stand-in never does.
            auto* banner = new QWidget;
            // The object still exists and has its identifier although it stays hidden, so the
            // constructor can parent and place it like a real banner.
            banner->setObjectName(remoteAXID(RemoteAXID::Placeholder::approvalBanner));
            banner->hide();
            return banner;
        };
    }
    if (!panes.connectionPill) {
        panes.connectionPill = [](RemoteSurfaceControlling&, RemoteSurfaceView& view) {
            auto* pill = new QToolButton;
            pill->setObjectName(remoteAXID(RemoteAXID::Placeholder::connectionPill));
            pill->setText("Connection");
            QObject::connect(pill, &QToolButton::clicked, &view,
                             [&view] { view.setConnectionPopoverPresented(!view.connectionPopoverPresented()); });
            return static_cast<QWidget*>(pill);
        };
    }
    return panes;
}

// A tile's overlay as the extensions draw it: the checked overlay (with a
// context for this controller) over the plain one, or the plain one alone.
RemoteSurfacePanes::MonitorOverlay remoteMonitorOverlay(const RemoteSurfacePanes::Extensions& extensions,
                                                        RemoteSurfaceControlling& controller) {
    // Without a checked overlay the plain function is passed on as it is. It may be empty, which
    // tells the monitor that nothing draws over its tiles.
    if (!extensions.checkedMonitorOverlay) return extensions.monitorOverlay;
    // The extensions are copied into the closure, but the controller is held by reference and must
    // outlive each tile that can still ask for an overlay.
    return [extensions, &controller](const RemotePeer& peer) -> QWidget* {
        const std::optional<QWidget*> overlay = extensions.composedMonitorOverlay(
            peer, controller, [](std::optional<QWidget*> under, QWidget* over) -> QWidget* {
                auto* stack = new QWidget;
                auto* layout = new QVBoxLayout(stack);
                layout->setContentsMargins(0, 0, 0, 0);
                // Equal stretches at the top and the bottom keep the overlays in the vertical
                // middle of the tile. `under` is added first and so takes the higher place in the
                // column.
                layout->addStretch();
                // Tests both levels: the optional may be missing, or it may hold a null widget.
                // Adding a widget to the layout also makes `stack` its parent, so both overlays
                // are deleted with it.
                if (under && *under) layout->addWidget(*under, 0, Qt::AlignHCenter);
                if (over) layout->addWidget(over, 0, Qt::AlignHCenter);
                layout->addStretch();
                return stack;
            });
        return overlay.value_or(nullptr);
    };
}

}  // namespace

// Reads the width a side pane starts with: the stored one, or the default when nothing is stored,
// held within the pane's bounds. Any panel other than playersAndBeats is treated as the controls
// pane, so it is not meant for the live monitor.
double RemoteSurfaceView::idealWidth(const UserDefaults& defaults, RemotePanel panel) {
    const bool devices = panel == RemotePanel::playersAndBeats;
    const double fallback = devices ? devicesDefaultWidth : controlsDefaultWidth;
    const double minimum = devices ? devicesMinimumWidth : controlsMinimumWidth;
    const double maximum = devices ? devicesMaximumWidth : controlsMaximumWidth;
    const double stored = defaults.number(widthStorageKey(panel)).value_or(fallback);
    // A stored value that is not a number becomes the lower bound.
    if (std::isnan(stored)) return minimum;
    // The clamp must come after the check for NaN: comparisons with NaN are false, so std::clamp
    // would hand it through, and the constructor later casts the result to int.
    return std::clamp(stored, minimum, maximum);
}

// Members are initialised in the order of their declaration, and the flags and both ideal widths
// read parts_, so parts_ has to be declared before them. The defaults must not be null, because
// they are dereferenced here.
RemoteSurfaceView::RemoteSurfaceView(RemoteSurfaceControlling& controller,
                                     std::optional<RemotePanelVisibility> visibility, Parts parts, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      parts_(std::move(parts)),
      flags_(new RemotePanelFlags(parts_.defaults, this)),
      sidebarIdealWidth_(idealWidth(*parts_.defaults, RemotePanel::playersAndBeats)),
      inspectorIdealWidth_(idealWidth(*parts_.defaults, RemotePanel::controls)),
      marker_(new RemoteSurfaceWindowMarker(this)) {
    setObjectName(remoteAXID(RemoteAXID::Window::surface));
    parts_.panes = remoteSurfacePanesWithStandIns(std::move(parts_.panes));
    // Replaces the flags before the visibility signal is connected and before the monitor's
    // starting state is noted, so an initial choice of panels does not count as a change.
    if (visibility) flags_->replaceVisiblePanels(*visibility);
    liveMonitorShownBefore_ = flags_->isPanelVisible(RemotePanel::liveMonitor);
    // Noted before the first refresh(), so a room that is already open when the window is built
    // does not pop up its code.
    lastRoomCode_ = controller_.relayRoomCode();
    // Made before the other panes, so that the dock is the first of them told of each change: a GO's states
    // reach the GO button and the next-beat lines before the lists redraw. It is placed below with the bottom
    // group; the Tab and accessibility orders follow where a pane is placed, not when it was made.
    QWidget* dock = parts_.panes.dock(controller_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar();
    column->addWidget(toolBar_);

    // The banner's review action sets the same flag as the pill, so the popover has one state
    // whichever of them opens it.
    QWidget* approval = parts_.panes.approvalBanner(controller_, [this] { setConnectionPopoverPresented(true); });
    approval->setParent(this);
    column->addWidget(approval);
    errorBanner_ = new RemoteConnectionErrorBanner(controller_, this);
    column->addWidget(errorBanner_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(remoteAXID(RemoteAXID::Window::panels));
    splitter_->setChildrenCollapsible(false);
    // Builds a callback for one side pane. The panel is captured by value because the callback
    // outlives this call. It flips the flag, whereas the live monitor's callback below can only
    // hide.
    const auto collapse = [this](RemotePanel panel) {
        return [this, panel] { setPanelVisible(panel, !isPanelVisible(panel)); };
    };
    // The order of these three calls fixes the splitter indexes 0, 1 and 2, which the stretch
    // factors and the initial sizes below rely on.
    buildPaneFrame(RemotePanel::playersAndBeats,
                   parts_.panes.devices(controller_, collapse(RemotePanel::playersAndBeats)));
    buildPaneFrame(RemotePanel::liveMonitor,
                   parts_.panes.liveMonitor(controller_, remoteMonitorOverlay(parts_.extensions, controller_),
                                            parts_.extensions.monitorHidden,
                                            [this] { setPanelVisible(RemotePanel::liveMonitor, false); }));
    buildPaneFrame(RemotePanel::controls,
                   parts_.panes.controls(controller_, parts_.extensions, collapse(RemotePanel::controls)));
    // Only the middle pane has a stretch factor, so a wider window gives its extra room to the
    // monitor while the side panes keep their widths.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    // The ideal widths seed the first layout only; the operator's drags own it afterwards.
    splitter_->setSizes(
        {static_cast<int>(sidebarIdealWidth_), monitorIdealWidth, static_cast<int>(inspectorIdealWidth_)});
    column->addWidget(splitter_, 1);

    bottomGroup_ = new QWidget(this);
    bottomGroup_->setObjectName(remoteAXID(RemoteAXID::Window::bottomGroup));
    RemoteAccessibleRoles::setRole(*bottomGroup_, QAccessible::Grouping);
    bottomGroup_->setAccessibleName(QStringLiteral("Transport Dock"));
    auto* bottom = new QVBoxLayout(bottomGroup_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    blackScreenBanner_ = new RemoteBlackScreenBanner(controller_, bottomGroup_);
    bottom->addWidget(blackScreenBanner_);
    auto* divider = new QFrame(bottomGroup_);
    divider->setObjectName(remoteAXID(RemoteAXID::Window::dockDivider));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A hairline in the separator's grey, not the text colour.
    QPalette hairline = divider->palette();
    hairline.setColor(QPalette::WindowText,
                      remoteForegroundColor(RemoteForeground::quaternary, remoteColorScheme(this)));
    divider->setPalette(hairline);
    bottom->addWidget(divider);
    // The dock was made first and without a parent; from here on the bottom group owns it.
    dock->setParent(bottomGroup_);
    bottom->addWidget(dock);
    column->addWidget(bottomGroup_);

    // Saves the dragged width under the key that idealWidth() reads for the next window. It counts
    // only while the monitor shows too: without the monitor, applyPanelLayout() lets a side pane
    // grow past its usual maximum, and that width should not become the stored one.
    new RemotePanelWidthReporter(paneFrame(RemotePanel::playersAndBeats),
                                 {.storageKey = std::string(widthStorageKey(RemotePanel::playersAndBeats)),
                                  .minimum = devicesMinimumWidth,
                                  .maximum = devicesMaximumWidth,
                                  .isVisible =
                                      [this] {
                                          return isPanelVisible(RemotePanel::playersAndBeats) &&
                                                 isPanelVisible(RemotePanel::liveMonitor);
                                      }},
                                 parts_.defaults, parts_.scheduler);
    new RemotePanelWidthReporter(
        paneFrame(RemotePanel::controls),
        {.storageKey = std::string(widthStorageKey(RemotePanel::controls)),
         .minimum = controlsMinimumWidth,
         .maximum = controlsMaximumWidth,
         .isVisible =
             [this] { return isPanelVisible(RemotePanel::controls) && isPanelVisible(RemotePanel::liveMonitor); }},
        parts_.defaults, parts_.scheduler);

    // Connected last, since the handlers reach for the frames, the toggles and the banners, which
    // all have to exist by now. The two direct calls below bring the finished widgets to the
    // current state.
    connect(flags_, &RemotePanelFlags::panelVisibilityChanged, this, &RemoteSurfaceView::panelVisibilityChanged);
    connect(&controller_, &RemoteSurfaceControlling::changed, this, &RemoteSurfaceView::refresh);
    marker_->setOnShownChange([this](bool shown) { shownChanged(shown); });
    applyPanelLayout();
    refresh();
}

// QWidget's own destructor can no longer reach this class's hideEvent(), so the sign-off from the
// controller has to happen here. The controller must therefore still be alive.
RemoteSurfaceView::~RemoteSurfaceView() {
    // A window torn down while open still leaves the screen.
    if (onScreen_) disappear();
}

// The window's own chain gets the first try; Qt's default order takes over when the chain did not
// move the focus.
bool RemoteSurfaceView::focusNextPrevChild(bool next) {
    return RemoteTabChain::moveFocus(*this, next) || QWidget::focusNextPrevChild(next);
}

// Creates the three toggles first and places them afterwards, because the spacer comes between the
// first and the other two. It runs before the splitter and the bottom group are made.
void RemoteSurfaceView::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(remoteAXID(RemoteAXID::Window::toolbar));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(18, 18));
    for (RemotePanel panel : remotePanels) {
        const RemotePanelToggle toggle = remotePanelToggle(panel);
        auto* button = new QToolButton(toolBar_);
        button->setObjectName(remoteAXID(toggle.identifier));
        // A button text doubles its `&`; the toggles show only their symbol.
        button->setText(remoteQString(toggle.title).replace('&', "&&"));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // A tool bar keeps its buttons out of the Tab chain; the keyboard starts the window's chain here.
        button->setFocusPolicy(Qt::TabFocus);
        const QString spoken = QStringLiteral("Toggle ") + remoteQString(toggle.title);
        setRemotePlainToolTip(button, spoken);
        button->setAccessibleName(spoken);
        // Listens to clicked, not toggled: setChecked() in applyPanelLayout() emits toggled as
        // well, and would switch the panel again.
        connect(button, &QToolButton::clicked, this, [this, panel] { togglePanel(panel); });
        toggles_[static_cast<std::size_t>(panel)] = button;
    }
    // These indexes are the numeric values of RemotePanel, as set in the loop above, so reordering
    // the enum would move the buttons.
    toolBar_->addWidget(toggles_[0]);
    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    toolBar_->addWidget(toggles_[1]);
    toolBar_->addWidget(toggles_[2]);
    connectAll_ = toolBar_->addAction(
        RemoteSymbolIcons::icon("link.badge.plus", remoteAccentColor(remoteColorScheme(this))), "Connect All");
    connectAll_->setObjectName(remoteAXID(RemoteAXID::Toolbar::connectAll));
    connectAll_->setToolTip("Connect All Available Devices");
    connect(connectAll_, &QAction::triggered, this, [this] { controller_.reconnectUnavailablePeers(); });
    // The tool bar makes the button for an action itself, so its style and focus can only be set
    // after the action is added. Showing and hiding goes through the action, as refresh() does.
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(connectAll_))) {
        // Label and symbol both: the one toolbar item that is not a toggle.
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setObjectName(remoteAXID(RemoteAXID::Toolbar::connectAll));
        button->setFocusPolicy(Qt::TabFocus);
    }
    // The builder gets a view that is still under construction: it may connect to signals and read
    // the popover flag, but must not touch panes or layout.
    QWidget* pill = parts_.panes.connectionPill(controller_, *this);
    toolBar_->addWidget(pill);
}

// Wraps a pane in a frame and adds it to the splitter. The width limits and the visibility are set
// on the frame, so the pane's own settings are left alone. The pane must not be null.
QWidget* RemoteSurfaceView::buildPaneFrame(RemotePanel panel, QWidget* pane) {
    auto* frame = new QWidget(splitter_);
    frame->setObjectName(remoteAXID(remotePanelToggle(panel).frameIdentifier));
    // A screen reader names the pane the operator is in.
    RemoteAccessibleRoles::setRole(*frame, QAccessible::Grouping);
    frame->setAccessibleName(remoteQString(remotePanelToggle(panel).title));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    pane->setParent(frame);
    layout->addWidget(pane);
    if (panel != RemotePanel::liveMonitor) {
        // The side panes lie on the window's secondary background.
        frame->setAutoFillBackground(true);
        frame->setBackgroundRole(QPalette::AlternateBase);
    }
    splitter_->addWidget(frame);
    frames_[static_cast<std::size_t>(panel)] = frame;
    return frame;
}

bool RemoteSurfaceView::isPanelVisible(RemotePanel panel) const {
    return flags_->isPanelVisible(panel);
}

// Only changes the flag; the layout and the monitors follow when the flags report the change.
void RemoteSurfaceView::setPanelVisible(RemotePanel panel, bool visible) {
    flags_->setPanelVisible(panel, visible);
}

void RemoteSurfaceView::togglePanel(RemotePanel panel) {
    // The click has already flipped the button's check mark. If the flags refuse to hide a panel,
    // the flag stays true while the button is unchecked, and the line after this one checks it
    // again.
    flags_->togglePanel(panel);
    // A refused hide leaves the toggle as it was.
    toggles_[static_cast<std::size_t>(panel)]->setChecked(isPanelVisible(panel));
}

void RemoteSurfaceView::setConnectionPopoverPresented(bool presented) {
    // Stops the echo between the view and the pill, each of which passes the other's change on.
    if (presented == connectionPopoverPresented_) return;
    connectionPopoverPresented_ = presented;
    emit connectionPopoverPresentedChanged(presented);
}

void RemoteSurfaceView::panelVisibilityChanged(RemotePanel panel, bool visible) {
    applyPanelLayout();
    // The layout above is redone for a change to any panel, but the rest concerns the live monitor
    // alone, and only a real change from its last known state.
    if (panel != RemotePanel::liveMonitor || visible == liveMonitorShownBefore_) return;
    // Noted even while the window is off screen. The controller is not told then; appear() reads
    // the flag and resumes the monitors if the panel shows.
    liveMonitorShownBefore_ = visible;
    if (!onScreen_) return;
    if (visible) {
        controller_.resumeLiveMonitorsForShownPanel();
    } else {
        controller_.suspendLiveMonitorsForHiddenPanel();
    }
}

// Turns the three flags into width limits, visible frames and toggle states. It can be run again
// at any time, since it derives everything from the flags and the splitter's current width.
void RemoteSurfaceView::applyPanelLayout() {
    const bool devices = isPanelVisible(RemotePanel::playersAndBeats);
    const bool monitor = isPanelVisible(RemotePanel::liveMonitor);
    const bool controls = isPanelVisible(RemotePanel::controls);
    const double w = splitter_->width();
    const int unbounded = QWIDGETSIZE_MAX;

    QWidget* devicesFrame = paneFrame(RemotePanel::playersAndBeats);
    devicesFrame->setMinimumWidth(static_cast<int>(devicesMinimumWidth));
    // With the monitor hidden, the two side panes share the window: at a splitter width of 1400
    // the limits are 672 here and 728 for the controls, together the full width. At 1000 the
    // floors of 560 and 640 apply instead. A side pane that is alone has no limit.
    devicesFrame->setMaximumWidth(monitor    ? static_cast<int>(devicesMaximumWidth)
                                  : controls ? static_cast<int>(std::max(0.48 * w, 560.0))
                                             : unbounded);
    QWidget* monitorFrame = paneFrame(RemotePanel::liveMonitor);
    monitorFrame->setMinimumWidth(monitorMinimumWidth);
    QWidget* controlsFrame = paneFrame(RemotePanel::controls);
    // Without the monitor beside it, the controls pane has to keep at least 360.
    controlsFrame->setMinimumWidth(monitor ? static_cast<int>(controlsMinimumWidth) : 360);
    controlsFrame->setMaximumWidth(monitor   ? static_cast<int>(controlsMaximumWidth)
                                   : devices ? static_cast<int>(std::max(0.52 * w, 640.0))
                                             : unbounded);
    // The limits are set before the frames are shown or hidden, so the splitter shares out the
    // space with the new bounds in place.
    devicesFrame->setVisible(devices);
    monitorFrame->setVisible(monitor);
    controlsFrame->setVisible(controls);
    // Every toggle is set again, not just the one that changed, so the check mark, the spoken
    // state and the icon colour agree with the flags.
    for (RemotePanel panel : remotePanels) {
        QToolButton* toggle = toggles_[static_cast<std::size_t>(panel)];
        const bool shown = isPanelVisible(panel);
        toggle->setChecked(shown);
        toggle->setAccessibleDescription(shown ? "Shown" : "Hidden");
        // The accent colour while the panel shows, the secondary colour while it is hidden.
        const RemoteColorScheme scheme = remoteColorScheme(this);
        toggle->setIcon(RemoteSymbolIcons::icon(
            remotePanelToggle(panel).symbol,
            shown ? remoteAccentColor(scheme) : remoteForegroundColor(RemoteForeground::secondary, scheme)));
    }
}

void RemoteSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The side panes' bounds follow the window's width while the monitor is hidden.
    if (!isPanelVisible(RemotePanel::liveMonitor)) applyPanelLayout();
}

// Runs on each change the controller reports and once at the end of the constructor.
void RemoteSurfaceView::refresh() {
    const std::vector<RemotePeer>& peers = controller_.peers().value();
    // Set once and never cleared here: when the last device goes away, the dock stays instead of
    // making the layout jump.
    if (!peers.empty()) hasSeenDevice_ = true;
    bottomGroup_->setVisible(hasSeenDevice_);
    errorBanner_->refresh();
    blackScreenBanner_->refresh();
    connectAll_->setVisible(
        std::any_of(peers.begin(), peers.end(), [](const RemotePeer& peer) { return peer.status.isUnavailable(); }));

    // A room just created opens the popover with its code; a code that only changes does not.
    std::optional<std::string> code = controller_.relayRoomCode();
    // Only the step from no code to a code counts: none to A opens the popover, A to B does not,
    // and after the room has ended, none to C opens it again.
    const bool opened = !lastRoomCode_ && code;
    // Stored before the popover opens, so a refresh() set off by the opening does not see the same
    // room as new. `opened` has to be worked out first, because the code is moved away here.
    lastRoomCode_ = std::move(code);
    if (opened) setConnectionPopoverPresented(true);

    // The update runs even without an announcer, so the record of what was already reported stays
    // current.
    const std::vector<std::string> spoken =
        announcements_.update(RemoteWindowBannerValues::watched(controller_),
                              [this](const std::string& id) { return controller_.isControlled(id); });
    if (parts_.announcer) {
        for (const std::string& sentence : spoken) {
            parts_.announcer->announce(remoteQString(sentence), RemoteAnnouncer::Priority::high);
        }
    }
}

void RemoteSurfaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window system's own show (a restore) is not the window coming on screen.
    if (!event->spontaneous() && !onScreen_) appear();
}

void RemoteSurfaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Mirrors showEvent(): minimising arrives as a spontaneous event and leaves the surface
    // registered, and the onScreen_ check pairs each disappear() with one appear().
    if (!event->spontaneous() && onScreen_) disappear();
}

// Registers the surface and starts what the window needs on screen. onScreen_ is set first, so a
// panel change set off by the calls below is already passed to the controller.
void RemoteSurfaceView::appear() {
    onScreen_ = true;
    if (!controller_.peers().value().empty()) hasSeenDevice_ = true;
    bottomGroup_->setVisible(hasSeenDevice_);
    controller_.surfaceDidAppear(surfaceID_);
    controller_.installKeyMonitor();
    // A hidden monitor panel stays suspended; panelVisibilityChanged() resumes it once the panel
    // is shown.
    if (isPanelVisible(RemotePanel::liveMonitor)) controller_.resumeLiveMonitorsForShownPanel();
}

void RemoteSurfaceView::disappear() {
    onScreen_ = false;
    // Only the last surface to go switches the window's followers off.
    if (!controller_.surfaceDidDisappear(surfaceID_)) return;
    // Past this point no surface is left, so forwarding, monitors and the key monitor stop for the
    // whole controller. With two windows open, closing the first ends at the return above and the
    // second keeps working.
    controller_.setKeyboardForwardingEnabled(false);
    controller_.pauseTouchForwardingIfNoSurface();
    controller_.suspendLiveMonitorsForHiddenPanel();
    controller_.removeKeyMonitor();
}

// Handles minimising and restoring, which showEvent() and hideEvent() skip as spontaneous. The
// surface stays registered throughout; only the live monitors pause.
void RemoteSurfaceView::shownChanged(bool shown) {
    if (!onScreen_) return;
    if (shown) {
        // A restore resumes the monitors only if their panel is switched on, since the operator
        // may have hidden it.
        if (isPanelVisible(RemotePanel::liveMonitor)) controller_.resumeLiveMonitorsForShownPanel();
    } else {
        // Minimised: nobody sees the monitors, whatever the panel flag says.
        controller_.suspendLiveMonitorsForHiddenPanel();
    }
}

}  // namespace vesk
