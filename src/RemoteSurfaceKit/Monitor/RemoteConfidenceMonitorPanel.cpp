#include "RemoteSurfaceKit/Monitor/RemoteConfidenceMonitorPanel.hpp"

#include "RemoteSurfaceKit/Monitor/RemoteMonitorLivenessTicker.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteMonitorToolbar.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteContentUnavailableView.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "RemoteWireProtocol/WireText.hpp"
#include "VideoMonitor/RemoteStreamSession.hpp"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk {

namespace {

// A hairline between the header, the strip and the grid.
class RemotePanelDivider final : public QWidget {
public:
    explicit RemotePanelDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), remoteWithOpacity(remoteForegroundColor(RemoteForeground::primary), 0.14));
    }
};

// The grid's scroll bar floats over the right inset instead of taking a
// column's width: the widths the pane computes (Fit, the columns) are the
// pane's own, as on a desktop whose scroll bars overlay.
class RemoteOverlayScrollStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ScrollBar_Transient) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

std::shared_ptr<RemoteStreamSession> panelStreamSession(RemoteSurfaceControlling& controller, const std::string& id) {
    const std::shared_ptr<RemoteLiveMonitorSession> handle = controller.liveMonitorSession(id);
    return handle ? handle->streamSession() : nullptr;
}

bool panelKeepsCandidate(const RemotePeer& peer, const RemoteSurfaceControlling& controller) {
    using Status = RemotePeer::ConnectionStatus;
    const auto& status = peer.status.value;
    if (std::holds_alternative<Status::Connected>(status) || std::holds_alternative<Status::Connecting>(status) ||
        std::holds_alternative<Status::Reconnecting>(status) || std::holds_alternative<Status::Offline>(status)) {
        return true;
    }
    return controller.isControlled(peer.id);
}

}  // namespace

