/*
 * Edits the VFX settings held by the controller: switches, background, marker shape, colour and
 * size. Each edit copies the controller's current settings, changes what it concerns and sends the
 * whole set back. Size changes take a slower path through a send coalescer, since a drag produces
 * many values. In the other direction refresh() copies the settings into the widgets, and it must
 * do so without setting off the handlers that send. The coalescer is also told when the checked
 * devices change and when the widget is hidden.
 */
#include "RemoteSurfaceKit/Controls/RemoteVFXControls.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsPresentation.hpp"
#include "RemoteSurfaceKit/Controls/RemoteGradingRow.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteVFXCapabilityLatch.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// The alpha of the wire colour is ignored, so swatches and the colour dialogs start from an opaque
// colour.
QColor vfxColor(const WireColorRGBA& color) {
    return QColor::fromRgbF(color.r, color.g, color.b, 1);
}

QPixmap vfxSwatch(const QColor& color, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return pixmap;
}

}  // namespace

RemoteVFXControls::RemoteVFXControls(RemoteSurfaceControlling& controller, const RemoteControlsContext& context,
                                     QWidget* parent)
    : QWidget(parent), controller_(controller) {
    // The scheduler is dereferenced here, so the context must carry one. The send hook reads the
    // settings when the value finally goes out and replaces only the size. A copy taken at the
    // time of the drag would undo any switch or colour changed while the size was waiting.
    sizeCoalescer_ = std::make_unique<RemoteSendCoalescer>(
        *context.scheduler, context.now,
        RemoteSendCoalescer::Hooks{[this] { return controller_.checkedTargetIDs(); },
                                   [this](double size) {
                                       WireVFXSettings settings = controller_.vfxSettings().value();
                                       settings.markerSize = size;
                                       controller_.applyVFXSettings(settings);
                                   }});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    header_ = new QToolButton(this);
    header_->setText("VFX Plate");
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setAutoRaise(true);
    QFont semibold = header_->font();
    semibold.setWeight(QFont::DemiBold);
    header_->setFont(semibold);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    layout->addWidget(header_);

    body_ = new QWidget(this);
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    QFont caption = font();
    caption = remoteScaledFont(caption, 0.85);
    // Child widgets inherit this smaller font. The header sits outside the body and keeps its own
    // size.
    body_->setFont(caption);

    mixedNote_ = new QLabel(remoteQString(RemoteVFXPresentation::mixedNote), body_);
    setRemoteTextColor(mixedNote_, RemoteColorRole::secondaryText);
    mixedNote_->setWordWrap(true);
    body->addWidget(mixedNote_);

    auto* switches = new QHBoxLayout;
    markers_ = new QCheckBox("Markers", body_);
    markers_->setObjectName(remoteAXID(RemoteAXID::VFX::markers));
    proximity_ = new QCheckBox("Proximity", body_);
    proximity_->setObjectName(remoteAXID(RemoteAXID::VFX::proximity));
    switches->addWidget(markers_);
    switches->addStretch(1);
    switches->addWidget(proximity_);
    body->addLayout(switches);
    // Toggled rather than clicked, as an assistive technology's toggle clicks nothing; the refresh sets them quietly.
    connect(markers_, &QCheckBox::toggled, this, [this](bool on) {
        WireVFXSettings settings = controller_.vfxSettings().value();
        settings.markersEnabled = on;
        apply(settings);
    });
    connect(proximity_, &QCheckBox::toggled, this, [this](bool on) {
        WireVFXSettings settings = controller_.vfxSettings().value();
        settings.proximityEnabled = on;
        apply(settings);
    });

    auto* backgroundGroup = new QVBoxLayout;
    backgroundGroup->setSpacing(4);
    backgroundGroup->addWidget(new QLabel("Background", body_));
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->setSpacing(8);
    swatch_ = new QLabel(body_);
    swatch_->setFixedSize(18, 18);
    swatch_->setStyleSheet(RemoteStyleSheets::swatch(4));
    backgroundRow->addWidget(swatch_);
    background_ = new QComboBox(body_);
    background_->setObjectName(remoteAXID(RemoteAXID::VFX::background));
    background_->setAccessibleName("Background");
    backgroundRow->addWidget(background_, 1);
    backgroundGroup->addLayout(backgroundRow);
    body->addLayout(backgroundGroup);
    // Qt emits activated only for a choice by the user, and also when the current row is chosen
    // again. Setting the index from refresh() does not reach this handler.
    connect(background_, &QComboBox::activated, this, [this](int index) { chooseBackground(index); });

    backgroundColor_ = new QPushButton("Custom background", body_);
    backgroundColor_->setObjectName(remoteAXID(RemoteAXID::VFX::backgroundColor));
    // The dialog blocks here until it closes, and a cancelled one returns an invalid colour.
    // pickBackground() reads the settings afresh afterwards, so changes that arrive while the
    // dialog is open are kept.
    connect(backgroundColor_, &QPushButton::clicked, this, [this] {
        const QColor picked = QColorDialog::getColor(vfxColor(controller_.vfxSettings().value().backgroundColor), this,
                                                     "Custom background");
        if (picked.isValid()) pickBackground(picked);
    });
    body->addWidget(backgroundColor_);

    auto* shapeRow = new QHBoxLayout;
    shapeRow->setSpacing(10);
    auto* markerLabel = new QLabel("Marker", body_);
    markerLabel->setFixedWidth(RemoteGradingRow::labelWidth(markerLabel->fontMetrics()));
    shapeRow->addWidget(markerLabel);
    // A button group is exclusive by default, so checking one shape unchecks the one before it.
    auto* shapeGroup = new QButtonGroup(this);
    auto* segments = new QWidget(body_);
    segments->setObjectName(remoteAXID(RemoteAXID::VFX::marker));
    segments->setAccessibleName("Marker");
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    // The buttons and allShapes are paired by index, here and again in refresh(), so allShapes
    // needs at least as many entries as shapes_.
    for (std::size_t index = 0; index < shapes_.size(); ++index) {
        const WireVFXMarkerShape shape = RemoteVFXPresentation::allShapes[index];
        auto* segment = new QToolButton(segments);
        segment->setText(remoteQString(RemoteVFXPresentation::displayName(shape)));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        shapeGroup->addButton(segment);
        segmentLayout->addWidget(segment);
        shapes_[index] = segment;
        // Connected to clicked, not toggled. Otherwise setChecked() in refresh(), and the group
        // unchecking the former shape, would each send settings.
        connect(segment, &QToolButton::clicked, this, [this, shape] {
            WireVFXSettings settings = controller_.vfxSettings().value();
            settings.markerShape = shape;
            apply(settings);
        });
    }
    shapeRow->addWidget(segments, 1);
    body->addLayout(shapeRow);

    markerColor_ = new QPushButton("Marker Color", body_);
    markerColor_->setObjectName(remoteAXID(RemoteAXID::VFX::markerColor));
    connect(markerColor_, &QPushButton::clicked, this, [this] {
        const QColor picked =
            QColorDialog::getColor(vfxColor(controller_.vfxSettings().value().markerColor), this, "Marker Color");
        if (picked.isValid()) pickMarkerColor(picked);
    });
    body->addWidget(markerColor_);

    auto* sizeGroup = new QVBoxLayout;
    sizeGroup->setSpacing(6);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel("Tracking marker size", body_));
    sizeRow->addStretch(1);
    sizeReadout_ = new QLabel(body_);
    setRemoteTextColor(sizeReadout_, RemoteColorRole::secondaryText);
    sizeRow->addWidget(sizeReadout_);
    sizeGroup->addLayout(sizeRow);
    size_ = new QSlider(Qt::Horizontal, body_);
    size_->setRange(20, 200);
    size_->setSingleStep(1);
    size_->setObjectName(remoteAXID(RemoteAXID::VFX::markerSize));
    size_->setAccessibleName("Tracking marker size");
    sizeGroup->addWidget(size_);
    body->addLayout(sizeGroup);
    // Press and release bracket a drag for the coalescer. Keyboard steps change the value without
    // either of them.
    connect(size_, &QSlider::sliderPressed, this, [this] { sizeCoalescer_->editingChanged(true); });
    connect(size_, &QSlider::sliderReleased, this, [this] {
        // The coalescer hears of the end of the drag before showSize() asks it for a pending
        // value. Qt has already cleared the slider's down state by now, so showSize() may move the
        // thumb again.
        sizeCoalescer_->editingChanged(false);
        showSize();
    });
    connect(size_, &QSlider::valueChanged, this, [this](int value) {
        // A value written by refresh() is the controller's own and must not be queued as an edit.
        if (refreshing_) return;
        // The value has to reach the coalescer before showSize() runs. On a keyboard step the
        // thumb is not held, so showSize() would otherwise write the old size back to the slider.
        sizeCoalescer_->setValue(value);
        showSize();
    });

    layout->addWidget(body_);
    // Starts collapsed, to match the right arrow set on the header.
    body_->setVisible(false);
    // Fills the background list and the other controls at once. The header is drawn as inactive
    // until the owner calls refresh() with the real flag.
    refresh(false);
}

