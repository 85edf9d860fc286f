// Test executables that touch Qt objects need a core application for timers,
// sockets and queued calls; tests drive its event loop themselves. Widget
// tests (built with VESK_TEST_WIDGETS) get a QApplication on the offscreen
// platform with the application's look instead.
#include <QCoreApplication>
#include <QEvent>

#ifdef VESK_TEST_WIDGETS
#include "RemoteSurfaceKit/Style/RemoteApplicationStyle.hpp"

#include <QApplication>
#endif

#include <gtest/gtest.h>

namespace {

// Objects often release their sockets and finish pending work through events
// posted to the main thread; deliver them after each test so that nothing a
// test made outlives it (and LeakSanitizer sees no false leak at exit).
class DrainPostedEvents : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        // Delivering one event can post the next (a cancel posts the socket's
        // release), so go round a few times.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
#ifdef VESK_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vesk::RemoteApplicationStyle::apply(app);
#else
    QCoreApplication app(argc, argv);
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DrainPostedEvents);
    return RUN_ALL_TESTS();
}