RemoteConfidenceMonitorPanel::RemoteConfidenceMonitorPanel(RemoteSurfaceControlling& controller,
                                                           MonitorOverlay monitorOverlay, MonitorHidden monitorHidden,
                                                           std::function<void()> collapse, Environment environment,
                                                           QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      monitorOverlay_(std::move(monitorOverlay)),
      monitorHidden_(std::move(monitorHidden)),
      collapse_(std::move(collapse)),
      environment_(std::move(environment)) {
    setObjectName(remoteAXID(RemoteAXID::Window::monitor));
    ticker_ = new RemoteMonitorLivenessTicker(environment_.scheduler, this);
    connect(ticker_, &RemoteMonitorLivenessTicker::ticked, this, [this] { tick(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header.
    auto* header = new QWidget(this);
    header->setFixedHeight(32);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(8);
    auto* titleIcon = new QLabel(header);
    titleIcon->setPixmap(
        RemoteSymbolIcons::pixmap("rectangle.on.rectangle", remoteAccentColor(), 14, devicePixelRatioF()));
    headerRow->addWidget(titleIcon);
    auto* title = new QLabel(QStringLiteral("Live Monitor"), header);
    title->setFont(remoteFont(RemoteTextStyle::subheadline, QFont::DemiBold));
    title->setAccessibleName(QStringLiteral("Live Monitor"));
    headerRow->addWidget(title);
    headerRow->addStretch();
    streamingCount_ = new QLabel(header);
    streamingCount_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption));
    setRemoteTextColor(streamingCount_, RemoteColorRole::secondaryText);
    headerRow->addWidget(streamingCount_);
    liveMonitorButton_ = new QPushButton(header);
    liveMonitorButton_->setFont(remoteFont(RemoteTextStyle::caption));
    liveMonitorButton_->setAutoDefault(false);
    liveMonitorButton_->setFixedHeight(22);
    connect(liveMonitorButton_, &QPushButton::clicked, this, [this] {
        if (!controller_.liveMonitorIDs().empty() || !pendingStarts_.empty()) {
            pendingStarts_.clear();
            controller_.stopAllLiveMonitors();
            return;
        }
        // The list as it is now: starting a monitor may publish a change that rebuilds it.
        pendingStarts_.assign(streamableIDs_.begin(), streamableIDs_.end());
        startPendingMonitors();
    });
    headerRow->addWidget(liveMonitorButton_);
    column->addWidget(header);
    column->addWidget(new RemotePanelDivider(this));

    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);

    // The grid area: the tile-size strip over the scrolling grid.
    gridArea_ = new QWidget(stack_);
    gridArea_->installEventFilter(this);
    auto* gridColumn = new QVBoxLayout(gridArea_);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    toolbar_ = new RemoteMonitorToolbar([this](double width) { storeTileWidth(width); }, gridArea_);
    gridColumn->addWidget(toolbar_);
    gridColumn->addWidget(new RemotePanelDivider(gridArea_));
    scroll_ = new QScrollArea(gridArea_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area's own bar stays off: with an overlaying bar shown, the area
    // searched every tile's widgets for headers each time it laid itself out,
    // which two hundred tiles made a tenth of the main thread. The bar shown
    // is the panel's own, over the area's right inset, kept in step with the
    // hidden one that the wheel and the keys still move.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    auto* overlayStyle = new RemoteOverlayScrollStyle;
    overlayStyle->setParent(scroll_);
    scroll_->setStyle(overlayStyle);
    grid_ = new QWidget;
    grid_->setObjectName(remoteAXID(RemoteAXID::Monitor::grid));
    scroll_->setWidget(grid_);
    scroll_->viewport()->installEventFilter(this);
    scroll_->installEventFilter(this);
    gridColumn->addWidget(scroll_, 1);
    scrollBar_ = new QScrollBar(Qt::Vertical, gridArea_);
    scrollBar_->setStyle(overlayStyle);
    scrollBar_->hide();
    QScrollBar* const areaBar = scroll_->verticalScrollBar();
    connect(areaBar, &QScrollBar::rangeChanged, scrollBar_, [this](int minimum, int maximum) {
        scrollBar_->setRange(minimum, maximum);
        placeScrollBar();
    });
    connect(areaBar, &QScrollBar::valueChanged, scrollBar_, &QScrollBar::setValue);
    connect(areaBar, &QScrollBar::valueChanged, this, [this] { markTilesInView(); });
    connect(scrollBar_, &QScrollBar::valueChanged, areaBar, &QScrollBar::setValue);
    stack_->addWidget(gridArea_);

    noMonitorsVisible_ = new RemoteContentUnavailableView(stack_);
    noMonitorsVisible_->setContent("rectangle.on.rectangle", QStringLiteral("No Monitors Visible"));
    stack_->addWidget(noMonitorsVisible_);

    noDevicesConnected_ = new RemoteContentUnavailableView(stack_);
    noDevicesConnected_->setContent("iphone.radiowaves.left.and.right", QStringLiteral("No Devices Connected"),
                                    QStringLiteral("Connect a device to start its live monitor."));
    auto* rescan = new QPushButton(QStringLiteral("Rescan"));
    rescan->setObjectName(remoteAXID(RemoteAXID::Welcome::rescan));
    rescan->setAutoDefault(false);
    connect(rescan, &QPushButton::clicked, this, [this] { controller_.reconnectAll(); });
    noDevicesConnected_->addAction(rescan);
    auto* help = new QPushButton(QStringLiteral("VeskController Help"));
    help->setObjectName(remoteAXID(RemoteAXID::Welcome::help));
    help->setFlat(true);
    help->setCursor(Qt::PointingHandCursor);
    setRemoteTextColor(help, RemoteColorRole::accentText);
    connect(help, &QPushButton::clicked, this, [this] {
        if (environment_.openWindow) environment_.openWindow(helpWindowID);
    });
    noDevicesConnected_->addAction(help);
    stack_->addWidget(noDevicesConnected_);

    connectToMonitor_ = new QWidget(stack_);
    auto* connectColumn = new QVBoxLayout(connectToMonitor_);
    connectColumn->setSpacing(16);
    connectPlaceholder_ = new RemoteContentUnavailableView(connectToMonitor_);
    connectColumn->addWidget(connectPlaceholder_, 1);
    connectButton_ = new QPushButton(QStringLiteral("Connect"), connectToMonitor_);
    connectButton_->setObjectName(remoteAXID(RemoteAXID::Monitor::connect));
    connectButton_->setIcon(RemoteSymbolIcons::icon("link", remoteForegroundColor(RemoteForeground::primary)));
    connectButton_->setAutoDefault(false);
    connect(connectButton_, &QPushButton::clicked, this, [this] { controller_.reconnectSelected(); });
    connectPlaceholder_->addAction(connectButton_);
    stack_->addWidget(connectToMonitor_);

    if (environment_.defaults) {
        tileWidthObservation_ = environment_.defaults->observe(tileWidthKey, [this] {
            updateSizes();
            layOutGrid();
        });
    }
    connect(&controller_, &RemoteSurfaceControlling::changed, this, [this] { controllerChanged(); });
    controllerChanged();
}

RemoteConfidenceMonitorPanel::~RemoteConfidenceMonitorPanel() {
    // The area's bar may still move while the children go.
    scroll_->verticalScrollBar()->disconnect(this);
}

RemoteConfidenceMonitorPanel::Lists RemoteConfidenceMonitorPanel::buildLists() const {
    Lists lists;
    for (RemotePeer& peer : controller_.rosterPeers()) {
        if (panelKeepsCandidate(peer, controller_)) lists.candidates.push_back(std::move(peer));
    }
    // Most of the time nothing is hidden, and the candidates are the list shown: no second copy of them.
    const std::optional<std::set<std::string>> hidden =
        monitorHidden_ ? monitorHidden_() : std::optional<std::set<std::string>>();
    if (hidden && !hidden->empty()) lists.filtered = RemotePeer::withoutHiddenDevices(lists.candidates, hidden);
    for (const RemotePeer& peer : lists.visible()) {
        if (peer.status.isConnected() && peer.canPreview()) lists.streamableIDs.push_back(peer.id);
    }
    return lists;
}

void RemoteConfidenceMonitorPanel::startPendingMonitors() {
    // Each start asks the phone, records the command and opens a connection:
    // two hundred in one go held the window for seconds. They go in slices,
    // an event-loop turn apart, so that input, painting and the links are
    // served between them.
    QElapsedTimer slice;
    slice.start();
    for (std::size_t started = 0; !pendingStarts_.empty(); ++started) {
        if (started == startsPerTurn || slice.elapsed() >= startSliceMilliseconds) {
            environment_.scheduler->schedule(0, [panel = QPointer<RemoteConfidenceMonitorPanel>(this)] {
                if (panel) panel->startPendingMonitors();
            });
            return;
        }
        const std::string id = std::move(pendingStarts_.front());
        pendingStarts_.pop_front();
        controller_.startLiveMonitor(id);
    }
}

void RemoteConfidenceMonitorPanel::controllerChanged() {
    const Lists lists = buildLists();
    if (!lists.visible().empty()) {
        content_ = Content::grid;
    } else if (!lists.candidates.empty()) {
        content_ = Content::noMonitorsVisible;
    } else if (const std::optional<RemotePeer> selected = controller_.selectedPeer(); !selected) {
        content_ = Content::noDevicesConnected;
    } else {
        content_ = Content::connectToMonitor;
        const std::string name = controller_.displayName(*selected);
        connectPlaceholder_->setContent(
            "link", QStringLiteral("Connect to monitor"),
            remoteQString("Connect " + WireText::isolatedForAppending(name) + " before starting its live stream."));
        connectButton_->setAccessibleName(remoteQString("Connect " + name + " for monitoring"));
    }
    switch (content_) {
        case Content::grid:
            stack_->setCurrentWidget(gridArea_);
            break;
        case Content::noMonitorsVisible:
            stack_->setCurrentWidget(noMonitorsVisible_);
            break;
        case Content::noDevicesConnected:
            stack_->setCurrentWidget(noDevicesConnected_);
            break;
        case Content::connectToMonitor:
            stack_->setCurrentWidget(connectToMonitor_);
            break;
    }
    const std::set<std::string> liveIDs = controller_.liveMonitorIDs();
    updateTiles(lists, liveIDs);
    updateHeader(lists, liveIDs);
    lastLiveIDs_ = liveIDs;
    updateSizes();
    layOutGrid();
    if (tilesDeferred_) makeDeferredTilesLater();
    if (isVisible()) stopHiddenMonitors();
}

bool RemoteConfidenceMonitorPanel::tilesReachBelowTheView() const {
    return !order_.empty() &&
           grid_->minimumHeight() > scroll_->verticalScrollBar()->value() + scroll_->viewport()->height();
}

void RemoteConfidenceMonitorPanel::makeDeferredTilesLater() {
    if (tilesPending_) return;
    tilesPending_ = true;
    // Tiles come in roster order: once those made reach below the bottom of
    // the view, the rest are out of sight. They are made at a walk, so that a
    // crowd arriving is linked and listed first, and none of them is redrawn
    // for every change of its device on the way.
    if (!tilesReachBelowTheView() || !environment_.scheduler) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                tilesPending_ = false;
                controllerChanged();
            },
            Qt::QueuedConnection);
        return;
    }
    environment_.scheduler->schedule(belowTheViewTileDelay, [panel = QPointer<RemoteConfidenceMonitorPanel>(this)] {
        if (!panel) return;
        panel->tilesPending_ = false;
        panel->walkingBelowTheView_ = true;
        panel->controllerChanged();
        panel->walkingBelowTheView_ = false;
    });
}

