#include "ControllerApp/ControllerAppTestRig.hpp"
#include "ControllerApp/ControllerHelpCommands.hpp"
#include "ControllerApp/ControllerHelpView.hpp"
#include "ControllerApp/ControllerWelcomeSheet.hpp"
#include "ControllerApp/VeskControllerAppMain.hpp"
#include "ControllerApp/VeskControllerComposition.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::ControllerAppRig;

VeskControllerWindow appWindow(const std::string& id, const std::string& title) {
    return {id, title, [title](RemoteSurfaceControlling&) { return new QLabel(QString::fromStdString(title)); }};
}

TEST(VeskControllerAppMainDeathTest, TwoWindowsWithOneIdStopTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VeskControllerComposition(ControllerComposition::standard(), RemoteSurfacePanes::Extensions::empty(),
                                           {appWindow("a", "A"), appWindow("b", "B"), appWindow("a", "Again")}, nullptr,
                                           nullptr),
                 "");
}

TEST(VeskControllerAppMainDeathTest, ASecondLaunchInOneProcessStopsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VeskControllerAppMain::beginLaunch(VeskControllerComposition::shared());
            VeskControllerAppMain::beginLaunch(VeskControllerComposition::shared());
        },
        "");
}

TEST(VeskControllerAppMain, ModelIsMadeOnceWithTheMainWindowAndTellsEngineBeforeModel) {
    std::vector<std::string> calls;
    ControllerCore* toldEngine = nullptr;
    const VeskControllerComposition composition(
        ControllerComposition::standard(), RemoteSurfacePanes::Extensions::empty(), {},
        [&](ControllerCore& core) {
            calls.push_back("core");
            toldEngine = &core;
        },
        [&](RemoteControllerSurfaceModel&) { calls.push_back("controller"); });
    ControllerAppRig rig;
    VeskControllerAppMain app(composition, rig.environment());
    EXPECT_EQ(app.controllerIfMade(), nullptr);

    QMainWindow& window = app.mainWindow();
    ASSERT_NE(app.controllerIfMade(), nullptr);
    EXPECT_EQ(&app.controller(), app.controllerIfMade());
    EXPECT_EQ(toldEngine, &app.controller().core());
    EXPECT_EQ(calls, (std::vector<std::string>{"core", "controller"}));

    window.close();
    app.showMainWindow();
    EXPECT_EQ(&app.mainWindow(), &window);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(rig.heldBackRequests.size(), 1u);
}

TEST(VeskControllerAppMain, MainWindowIdTitleSizesAndMenus) {
    ControllerAppRig rig;
    VeskControllerAppMain app(ControllerAppRig::plainComposition(), rig.environment());
    QMainWindow& window = app.mainWindow();
    EXPECT_EQ(window.objectName(), "controller");
    EXPECT_EQ(window.windowTitle(), "VeskController");
    EXPECT_EQ(window.size(), QSize(1360, 820));
    EXPECT_EQ(app.surfaceView()->minimumSize(), QSize(1200, 600));

    QStringList titles;
    for (QAction* menu : window.menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Connection", "&Beats", "&Help"}));
    QStringList file;
    for (QAction* item : window.menuBar()->actions().at(0)->menu()->actions()) file << item->text();
    EXPECT_EQ(file, QStringList{"Quit VeskController"});
    const QList<QAction*> view = window.menuBar()->actions().at(1)->menu()->actions();
    ASSERT_EQ(view.size(), 3);
    EXPECT_EQ(view.at(2)->objectName(), "remote.menu-bar.panels-item.controls");
    const QList<QAction*> help = window.menuBar()->actions().at(4)->menu()->actions();
    EXPECT_EQ(help.last()->objectName(), "veskcontroller.menu-bar.about");
}

// The first run holds nearby discovery back until the sheet closes, however it closes.
TEST(VeskControllerAppMain, DiscoveryWaitsForTheWelcomeToClose) {
    struct Case {
        const char* name;
        bool continues;
    };
    for (const Case& c : {Case{"Continue", true}, Case{"Escape", false}}) {
        SCOPED_TRACE(c.name);
        ControllerAppRig rig;
        VeskControllerAppMain app(ControllerAppRig::plainComposition(), rig.environment());
        app.showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
        EXPECT_EQ(rig.heldBackRequests, std::vector<bool>{true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.welcomeSheet() && app.welcomeSheet()->isVisible(); }));
        EXPECT_TRUE(app.showWelcome());
        EXPECT_EQ(rig.discovery->starts, 0);
        EXPECT_TRUE(app.controller().core().isDiscoveryDeferred());

        if (c.continues) {
            QTest::mouseClick(app.welcomeSheet()->continueButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(app.welcomeSheet(), Qt::Key_Escape);
        }
        EXPECT_FALSE(app.showWelcome());
        EXPECT_EQ(rig.discovery->starts, 1);
        EXPECT_EQ(rig.defaults->boolean(VeskControllerAppMain::firstRunWelcomeShownKey).value_or(false), c.continues);

        // The sheet reopened from Help and closed again changes nothing.
        app.helpCommands()->action(ControllerHelpCommands::welcomeID)->trigger();
        ASSERT_NE(app.welcomeSheet(), nullptr);
        QTest::mouseClick(app.welcomeSheet()->continueButton(), Qt::LeftButton);
        EXPECT_EQ(rig.discovery->starts, 1);
        EXPECT_TRUE(rig.defaults->boolean(VeskControllerAppMain::firstRunWelcomeShownKey).value_or(false));
    }
}

TEST(VeskControllerAppMain, ReturnPressesContinue) {
    ControllerAppRig rig;
    VeskControllerAppMain app(ControllerAppRig::plainComposition(), rig.environment());
    app.setShowWelcome(true);
    ASSERT_NE(app.welcomeSheet(), nullptr);
    QTest::keyClick(app.welcomeSheet(), Qt::Key_Return);
    EXPECT_FALSE(app.showWelcome());
    EXPECT_TRUE(app.firstRunWelcomeShown());
}

TEST(VeskControllerAppMain, ALaterRunShowsNoSheetAndDiscoversAtOnce) {
    ControllerAppRig rig;
    ASSERT_TRUE(rig.defaults->set(VeskControllerAppMain::firstRunWelcomeShownKey, UserDefaultsValue::boolean(true)));
    VeskControllerAppMain app(ControllerAppRig::plainComposition(), rig.environment());
    app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.heldBackRequests, std::vector<bool>{false});
    EXPECT_EQ(app.welcomeSheet(), nullptr);
    EXPECT_FALSE(app.showWelcome());
    EXPECT_EQ(rig.discovery->starts, 1);
}

