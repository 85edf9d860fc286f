#pragma once

#include <QPointer>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceKit/Devices/RemoteDeviceEntry.hpp"
#include "RemoteSurfaceKit/Devices/RemoteDeviceRenameSheet.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDevicesPaneRules.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePanel.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterExpansionState.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#endif

class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class RemoteControlGroupsRow;
class RemoteDiscoveryEmptyState;
class RemoteRowStack;

// What the devices pane needs of its surroundings.
struct RemoteDevicesPaneEnvironment {
    using Date = std::chrono::system_clock::time_point;
    std::shared_ptr<Scheduler> scheduler;
    // Times a refresh's turn, so that it stops when its share of the turn is spent; none counts the rows instead.
    std::shared_ptr<ControllerClock> clock;
    // Where the beat lists left open are remembered.
    std::shared_ptr<UserDefaults> defaults;
    // Rename and group failures are said through it; none says nothing.
    RemoteAnnouncer* announcer = nullptr;
    // The application's wall clock, which the liveness texts are read at.
    std::function<Date()> now;
    // Set by a window that opens on the Groups tab.
    bool opensOnGroups = false;
};

// The left pane, "Devices & Beats": the devices with their beats, search and
// filter, the discovery empty state and warnings, the rename sheet, and with
// the application's own model the Groups tab. Entries are kept per device id
// and updated in place; the liveness texts share one one-second timer.
class RemotePlayersAndBeatsPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr double livenessInterval = 1.0;
    // Once the rows made reach below the bottom of the view, the rest are made this many at a time (fewer when the
    // turn's share of time runs out first), this many seconds apart.
    static constexpr int belowTheViewRowsPerTurn = 8;
    static constexpr double belowTheViewRowDelay = 0.025;
    // How long one turn of a refresh goes on redrawing and making rows, when the environment has a clock. A row
    // costs a few times more on a loaded machine (and more again while it waits on the display server), so the
    // share is time rather than a count of rows.
    static constexpr double rowSecondsPerTurn = 0.005;

    RemotePlayersAndBeatsPanel(RemoteSurfaceControlling& controller, RemoteDevicesPaneEnvironment environment,
                               QWidget* parent = nullptr);
    ~RemotePlayersAndBeatsPanel() override;

    // Re-reads the controller; the controller's change signal calls it.
    void refresh();

    RemoteRosterTab rosterTab() const { return rosterTab_; }
    void setRosterTab(RemoteRosterTab tab);
    RemoteRosterFilter rosterFilter() const { return rosterFilter_; }
    void setRosterFilter(RemoteRosterFilter filter);
    const RemoteRosterExpansionState& expansion() const { return expansion_; }

    // The ids of the entries shown, in order.
    std::vector<std::string> visibleEntryIDs() const;
    RemoteDeviceEntry* entry(const std::string& id) const;
    void toggleExpansion(const std::string& id);
    // The sheet open now, if any.
    RemoteDeviceRenameSheet* renameSheet() const { return renameSheet_; }

    QTabBar* tabBar() const { return tabs_; }
    QWidget* searchRow() const { return searchRow_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* clearSearchButton() const { return clear_; }
    QToolButton* filterButton() const { return filter_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* warningLabel() const { return warning_; }
    RemoteDiscoveryEmptyState* emptyState() const { return emptyState_; }
    RemoteControlGroupsRow* groupsRow() const { return groupsRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Told: the controller changed, or the operator changed the list; catching up: the rows an earlier turn left.
    enum class Turn { told, catchingUp };
    void refreshTurn(Turn turn);
    // Brings the inspected device's row into view once, whoever chose it (the app picks the sole device, a
    // restored one or the last one found, maybe below the fold).
    void revealSelection();
    void seedExpansion(const std::vector<RemoteRosterSessionIdentity>& sessions);
    void noteExpansionChanged();
    void openRenameSheet(const RemotePeer& peer);
    void tickLiveness();
    // Redraws the liveness of rows that came into view since their last tick.
    void refreshRevealedLiveness();
    // The part of the list on screen, in the list's coordinates; empty while the list is not shown.
    QRect shownListArea() const;
    bool rowsReachBelowTheView(const QRect& shownArea) const;
    void makeRowsBelowTheViewLater();
    void scheduleLiveness();
    void dropSearchFocusLater();
    void announce(const QString& text) const;
    RemoteDeviceEntry* makeEntry(const std::string& id);
    // highlightsCheckbox is the same for every row: read once per refresh.
    RemoteDeviceEntry::Inputs entryInputs(const RemotePeer& peer, const std::string& displayName,
                                          bool highlightsCheckbox) const;
    // Whether `entry` already shows what entryInputs would make, found without copying the device.
    bool entryIsCurrent(const RemoteDeviceEntry& entry, const RemotePeer& peer, const std::string& displayName,
                        bool highlightsCheckbox) const;
    std::optional<RemotePeer> rosterPeer(const std::string& id) const;

    RemoteSurfaceControlling& controller_;
    RemoteDevicesPaneEnvironment environment_;

    RemoteRosterTab rosterTab_ = RemoteRosterTab::devices;
    RemoteRosterFilter rosterFilter_ = RemoteRosterFilter::all;
    RemoteRosterExpansionState expansion_;
    // The connection ids whose beats are open, as of the last change of `expansion_`.
    std::set<std::string> expandedIDs_;
    std::optional<std::vector<RemoteRosterSessionIdentity>> lastSessions_;
    std::vector<RemotePeer> roster_;

    QTabBar* tabs_ = nullptr;
    QWidget* tabsRow_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QToolButton* filter_ = nullptr;
    QWidget* deviceContent_ = nullptr;
    QWidget* listHeader_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* warning_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    RemoteRowStack* listBody_ = nullptr;
    RemoteDiscoveryEmptyState* emptyState_ = nullptr;
    RemoteControlGroupsRow* groupsRow_ = nullptr;
    // Closing deletes the sheet; the pointer clears itself.
    QPointer<RemoteDeviceRenameSheet> renameSheet_;

    // Without a clock, a refresh's share of row work: a row handed new inputs is one, a row made is rowMakingWork.
    static constexpr int rowWorkPerTurn = 48;
    static constexpr int rowMakingWork = 3;

    std::map<std::string, RemoteDeviceEntry*> entries_;
    // The rows made so far, in roster order.
    std::vector<std::string> order_;
    // A refresh left rows for the next turn, which it has asked for.
    bool catchingUp_ = false;
    // Rows below the view wait for the walk, which is asked for; this refresh is the walk's.
    bool walkPending_ = false;
    bool walkingBelowTheView_ = false;
    std::optional<std::string> revealedSelection_;
    std::shared_ptr<Cancellable> livenessTick_;
};

}  // namespace vesk