RemoteConfidenceTile::Inputs RemoteConfidenceMonitorPanel::tileInputs(const RemotePeer& peer, const TileMemo& memo) {
    RemoteSurfaceControlling& controller = controller_;
    const std::string id = peer.id;
    RemoteConfidenceTile::Inputs inputs;
    inputs.peer = peer;
    inputs.displayName = memo.displayName;
    inputs.isFocused = memo.isFocused;
    inputs.session = memo.session;
    inputs.touchEnabled = memo.touchEnabled;
    // Read again when the gesture comes: the selection or the switch may have changed since.
    const auto stillTouching = [&controller, id] {
        return controller.selectedID().value() == id && controller.touchForwardingEnabled().value() &&
               controller.selectedDeviceIsNearby();
    };
    inputs.sendTouch = [&controller, stillTouching](const WireGesture& gesture) {
        if (std::holds_alternative<WireGesture::Cancelled>(gesture.value)) return;
        if (!stillTouching()) return;
        controller.sendTouch(gesture);
    };
    inputs.canCaptureTouch = stillTouching;
    inputs.focus = [&controller, id] { controller.setSelectedID(id); };
    inputs.startStream = [&controller, id] { controller.startLiveMonitor(id); };
    inputs.stopStream = [&controller, id] { controller.stopLiveMonitor(id); };
    inputs.liveness = [&controller, id](RemoteConfidenceTile::Date date) { return controller.liveness(id, date); };
    inputs.now = environment_.now;
    inputs.monitorOverlay = monitorOverlay_;
    return inputs;
}

