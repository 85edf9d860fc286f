#pragma once

// Writes a widget's picture to screenshots/<test>/<case>.png under the test
// executable's folder, or under VESK_SCREENSHOT_DIR when it is set.

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace vesk::testing {

// A dark window as on a set, until the shared style is in: dark greys for the
// whole application, set before the views are made.
inline void useDarkSetLook() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(22, 22, 24));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Button, QColor(58, 58, 62));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::PlaceholderText, QColor(152, 152, 160));
    dark.setColor(QPalette::Mid, QColor(70, 70, 74));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 116));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 116));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 116));
    QApplication::setPalette(dark);
}

inline QString writeControlsScreenshot(QWidget& widget, const QString& caseName) {
    widget.setAutoFillBackground(true);
    QApplication::processEvents();
    const QString base = qEnvironmentVariableIsSet("VESK_SCREENSHOT_DIR")
                             ? qEnvironmentVariable("VESK_SCREENSHOT_DIR")
                             : QApplication::applicationDirPath() + "/screenshots";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString folder = base + "/" + QString::fromUtf8(test->test_suite_name()) + "." +
                           QString::fromUtf8(test->name()).replace('/', '_');
    QDir().mkpath(folder);
    const QString path = folder + "/" + caseName + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    return path;
}

}  // namespace vesk::testing
