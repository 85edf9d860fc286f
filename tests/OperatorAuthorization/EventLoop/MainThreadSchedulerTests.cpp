#include "OperatorAuthorization/MainThreadScheduler.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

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
        cancelled->cancel();
        scheduler.schedule(0.01, [&] {
            ranOn = QThread::currentThread();
            loop.quit();
        });
    });
    other.join();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(cancelledRan);
}

}  // namespace
}  // namespace vesk
