#pragma once

#include <filesystem>
#include <string_view>

class QWidget;

namespace vesk::testing {

// Where a test's screenshot goes: screenshots/<TestName>/<case>.png under the
// build tree, or under VESK_SCREENSHOT_DIR when it is set. <TestName> is the
// running GoogleTest test as "Suite.Test".
std::filesystem::path screenshotPath(std::string_view caseName);

// Lays the widget out at its current size (its size hint when it has none),
// renders it offscreen with the application's look and writes it as a PNG.
// Needs a QApplication (widget tests have one). Returns the file written, or
// an empty path after reporting a failure to the running test.
std::filesystem::path saveScreenshot(QWidget& widget, std::string_view caseName);

}  // namespace vesk::testing
