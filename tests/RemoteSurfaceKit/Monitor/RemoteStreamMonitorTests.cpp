#include "RemoteSurfaceKit/Monitor/RemoteStreamMonitor.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"

#include "RemoteSurfaceKit/Monitor/RemoteStreamTouchCaptureView.hpp"
#include "support/DrivenStreamSessions.hpp"
#include "support/Screenshots.hpp"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

using MonitorStreamKind = RemoteStreamSessionState::Kind;

struct StreamMonitorRig {
    testing::DrivenStreamSessions streams;
    RemoteStreamMonitor monitor{nullptr};
    int starts = 0;
    std::vector<WireGesture> touches;
    bool canCapture = true;

    explicit StreamMonitorRig(bool touchEnabled = true, std::optional<std::string> rowID = "lan:a") {
        monitor.setSession(streams.session("lan:a"));
        RemoteStreamMonitor::Inputs inputs;
        inputs.touchEnabled = touchEnabled;
        inputs.sendTouch = [this](const WireGesture& gesture) { touches.push_back(gesture); };
        inputs.startStream = [this] { ++starts; };
        inputs.canCaptureTouch = [this] { return canCapture; };
        inputs.rowID = std::move(rowID);
        inputs.displayName = "Anna";
        monitor.setInputs(std::move(inputs));
        monitor.resize(270, monitor.heightForWidth(270));
        monitor.show();
    }
    void tickAfter(double seconds) {
        streams.scheduler->advance(seconds);
        monitor.livenessTick();
    }
};

TEST(RemoteStreamMonitor, OneRowPerStateBeforeTheFirstPicture) {
    struct Case {
        MonitorStreamKind kind;
        QString title;
        QString detail;
    };
    const std::vector<Case> cases = {
        {MonitorStreamKind::stopped, "", ""},
        {MonitorStreamKind::starting, "Starting live monitor\u2026", ""},
        {MonitorStreamKind::noFramesYet, "Connected \u2014 waiting for video\u2026", ""},
        {MonitorStreamKind::stalled, "Video paused", "Controls still work. Stop and restart the stream to retry."},
        {MonitorStreamKind::failed, "Video unavailable", RemoteStreamSessionMachine::couldNotConnectText},
    };
    for (const Case& c : cases) {
        StreamMonitorRig rig;
        rig.streams.driveTo("lan:a", c.kind);
        ASSERT_EQ(rig.streams.session("lan:a")->state().value().kind, c.kind);
        EXPECT_EQ(rig.monitor.stateTitleText(), c.title) << int(c.kind);
        EXPECT_EQ(rig.monitor.stateDetailText(), c.detail) << int(c.kind);
        EXPECT_EQ(rig.monitor.startButton()->isVisible(), c.kind == MonitorStreamKind::stopped) << int(c.kind);
        EXPECT_FALSE(rig.monitor.showsFrozenBanner());
        if (c.kind == MonitorStreamKind::stopped) {
            QTest::mouseClick(rig.monitor.startButton(), Qt::LeftButton);
            EXPECT_EQ(rig.starts, 1);
            // The whole title on one line in a wide tile, broken at the dash in a narrow one.
            rig.monitor.resize(560, rig.monitor.heightForWidth(560));
            EXPECT_EQ(rig.monitor.startButton()->text(), "Live Monitor off \u2014 Start Live Monitor");
            rig.monitor.resize(180, rig.monitor.heightForWidth(180));
            EXPECT_EQ(rig.monitor.startButton()->text(), "Live Monitor off\nStart Live Monitor");
            // Every tile has one: it says whose it is.
            EXPECT_EQ(rig.monitor.startButton()->accessibleName(), "Start Live Monitor for Anna");
        }
    }
}

