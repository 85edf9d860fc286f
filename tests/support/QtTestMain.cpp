// Test executables that touch Qt objects need a core application for timers,
// sockets and queued calls; tests drive its event loop themselves.
#include <QCoreApplication>
#include <QEvent>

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
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DrainPostedEvents);
    return RUN_ALL_TESTS();
}
