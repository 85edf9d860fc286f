// The controls pane on the main thread: what one model change costs it with
// 200 checked devices (the engine's 0.5 s tick publishes one), and one step of
// a brightness drag. Offscreen; the pane is laid out once before measuring.

#include "RemoteSurfaceKit/Controls/RemoteBrightnessSlider.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlSection.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlStack.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlsPanel.hpp"
#include "RemoteSurfaceKit/Controls/RemotePrimaryGradingControls.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vesk;

// Widgets need the full application object, made before any benchmark asks for a core one.
const bool controlsBenchApplication = [] {
    // Static because QApplication keeps references to argc and argv for as long as it lives, well
    // past the end of this lambda.
    static int argc = 1;
    static char name[] = "vesk_bench";
    static char* argv[] = {name, nullptr};
    // Must come before the QApplication is made, which picks its platform then; a platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    return true;
}();

// The panel's context holds raw pointers to defaults and scheduler, and its clock captures `this`,
// so a pane must stay where it was constructed. The panel is declared last and so is destroyed
// first, while what it refers to still exists.
struct ControlsBenchPane {
    vesk::testing::FakeRemoteSurfaceController controller;
    InMemoryUserDefaults defaults;
    ManualScheduler scheduler;
    // Moved by hand, in seconds, and separate from the scheduler's time: advancing one leaves the
    // other where it was.
    double clock = 0;
    std::unique_ptr<RemoteControlsPanel> panel;

    // Needs at least one device, as the first peer becomes the selected one.
    explicit ControlsBenchPane(int devices) {
        std::vector<RemotePeer> peers;
        std::set<std::string> checked;
        for (int index = 0; index < devices; ++index) {
            std::string id = "lan:phone-";
            id += std::to_string(index);
            WireState state;
            state.sceneName = "Kitchen";
            state.beatCount = 12;
            state.vfxSettings = WireVFXSettings{};
            peers.push_back(RemotePeer::make(id, id, "Prop", "ios", {RemotePeer::ConnectionStatus::Connected{}},
                                             std::nullopt, state, std::nullopt,
                                             RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt));
            checked.insert(id);
        }
        controller.peersField.set(peers);
        controller.controlledIDsField.set(checked);
        controller.selectedIDField.set(peers.front().id);
        // Stored before the panel is built over these defaults, so the three sections are already
        // marked expanded.
        for (RemoteControlPanelSection section :
             {RemoteControlPanelSection::input, RemoteControlPanelSection::imageAndColor,
              RemoteControlPanelSection::sceneSafety}) {
            (void)defaults.set(RemoteControlPanelSections::expandedKey(section), UserDefaultsValue::boolean(true));
        }
        RemoteControlsContext context;
        context.defaults = &defaults;
        context.scheduler = &scheduler;
        context.now = [this] { return clock; };
        context.wallClock = vesk::testing::fixedWallClock();
        panel = std::make_unique<RemoteControlsPanel>(controller, context);
        panel->resize(400, 1200);
        panel->show();
        QApplication::processEvents();
    }
};

void BM_ControlsPaneRefreshOnOneDeviceChange(benchmark::State& state) {
    ControlsBenchPane pane(static_cast<int>(state.range(0)));
    std::vector<RemotePeer> peers = pane.controller.peersField.value();
    bool muted = false;
    for (auto _ : state) {
        muted = !muted;
        // Every peer was given a state by the pane's constructor, so the dereference holds.
        // Turning the mute each time makes each published list differ from the last in one device.
        WireState changed = *peers.front().state;
        changed.isMuted = muted;
        peers.front().state = changed;
        pane.controller.peersField.set(peers);  // tells the pane, which redraws in place
        // Delivers what the change posted inside the timed iteration, so that its cost is counted
        // here and doesn't pile up.
        QApplication::sendPostedEvents();
    }
    std::string label = std::to_string(state.range(0));
    label.append(" checked devices");
    state.SetLabel(label);
}
BENCHMARK(BM_ControlsPaneRefreshOnOneDeviceChange)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ControlsBrightnessDragStep(benchmark::State& state) {
    ControlsBenchPane pane(200);
    RemoteBrightnessSlider* slider = pane.panel->stack()->primary()->brightnessSlider();
    slider->setSliderDown(true);
    int value = 0;
    for (auto _ : state) {
        // Steps by 7 and wraps within the range: with a resolution of 100, 98 would be followed by
        // 5.
        value = (value + 7) % RemoteBrightnessSlider::resolution;
        slider->setValue(value);
        // One step is 16 ms, about a frame at 60 Hz. The clock moves first, so work the scheduler
        // then runs reads the new time.
        pane.clock += 0.016;
        pane.scheduler.advance(0.016);
    }
    // Released before the count is read, so an intent performed on release is included in the
    // total, though not in the timing.
    slider->setSliderDown(false);
    state.counters["sends"] = static_cast<double>(pane.controller.performedIntents.size());
}
BENCHMARK(BM_ControlsBrightnessDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