const std::shared_ptr<RemoteStreamSession>& RemoteConfidenceMonitorPanel::memoSession(const std::string& id,
                                                                                      TileMemo& memo) {
    if (!memo.sessionStale) return memo.session;
    std::shared_ptr<RemoteStreamSession> session = panelStreamSession(controller_, id);
    memo.sessionStale = false;
    if (session == memo.session) return memo.session;
    memo.session = std::move(session);
    memo.sessionState = {};
    if (memo.session) {
        // The memo lives in a map node until its tile goes, and takes the subscription with it.
        memo.sessionState = memo.session->subscribeToState(
            [stale = &memo.sessionStale](const RemoteStreamSession::State&) { *stale = true; });
    }
    return memo.session;
}

void RemoteConfidenceMonitorPanel::updateTiles(const Lists& lists, const std::set<std::string>& liveIDs) {
    // A tile takes milliseconds to make: a hundred devices arriving at once
    // held the window for a quarter of a second. New tiles come a few per
    // turn of the event loop, in roster order; the header counts them all.
    std::vector<const RemotePeer*> shown;
    std::vector<std::string> order;
    shown.reserve(lists.visible().size());
    order.reserve(lists.visible().size());
    std::size_t made = 0;
    bool deferred = false;
    // Below the view, tiles are made only on the walk's own turns.
    const std::size_t makeable =
        !tilesReachBelowTheView() ? tilesMadePerTurn : (walkingBelowTheView_ ? belowTheViewTilesPerTurn : 0);
    for (const RemotePeer& peer : lists.visible()) {
        if (!tiles_.find(peer.id)) {
            if (made == makeable) {
                deferred = true;
                continue;
            }
            ++made;
        }
        shown.push_back(&peer);
        order.push_back(peer.id);
    }
    tilesDeferred_ = deferred;
    // A new tile is shown once it has its inputs: shown empty, it was laid out twice.
    std::vector<RemoteConfidenceTile*> newTiles;
    const std::vector<RemoteConfidenceTile*> tiles = tiles_.update(order, [this, &newTiles](const std::string&) {
        auto* tile = new RemoteConfidenceTile(environment_.announcer, grid_);
        tile->setOnFallenBehind([this] { catchUpLater(); });
        newTiles.push_back(tile);
        return tile;
    });
    // Tiles whose monitor started or stopped ask for their session again: the
    // previews may have made a new one under the same id.
    std::vector<std::string> startedOrStopped;
    std::set_symmetric_difference(liveIDs.begin(), liveIDs.end(), lastLiveIDs_.begin(), lastLiveIDs_.end(),
                                  std::back_inserter(startedOrStopped));
    for (const std::string& id : startedOrStopped) {
        if (const auto found = memos_.find(id); found != memos_.end()) found->second.sessionStale = true;
    }
    std::erase_if(memos_, [this](const auto& entry) { return tiles_.find(entry.first) == nullptr; });
    const std::optional<std::string>& selected = controller_.selectedID().value();
    const bool touchAllowed = controller_.touchForwardingEnabled().value() && controller_.selectedDeviceIsNearby() &&
                              controller_.hasConnectedSelection();
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        const RemotePeer& peer = *shown[index];
        TileMemo& memo = memos_[peer.id];
        // A device whose value changed may have come back on another link.
        const bool samePeer = memo.peer && *memo.peer == peer;
        if (!samePeer) memo.sessionStale = true;
        const std::shared_ptr<RemoteStreamSession> previousSession = memo.session;
        memoSession(peer.id, memo);
        std::string displayName = controller_.displayName(peer);
        const bool isFocused = selected == peer.id;
        const bool touchEnabled = touchAllowed && isFocused;
        if (samePeer && memo.session == previousSession && displayName == memo.displayName &&
            isFocused == memo.isFocused && touchEnabled == memo.touchEnabled) {
            continue;
        }
        if (!samePeer) memo.peer = peer;
        memo.displayName = std::move(displayName);
        memo.isFocused = isFocused;
        memo.touchEnabled = touchEnabled;
        // A GO moves every device: out of view, a tile whose session stays
        // is given its values when it is seen. A new session is handed over
        // at once, so the one it replaces is let go of.
        if (memo.session == previousSession && tiles[index]->isOffScreen()) {
            memo.inputsWaiting = true;
            tiles[index]->fallBehind();
            continue;
        }
        memo.inputsWaiting = false;
        tiles[index]->setInputs(tileInputs(peer, memo));
    }
    for (RemoteConfidenceTile* tile : newTiles) tile->show();
    if (order != order_) {
        order_ = std::move(order);
        orderedTiles_.assign(tiles.begin(), tiles.end());
        ++orderGeneration_;
    }
    visibleCount_ = lists.visible().size();
    streamableIDs_ = lists.streamableIDs;
    revealSelection();
}

