#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "ControllerCore/Relay/RelayRoomLifetime.hpp"
#include "Foundation/Scheduler.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#endif

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class RemoteConnectionStatusMark;
class RemoteSurfaceControlling;

// The connection popover's block for the internet relay room: without a room
// it explains the relay and offers Create Relay Room; with one it shows the
// code, how to join, when the room ends, the devices that joined and End Room.
class RemoteRelayRoomSection final : public QWidget {
    Q_OBJECT

public:
    using Date = std::chrono::system_clock::time_point;
    struct Clocks {
        // The 30 s expiry refresh.
        std::shared_ptr<Scheduler> scheduler;
        // Wall time for the expiry line and the offline dates; the application's clock.
        std::function<Date()> now;
        RelayExpiryCalendar calendar = RelayExpiryCalendar::current();
    };
    // How often the expiry line is read again, in seconds.
    static constexpr double expiryRefreshInterval = 30;

    enum class State { noRoom, starting, open, ending };

    RemoteRelayRoomSection(RemoteSurfaceControlling& model, Clocks clocks, QWidget* parent = nullptr);
    ~RemoteRelayRoomSection() override;

    State state() const { return state_; }
    // Re-reads the model; the popover calls it whenever the model publishes.
    void refresh();
    // The shared one-second tick: the liveness lines of joined devices not connected.
    void refreshLiveness();

private:
    class JoinedRow;

    void buildCreateBlock(QVBoxLayout* layout);
    void buildRoomBlock(QVBoxLayout* layout);
    void refreshJoinedRows();
    void refreshExpiry();
    void scheduleExpiryRefresh();

    RemoteSurfaceControlling& model_;
    Clocks clocks_;
    State state_ = State::noRoom;

    QWidget* createBlock_ = nullptr;
    QPushButton* createButton_ = nullptr;
    RemoteConnectionStatusMark* createSpinner_ = nullptr;
    QLabel* createTitle_ = nullptr;
    QLabel* createStatusLine_ = nullptr;

    QWidget* roomBlock_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* instructions_ = nullptr;
    QLabel* expiry_ = nullptr;
    QLabel* roomStatusLine_ = nullptr;
    QScrollArea* joinedScroll_ = nullptr;
    QWidget* joinedList_ = nullptr;
    QVBoxLayout* joinedLayout_ = nullptr;
    QLabel* nobodyJoined_ = nullptr;
    QPushButton* endButton_ = nullptr;
    RemoteKeyedWidgets<std::string, JoinedRow> joinedRows_;

    std::shared_ptr<Cancellable> expiryTask_;
};

}  // namespace vesk
