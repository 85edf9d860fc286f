#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "RemoteSurfaceKit/Window/RemoteKeyEventFilter.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/SinkLANConnection.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QToolBar>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Widgets need a QApplication, on the offscreen platform unless told otherwise.
bool ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "vesk_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The main window over the model and engine, checked nearby phones live on
// framed channels whose connections take the bytes, keyboard forwarding on.
struct KeyFilterBenchWindow {
    vesk::testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::unique_ptr<RemoteSurfaceView> view;
    std::vector<std::shared_ptr<vesk::testing::SinkLANConnection>> connections;
    QWidget* focus = nullptr;

    explicit KeyFilterBenchWindow(int phoneCount) {
        model = std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
            .core = rig.engine,
            .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(rig.defaults),
            .recipientDefaults = rig.defaults,
            .now = [this] { return rig.wallNow; },
            .scheduler = rig.scheduler,
            .liveMonitors = rig.monitors,
            .termination = rig.termination,
            .keyMonitoring = std::make_shared<RemoteApplicationKeyMonitoring>(),
        });
        for (int n = 0; n < phoneCount; ++n) {
            const PhoneID phone{PhoneID::Route::lan, "phone-" + std::to_string(n)};
            connections.push_back(std::make_shared<vesk::testing::SinkLANConnection>());
            auto channel = LANFramedChannel::make(connections.back(), rig.engine->composition().wireTables(), {});
            const ControllerInstant at = rig.clock->now();
            ControllerCoreTestAccess::addLink(*rig.engine, phone, channel, at);
            ControllerCoreTestAccess::deliver(
                *rig.engine, phone,
                WireFrame{WireFrame::Hello{WireHello::make(WireRole::phone, phone.value, "Phone " + std::to_string(n),
                                                           "ios", "3.2", {std::string(PeerSession::clockSyncFeature)},
                                                           std::nullopt, WireProtocol::protocolVersion(),
                                                           WireProtocol::minProtocolVersion())}},
                at);
            // Typing needs the phone's clock: three probes, each answered at once.
            for (int probe = 0; probe < 3; ++probe) {
                ControllerCoreTestAccess::deliver(*rig.engine, phone,
                                                  WireFrame{WireFrame::Pong{WireClockPong{0, 0.2, 0.2}}}, at);
            }
            ControllerCoreTestAccess::deliver(*rig.engine, phone,
                                              WireFrame{WireFrame::State{vesk::testing::stateNamed(phone.value)}}, at);
        }
        rig.engine->publish();
        for (int n = 0; n < phoneCount; ++n) model->setControlled("lan:phone-" + std::to_string(n), true);
        model->setKeyboardForwardingEnabled(true);

        RemoteSurfaceView::Parts parts;
        parts.defaults = rig.defaults;
        parts.scheduler = rig.scheduler;
        view = std::make_unique<RemoteSurfaceView>(*model, std::nullopt, std::move(parts));
        view->resize(1360, 820);
        view->show();
        view->activateWindow();
        const QDeadlineTimer deadline(5000);
        while (QApplication::activeWindow() != view.get() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        focus = view->toolBar();
        focus->setFocusPolicy(Qt::StrongFocus);
        focus->setFocus();
        for (const auto& connection : connections) connection->writes = 0;
    }
};

// One letter typed into the application: its shortcut check and key press
// through the application's filter, translated and routed by the model,
// pressed as a keyboard command for every checked phone and framed on its
// channel, the bytes handed to the connection.
void BM_RemoteKeyEventFilterLetterToFrames(benchmark::State& state) {
    if (!ensureWidgetApplication()) {
        state.SkipWithError("another benchmark made a non-widget application first");
        return;
    }
    KeyFilterBenchWindow window(static_cast<int>(state.range(0)));
    if (QApplication::focusWidget() != window.focus || !window.model->keyboardForwardingActive()) {
        state.SkipWithError("the window did not take focus or forwarding is off");
        return;
    }
    for (auto _ : state) {
        QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(window.focus, &shortcut);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(window.focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(window.focus, &release);
    }
    std::int64_t writes = 0;
    for (const auto& connection : window.connections) writes += connection->writes;
    if (writes != state.iterations() * state.range(0)) state.SkipWithError("a phone missed a key");
}
BENCHMARK(BM_RemoteKeyEventFilterLetterToFrames)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
