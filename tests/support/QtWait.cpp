#include "support/QtWait.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vesk {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
    deadline.start(timeout);
    // Work finished on another thread posts nothing to this one, so wake up
    // now and then to look at the condition again.
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace vesk
