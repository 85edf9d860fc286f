// Test executables that touch Qt objects need a core application for timers,
// sockets and queued calls; tests drive its event loop themselves.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
