/*
 * Runs the scheduler on a real Qt event loop: work scheduled from another thread or with an odd
 * delay must run once the loop turns, and cancelled work must not.
 */
#include "OperatorAuthorization/MainThreadScheduler.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace vesk {
namespace {

TEST(MainThreadScheduler, RunsWorkOnTheMainThreadEvenWhenScheduledElsewhere) {
    MainThreadScheduler scheduler;
    QEventLoop loop;
    QThread* ranOn = nullptr;
    bool cancelledRan = false;

    std::shared_ptr<Cancellable> cancelled;
    std::thread other([&] {
        cancelled = scheduler.schedule(0, [&] { cancelledRan = true; });
        // The loop has not started yet, so the work cannot have run; the cancel must hold even if
        // it is already queued for the main thread.
        cancelled->cancel();
        scheduler.schedule(0.01, [&] {
            ranOn = QThread::currentThread();
            loop.quit();
        });
    });
    other.join();
    // Ends the loop after five seconds if the work never does, so that a failure shows in the
    // expectations and not as a hang.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(cancelledRan);
}

TEST(MainThreadScheduler, ADelayBelowZeroOrNotANumberRunsAtOnceAndALateCancelDoesNothing) {
    MainThreadScheduler scheduler;
    QEventLoop loop;
    int ran = 0;
    const auto negative = scheduler.schedule(-5, [&] { ++ran; });
    const auto notANumber = scheduler.schedule(std::numeric_limits<double>::quiet_NaN(), [&] { ++ran; });
    // Later than both, so the loop ends once they had their chance.
    scheduler.schedule(0.001, [&] { loop.quit(); });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_EQ(ran, 2);
    // Both have run by now. One more turn of the event loop would show a second run.
    negative->cancel();
    notANumber->cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace vesk
