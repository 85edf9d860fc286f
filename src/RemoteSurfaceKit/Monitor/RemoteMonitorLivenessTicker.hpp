#pragma once

#include <QObject>

#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"

#include <memory>
#endif

namespace vesk {

// The one 1 s tick every liveness line, streaming count and frozen-picture
// check of the monitor pane redraws on, counted from start(). Through the
// Scheduler, so tests move it with a manual clock.
class RemoteMonitorLivenessTicker final : public QObject {
    Q_OBJECT

public:
    static constexpr double period = 1.0;

    explicit RemoteMonitorLivenessTicker(std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);
    ~RemoteMonitorLivenessTicker() override;

    void start();
    void stop();
    bool isRunning() const { return pending_ != nullptr; }

signals:
    void ticked();

private:
    void scheduleNext();

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Cancellable> pending_;
    // Cut off a tick scheduled before a stop, should its cancel come too late.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vesk
