/*
 * Checks when a window counts as the focused surface window and when its marker reports it as seen
 * or unseen. A marker is built on a widget inside the window, while the static queries are asked
 * about the window itself. One test puts different things up over an active window, and the other
 * minimises, restores, closes and reopens it. Both work on real windows, so they wait for
 * activation before relying on it.
 */
#include "RemoteSurfaceKit/Window/RemoteSurfaceWindowMarker.hpp"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk {
namespace {

struct MarkedWindow {
    QWidget window;
    // A child of window, which deletes it, so the pointer needs no cleanup here.
    QWidget* surface = new QWidget(&window);
    std::unique_ptr<RemoteSurfaceWindowMarker> marker;

    explicit MarkedWindow(bool marked) {
        if (marked) marker = std::make_unique<RemoteSurfaceWindowMarker>(surface);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Drops the marker while the surface and the window it was built on still exist.
    ~MarkedWindow() { marker.reset(); }
};

TEST(RemoteSurfaceWindowMarker, FocusedSurfaceWindowTable) {
    struct Case {
        const char* what;
        bool marked;
        // Puts something up over the window; what it returns is closed afterwards.
        std::function<std::unique_ptr<QWidget>(MarkedWindow&)> over;
        bool focused;
    };
    const Case cases[] = {
        {"a marked active window", true, nullptr, true},
        {"an active window without a marker (the help window)", false, nullptr, false},
        {"another window is active", true,
         [](MarkedWindow&) {
             auto other = std::make_unique<QWidget>();
             other->show();
             other->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(other.get()));
             return other;
         },
         false},
        {"a sheet is up", true,
         [](MarkedWindow& w) {
             // Belongs to the window and is modal to it alone. The expected answer is false
             // although nothing here waits for the sheet to become active.
             auto sheet = std::make_unique<QDialog>(&w.window);
             sheet->setWindowModality(Qt::WindowModal);
             sheet->show();
             return std::unique_ptr<QWidget>(std::move(sheet));
         },
         false},
        {"a visible child window", true,
         [](MarkedWindow& w) {
             auto child = std::make_unique<QWidget>(&w.window, Qt::Tool);
             // The child must not keep the activation. With the window active again below, a false
             // answer can only come from the child being visible.
             child->setAttribute(Qt::WA_ShowWithoutActivating);
             child->show();
             w.window.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&w.window));
             return child;
         },
         false},
        {"a tooltip does not count", true,
         [](MarkedWindow& w) {
             // Has the same parent as the child window above, but its tooltip type leaves the
             // answer true.
             auto tip = std::make_unique<QWidget>(&w.window, Qt::ToolTip);
             tip->show();
             return tip;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkedWindow w(c.marked);
        // Declared after w, so it is destroyed first. Otherwise the window would delete its child
        // and this pointer would delete it again.
        std::unique_ptr<QWidget> over;
        if (c.over) over = c.over(w);
        EXPECT_EQ(RemoteSurfaceWindowMarker::isFocusedSurfaceWindow(&w.window), c.focused);
    }
    EXPECT_FALSE(RemoteSurfaceWindowMarker::isFocusedSurfaceWindow(nullptr));
}

TEST(RemoteSurfaceWindowMarker, ReportsOnlyChangesOfTheWindowBeingSeen) {
    MarkedWindow w(true);
    // Made second, it takes the activation, so the reports below come for a window that is visible
    // but not active.
    MarkedWindow other(false);
    std::vector<bool> told;
    w.marker->setOnShownChange([&](bool shown) { told.push_back(shown); });
    // Another window minimised and restored.
    other.window.setWindowState(Qt::WindowMinimized);
    other.window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(told.empty());
    w.window.setWindowState(Qt::WindowMinimized);
    // Repeats the state already set, so the list must not gain a second false.
    w.window.setWindowState(Qt::WindowMinimized);
    w.window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    // Closing is the surface going away, not the window unseen.
    w.window.close();
    EXPECT_EQ(told.size(), 2u);
    // A marker that goes away leaves its window unmarked.
    w.window.show();
    // The mark has outlasted closing and reopening, so the next check shows that removing the
    // marker is what clears it.
    EXPECT_TRUE(RemoteSurfaceWindowMarker::isSurfaceWindow(&w.window));
    w.marker.reset();
    EXPECT_FALSE(RemoteSurfaceWindowMarker::isSurfaceWindow(&w.window));
}

}  // namespace
}  // namespace vesk