TEST(RemoteStreamMonitor, APictureThreeSecondsOldFreezesAndPausesTouch) {
    StreamMonitorRig rig;
    rig.streams.driveTo("lan:a", MonitorStreamKind::streaming);
    EXPECT_TRUE(rig.monitor.isPictureLive());
    EXPECT_FALSE(rig.monitor.showsFrozenBanner());
    EXPECT_TRUE(rig.monitor.showsTouchCapture());

    rig.tickAfter(2.9);
    EXPECT_TRUE(rig.monitor.isPictureLive());
    rig.tickAfter(0.1);
    EXPECT_FALSE(rig.monitor.isPictureLive());
    EXPECT_TRUE(rig.monitor.showsFrozenBanner());
    EXPECT_FALSE(rig.monitor.showsTouchCapture()) << "no touch while frozen";
    EXPECT_EQ(rig.monitor.frozenDetailText(), "Last decoded frame 3 seconds ago");

    // A new picture of the running stream is live at once.
    rig.streams.deliver("lan:a");
    EXPECT_TRUE(rig.monitor.isPictureLive());
    EXPECT_FALSE(rig.monitor.showsFrozenBanner());
    EXPECT_FALSE(testing::saveScreenshot(rig.monitor, "live").empty());

    // A stalled stream keeps its last picture, frozen; the session's own
    // deadline fires with the clock, before any tick.
    rig.streams.scheduler->advance(3);
    EXPECT_EQ(rig.streams.session("lan:a")->state().value().kind, MonitorStreamKind::stalled);
    EXPECT_TRUE(rig.monitor.showsFrozenBanner());
    EXPECT_FALSE(rig.monitor.startButton()->isVisible());
    rig.monitor.livenessTick();
    EXPECT_EQ(rig.monitor.frozenDetailText(), "Last decoded frame 3 seconds ago");
    EXPECT_FALSE(testing::saveScreenshot(rig.monitor, "frozen").empty());
}

TEST(RemoteStreamMonitor, TheFrozenWarningIsReadWholeInNarrowTiles) {
    // Tiles of 180 and 240 hold pictures 20 narrower: the line that says touches are paused wraps, its symbol
    // beside it and not over it.
    for (const int width : {160, 220, 400}) {
        StreamMonitorRig rig;
        rig.streams.driveTo("lan:a", MonitorStreamKind::streaming);
        rig.tickAfter(3);
        rig.monitor.resize(width, rig.monitor.heightForWidth(width));
        ASSERT_TRUE(rig.monitor.showsFrozenBanner());
        const auto* title = rig.monitor.findChild<RemoteWrappedLabel*>("remote.monitor.frozen-title");
        ASSERT_NE(title, nullptr);
        const QStringList lines = title->shownLines();
        EXPECT_LE(lines.size(), 2) << width;
        EXPECT_EQ(lines.join(' '), QString::fromUtf8(RemoteStreamMonitor::frozenTitle)) << width;
        for (const QString& line : lines) EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->width());
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "tall enough for its lines";
        for (const QLabel* symbol : title->parentWidget()->findChildren<QLabel*>()) {
            if (symbol == title || symbol->pixmap().isNull()) continue;
            EXPECT_LE(symbol->geometry().right(), title->geometry().left()) << width;
        }
        EXPECT_FALSE(testing::saveScreenshot(rig.monitor, "frozen-" + std::to_string(width)).empty());
    }
}

TEST(RemoteStreamMonitor, IdentifiersWithAndWithoutARowID) {
    StreamMonitorRig withRow;
    EXPECT_EQ(withRow.monitor.startButton()->objectName(), "remote.monitor.tile-live-toggle.lan:a");
    withRow.streams.driveTo("lan:a", MonitorStreamKind::streaming);
    EXPECT_EQ(withRow.monitor.touchCapture()->objectName(), "remote.monitor.tile-picture.lan:a");
    EXPECT_EQ(withRow.monitor.touchCapture()->accessibleName(), "Live monitor of Anna");

    StreamMonitorRig withoutRow(true, std::nullopt);
    EXPECT_EQ(withoutRow.monitor.startButton()->objectName(), "remote.monitor.start");
    withoutRow.streams.driveTo("lan:a", MonitorStreamKind::streaming);
    EXPECT_EQ(withoutRow.monitor.touchCapture()->objectName(), "");
}

TEST(RemoteStreamMonitor, PortraitPicturesAreHeldTo720PointsLandscapeOnesAreNot) {
    StreamMonitorRig rig;
    EXPECT_NEAR(rig.monitor.aspectRatio(), 9 / 19.5, 1e-12);
    EXPECT_EQ(rig.monitor.heightForWidth(300), 650);
    EXPECT_EQ(rig.monitor.heightForWidth(400), 720);
    rig.monitor.resize(400, 720);
    EXPECT_EQ(rig.monitor.pictureRect().height(), 720);
    EXPECT_LT(rig.monitor.pictureRect().width(), 400) << "narrower, centred";

    rig.streams.driveTo("lan:a", MonitorStreamKind::streaming, QImage(192, 108, QImage::Format_RGB32));
    EXPECT_EQ(rig.monitor.heightForWidth(1600), 900);
}

