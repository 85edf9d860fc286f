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
    while (!condition()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace vesk
