#include "RemoteSurfaceKit/Devices/RemotePlayersAndBeatsPanel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <QApplication>
#include <QEvent>
#include <QLayout>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int devicesPaneBenchPhones = 200;

// The panes need a widget application; drawn offscreen, as in the tests.
bool devicesPaneBenchApplication() {
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vesk_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// 200 nearby phones live in the engine, the pane over the model showing them
// all, laid out in a window of a usual size.
struct DevicesPaneBenchSetup {
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::unique_ptr<RemotePlayersAndBeatsPanel> pane;
    std::vector<PhoneSnapshotList::Row> rows;
    bool flipped = false;

    DevicesPaneBenchSetup() {
        for (int n = 0; n < devicesPaneBenchPhones; ++n) {
            std::string value = "phone-";
            value += std::to_string(n);
            std::string name = "Player ";
            name += std::to_string(n);
            rig.linkPhone(testing::lanPhone(value), name);
        }
        rig.engine->publish();
        model = rig.makeModel();
        rig.scheduler->advance(0);
        RemoteDevicesPaneEnvironment environment;
        environment.scheduler = rig.scheduler;
        environment.defaults = rig.defaults;
        environment.now = [this] { return rig.wallNow; };
        pane = std::make_unique<RemotePlayersAndBeatsPanel>(*model, environment);
        pane->resize(360, 900);
        pane->show();
        settle();
        rows = rig.engine->phones().value().rows();
    }

    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pane->layout()->activate();
    }

    // One 0.5 s tick as the engine makes it. Changed: one phone's status turns
    // (connected and not responding in turn) and every liveness text reads a
    // second later; unchanged: the same phones republished, the same second.
    void tick(bool changed) {
        std::vector<PhoneSnapshotList::Row> published = rows;
        if (changed) {
            flipped = !flipped;
            PhoneSnapshot turned = *published[7];
            turned.status = flipped ? PhoneLinkStatus{PhoneLinkStatus::NotResponding{}}
                                    : PhoneLinkStatus{PhoneLinkStatus::Connected{}};
            published[7] = std::make_shared<const PhoneSnapshot>(std::move(turned));
            rig.clock->advance(1.0);
            rig.wallNow += std::chrono::seconds(1);
        }
        model->syncPeers(PhoneSnapshotList(std::move(published)));
        // The model's change signal, and the pane's one-second liveness timer, fall due.
        rig.scheduler->advance(changed ? 1.0 : 0.0);
        settle();
    }
};

void devicesPaneTick(benchmark::State& state, bool changed) {
    if (!devicesPaneBenchApplication()) {
        state.SkipWithError("needs a QApplication");
        return;
    }
    DevicesPaneBenchSetup setup;
    for (auto _ : state) setup.tick(changed);
    state.counters["devices"] = static_cast<double>(setup.pane->visibleEntryIDs().size());
}

// Goal: under 5 ms of main-thread time.
void BM_DevicesPaneTickChanged(benchmark::State& state) {
    devicesPaneTick(state, true);
}
void BM_DevicesPaneTickUnchanged(benchmark::State& state) {
    devicesPaneTick(state, false);
}

BENCHMARK(BM_DevicesPaneTickChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevicesPaneTickUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