void RemoteConfidenceMonitorPanel::revealSelection() {
    const std::optional<std::string>& selected = controller_.selectedID().value();
    if (selected == revealedSelection_) return;
    RemoteConfidenceTile* const found = selected ? tiles_.find(*selected) : nullptr;
    // A selection without a tile yet is revealed when its tile comes.
    if (selected && !found) return;
    revealedSelection_ = selected;
    if (!selected) return;
    const QPointer<RemoteConfidenceTile> tile(found);
    // After the grid has placed the tile.
    QMetaObject::invokeMethod(
        this,
        [this, tile] {
            if (tile) scroll_->ensureWidgetVisible(tile, 0, 8);
        },
        Qt::QueuedConnection);
}

int RemoteConfidenceMonitorPanel::streamingCount(const std::set<std::string>& liveIDs) const {
    int count = 0;
    for (const std::string& id : liveIDs) {
        // The session a tile shows, unless it may have been replaced since; a
        // device without a tile is asked for. The tiles take a new session at
        // the next change, not here.
        const auto memo = memos_.find(id);
        const std::shared_ptr<RemoteStreamSession> session = memo != memos_.end() && !memo->second.sessionStale
                                                                 ? memo->second.session
                                                                 : panelStreamSession(controller_, id);
        if (session && session->state().value().kind == RemoteStreamSessionState::Kind::streaming) ++count;
    }
    return count;
}