RemoteVFXControls::~RemoteVFXControls() = default;

// Changes only what is visible. refresh() updates the body while it is collapsed too, so opening
// it needs no extra refresh.
void RemoteVFXControls::setExpanded(bool expanded) {
    expanded_ = expanded;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    header_->setAccessibleDescription(expanded ? "Expanded" : "Collapsed");
    body_->setVisible(expanded);
}

// The path for edits that go out at once. The size goes through the coalescer and a background
// preset through the forced call instead.
void RemoteVFXControls::apply(const WireVFXSettings& settings) {
    controller_.applyVFXSettings(settings);
}

std::vector<QString> RemoteVFXControls::backgroundItems() const {
    std::vector<QString> items;
    for (int index = 0; index < background_->count(); ++index) items.push_back(background_->itemText(index));
    return items;
}

QString RemoteVFXControls::selectedBackground() const {
    return background_->currentText();
}

// Rows below the preset count map directly to allPresets. The extra custom row sits right after
// them, so with N presets its index is N, and choosing it returns without sending and leaves the
// colour alone.
void RemoteVFXControls::chooseBackground(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(RemoteVFXPresentation::allPresets))) return;  // "Custom"
    const WireVFXBackgroundPreset preset = RemoteVFXPresentation::allPresets[index];
    controller_.applyVFXSettingsForced(vfxBackgroundColor(preset, controller_.vfxSettings().value()), true);
}