TEST(RemoteStreamMonitor, TouchCaptureOnlyWhileLiveAndEnabled) {
    StreamMonitorRig off(false);
    off.streams.driveTo("lan:a", MonitorStreamKind::streaming);
    EXPECT_TRUE(off.monitor.isPictureLive());
    EXPECT_FALSE(off.monitor.showsTouchCapture());

    StreamMonitorRig on;
    EXPECT_FALSE(on.monitor.showsTouchCapture()) << "no picture yet";
    on.streams.driveTo("lan:a", MonitorStreamKind::streaming);
    ASSERT_TRUE(on.monitor.showsTouchCapture());
    RemoteStreamTouchCaptureView* capture = on.monitor.touchCapture();
    const QPoint middle = capture->rect().center();
    on.canCapture = false;
    QTest::mouseClick(capture, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(on.touches.empty()) << "present, but capture not allowed";
    on.canCapture = true;
    QTest::mouseClick(capture, Qt::LeftButton, {}, middle);
    EXPECT_EQ(on.touches.size(), 1u);
}

TEST(RemoteStreamMonitor, PicturesAtTheShownSizeArePaintedWithoutScaling) {
    StreamMonitorRig rig;
    rig.streams.driveTo("lan:a", MonitorStreamKind::streaming);
    rig.monitor.resize(240, rig.monitor.heightForWidth(240));
    const QSize bounds = rig.streams.session("lan:a")->pictureBounds();
    EXPECT_EQ(bounds, rig.monitor.pictureRect().size() * rig.monitor.devicePixelRatioF());
    const std::uint64_t before = rig.monitor.rescaleCount();
    for (int n = 0; n < 3; ++n) {
        rig.streams.deliver("lan:a", testing::DrivenStreamSessions::picture(bounds.width(), bounds.height()));
        (void)rig.monitor.grab();
    }
    EXPECT_EQ(rig.monitor.rescaleCount(), before) << "decoder-sized pictures are painted as they are";

    rig.streams.deliver("lan:a", testing::DrivenStreamSessions::picture(540, 1170));
    (void)rig.monitor.grab();
    (void)rig.monitor.grab();
    EXPECT_EQ(rig.monitor.rescaleCount(), before + 1) << "once per picture, kept for repaints";
}

TEST(RemoteStreamMonitor, OnlyAMonitorOnScreenHasItsPicturesMadeAtFullRate) {
    // Two monitors in a scroll area that shows one at a time.
    testing::DrivenStreamSessions streams;
    QScrollArea area;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    RemoteStreamMonitor* monitors[2];
    for (int n = 0; n < 2; ++n) {
        monitors[n] = new RemoteStreamMonitor(nullptr, column);
        monitors[n]->setSession(streams.session(n == 0 ? "lan:a" : "lan:b"));
        monitors[n]->setFixedSize(200, 400);
        layout->addWidget(monitors[n]);
    }
    layout->addSpacing(2000);
    area.setWidget(column);
    area.resize(260, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const auto shown = [&](int n) { return streams.session(n == 0 ? "lan:a" : "lan:b")->isShown(); };
    for (RemoteStreamMonitor* monitor : monitors) monitor->livenessTick();
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1)) << "below the fold";

    // Below the fold a newer picture waits; it shows once the monitor is in sight.
    streams.driveTo("lan:b", RemoteStreamSessionState::Kind::streaming, testing::DrivenStreamSessions::picture(270, 585));
    streams.deliver("lan:b", testing::DrivenStreamSessions::picture(271, 585));
    EXPECT_EQ(monitors[1]->aspectRatio(), 270.0 / 585.0) << "rebuilt for a picture nobody sees";

    // Scrolled into sight: painted, so at full rate at once; the one scrolled
    // away learns it at the next tick.
    area.verticalScrollBar()->setValue(monitors[1]->y());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(1); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitors[1]->aspectRatio() == 271.0 / 585.0; }, 5000));
    for (RemoteStreamMonitor* monitor : monitors) monitor->livenessTick();
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(1));

    area.hide();
    EXPECT_FALSE(shown(1)) << "a hidden window shows nothing";
}

}  // namespace
}  // namespace vesk
