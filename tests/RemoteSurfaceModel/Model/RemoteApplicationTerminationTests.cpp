#include "RemoteSurfaceModel/Model/RemoteApplicationTermination.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace vesk {
namespace {

// SIGTERM and SIGINT end the event loop the ordinary way, so what is saved at
// the application's end is saved.
TEST(QtApplicationTermination, TerminationSignalsQuitThroughAboutToQuit) {
    for (const int signal : {SIGTERM, SIGINT}) {
        QtApplicationTermination termination;
        int told = 0;
        auto subscription = termination.subscribeToWillTerminate([&] { ++told; });
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // Never hang the suite: a loop the signal did not end ends by itself.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10'000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
        EXPECT_EQ(told, 1) << signal;
    }
}

}  // namespace
}  // namespace vesk
