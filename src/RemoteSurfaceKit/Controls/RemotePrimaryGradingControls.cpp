/*
 * Lets the operator set brightness and white balance and reset the grading. Brightness takes the
 * longer way: slider changes go to a coalescer, which passes levels to the controller through a
 * hook, and showBrightness() then chooses between the held thumb, the pending level and the
 * reported one. White balance and the Reset button call the controller directly. refresh() reports
 * a change of targets to the coalescer before it shows any state.
 */
#include "RemoteSurfaceKit/Controls/RemotePrimaryGradingControls.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "RemoteSurfaceKit/Controls/RemoteBrightnessSlider.hpp"
#include "RemoteSurfaceKit/Controls/RemoteGradingRow.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteGradingReadout.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {}  // namespace

RemotePrimaryGradingControls::RemotePrimaryGradingControls(RemoteSurfaceControlling& controller,
                                                           const RemoteControlsContext& context, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    // Created before the slider's connections and the first refresh(), which both use it. The
    // hooks capture this widget, and the scheduler pointer in the context must not be null.
    coalescer_ = std::make_unique<RemoteSendCoalescer>(
        *context.scheduler, context.now,
        RemoteSendCoalescer::Hooks{[this] { return controller_.checkedTargetIDs(); },
                                   [this](double level) { controller_.perform(OperatorIntent::brightness(level)); }});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    brightnessRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(brightnessRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QLabel("Brightness", brightnessRow_);
    // The same width as the label of a grading row, so the brightness slider lines up with the
    // white balance track.
    label->setFixedWidth(RemoteGradingRow::labelWidth(label->fontMetrics()));
    row->addWidget(label);
    slider_ = new RemoteBrightnessSlider(brightnessRow_);
    slider_->setObjectName(remoteAXID(RemoteAXID::Controls::brightness));
    slider_->setAccessibleName("Brightness");
    slider_->setResetAction("Reset Brightness", [this] { resetBrightness(); });
    row->addWidget(slider_, 1);
    readout_ = new QLabel(brightnessRow_);
    readout_->setFixedWidth(64);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setRemoteTextColor(readout_, RemoteColorRole::secondaryText);
    row->addWidget(readout_);
    layout->addWidget(brightnessRow_);

    // Press and release mark the start and end of a drag for the coalescer.
    connect(slider_, &QSlider::sliderPressed, this, [this] { coalescer_->editingChanged(true); });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        coalescer_->editingChanged(false);
        // The thumb no longer counts as held here, so the slider moves to the pending level, or to
        // the reported one if nothing is pending.
        showBrightness();
    });
    // Also covers changes made without holding the thumb, such as key steps, which have no press
    // and release around them.
    connect(slider_, &QSlider::valueChanged, this, [this] {
        coalescer_->setValue(slider_->level());
        showBrightness();
    });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* grading = new QLabel("GRADING", this);
    QFont caption = font();
    caption = remoteScaledFont(caption, 0.85);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    grading->setFont(caption);
    setRemoteTextColor(grading, RemoteColorRole::secondaryText);
    grading->setAccessibleName("Grading");
    header->addWidget(grading);
    noScene_ = new QLabel("\u00b7 no scene", this);
    QFont caption2 = font();
    caption2 = remoteScaledFont(caption2, 0.8);
    noScene_->setFont(caption2);
    noScene_->setStyleSheet(RemoteStyleSheets::textColor(remoteColor(RemoteColorRole::attention)));
    header->addWidget(noScene_);
    header->addStretch(1);
    reset_ = new QPushButton("Reset", this);
    reset_->setFlat(true);
    reset_->setObjectName(remoteAXID(RemoteAXID::Controls::gradingReset));
    reset_->setAccessibleName("Reset grading");
    // Sends a whole neutral grading, not only the white balance shown here. Brightness has its own
    // reset in resetBrightness().
    connect(reset_, &QPushButton::clicked, this, [this] { controller_.setColorGrading(WireColorGrading::neutral); });
    header->addWidget(reset_);
    layout->addLayout(header);

    // The values follow the order of the Parameters fields: label, bounds, colours, neutral,
    // display, write. The five colours are spread evenly over -1 to 1, so white falls in the
    // middle, at the neutral 0.
    whiteBalance_ = new RemoteGradingRow(
        {"White Balance",
         -1,
         1,
         {QColor::fromRgbF(0.13, 0.47, 1.0), QColor::fromRgbF(0.55, 0.75, 1.0), QColor(Qt::white),
          QColor::fromRgbF(1.0, 0.78, 0.42), QColor::fromRgbF(1.0, 0.5, 0.0)},
         0,
         [](double value) { return remoteQString(RemoteGradingReadout::temperatureText(value)); },
         [this](double value) { controller_.setGradingValue(RemoteGradingField::temperature, value); }},
        this);
    layout->addWidget(whiteBalance_);
    refresh(true);
}

