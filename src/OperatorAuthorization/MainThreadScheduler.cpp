#include "OperatorAuthorization/MainThreadScheduler.hpp"

#include "Foundation/ThreadHandover.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vesk {
namespace {

class ScheduledWork final : public Cancellable {
public:
    explicit ScheduledWork(std::function<void()> work) : work_(std::move(work)) {}

    void cancel() override { cancelled_.store(true); }

    // Runs on the main thread only, so the work is never touched concurrently.
    void runUnlessCancelled() {
        if (cancelled_.exchange(true)) return;
        auto work = std::move(work_);
        work();
    }

private:
    std::atomic<bool> cancelled_{false};
    std::function<void()> work_;
};

}  // namespace

std::shared_ptr<Cancellable> MainThreadScheduler::schedule(double delaySeconds, std::function<void()> work) {
    auto scheduled = std::make_shared<ScheduledWork>(std::move(work));
    const double clamped = std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, 86400.0 * 24) : 0.0;
    const int milliseconds = static_cast<int>(std::ceil(clamped * 1000));
    QCoreApplication* app = QCoreApplication::instance();
    // The timer must be started on the thread that owns it; hop to the main
    // thread first.
    QMetaObject::invokeMethod(
        app,
        ThreadHandover([app, scheduled, milliseconds] {
            QTimer::singleShot(milliseconds, Qt::PreciseTimer, app, [scheduled] { scheduled->runUnlessCancelled(); });
        }),
        Qt::QueuedConnection);
    return scheduled;
}

}  // namespace vesk
