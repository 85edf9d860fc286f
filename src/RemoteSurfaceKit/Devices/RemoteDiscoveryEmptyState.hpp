#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"

#include <functional>
#include <memory>
#endif

class QLabel;
class QPushButton;

namespace vesk {

// Extra advice under the empty state, once the search has gone on for ten
// seconds without finding anything.
class RemoteDiscoveryWiFiHint final : public QWidget {
    Q_OBJECT

public:
    static constexpr double delaySeconds = 10.0;

    RemoteDiscoveryWiFiHint(std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);
    ~RemoteDiscoveryWiFiHint() override;

    // A change starts the wait again; stopping hides the hint at once.
    void setSearching(bool searching);
    bool showsHint() const { return showsHint_; }
    QLabel* label() const { return label_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restart();
    void setShowsHint(bool shows);

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Cancellable> wait_;
    QLabel* label_ = nullptr;
    bool searching_ = false;
    bool showsHint_ = false;
};

// What the devices list shows while the roster has no device at all.
class RemoteDiscoveryEmptyState final : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool isBrowsing = false;
        bool isBlocked = false;
        bool isNetworkDown = false;
        bool isRelayAvailable = false;
        friend bool operator==(const State&, const State&) = default;
    };

    RemoteDiscoveryEmptyState(std::shared_ptr<Scheduler> scheduler, std::function<void()> rescan,
                              QWidget* parent = nullptr);

    void setState(const State& state);
    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    RemoteDiscoveryWiFiHint* hint() const { return hint_; }
    QPushButton* rescanButton() const { return rescan_; }

private:
    std::function<void()> rescanAction_;
    State state_;
    bool hasState_ = false;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    RemoteDiscoveryWiFiHint* hint_ = nullptr;
    QPushButton* rescan_ = nullptr;
};

}  // namespace vesk