RemotePrimaryGradingControls::~RemotePrimaryGradingControls() = default;

void RemotePrimaryGradingControls::refresh(bool sceneAvailable) {
    const std::vector<std::string> targets = controller_.checkedTargetIDs();
    // The first call has nothing to compare with and only records the targets. The comparison
    // respects order, so the same ids in another order count as a change. This comes before
    // showBrightness(), which asks the coalescer for its pending level.
    if (lastTargets_ && *lastTargets_ != targets) coalescer_->targetsChanged();
    lastTargets_ = targets;

    // Depends on a connected peer alone; a missing scene shows the note but leaves the controls
    // usable.
    const bool enabled = controller_.hasConnectedControlledPeer();
    brightnessRow_->setEnabled(enabled);
    reset_->setEnabled(enabled);
    whiteBalance_->setEnabled(enabled);
    noScene_->setVisible(!sceneAvailable);
    showBrightness();
    const WireColorGrading& grading = controller_.colorGrading().value();
    whiteBalance_->present(grading.temperature,
                           controller_.colorGradingMixedFields().value().contains(RemoteGradingField::temperature));
}

QString RemotePrimaryGradingControls::brightnessReadout() const {
    return readout_->text();
}

void RemotePrimaryGradingControls::showBrightness() {
    const std::optional<double> pending = coalescer_->pendingValue();
    const RemoteBrightnessReadout reported = controller_.brightnessReadout();
    // While the thumb is held the slider shows where it is, sent or not.
    if (!slider_->isSliderDown()) slider_->showLevel(pending.value_or(reported.level));
    const double shown = slider_->isSliderDown() ? slider_->level() : pending.value_or(reported.level);
    // "Mixed" appears only while nothing is held or pending; otherwise the number being set is
    // more useful to the operator.
    const bool moving = pending.has_value() || slider_->isSliderDown();
    const QString text =
        reported.mixed && !moving ? QStringLiteral("Mixed") : remoteQString(RemoteGradingReadout::percentText(shown));
    // Comparing the text keeps accessibility events down to changes the operator could read: two
    // levels with the same text cause one event.
    if (readout_->text() != text) {
        readout_->setText(text);
        // Set before the event is sent, so a client that asks the slider in response finds the new
        // text.
        slider_->setReadout(text);
        QAccessibleValueChangeEvent event(slider_, slider_->level());
        QAccessible::updateAccessibility(&event);
    }
}

// Hands 1.0 straight to the coalescer without moving the slider first; showBrightness() then
// places the thumb by the pending or the reported level.
void RemotePrimaryGradingControls::resetBrightness() {
    coalescer_->sendNow(1.0);
    showBrightness();
}

// Qt also sends this when a parent is hidden, so the coalescer hears of it in that case too.
void RemotePrimaryGradingControls::hideEvent(QHideEvent* event) {
    coalescer_->disappeared();
    QWidget::hideEvent(event);
}

}  // namespace vesk
