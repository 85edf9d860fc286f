#pragma once

#include <QPointer>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteConfidenceTile.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#endif

class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QStackedWidget;

namespace vesk {

class RemoteAnnouncer;
class RemoteContentUnavailableView;
class RemoteMonitorLivenessTicker;
class RemoteMonitorToolbar;

// The middle pane, "Live Monitor": a tile for each device that can be
// monitored, in roster order, with a streaming count and a button that starts
// or stops every monitor, the tile-size strip, and a placeholder when there is
// nothing to show. It keeps no view state: everything comes from the
// controller, and the only value it stores is the tile width the operator
// chose. Tiles are kept per device id and updated in place.
class RemoteConfidenceMonitorPanel final : public QWidget {
public:
    using MonitorOverlay = std::function<QWidget*(const RemotePeer&)>;
    using MonitorHidden = std::function<std::optional<std::set<std::string>>()>;

    static constexpr const char* tileWidthKey = "controllerLayout.monitor.tileWidth";
    static constexpr const char* helpWindowID = "controller-help";
    // Start Live Monitor starts at most this many monitors, and for at most
    // this long, in one turn of the event loop.
    static constexpr std::size_t startsPerTurn = 16;
    static constexpr qint64 startSliceMilliseconds = 10;
    // At most this many tiles are made in one turn of the event loop.
    static constexpr std::size_t tilesMadePerTurn = 16;
    // Once the tiles made reach below the bottom of the view, the rest are made
    // this many at a time, this many seconds apart.
    static constexpr std::size_t belowTheViewTilesPerTurn = 4;
    static constexpr double belowTheViewTileDelay = 0.05;
    // Tiles out of view that fell behind their device are brought up to date
    // this many at a time, this many seconds after the first fell behind.
    static constexpr std::size_t behindTilesPerTurn = 8;
    static constexpr double behindTileDelay = 0.25;

    // What the pane needs of its surroundings.
    struct Environment {
        // Where the tile width is kept (the standard user defaults).
        std::shared_ptr<UserDefaults> defaults;
        // Drives the one 1 s tick.
        std::shared_ptr<Scheduler> scheduler;
        RemoteAnnouncer* announcer = nullptr;
        // Opens a window by id (the help window).
        std::function<void(const std::string&)> openWindow;
        // Used instead of the stored width when present; nothing in the application sets it.
        std::optional<double> tileWidthProof;
        // The application's wall clock, which the liveness lines are read at.
        std::function<std::chrono::system_clock::time_point()> now;
    };

    enum class Content { grid, noMonitorsVisible, noDevicesConnected, connectToMonitor };

    RemoteConfidenceMonitorPanel(RemoteSurfaceControlling& controller, MonitorOverlay monitorOverlay,
                                 MonitorHidden monitorHidden, std::function<void()> collapse, Environment environment,
                                 QWidget* parent = nullptr);
    ~RemoteConfidenceMonitorPanel() override;