void RemoteConfidenceMonitorPanel::updateHeader(const Lists& lists, const std::set<std::string>& liveIDs) {
    streamingCount_->setVisible(!lists.visible().empty());
    streamingCount_->setText(QStringLiteral("%1 streaming").arg(streamingCount(liveIDs)));
    liveMonitorButton_->setVisible(!lists.streamableIDs.empty());
    const QString title = liveIDs.empty() ? QStringLiteral("Start Live Monitor") : QStringLiteral("Stop Live Monitor");
    liveMonitorButton_->setText(title);
    liveMonitorButton_->setAccessibleName(title);
}

void RemoteConfidenceMonitorPanel::updateSizes() {
    const QSize area = gridArea_->size();
    maximumTileWidth_ = RemoteMonitorSizing::maximumTileWidthFor(area.height());
    fitTileWidth_ = RemoteMonitorSizing::fitTileWidth(area.width(), maximumTileWidth_, static_cast<int>(visibleCount_));
    std::optional<double> stored = environment_.tileWidthProof;
    if (!stored && environment_.defaults) {
        stored = environment_.defaults->number(tileWidthKey);
        if (!stored) {
            if (const std::optional<std::int64_t> whole = environment_.defaults->integer(tileWidthKey)) {
                stored = static_cast<double>(*whole);
            }
        }
    }
    tileWidthInForce_ =
        RemoteMonitorSizing::tileWidthInForce(maximumTileWidth_, RemoteMonitorSizing::usableStoredTileWidth(stored));
    toolbar_->setWidths(maximumTileWidth_, fitTileWidth_, tileWidthInForce_);
}

void RemoteConfidenceMonitorPanel::storeTileWidth(double width) {
    if (!environment_.defaults) return;
    (void)environment_.defaults->set(tileWidthKey, UserDefaultsValue::number(width));
    updateSizes();
    layOutGrid();
}

void RemoteConfidenceMonitorPanel::layOutGrid() {
    placeTiles();
    markTilesInView();
}

void RemoteConfidenceMonitorPanel::markTilesInView() {
    // Without a scheduler nothing would bring the others up to date: every tile counts as seen.
    if (!environment_.scheduler) return;
    const QRect view(0, scroll_->verticalScrollBar()->value(), scroll_->viewport()->width(),
                     scroll_->viewport()->height());
    const bool shown = isVisible();
    const std::uint64_t generations = laidOut_ ? laidOut_->tileGenerations : 0;
    std::uint64_t after = 0;
    for (std::size_t index = 0; index < orderedTiles_.size(); ++index) {
        RemoteConfidenceTile* const tile = orderedTiles_[index];
        if (!tile) continue;
        const bool offScreen = !shown || !tile->geometry().intersects(view);
        // Its values first, so that coming into view shows them once.
        if (!offScreen && tile->isOffScreen()) giveWaitingInputs(order_[index], *tile);
        tile->setOffScreen(offScreen);
        after += tile->layoutGeneration();
    }
    // A tile brought up to date in view may have changed its height.
    if (laidOut_ && after != generations) layOutGrid();
}