TEST(VeskControllerAppMain, HelpMenuOpensThePageWhereTheRequestSays) {
    ControllerAppRig rig;
    ASSERT_TRUE(rig.defaults->set(VeskControllerAppMain::firstRunWelcomeShownKey, UserDefaultsValue::boolean(true)));
    VeskControllerAppMain app(ControllerAppRig::plainComposition(), rig.environment());
    app.mainWindow();
    QAction* shortcuts = app.helpCommands()->action(ControllerHelpCommands::shortcutsID);
    QAction* help = app.helpCommands()->action(ControllerHelpCommands::helpID);

    shortcuts->trigger();
    ControllerHelpView* page = app.helpView();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    EXPECT_EQ(page->objectName(), "controller-help");
    EXPECT_EQ(page->windowTitle(), "VeskController Help");
    EXPECT_EQ(page->size(), QSize(600, 640));
    EXPECT_EQ(app.helpShortcutsRequest(), 1);
    const int atTable = page->browser()->verticalScrollBar()->value();
    EXPECT_GT(atTable, 0);

    shortcuts->trigger();
    EXPECT_EQ(app.helpShortcutsRequest(), 2);
    EXPECT_EQ(page->browser()->verticalScrollBar()->value(), atTable);

    help->trigger();
    EXPECT_EQ(app.helpShortcutsRequest(), -1);
    EXPECT_EQ(page->browser()->verticalScrollBar()->value(), 0);

    // Escape closes the help window and leaves the main window alone.
    app.showMainWindow();
    page->activateWindow();
    QTest::keyClick(page->browser(), Qt::Key_Escape);
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(app.mainWindow().isVisible());

    // Reopened, it starts again from the value.
    shortcuts->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    EXPECT_EQ(page->browser()->verticalScrollBar()->value(), atTable);
}

TEST(VeskControllerAppMain, ExtensionWindowsShowTheirContentOrNothing) {
    ControllerAppRig rig;
    const VeskControllerComposition composition(
        ControllerComposition::standard(), RemoteSurfacePanes::Extensions::empty(),
        {appWindow("first", "First"), appWindow("second", "Second")}, nullptr, nullptr);
    VeskControllerAppMain app(composition, rig.environment());
    QWidget* second = app.openExtensionWindow("second");
    EXPECT_EQ(second->windowTitle(), "Second");
    ASSERT_NE(second->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(second->findChild<QLabel*>()->text(), "Second");

    for (const std::optional<std::string>& value : {std::optional<std::string>("none"), std::optional<std::string>()}) {
        QWidget* empty = app.openExtensionWindow(value);
        EXPECT_EQ(empty->findChild<QLabel*>(), nullptr);
    }
}

}  // namespace
}  // namespace vesk
