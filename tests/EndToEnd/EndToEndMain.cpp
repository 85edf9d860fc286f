// The main() of the tests that drive the real application: a private X display
// first, then the test's own Qt connection to it, from which the tests grab the
// screen and read the clipboard the application writes.
#include "support/XvfbDisplay.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <iostream>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const std::unique_ptr<vesk::XvfbDisplay> display = vesk::XvfbDisplay::start();
    if (!display) {
        std::cerr << "no X display for the application (Xvfb did not start)\n";
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display->name()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
