#include "RemoteSurfaceKit/Monitor/RemoteMonitorLivenessTicker.hpp"

namespace vesk {

RemoteMonitorLivenessTicker::RemoteMonitorLivenessTicker(std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), scheduler_(std::move(scheduler)) {}

RemoteMonitorLivenessTicker::~RemoteMonitorLivenessTicker() {
    *alive_ = false;
    if (pending_) pending_->cancel();
}

void RemoteMonitorLivenessTicker::start() {
    if (pending_) return;
    scheduleNext();
}

void RemoteMonitorLivenessTicker::stop() {
    if (pending_) pending_->cancel();
    pending_.reset();
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
}

void RemoteMonitorLivenessTicker::scheduleNext() {
    const std::weak_ptr<bool> alive = alive_;
    pending_ = scheduler_->schedule(period, [this, alive] {
        const auto still = alive.lock();
        if (!still || !*still) return;
        scheduleNext();
        emit ticked();
    });
}

}  // namespace vesk
