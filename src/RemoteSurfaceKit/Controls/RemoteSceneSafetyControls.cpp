/*
 * Builds the controls that black out the checked devices and switch their VFX, and keeps their
 * look in step with the state handed in. Clicks go straight to the controller and change nothing
 * here. New state comes back only through refresh(), which stores the aggregates, restyles both
 * buttons and passes the active flag on to the plate below. The VFX button picks its command from
 * the aggregate stored by the last refresh(). The constructor sets no button text or icon, so
 * refresh() has to run before the buttons mean anything.
 */
#include "RemoteSurfaceKit/Controls/RemoteSceneSafetyControls.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlSection.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlsPresentation.hpp"
#include "RemoteSurfaceKit/Controls/RemoteVFXControls.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteSceneSafetyPresentation.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Read from the key map on each call, so the header help, the accessory, the button text and the
// tool tip name the same key the controller binding holds.
QString safetyGlyph() {
    return remoteQString(OperatorKeyMap::controllerBinding(OperatorKeyCommand::blackScreen).glyph);
}

// The filled look of an active safety button, or the platform's bordered one.
QString safetyChrome(bool active, const QColor& fill) {
    // An empty sheet drops the tint set while the button was active, which brings the platform's
    // own drawing back.
    if (!active) return {};
    return RemoteStyleSheets::activeTintedButton(fill);
}

}  // namespace

RemoteSceneSafetyControls::RemoteSceneSafetyControls(RemoteSurfaceControlling& controller,
                                                     const RemoteControlsContext& context, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    section_ = new RemoteControlSection(RemoteControlPanelSection::sceneSafety, "Scene Safety",
                                        "exclamationmark.triangle.fill", context, this);
    section_->setHeaderHelp("Use Black Out Screen or Show Screen Again on the dock, or press " + safetyGlyph());
    layout->addWidget(section_);
    accessory_ = new QLabel(safetyGlyph(), this);
    QFont mono("monospace");
    // The hint lets Qt fall back to some fixed-width font where no family called "monospace" is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    mono = remoteScaledFont(mono, font(), 0.85);
    accessory_->setFont(mono);
    setRemoteTextColor(accessory_, RemoteColorRole::secondaryText);
    accessory_->setAccessibleName(QString());
    section_->setAccessory(accessory_);
    // The key glyph stands in for the black-out button, which repeats it in its own text, so it
    // shows only while the section is collapsed.
    connect(section_, &RemoteControlSection::expandedChanged, accessory_,
            [this](bool expanded) { accessory_->setVisible(!expanded); });
    // The signal reports later changes only, so the starting visibility is set by hand. Without
    // this a section that starts expanded would show the glyph twice.
    accessory_->setVisible(!section_->isExpanded());

    blackout_ = new QPushButton(section_->content());
    blackout_->setMinimumHeight(22);
    blackout_->setObjectName(remoteAXID(RemoteAXID::Controls::blackout));
    connect(blackout_, &QPushButton::clicked, this, [this] { performBlackout(); });
    section_->contentLayout()->addWidget(blackout_);
    RemoteControlFrameReporter::attach({blackout_}, context.sectionFrameReport.blackout);
    divider_ = new QFrame(section_->content());
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setForegroundRole(QPalette::Mid);
    section_->contentLayout()->addWidget(divider_);
    vfx_ = new QPushButton(section_->content());
    vfx_->setMinimumHeight(22);
    vfx_->setObjectName(remoteAXID(RemoteAXID::Controls::vfx));
    // The aggregate is read at the moment of the click, not when the connection is made. A copy
    // taken here would stay at the initial unavailable for good.
    connect(vfx_, &QPushButton::clicked, this,
            [this] { controller_.perform(RemoteSceneSafetyActionPresentation::vfx(vfxAggregate_).command); });
    section_->contentLayout()->addWidget(vfx_);
    plate_ = new RemoteVFXControls(controller_, context, section_->content());
    section_->contentLayout()->addWidget(plate_);
}

void RemoteSceneSafetyControls::performBlackout() {
    // A toggle: each checked device gets the opposite of its own screen state.
    controller_.toggleBlackOut();
}

// Takes the combined state of the devices and redraws everything from it. It sends nothing to the
// controller apart from asking whether a peer is connected, so it can be called as often as state
// changes.
void RemoteSceneSafetyControls::refresh(RemoteBooleanAggregate blackout, RemoteBooleanAggregate vfx, bool rendersVFX) {
    blackoutAggregate_ = blackout;
    vfxAggregate_ = vfx;
    const bool connected = controller_.hasConnectedControlledPeer();
    // Only a blackout that is fully on turns the status red. Each other value, including
    // unavailable and unknown, stays in the secondary colour.
    section_->setStatus(remoteQString(sceneSafetyStatusLines(blackout, vfx, rendersVFX)),
                        blackout == RemoteBooleanAggregate::on ? remoteSystemColor(RemoteSystemColor::red)
                                                               : remoteForegroundColor(RemoteForeground::secondary));

    const RemoteSceneSafetyActionPresentation black = RemoteSceneSafetyActionPresentation::blackout(blackout);
    const QString label = remoteQString(black.label);
    blackout_->setText(label + "    " + safetyGlyph());
    setRemoteStyleSheet(blackout_, safetyChrome(black.active, remoteColor(RemoteColorRole::blackout)));
    // The optional starts empty, and an empty optional differs from both true and false. So the
    // first refresh draws an icon even when the button is inactive, and later ones draw only when
    // the active flag flips.
    if (blackoutIconActive_ != black.active) {
        blackoutIconActive_ = black.active;
        blackout_->setIcon(black.active ? RemoteSymbolIcons::icon("sun.max.fill", Qt::white)
                                        : RemoteSymbolIcons::icon("eye.slash.fill", makeBlackoutTint()));
    }
    // Unlike the VFX button below, this one needs only a connection. It stays usable when the
    // blackout state is unknown.
    blackout_->setEnabled(connected);
    setRemotePlainToolTip(blackout_, label + " (" + safetyGlyph() + ")");
    blackout_->setAccessibleName(remoteQString(black.accessibilityLabel));

    // This local is the look of the VFX button. The member plate_ is the separate settings widget
    // under it.
    const RemoteSceneSafetyActionPresentation plate = RemoteSceneSafetyActionPresentation::vfx(vfx);
    // The divider, the button and the plate appear and vanish together, so no stray line is left
    // under the black-out button.
    divider_->setVisible(rendersVFX);
    vfx_->setVisible(rendersVFX);
    plate_->setVisible(rendersVFX);
    vfx_->setText(remoteQString(plate.label));
    if (vfxIconActive_ != plate.active) {
        vfxIconActive_ = plate.active;
        vfx_->setIcon(RemoteSymbolIcons::icon(
            "sparkles", plate.active ? QColor(Qt::white) : remoteForegroundColor(RemoteForeground::primary)));
    }
    setRemoteStyleSheet(vfx_, safetyChrome(plate.active, remoteColor(RemoteColorRole::accentFill)));
    // A connection is not enough here, because the command is chosen from the aggregate. With a
    // connected peer and a state of unknown the button stays disabled.
    vfx_->setEnabled(connected && vfx != RemoteBooleanAggregate::unavailable && vfx != RemoteBooleanAggregate::unknown);
    vfx_->setAccessibleName(remoteQString(plate.accessibilityLabel));
    // A hidden plate is not refreshed and keeps its old values until the next refresh with
    // rendersVFX true, which shows it and updates it in the same pass.
    if (rendersVFX) plate_->refresh(plate.active);
}

}  // namespace vesk
