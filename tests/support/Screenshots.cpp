/*
 * Renders a widget into a PNG filed under the name of the running test. Saving first applies the
 * style, then settles size and layout, shows the widget and processes events, and grabs the
 * picture last, because a grab before that could catch an unfinished layout. Problems are reported
 * as test failures with an empty path, not thrown.
 */
#include "support/Screenshots.hpp"

#include "RemoteSurfaceKit/Style/RemoteApplicationStyle.hpp"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace vesk::testing {

namespace {

// An empty variable counts as unset, so the root fixed at build time applies then too.
std::filesystem::path screenshotRoot() {
    if (const char* dir = std::getenv("VESK_SCREENSHOT_DIR"); dir && *dir) return dir;
    return VESK_SCREENSHOT_ROOT;
}

// File names from test and case names: letters, digits, '.', '-' and '_' kept.
std::string screenshotFileName(std::string_view name) {
    std::string safe;
    for (const char c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        // "Grid/dark mode" becomes "Grid_dark_mode". Different names can meet in one result, as
        // "a/b" and "a b" do, and the later picture then replaces the earlier one.
        safe.push_back(kept ? c : '_');
    }
    return safe.empty() ? std::string("unnamed") : safe;
}

}  // namespace

std::filesystem::path screenshotPath(std::string_view caseName) {
    std::string testName = "NoTest";
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        testName = std::string(info->test_suite_name()) + "." + info->name();
    }
    return screenshotRoot() / screenshotFileName(testName) / (screenshotFileName(caseName) + ".png");
}

std::filesystem::path saveScreenshot(QWidget& widget, std::string_view caseName) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application) {
        ADD_FAILURE() << "a screenshot needs a QApplication";
        return {};
    }
    RemoteApplicationStyle::apply(*application);
    widget.ensurePolished();
    if (widget.layout()) widget.layout()->activate();
    // Qt sets WA_Resized once a widget is given an explicit size. A size chosen by the test is
    // therefore kept, while a default one gives way to the size hint.
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) widget.resize(widget.sizeHint());
    if (!widget.isVisible()) widget.show();
    // Layouts and deferred updates settle in posted events.
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();

    const std::filesystem::path path = screenshotPath(caseName);
    std::error_code error;
    // An existing directory is no error, so success is judged by the error code and not by the
    // returned bool.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || image.isNull() || !image.save(QString::fromStdString(path.string()), "PNG")) {
        ADD_FAILURE() << "could not write the screenshot " << path;
        return {};
    }
    return path;
}

}  // namespace vesk::testing
