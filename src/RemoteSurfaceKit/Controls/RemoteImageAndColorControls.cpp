/*
 * Stacks a text size control above the colour rows in one section and fills both from the
 * controller. Text size steps go to the controller as intents, and refresh() pulls the current
 * state back into the section's status line, the text size control and the colour rows. The widget
 * holds no copy of that state, only a reference to the controller, which must outlive it.
 */
#include "RemoteSurfaceKit/Controls/RemoteImageAndColorControls.hpp"

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "RemoteSurfaceKit/Controls/RemoteColorControls.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlSection.hpp"
#include "RemoteSurfaceKit/Controls/RemoteTextScalingControl.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteControlsPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteSceneSafetyPresentation.hpp"

#include <QVBoxLayout>

namespace vesk {

RemoteImageAndColorControls::RemoteImageAndColorControls(RemoteSurfaceControlling& controller,
                                                         const RemoteControlsContext& context, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    section_ = new RemoteControlSection(RemoteControlPanelSection::imageAndColor, "Image & Color", "paintpalette",
                                        context, this);
    layout->addWidget(section_);
    textSize_ = new RemoteTextScalingControl([this](int step) { controller_.perform(OperatorIntent::textScale(step)); },
                                             section_->content());
    section_->contentLayout()->addWidget(textSize_);
    colors_ = new RemoteColorControls(controller_, section_->content());
    section_->contentLayout()->addWidget(colors_);
    // Assumes a scene until the owner calls refresh() with the real answer.
    refresh(true);
}

// Works in two passes: the matching peers are all gathered before a line is made, because each
// line is told whether its peer is the only one. Peers without a detail add nothing, so the result
// can be empty.
std::vector<std::string> RemoteImageAndColorControls::textScaleRejectionDetails(
    const RemoteSurfaceControlling& controller) {
    // The targets are read where they stand: this runs on every change, and copying each one cost more than the rest.
    const std::set<std::string>& controlled = controller.controlledIDs().value();
    // These point into the controller's own list and hold only while it is unchanged, so they must
    // not be kept beyond this call.
    std::vector<const RemotePeer*> peers;
    for (const RemotePeer& peer : controller.peers().value()) {
        if (RemoteRoster::isConnectedControlledPeer(peer, controlled)) peers.push_back(&peer);
    }
    std::vector<std::string> lines;
    // Names are counted over the whole roster: only once, and only when a line needs one.
    std::optional<RemoteRoster::RemoteDisplayNames> names;
    for (const RemotePeer* peer : peers) {
        // Handed over as a callable so the name is looked up on demand; the first call builds the
        // names and later peers reuse them.
        const auto name = [&] {
            if (!names) names.emplace(controller.displayNames());
            return names->displayName(*peer);
        };
        if (std::optional<std::string> line =
                RemoteImageAndColorPresentation::textScaleRejectionDetail(*peer, name, peers.size() == 1)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

void RemoteImageAndColorControls::refresh(bool sceneAvailable) {
    const WireColorGrading& grading = controller_.colorGrading().value();
    section_->setStatus(remoteQString(gradingSummaryText(grading.contrast, grading.saturation)),
                        remoteForegroundColor(RemoteForeground::secondary));
    // A take has two effects below: its text replaces the usual readout, and the control is
    // disabled even with a scene and a connected peer.
    const bool inTake = controller_.isAnyControlledPeerInTake();
    std::optional<std::string> readout =
        inTake ? std::optional<std::string>("Locked during take") : controller_.textSizeReadout().label();
    // The refusal lines are passed whether or not the control is enabled.
    textSize_->present(controller_.hasConnectedControlledPeer() && sceneAvailable && !inTake, readout,
                       textScaleRejectionDetails(controller_));
    colors_->refresh();
}

}  // namespace vesk