void RemoteConfidenceMonitorPanel::catchUpLater() {
    if (catchUpPending_ || !environment_.scheduler) return;
    catchUpPending_ = true;
    environment_.scheduler->schedule(behindTileDelay, [panel = QPointer<RemoteConfidenceMonitorPanel>(this)] {
        if (panel) panel->catchUpBehindTiles();
    });
}

void RemoteConfidenceMonitorPanel::catchUpBehindTiles() {
    catchUpPending_ = false;
    // A hidden panel's tiles catch up once it shows again (see showEvent).
    if (!isVisible()) return;
    std::size_t caughtUp = 0;
    for (std::size_t index = 0; index < orderedTiles_.size(); ++index) {
        RemoteConfidenceTile* const tile = orderedTiles_[index];
        if (!tile || !tile->isBehind()) continue;
        if (caughtUp == behindTilesPerTurn) {
            catchUpLater();
            break;
        }
        giveWaitingInputs(order_[index], *tile);
        tile->bringUpToDate();
        ++caughtUp;
    }
    if (caughtUp > 0) layOutGrid();
}

void RemoteConfidenceMonitorPanel::giveWaitingInputs(const std::string& id, RemoteConfidenceTile& tile) {
    const auto memo = memos_.find(id);
    if (memo == memos_.end() || !memo->second.inputsWaiting || !memo->second.peer) return;
    memo->second.inputsWaiting = false;
    tile.setInputs(tileInputs(*memo->second.peer, memo->second));
}

void RemoteConfidenceMonitorPanel::placeTiles() {
    const int available = scroll_->viewport()->width();
    const int tileWidth = static_cast<int>(std::floor(tileWidthInForce_));
    columns_ = RemoteMonitorSizing::columnCount(available, tileWidth);
    const int spacingX = static_cast<int>(RemoteMonitorSizing::columnSpacing);
    const int spacingY = static_cast<int>(RemoteMonitorSizing::rowSpacing);
    const int insetX = static_cast<int>(RemoteMonitorSizing::horizontalInset);
    const int insetY = static_cast<int>(RemoteMonitorSizing::verticalInset);
    const int rowWidth = columns_ * tileWidth + (columns_ - 1) * spacingX;
    const int left = insetX + std::max(0, (available - 2 * insetX - rowWidth) / 2);
    // The model tells of changes many times a second: with the same tiles,
    // widths and heights the grid stays as it was laid out.
    GridLayout laidOut{available, tileWidth, orderGeneration_, 0};
    for (const QPointer<RemoteConfidenceTile>& tile : orderedTiles_) {
        if (tile) laidOut.tileGenerations += tile->layoutGeneration();
    }
    if (laidOut == laidOut_) return;
    laidOut_ = laidOut;
    // Each tile is measured once.
    std::vector<std::pair<RemoteConfidenceTile*, int>> measured;
    measured.reserve(orderedTiles_.size());
    for (const QPointer<RemoteConfidenceTile>& tile : orderedTiles_) {
        measured.emplace_back(tile.data(), tile ? tile->heightForWidth(tileWidth) : 0);
    }
    int y = insetY;
    for (std::size_t start = 0; start < measured.size(); start += static_cast<std::size_t>(columns_)) {
        const std::size_t end = std::min(measured.size(), start + static_cast<std::size_t>(columns_));
        int rowHeight = 0;
        for (std::size_t index = start; index < end; ++index) rowHeight = std::max(rowHeight, measured[index].second);
        for (std::size_t index = start; index < end; ++index) {
            const auto [tile, height] = measured[index];
            if (!tile) continue;
            const int x = left + static_cast<int>(index - start) * (tileWidth + spacingX);
            tile->setGeometry(x, y, tileWidth, height);
        }
        y += rowHeight + spacingY;
    }
    const int total = order_.empty() ? 0 : y - spacingY + insetY;
    grid_->setMinimumHeight(total);
}

