#include "RemoteSurfaceKit/Controls/RemoteControlStack.hpp"

#include "RemoteSurfaceKit/Controls/RemoteImageAndColorControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteInputControls.hpp"
#include "RemoteSurfaceKit/Controls/RemotePrimaryGradingControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteSceneSafetyControls.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <QFrame>
#include <QVBoxLayout>

namespace vesk {

namespace {

QFrame* stackDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    return divider;
}

}  // namespace

RemoteControlStack::RemoteControlStack(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                                       QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    primary_ = new RemotePrimaryGradingControls(controller_, context, this);
    layout->addWidget(primary_);
    layout->addWidget(stackDivider(this));
    input_ = new RemoteInputControls(controller_, context, this);
    layout->addWidget(input_);
    layout->addWidget(stackDivider(this));
    imageAndColor_ = new RemoteImageAndColorControls(controller_, context, this);
    layout->addWidget(imageAndColor_);
    layout->addWidget(stackDivider(this));
    sceneSafety_ = new RemoteSceneSafetyControls(controller_, context, this);
    layout->addWidget(sceneSafety_);
    refresh();
}

void RemoteControlStack::refresh() {
    std::vector<RemoteCommandTargetReport> reports = controller_.commandTargetReports();
    // The latch keeps the devices it proved that are still connected: only
    // those are looked for, not a set of every connected id on each change.
    std::set<std::string> connected;
    if (!latch_.provenPeerIDs.empty()) {
        for (const RemotePeer& peer : controller_.peers().value()) {
            if (peer.status.isConnected() && latch_.provenPeerIDs.contains(peer.id)) connected.insert(peer.id);
        }
    }
    latch_.update(reports, connected);
    rendersVFX_ = RemoteVFXCapabilityLatch::supportsVFX(reports, latch_.provenPeerIDs);
    std::vector<std::optional<WireState>> states;
    states.reserve(reports.size());
    for (RemoteCommandTargetReport& report : reports) states.push_back(std::move(report.state));
    sceneAvailable_ = sceneAvailableForReports(states, rendersVFX_).first;

    primary_->refresh(sceneAvailable_);
    input_->refresh();
    imageAndColor_->refresh(sceneAvailable_);
    sceneSafety_->refresh(controller_.blackScreenAggregate(), controller_.vfxModeAggregate(), rendersVFX_);
}

}  // namespace vesk
