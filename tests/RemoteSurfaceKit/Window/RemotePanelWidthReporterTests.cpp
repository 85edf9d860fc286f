/*
 * Checks how a panel's width reaches the user defaults: widths arrive through widthDidChange or a
 * real resize, wait half a second on a manual scheduler, and end as a stored number or as nothing.
 * The first three tests drive a reporter on a bare pane, and the last reads the defaults behind a
 * whole surface view. The delay runs on only when a test advances the scheduler, so the checks on
 * either side of the half second are exact.
 */
#include "RemoteSurfaceKit/Window/RemotePanelWidthReporter.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowTestRig.hpp"

#include <QSplitter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vesk {
namespace {

constexpr const char* reporterKey = "controllerLayout.panel.playersAndBeats.width";

struct ReporterRig {
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    QWidget pane;
    bool visible = true;
    // The lambda captures this, so a copied rig would go on reading the flag of the first one. The
    // initialiser also uses pane, defaults and scheduler, which therefore have to be declared
    // above it.
    RemotePanelWidthReporter* reporter = new RemotePanelWidthReporter(
        &pane, {.storageKey = reporterKey, .minimum = 280, .maximum = 440, .isVisible = [this] { return visible; }},
        defaults, scheduler);

    std::optional<double> stored() const { return defaults->number(reporterKey); }
};

TEST(RemotePanelWidthReporter, StoresTheLastWidthOfABurstClampedAndOnlyWhileRecording) {
    struct Case {
        const char* what;
        std::vector<double> widths;
        bool visible;
        std::optional<double> stored;
    };
    // The range of 280 to 440 has a margin of one: 441 is stored as 440 and 279 as 280, while 442
    // and 278 leave nothing stored.
    const Case cases[] = {
        {"the first width is where changes start", {330}, true, std::nullopt},
        {"a drag that ends at 441 stores 440", {330, 441}, true, 440},
        {"a drag that ends at 442 stores nothing", {330, 442}, true, std::nullopt},
        {"279 is clamped to the minimum", {330, 279}, true, 280},
        {"278 is ignored", {330, 278}, true, std::nullopt},
        {"a burst stores its last width", {330, 300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400}, true, 400},
        {"while the monitor is hidden nothing is stored", {330, 350}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReporterRig rig;
        rig.visible = c.visible;
        for (double width : c.widths) rig.reporter->widthDidChange(width);
        rig.scheduler->advance(0.49);
        EXPECT_FALSE(rig.stored().has_value()) << "written before half a second";
        rig.scheduler->advance(0.01);
        EXPECT_EQ(rig.stored(), c.stored);
        EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    }
}

TEST(RemotePanelWidthReporter, ABurstWritesOnceHalfASecondAfterItsLastChange) {
    ReporterRig rig;
    rig.reporter->widthDidChange(330);
    int writes = 0;
    auto observation = rig.defaults->observe(reporterKey, [&] { ++writes; });
    for (int n = 1; n <= 10; ++n) {
        rig.reporter->widthDidChange(330 + n);
        rig.scheduler->advance(0.04);
    }
    // The last change has already aged 0.04 in the loop, so this brings it to 0.49 and the next
    // step to the full 0.5.
    rig.scheduler->advance(0.45);
    EXPECT_EQ(writes, 0);
    rig.scheduler->advance(0.01);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(rig.stored(), 340);
    // A write already pending runs even when recording stops meanwhile.
    rig.reporter->widthDidChange(360);
    rig.visible = false;
    rig.scheduler->advance(0.5);
    EXPECT_EQ(rig.stored(), 360);
}

TEST(RemotePanelWidthReporter, FollowsThePaneOnScreenButNotItsFirstWidth) {
    ReporterRig rig;
    rig.pane.resize(320, 200);
    rig.pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.pane));
    // A whole second outlasts the delay, so a write waiting for the first width of 320 would have
    // shown up by now.
    rig.scheduler->advance(1);
    EXPECT_FALSE(rig.stored().has_value());
    rig.pane.resize(350, 200);
    rig.scheduler->advance(0.5);
    EXPECT_EQ(rig.stored(), 350);
}

TEST(RemotePanelWidthReporter, TheSurfaceViewStoresBothSidePanesOnlyBesideTheMonitor) {
    testing::WindowTestRig rig;
    auto view = rig.makeView();
    view->resize(1400, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    rig.scheduler->advance(1);
    EXPECT_FALSE(rig.defaults->number("controllerLayout.panel.playersAndBeats.width").has_value());
    QSplitter* split = view->splitter();
    QList<int> sizes = split->sizes();
    // What the first pane gains the second gives up, so the total is unchanged and the splitter
    // has no surplus to share out.
    sizes[0] += 40;
    sizes[1] -= 40;
    split->setSizes(sizes);
    rig.scheduler->advance(0.5);
    EXPECT_EQ(rig.defaults->number("controllerLayout.panel.playersAndBeats.width"), sizes[0]);

    view->setPanelVisible(RemotePanel::liveMonitor, false);
    rig.scheduler->advance(1);
    EXPECT_FALSE(rig.defaults->number("controllerLayout.panel.controls.width").has_value());
}

}  // namespace
}  // namespace vesk