    // Readings for tests.
    Content content() const;
    std::vector<std::string> tileIDs() const;
    RemoteConfidenceTile* tile(const std::string& id) const;
    QString streamingCountText() const;
    QPushButton* liveMonitorButton() const { return liveMonitorButton_; }
    RemoteMonitorToolbar* toolbar() const { return toolbar_; }
    RemoteContentUnavailableView* placeholder(Content content) const;
    double maximumTileWidth() const { return maximumTileWidth_; }
    double fitTileWidth() const { return fitTileWidth_; }
    double tileWidthInForce() const { return tileWidthInForce_; }
    int columnCount() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Brings the inspected device's tile into view once, whoever chose it.
    void revealSelection();
    struct Lists {
        std::vector<RemotePeer> candidates;
        // The candidates left when some are hidden.
        std::optional<std::vector<RemotePeer>> filtered;
        std::vector<std::string> streamableIDs;
        const std::vector<RemotePeer>& visible() const { return filtered ? *filtered : candidates; }
    };
    // What a tile was last given and the session it shows, so that a change
    // of the model redoes only the tiles it touched.
    struct TileMemo {
        std::optional<RemotePeer> peer;
        std::string displayName;
        bool isFocused = false;
        bool touchEnabled = false;
        std::shared_ptr<RemoteStreamSession> session;
        // The session is asked for again at the next change: set when its
        // state moved, as it does when the previews stop it to replace it.
        bool sessionStale = true;
        // The tile, out of view, has not been given these values yet.
        bool inputsWaiting = false;
        Published<RemoteStreamSession::State>::Subscription sessionState;
    };
    Lists buildLists() const;
    void controllerChanged();
    void updateTiles(const Lists& lists, const std::set<std::string>& liveIDs);
    void updateHeader(const Lists& lists, const std::set<std::string>& liveIDs);
    const std::shared_ptr<RemoteStreamSession>& memoSession(const std::string& id, TileMemo& memo);
    void updateSizes();
    void layOutGrid();
    void placeTiles();
    // Tells each tile whether it is in the grid's view.
    void markTilesInView();
    void catchUpLater();
    // Gives a tile the values it waited for while out of view.
    void giveWaitingInputs(const std::string& id, RemoteConfidenceTile& tile);
    void catchUpBehindTiles();
    void placeScrollBar();
    bool tilesReachBelowTheView() const;
    void makeDeferredTilesLater();
    void stopHiddenMonitors();
    std::set<std::string> hiddenMonitoredIDs() const;
    int streamingCount(const std::set<std::string>& liveIDs) const;
    void tick();
    void storeTileWidth(double width);
    RemoteConfidenceTile::Inputs tileInputs(const RemotePeer& peer, const TileMemo& memo);
    void startPendingMonitors();

    RemoteSurfaceControlling& controller_;
    MonitorOverlay monitorOverlay_;
    MonitorHidden monitorHidden_;
    std::function<void()> collapse_;
    Environment environment_;
    UserDefaults::Observation tileWidthObservation_;

    Content content_ = Content::noDevicesConnected;
    std::vector<std::string> order_;
    // The tiles of `order_`, in that order.
    std::vector<QPointer<RemoteConfidenceTile>> orderedTiles_;
    // Grows whenever `order_` changes.
    std::uint64_t orderGeneration_ = 0;
    // What the grid was last laid out for.
    struct GridLayout {
        int available = -1;
        int tileWidth = -1;
        std::uint64_t order = 0;
        std::uint64_t tileGenerations = 0;
        friend bool operator==(const GridLayout&, const GridLayout&) = default;
    };
    std::optional<GridLayout> laidOut_;
    RemoteKeyedWidgets<std::string, RemoteConfidenceTile> tiles_;
    std::map<std::string, TileMemo> memos_;
    // The devices whose monitor was on at the last change: one that starts or
    // stops may have a session made since.
    std::set<std::string> lastLiveIDs_;
    std::optional<std::string> revealedSelection_;
    std::size_t visibleCount_ = 0;
    std::vector<std::string> streamableIDs_;
    // Tiles are still to be made for devices already listed.
    bool tilesDeferred_ = false;
    // A later change has been asked for to make them.
    bool tilesPending_ = false;
    // This change is the walk's, which makes tiles below the view.
    bool walkingBelowTheView_ = false;
    // Tiles out of view are to be brought up to date later.
    bool catchUpPending_ = false;
    // Monitors Start Live Monitor has yet to start, in order.
    std::deque<std::string> pendingStarts_;
    std::optional<std::set<std::string>> lastHidden_;
    double maximumTileWidth_ = 180;
    double fitTileWidth_ = 180;
    double tileWidthInForce_ = 180;
    int columns_ = 1;

    RemoteMonitorLivenessTicker* ticker_ = nullptr;
    QLabel* streamingCount_ = nullptr;
    QPushButton* liveMonitorButton_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* gridArea_ = nullptr;
    RemoteMonitorToolbar* toolbar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QWidget* grid_ = nullptr;
    RemoteContentUnavailableView* noMonitorsVisible_ = nullptr;
    RemoteContentUnavailableView* noDevicesConnected_ = nullptr;
    QWidget* connectToMonitor_ = nullptr;
    RemoteContentUnavailableView* connectPlaceholder_ = nullptr;
    QPushButton* connectButton_ = nullptr;
};

}  // namespace vesk
