#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "Foundation/Published.hpp"

#include <cstdint>
#include <functional>
#endif

namespace vesk {

// Tells the model that the application is about to end, so that it can save
// what must survive the restart. Main thread only.
class RemoteApplicationTermination {
public:
    using Subscription = Published<std::uint64_t>::Subscription;
    virtual ~RemoteApplicationTermination() = default;
    [[nodiscard]] virtual Subscription subscribeToWillTerminate(std::function<void()> handler) = 0;
};

// The live form: QCoreApplication's aboutToQuit. SIGTERM and SIGINT (a logout,
// `kill`, Ctrl+C in a terminal) ask the event loop to quit, so they end the
// application through the same door and nothing is lost. Only the first
// instance takes the two signals; make one, after the application object.
class QtApplicationTermination final : public QObject, public RemoteApplicationTermination {
    Q_OBJECT

public:
    QtApplicationTermination();
    ~QtApplicationTermination() override;

    Subscription subscribeToWillTerminate(std::function<void()> handler) override;

private:
    Published<std::uint64_t> terminations_{0};
    bool ownsSignals_ = false;
    QObject* signalNotifier_ = nullptr;
};

}  // namespace vesk