// Does not touch the list. refresh() works out the selected row from the settings that result.
void RemoteVFXControls::pickBackground(const QColor& color) {
    apply(RemoteVFXPresentation::withCustomBackground(controller_.vfxSettings().value(), makeWireColorRGBA(color)));
}

void RemoteVFXControls::pickMarkerColor(const QColor& color) {
    WireVFXSettings settings = controller_.vfxSettings().value();
    settings.markerColor = makeWireColorRGBA(color);
    apply(settings);
}

QString RemoteVFXControls::sizeReadout() const {
    return sizeReadout_->text();
}

// Picks the size to show in this order: the held thumb, then a value waiting to be sent, then the
// controller's setting. With a setting of 100 and 120 pending, a released slider shows 120, and
// once nothing is pending it shows the setting.
void RemoteVFXControls::showSize() {
    // The readout follows the thumb, also while its value waits to be sent.
    const std::optional<double> pending = sizeCoalescer_->pendingValue();
    const double shown =
        size_->isSliderDown() ? size_->value() : pending.value_or(controller_.vfxSettings().value().markerSize);
    // A held thumb is left where the user has it. When it is free, the signals are blocked so that
    // moving it does not queue another send. The slider takes whole numbers from 20 to 200, while
    // the readout gets the exact value: 79.6 puts the thumb at 80.
    if (!size_->isSliderDown()) {
        const QSignalBlocker blocker(size_);
        size_->setValue(static_cast<int>(std::lround(shown)));
    }
    const QString readout = remoteQString(RemoteVFXPresentation::markerSizeReadout(shown));
    sizeReadout_->setText(readout);
    size_->setAccessibleDescription(readout);
}