std::set<std::string> RemoteConfidenceMonitorPanel::hiddenMonitoredIDs() const {
    if (!monitorHidden_) return {};
    const std::optional<std::set<std::string>> hidden = monitorHidden_();
    if (!hidden || hidden->empty()) return {};
    const std::set<std::string> monitored = controller_.monitoredLiveMonitorIDs();
    std::vector<RemotePeer> monitoredPeers;
    for (const RemotePeer& peer : controller_.peers().value()) {
        if (monitored.contains(peer.id)) monitoredPeers.push_back(peer);
    }
    std::set<std::string> kept;
    for (const RemotePeer& peer : RemotePeer::withoutHiddenDevices(monitoredPeers, hidden)) kept.insert(peer.id);
    std::set<std::string> removed;
    for (const RemotePeer& peer : monitoredPeers) {
        if (!kept.contains(peer.id)) removed.insert(peer.id);
    }
    return removed;
}

void RemoteConfidenceMonitorPanel::stopHiddenMonitors() {
    std::set<std::string> hidden = hiddenMonitoredIDs();
    if (lastHidden_ && *lastHidden_ == hidden) return;
    lastHidden_ = hidden;
    for (const std::string& id : hidden) controller_.stopLiveMonitor(id);
}

void RemoteConfidenceMonitorPanel::tick() {
    streamingCount_->setText(QStringLiteral("%1 streaming").arg(streamingCount(controller_.liveMonitorIDs())));
    const auto now = environment_.now();
    for (const std::string& id : order_) {
        if (RemoteConfidenceTile* tile = tiles_.find(id)) tile->livenessTick(now);
    }
}

RemoteConfidenceMonitorPanel::Content RemoteConfidenceMonitorPanel::content() const {
    return content_;
}

std::vector<std::string> RemoteConfidenceMonitorPanel::tileIDs() const {
    return order_;
}

RemoteConfidenceTile* RemoteConfidenceMonitorPanel::tile(const std::string& id) const {
    return tiles_.find(id);
}

QString RemoteConfidenceMonitorPanel::streamingCountText() const {
    return streamingCount_->isHidden() ? QString() : streamingCount_->text();
}

RemoteContentUnavailableView* RemoteConfidenceMonitorPanel::placeholder(Content content) const {
    switch (content) {
        case Content::noMonitorsVisible:
            return noMonitorsVisible_;
        case Content::noDevicesConnected:
            return noDevicesConnected_;
        case Content::connectToMonitor:
            return connectPlaceholder_;
        case Content::grid:
            break;
    }
    return nullptr;
}

void RemoteConfidenceMonitorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSizes();
    layOutGrid();
}

void RemoteConfidenceMonitorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ticker_->start();
    lastHidden_.reset();
    stopHiddenMonitors();
    markTilesInView();
    catchUpLater();
}

void RemoteConfidenceMonitorPanel::hideEvent(QHideEvent* event) {
    // Nothing on screen to redraw; the count starts again when shown.
    ticker_->stop();
    QWidget::hideEvent(event);
    markTilesInView();
}

void RemoteConfidenceMonitorPanel::placeScrollBar() {
    const QScrollBar* areaBar = scroll_->verticalScrollBar();
    // As the area sets its own, which may not have happened yet.
    scrollBar_->setPageStep(scroll_->viewport()->height());
    scrollBar_->setSingleStep(areaBar->singleStep());
    const int extent = scrollBar_->sizeHint().width();
    const QRect area = scroll_->geometry();
    scrollBar_->setGeometry(area.right() + 1 - extent, area.top(), extent, area.height());
    const bool needed = areaBar->maximum() > areaBar->minimum();
    if (needed != scrollBar_->isVisibleTo(gridArea_)) scrollBar_->setVisible(needed);
    if (needed) scrollBar_->raise();
}

bool RemoteConfidenceMonitorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == scroll_->viewport() || watched == gridArea_)) {
        updateSizes();
        layOutGrid();
    }
    // The page step follows the viewport's height, the place the area's.
    if ((event->type() == QEvent::Resize && watched == scroll_->viewport()) ||
        ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched == scroll_)) {
        placeScrollBar();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vesk
