/*
 * Builds four switch rows, a note and a banner, and keeps them in step with the controller. A
 * switch changed by the operator calls the controller directly. In the other direction, refresh()
 * takes one set of readings, lets the presentation functions turn them into row contents and has
 * showRow() apply those. Signals are blocked while a box is set from the readings, so showing a
 * state does not send it back as a command.
 */
#include "RemoteSurfaceKit/Controls/RemoteInputControls.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlSection.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteCommandScopeGathering.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteWireProtocol/WireCommandTransportPolicy.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {}  // namespace

// Gathers the answers into one value, so that the summary, the rows and the visibility of the note
// and the banner are all worked out from the same readings.
RemoteInputReadings RemoteInputControls::read(const RemoteSurfaceControlling& controller) {
    RemoteInputReadings readings;
    readings.keyboardForwarding = controller.keyboardForwardingEnabled().value();
    readings.touchForwarding = controller.touchForwardingEnabled().value();
    readings.targetsAllNearby = controller.controlledTargetsAllNearby();
    readings.selectionNearbyConnected = controller.selectedDeviceIsNearby();
    readings.hasConnectedControlledPeer = controller.hasConnectedControlledPeer();
    readings.hasConnectedSelection = controller.hasConnectedSelection();
    // The controller reports mute while the row is switched as sound; soundRow() later turns this
    // reading into the state of the switch.
    readings.mute = remoteMuteAggregate(controller.muteAggregate());
    readings.keyboardClicks = controller.keyboardClicksAggregate();
    return readings;
}

// The controller and the context are kept by reference, so both must outlive this widget.
RemoteInputControls::RemoteInputControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                                         QWidget* parent)
    : QWidget(parent), controller_(controller), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    section_ = new RemoteControlSection(RemoteControlPanelSection::input, "Input", "keyboard", context, this);
    layout->addWidget(section_);

    // Both tables are read by row index and must follow the order of the Row enum. A new row needs
    // an entry in each of them, a larger rows_ array, its own connection below and its own
    // showRow() call in refresh().
    const std::string_view identifiers[] = {RemoteAXID::Controls::keyboard, RemoteAXID::Controls::touch,
                                            RemoteAXID::Controls::sound, RemoteAXID::Controls::keyboardClicks};
    const char* names[] = {"Keyboard", "Touch", "Sound", "Keyboard Clicks"};
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        ToggleRow& row = rows_[index];
        row.row = new QWidget(section_->content());
        row.row->setMinimumHeight(28);
        auto* rowLayout = new QHBoxLayout(row.row);
        // Keyboard Clicks is indented by 16 to set it apart from the three rows above it.
        rowLayout->setContentsMargins(index == keyboardClicks ? 16 : 0, 0, 0, 0);
        rowLayout->setSpacing(8);
        row.symbol = new QLabel(row.row);
        row.symbol->setFixedWidth(18);
        rowLayout->addWidget(row.symbol);
        row.label = remotePlainLabel(row.row);
        rowLayout->addWidget(row.label);
        // The stretch takes up the spare width and pushes the switches to the right edge, whatever
        // the length of the label.
        rowLayout->addStretch(1);
        row.toggle = new QCheckBox(row.row);
        row.toggle->setObjectName(remoteAXID(identifiers[index]));
        row.toggle->setAccessibleName(names[index]);
        rowLayout->addWidget(row.toggle);
        section_->contentLayout()->addWidget(row.row);
    }
    // Toggled rather than clicked: an assistive technology's toggle changes a box without clicking it. The
    // refresh sets the boxes to the controller's state without signals.
    connect(rows_[keyboard].toggle, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setKeyboardForwardingEnabled(on); });
    connect(rows_[touch].toggle, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setTouchForwardingEnabled(on); });
    connect(rows_[sound].toggle, &QCheckBox::toggled, this, [this](bool on) { controller_.setSound(on); });
    connect(rows_[keyboardClicks].toggle, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setKeyboardClicks(on); });

    // The text comes from the transport policy, so the note has no wording of its own to keep in
    // step.
    note_ = new QLabel(remoteQString(WireCommandTransportPolicy::nearbyOnlyText), this);
    setRemoteTextColor(note_, RemoteColorRole::secondaryText);
    QFont caption = note_->font();
    caption = remoteScaledFont(caption, 0.85);
    note_->setFont(caption);
    layout->addWidget(note_);

    banner_ = new QWidget(this);
    banner_->setObjectName("remote-keyboard-banner");
    // Asks Qt to paint this widget's background from its style sheet, which the tinted panel
    // needs.
    banner_->setAttribute(Qt::WA_StyledBackground);
    const QColor orange = remoteSystemColor(RemoteSystemColor::orange);
    // The sheet is built from the object name, so the name has to be set before this.
    banner_->setStyleSheet(RemoteStyleSheets::tintedPanel(banner_->objectName(), orange, 8));
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(12, 12, 12, 12);
    bannerLayout->setSpacing(10);
    const QIcon keyboardIcon = RemoteSymbolIcons::icon("keyboard.fill", remoteSystemColor(RemoteSystemColor::orange));
    // Without an icon no label is added, so the text starts at the margin and not after an empty
    // gap.
    if (!keyboardIcon.isNull()) {
        auto* symbol = new QLabel(banner_);
        symbol->setPixmap(keyboardIcon.pixmap(16, 16));
        bannerLayout->addWidget(symbol);
    }
    bannerText_ = remotePlainLabel(banner_);
    bannerText_->setWordWrap(true);
    QFont semibold = bannerText_->font();
    semibold.setWeight(QFont::DemiBold);
    bannerText_->setFont(semibold);
    bannerLayout->addWidget(bannerText_, 1);
    auto* stop = new QPushButton("Stop", banner_);
    stop->setObjectName(remoteAXID(RemoteAXID::Controls::stopKeyboard));
    stop->setAccessibleName("Stop keyboard forwarding");
    // Leaves the Keyboard box as it is; the box and the banner change when refresh() next reads
    // the controller.
    connect(stop, &QPushButton::clicked, this, [this] { controller_.setKeyboardForwardingEnabled(false); });
    bannerLayout->addWidget(stop);
    layout->addWidget(banner_);
    // Must come last, since it touches the section, the rows, the note and the banner.
    refresh();
}