void RemoteVFXControls::refresh(bool isActive) {
    const std::vector<std::string> targets = controller_.checkedTargetIDs();
    // An empty lastTargets_ means the first refresh, which is not a change of devices. The
    // coalescer is told before showSize() below reads its pending value, so the readout reflects
    // how it dealt with the change.
    if (lastTargets_ && *lastTargets_ != targets) sizeCoalescer_->targetsChanged();
    lastTargets_ = targets;

    refreshing_ = true;
    const WireVFXSettings& settings = controller_.vfxSettings().value();
    // This covers the header as well, so without a connected peer the plate cannot be opened or
    // closed by a click.
    setEnabled(controller_.hasConnectedControlledPeer());
    setRemoteStyleSheet(header_,
                        RemoteStyleSheets::textColor(isActive ? remoteColor(RemoteColorRole::success) : QColor()));
    header_->setAccessibleName(isActive ? "VFX Plate, active" : "VFX Plate");
    mixedNote_->setVisible(controller_.vfxSettingsMixed().value());
    {
        // The switch handlers listen to toggled and do not check refreshing_, so blocking the
        // signals is what stops setChecked() from sending the settings back.
        const QSignalBlocker quietMarkers(markers_);
        const QSignalBlocker quietProximity(proximity_);
        markers_->setChecked(settings.markersEnabled);
        proximity_->setChecked(settings.proximityEnabled);
    }

    const std::optional<WireVFXBackgroundPreset> matched = RemoteVFXPresentation::matchedBackgroundPreset(settings);
    {
        const QSignalBlocker blocker(background_);
        const int presets = static_cast<int>(std::size(RemoteVFXPresentation::allPresets));
        // The presets are added on the first refresh only. Later ones change just the custom row.
        if (background_->count() == 0) {
            for (WireVFXBackgroundPreset preset : RemoteVFXPresentation::allPresets) {
                background_->addItem(remoteQString(RemoteVFXPresentation::displayName(preset)));
            }
        }
        // The custom row exists only while no preset matches. If there were 4 presets, a list of 5
        // rows with a match loses row 4, and a list of 4 without one gains it. The count checks
        // keep repeated refreshes from adding it twice.
        if (matched && background_->count() > presets) background_->removeItem(presets);
        if (!matched && background_->count() == presets)
            background_->addItem(remoteQString(RemoteVFXPresentation::customTitle));
        // Starts at the index of the custom row, which exists exactly when nothing matched. A
        // match replaces it in the loop.
        int selected = presets;
        for (int index = 0; index < presets; ++index) {
            if (matched && RemoteVFXPresentation::allPresets[index] == *matched) selected = index;
        }
        background_->setCurrentIndex(selected);
        background_->setAccessibleDescription(background_->currentText());
    }
    // Compared with the colour last drawn, so the pixmaps are rebuilt only when it changes.
    if (shownBackground_ != settings.backgroundColor) {
        shownBackground_ = settings.backgroundColor;
        swatch_->setPixmap(vfxSwatch(vfxColor(settings.backgroundColor), 16));
        backgroundColor_->setIcon(vfxSwatch(vfxColor(settings.backgroundColor), 12));
    }
    // Qt ignores unchecking the checked button of an exclusive group. The old shape therefore goes
    // out when the loop checks the new one, whichever of the two comes first.
    for (std::size_t index = 0; index < shapes_.size(); ++index) {
        shapes_[index]->setChecked(RemoteVFXPresentation::allShapes[index] == settings.markerShape);
    }
    if (shownMarkerColor_ != settings.markerColor) {
        shownMarkerColor_ = settings.markerColor;
        markerColor_->setIcon(vfxSwatch(vfxColor(settings.markerColor), 12));
    }
    // Only the colour button follows the markers switch. The shape buttons and the size slider
    // stay usable with markers off.
    markerColor_->setEnabled(settings.markersEnabled);
    showSize();
    refreshing_ = false;
}

// Runs when the plate itself or a parent of it is hidden. Collapsing it hides only the body and
// does not lead here, so a waiting size is not affected by that.
void RemoteVFXControls::hideEvent(QHideEvent* event) {
    sizeCoalescer_->disappeared();
    QWidget::hideEvent(event);
}

}  // namespace vesk