// Applies one row's contents. The title and the symbol are compared with what is shown and left
// alone when equal, because a refresh often changes neither.
void RemoteInputControls::showRow(ToggleRow& row, const RemoteInputRowPresentation& presentation) {
    const QString title = remoteQString(presentation.title);
    if (row.label->text() != title) row.label->setText(title);
    // The key joins the image name and the highlight because the same image is drawn in two
    // colours: "keyboard" and "keyboard:mixed" need different pixmaps.
    const std::string symbolKey = presentation.systemImage + (presentation.isHighlighted ? ":mixed" : "");
    if (symbolKey != row.shownSymbol) {
        row.shownSymbol = symbolKey;
        const QColor color = presentation.isHighlighted ? remoteSystemColor(RemoteSystemColor::orange)
                                                        : remoteForegroundColor(RemoteForeground::primary);
        // The device pixel ratio is passed along so the symbol can be drawn for the density of the
        // screen.
        row.symbol->setPixmap(RemoteSymbolIcons::pixmap(presentation.systemImage, color, 16, devicePixelRatioF()));
    }
    setRemoteStyleSheet(
        row.label,
        RemoteStyleSheets::textColor(presentation.isHighlighted ? remoteColor(RemoteColorRole::attention) : QColor()));
    {
        // Without the blocker, setChecked() would emit toggled and the controller would be given
        // its own state as a new command. The braces end the blocking right after the box is set.
        const QSignalBlocker quiet(row.toggle);
        row.toggle->setChecked(presentation.isOn);
    }
    // Set on every call, as the spoken state can differ while the box stays the same.
    row.toggle->setAccessibleDescription(remoteQString(presentation.accessibilityValue));
}

// Can be called at any time after construction. It reads the controller once for the rows and
// sends no commands.
void RemoteInputControls::refresh() {
    namespace Presentation = RemoteInputControlsPresentation;
    const RemoteInputReadings readings = read(controller_);
    section_->setStatus(remoteQString(Presentation::summary(readings)),
                        remoteForegroundColor(RemoteForeground::secondary));
    const RemoteInputRowPresentation keyboardRow = Presentation::keyboardRow(readings);
    const RemoteInputRowPresentation touchRow = Presentation::touchRow(readings);
    const RemoteInputRowPresentation soundRow = Presentation::soundRow(readings);
    const RemoteInputRowPresentation clicksRow = Presentation::keyboardClicksRow(readings);
    showRow(rows_[keyboard], keyboardRow);
    showRow(rows_[touch], touchRow);
    showRow(rows_[sound], soundRow);
    showRow(rows_[keyboardClicks], clicksRow);
    // Keyboard, Touch and Keyboard Clicks go grey as a whole row; Sound only at its switch.
    rows_[keyboard].row->setEnabled(keyboardRow.isEnabled);
    rows_[touch].row->setEnabled(touchRow.isEnabled);
    rows_[sound].toggle->setEnabled(soundRow.isEnabled);
    rows_[keyboardClicks].row->setEnabled(clicksRow.isEnabled);
    // Hiding the note or the banner also takes it out of the layout, so no gap is left behind.
    note_->setVisible(Presentation::showsNearbyOnlyNote(readings));
    const bool banner = Presentation::showsKeyboardBanner(readings);
    banner_->setVisible(banner);
    // The scope text is worked out only when the banner shows. A hidden banner keeps its old text,
    // which is replaced here before the next paint.
    if (banner) bannerText_->setText(remoteQString(commandScopePresentation(controller_).keyboardBanner));
}

}  // namespace vesk
