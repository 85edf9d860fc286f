/*
 * Shows one device as a tile: a header with name, chip and stop button, the stream picture or a
 * placeholder in its stead, a row of actions and a caption. New inputs and session state changes
 * meet in applyWhenSeen, which either runs apply at once or, for a tile out of view, marks it
 * behind until bringUpToDate. Since apply compares a fresh presentation with the one recorded in
 * applied_, a change touches the widgets it concerns. A layout generation counter tells
 * heightForWidth when its remembered height is out of date. The placeholder view paints its own
 * box and keeps its labels inside it.
 */
#include "RemoteSurfaceKit/Monitor/RemoteConfidenceTile.hpp"

#include "RemoteSurfaceKit/Monitor/RemoteMonitorHeaderChip.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteBlackScreenBadge.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteDeviceDot.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDeviceLivenessText.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// Also sets, in paintEvent, how far from the corners a repaint must stay to do without the
// outline.
constexpr double tileCornerRadius = 12;
constexpr double placeholderCornerRadius = 8;
constexpr double placeholderAspectRatio = 0.46153846153846156;

}  // namespace

// Makes the child widgets once and leaves their device texts and visibility to the first apply,
// because no peer is known yet.
RemoteConfidenceTile::RemoteConfidenceTile(RemoteAnnouncer* announcer, QWidget* parent)
    : QWidget(parent), announcer_(announcer) {
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    // fitChip repeats these numbers: 10 px of margin on each side, the 7 px dot, the 5 px name
    // gap, the 6 px header spacing and the extra 4 px before the chip. A change here needs the
    // same change there, or the chip is fitted to the wrong width.
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* nameGroup = new QHBoxLayout;
    nameGroup->setSpacing(5);
    statusDot_ = new RemoteDeviceDot(7, RemoteDeviceDot::Rim::onLightScheme, this);
    nameGroup->addWidget(statusDot_, 0, Qt::AlignVCenter);
    name_ = new RemoteElidedLabel(Qt::ElideMiddle, this);
    name_->setFont(remoteFont(RemoteTextStyle::callout, QFont::DemiBold));
    // The stretch gives spare header width to the name, which keeps the chip and the stop button
    // at the right edge.
    nameGroup->addWidget(name_, 1);
    header->addLayout(nameGroup, 1);
    header->addSpacing(4);
    chip_ = new RemoteMonitorHeaderChip(this);
    header->addWidget(chip_, 0, Qt::AlignVCenter);
    stopButton_ = new QToolButton(this);
    stopButton_->setIcon(RemoteSymbolIcons::icon("stop.fill", remoteForegroundColor(RemoteForeground::primary)));
    stopButton_->setIconSize(QSize(12, 12));
    stopButton_->setToolTip(remoteQString(RemoteMonitorTilePresentation::stopTitle));
    stopButton_->setFixedSize(26, 22);
    // A click does nothing while the inputs carry no stop action.
    connect(stopButton_, &QToolButton::clicked, this, [this] {
        if (inputs_.stopStream) inputs_.stopStream();
    });
    header->addWidget(stopButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    badge_ = new RemoteBlackScreenBadge(this);
    column->addWidget(badge_, 0, Qt::AlignLeft);
    liveness_ = remotePlainLabel(this);
    liveness_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption2));
    column->addWidget(liveness_, 0, Qt::AlignLeft);

    // The picture and the placeholder follow each other in the column, and apply shows one of them
    // at a time.
    monitor_ = new RemoteStreamMonitor(announcer_, this);
    column->addWidget(monitor_);
    placeholder_ = new RemoteMonitorPlaceholderView(this);
    column->addWidget(placeholder_);

    // Both buttons sit in a widget of their own so that the row can be hidden as a whole: the
    // column then gives it neither height nor spacing. The stretches on both sides centre
    // whichever buttons show.
    actions_ = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    actionRow->addStretch();
    inspectButton_ = new QPushButton(QStringLiteral("Inspect"), actions_);
    inspectButton_->setFlat(true);
    inspectButton_->setIcon(RemoteSymbolIcons::icon("eye", remoteAccentColor()));
    inspectButton_->setFont(remoteFont(RemoteTextStyle::callout));
    setRemoteTextColor(inspectButton_, RemoteColorRole::accentText);
    inspectButton_->setCursor(Qt::PointingHandCursor);
    connect(inspectButton_, &QPushButton::clicked, this, [this] {
        if (inputs_.focus) inputs_.focus();
    });
    actionRow->addWidget(inspectButton_);
    retryButton_ = new QPushButton(remoteQString(RemoteMonitorTilePresentation::retryTitle), actions_);
    retryButton_->setIcon(RemoteSymbolIcons::icon("play.fill", Qt::white));
    retryButton_->setFont(remoteFont(RemoteTextStyle::callout));
    // Its style sheet comes when it first shows (see apply): a sheet of its own is most of the cost of a
    // button, and a tile makes it for a stream that may never fail.
    retryButton_->hide();
    connect(retryButton_, &QPushButton::clicked, this, [this] {
        if (inputs_.startStream) inputs_.startStream();
    });
    actionRow->addWidget(retryButton_);
    actionRow->addStretch();
    column->addWidget(actions_);

    caption_ = new RemoteElidedLabel(Qt::ElideRight, this);
    caption_->setFont(remoteFont(RemoteTextStyle::caption2));
    setRemoteTextColor(caption_, RemoteColorRole::secondaryText);
    column->addWidget(caption_);
}

RemoteConfidenceTile::~RemoteConfidenceTile() = default;

// Takes the new values, moves the state subscription to the new session if there is one, and asks
// for an apply when a compared value changed.
void RemoteConfidenceTile::setInputs(Inputs inputs) {
    // Compared by pointer, and before the move below, which overwrites the old inputs that both
    // comparisons read.
    const bool newSession = inputs.session != inputs_.session;
    // The pane hands every tile its inputs again at each change of the model:
    // with two hundred tiles, redoing the ones whose values did not change
    // held the window whenever streams started. The actions are read from
    // the inputs when they run, so taking the new ones is enough.
    const bool sameValues = applied_.has_value() && !newSession && inputs.peer == inputs_.peer &&
                            inputs.displayName == inputs_.displayName && inputs.isFocused == inputs_.isFocused &&
                            inputs.touchEnabled == inputs_.touchEnabled;
    inputs_ = std::move(inputs);
    if (newSession) {
        // Cleared before subscribing again, so a null session leaves the tile listening to nothing
        // and the old session's changes no longer reach it.
        sessionState_ = {};
        if (inputs_.session) {
            sessionState_ =
                inputs_.session->subscribeToState([this](const RemoteStreamSession::State&) { applyWhenSeen(); });
        }
        // Out of view the picture takes the new session at once, which lets go
        // of the old one and tells the new one it is not seen; it shows it later.
        if (offScreen_ && applied_) monitor_->setSession(inputs_.session);
    }
    // A new session counts as a change even when the peer, name, focus and touch setting are
    // equal, and so does the first call, while applied_ is still empty.
    if (sameValues) return;
    applyWhenSeen();
}

// Both setInputs and the session's state callback come through here, so the rule for waiting is
// kept in one place.
void RemoteConfidenceTile::applyWhenSeen() {
    // Two hundred streams starting change every tile's state three times
    // over in a few turns: the tiles nobody sees wait, and catch up once.
    // A tile never applied has no size yet and applies at once.
    if (!offScreen_ || !applied_) {
        apply();
        return;
    }
    fallBehind();
}

// Reports once for each time the tile falls behind: ten state changes out of view make one
// callback, because behind_ stays set until apply clears it. The flag is set before the callback,
// so a callback that calls bringUpToDate straight away finds it and the apply runs.
void RemoteConfidenceTile::fallBehind() {
    if (behind_) return;
    behind_ = true;
    if (onFallenBehind_) onFallenBehind_();
}

// A repeated value returns at once, so the caller may tell each tile its state again after any
// scroll. The picture learns of the change before the catch-up, which therefore runs with both in
// the same state.
void RemoteConfidenceTile::setOffScreen(bool offScreen) {
    if (offScreen == offScreen_) return;
    offScreen_ = offScreen;
    monitor_->setOffScreen(offScreen);
    if (!offScreen_) bringUpToDate();
}

// Does not look at offScreen_, so a tile can also be caught up while it is still out of view. The
// picture is asked regardless, as it may have work waiting when the tile itself has none.
void RemoteConfidenceTile::bringUpToDate() {
    monitor_->bringUpToDate();
    if (behind_) apply();
}

// Builds the presentation from the inputs and the session's current state, where no session counts
// as stopped, and passes on the differences from the last apply. Applied_ must keep the old values
// until the last line, since the comparisons on the way read them.
void RemoteConfidenceTile::apply() {
    using Presentation = RemoteMonitorTilePresentation;
    // Cleared first, so a change that arrives during this apply and marks the tile again is not
    // lost.
    behind_ = false;
    ++layoutGeneration_;
    const RemotePeer& peer = inputs_.peer;
    const RemoteStreamSessionState state =
        inputs_.session ? inputs_.session->state().value() : RemoteStreamSessionState::stopped();
    presentation_ = Presentation::make(peer, state, inputs_.isFocused, inputs_.displayName);
    const Presentation& shown = presentation_;
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // Each widget is set again only when what it shows was made from changed:
    // a GO moves every device's caption, and redoing whole tiles two hundred
    // times held the window.
    const bool fresh = !applied_;
    // Stands in for the earlier presentation on the first apply, when applied_ is empty and there
    // is nothing to refer to.
    const Presentation blank;
    const Presentation& previous = fresh ? blank : applied_->presentation;
    // Takes a pointer to a member: differs(&Presentation::caption) is true on the first apply, and
    // afterwards when the two captions are unequal.
    const auto differs = [&](auto Presentation::*field) { return fresh || previous.*field != shown.*field; };
    const bool idChanged = fresh || applied_->peerID != peer.id;
    const bool nameChanged = fresh || applied_->displayName != inputs_.displayName;
    const bool schemeChanged = fresh || applied_->scheme != scheme;

    // The tint is made from the id and the colour scheme alone, so a change of stream state leaves
    // it as it is.
    if (idChanged || schemeChanged) statusDot_->setColor(deviceTintColor(peer.id, scheme));
    if (differs(&Presentation::statusDotAccessibilityLabel)) {
        statusDot_->setAccessibleName(remoteQString(shown.statusDotAccessibilityLabel));
    }
    if (nameChanged) name_->setFullText(remoteQString(inputs_.displayName));

    // The result is used again near the end, where a changed chip has to be fitted to the header.
    // A new colour scheme also sets the content again, because the colours are handed over as
    // finished values.
    const bool chipChanged = differs(&Presentation::chip) || differs(&Presentation::chipAccessibilityLabel);
    if (chipChanged || schemeChanged) {
        switch (shown.chip) {
            // The chip keeps its old text here and is hidden below.
            case Presentation::Chip::none:
                break;
            case Presentation::Chip::streaming:
                chip_->setContent(remoteQString(Presentation::streamingChipText),
                                  remoteSystemColor(RemoteSystemColor::green), std::string("video.fill"));
                break;
            case Presentation::Chip::inspecting:
                chip_->setContent(remoteQString(Presentation::inspectingChipText), remoteAccentColor());
                break;
        }
        chip_->setAccessibleName(remoteQString(shown.chipAccessibilityLabel));
        chip_->setVisible(shown.chip != Presentation::Chip::none);
    }
    // Only a change to another visible kind fades: streaming to inspecting does, inspecting to
    // none just hides the chip, and a new accessibility label alone does nothing here.
    if (shown.chip != previous.chip && shown.chip != Presentation::Chip::none && !RemoteReduceMotion::isOn()) {
        // The header's change fades in over the spring's 0.2 s.
        auto* effect = new QGraphicsOpacityEffect(chip_);
        // The chip owns the effect, and setting a new one deletes the one before. A second change
        // within the 200 ms therefore starts again from transparent.
        chip_->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", chip_);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // Without its effect the chip is painted directly again instead of through an intermediate
        // picture.
        connect(fade, &QPropertyAnimation::finished, chip_, [chip = chip_] { chip->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // The names carry the device id, so they change only with it. Stop and retry share one name,
    // so a search by name must also look at which of them is visible.
    if (idChanged) {
        const QString liveToggle = remoteAXID(RemoteAXID::Monitor::tileLiveToggle, peer.id);
        stopButton_->setObjectName(liveToggle);
        retryButton_->setObjectName(liveToggle);
        badge_->setObjectName(remoteAXID(RemoteAXID::Monitor::tileBlackScreen, peer.id));
        inspectButton_->setObjectName(remoteAXID(RemoteAXID::Monitor::tileFocus, peer.id));
    }
    if (differs(&Presentation::showsStopButton)) stopButton_->setVisible(shown.showsStopButton);
    if (differs(&Presentation::showsBlackScreenBadge)) badge_->setVisible(shown.showsBlackScreenBadge);

    // An empty overlayPeer_ differs from any peer, so the overlay is made anew after a
    // placeholder. The whole peer is compared, because the overlay is built from it.
    const bool overlayStale = inputs_.monitorOverlay && overlayPeer_ != peer;
    // The order matters: on the first apply differs is already true and stops the evaluation
    // before applied_, still empty, is dereferenced. Two session pointers share an owner when
    // neither orders before the other, a test that does not need the earlier session to be alive.
    if (differs(&Presentation::placeholder) || idChanged || nameChanged || overlayStale ||
        applied_->session.owner_before(inputs_.session) || inputs_.session.owner_before(applied_->session) ||
        applied_->touchEnabled != inputs_.touchEnabled) {
        if (shown.placeholder) {
            placeholder_->setPlaceholder(*shown.placeholder);
            // The picture lets go of its session and overlay while the placeholder stands in, and
            // resetting overlayPeer_ makes the next stream ask for an overlay again.
            monitor_->setSession(nullptr);
            monitor_->setExtensionOverlay(nullptr);
            overlayPeer_.reset();
        } else {
            monitor_->setSession(inputs_.session);
            RemoteStreamMonitor::Inputs monitorInputs;
            monitorInputs.touchEnabled = inputs_.touchEnabled;
            // Through the tile's current inputs, which may be newer than this apply.
            monitorInputs.sendTouch = [this](const WireGesture& gesture) {
                if (inputs_.sendTouch) inputs_.sendTouch(gesture);
            };
            monitorInputs.startStream = [this] {
                if (inputs_.startStream) inputs_.startStream();
            };
            // Inputs without this check allow capture; with one, it is asked each time rather than
            // remembered.
            monitorInputs.canCaptureTouch = [this] { return !inputs_.canCaptureTouch || inputs_.canCaptureTouch(); };
            monitorInputs.rowID = peer.id;
            monitorInputs.displayName = inputs_.displayName;
            monitor_->setInputs(std::move(monitorInputs));
            // A change of session or touch setting alone keeps the overlay already in place.
            if (overlayStale) {
                overlayPeer_ = peer;
                monitor_->setExtensionOverlay(inputs_.monitorOverlay(peer));
            }
        }
        monitor_->setVisible(!shown.placeholder);
        placeholder_->setVisible(shown.placeholder.has_value());
    }

    if (differs(&Presentation::showsInspect)) inspectButton_->setVisible(shown.showsInspect);
    if (differs(&Presentation::inspectAccessibilityLabel)) {
        setRemotePlainToolTip(inspectButton_, remoteQString(shown.inspectAccessibilityLabel));
        inspectButton_->setAccessibleName(remoteQString(shown.inspectAccessibilityLabel));
    }
    if (differs(&Presentation::stopAccessibilityLabel)) {
        stopButton_->setAccessibleName(remoteQString(shown.stopAccessibilityLabel));
    }
    if (differs(&Presentation::retryAccessibilityLabel)) {
        retryButton_->setAccessibleName(remoteQString(shown.retryAccessibilityLabel));
    }
    if (differs(&Presentation::showsRetry)) {
        if (shown.showsRetry) setRemoteStyleSheet(retryButton_, RemoteStyleSheets::prominentButton());
        retryButton_->setVisible(shown.showsRetry);
    }
    // Follows the two buttons, so the row leaves no gap in the column when neither shows.
    if (differs(&Presentation::showsInspect) || differs(&Presentation::showsRetry)) {
        actions_->setVisible(shown.showsInspect || shown.showsRetry);
    }

    if (differs(&Presentation::caption)) {
        caption_->setFullText(remoteQString(shown.caption));
        setRemotePlainToolTip(caption_, remoteQString(shown.caption));
    }
    if (nameChanged) setAccessibleName(remoteQString(inputs_.displayName));

    // Comes after the texts and the stop button are set, because fitChip measures them. A change
    // of width is handled by resizeEvent instead.
    if (nameChanged || chipChanged || differs(&Presentation::showsStopButton)) fitChip();
    if (inputs_.now) {
        updateLiveness(inputs_.now());
    } else {
        // Without a clock there is no age to show. Forgetting what was shown makes the next
        // updateLiveness set the line again, even if its text is the same.
        liveness_->hide();
        livenessShown_.reset();
    }
    const bool focusChanged = fresh || applied_->isFocused != inputs_.isFocused;
    // A new presentation can change the height, so the parent layout is told. Focus or colour
    // scheme on its own only needs a repaint.
    if (fresh || shown != previous) updateGeometry();
    if (fresh || shown != previous || focusChanged || schemeChanged) update();
    // Also after: a height measured while the values were being set is not kept.
    ++layoutGeneration_;
    // Must stay last: previous refers into applied_, so replacing it earlier would turn the
    // comparisons above into new against new.
    applied_ =
        Applied{shown, peer.id, inputs_.displayName, inputs_.isFocused, inputs_.touchEnabled, inputs_.session, scheme};
}

// Works out what the header leaves for the chip. At a width of 180 with a name of 70 and the stop
// button showing, that is 160 - 12 - 70 - 4 - 6 - 32 = 36, so a chip whose full width is 60 turns
// compact; with the button hidden it is 68 and the chip stays full.
void RemoteConfidenceTile::fitChip() {
    constexpr int dotAndGap = 7 + 5;
    constexpr int headerSpacing = 6;
    const int available = width() - 20;
    const int name = name_->sizeHint().width();
    // Reads isHidden, which follows apply's setVisible. In a tile not yet on screen isVisible
    // would be false even for a button that is going to show.
    const int stop = stopButton_->isHidden() ? 0 : stopButton_->width() + headerSpacing;
    // Goes negative when the name is longer than the header; the chip's minimum width then serves
    // as the bound below.
    const int room = available - dotAndGap - name - 4 - headerSpacing - stop;
    chip_->setCompact(room < chip_->fullWidth());
    // The name keeps its width before the chip: it takes what it needs of the
    // header first, and the chip gets the rest, cut if it must be. (Bounding
    // the chip rather than holding the name open keeps the tile's own minimum
    // free of the name's length.)
    chip_->setMaximumWidth(std::max(chip_->minimumSizeHint().width(), room));
}

void RemoteConfidenceTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitChip();
}

// Runs for tiles out of view as well: the line is brought up to date here without waiting for an
// apply.
void RemoteConfidenceTile::livenessTick(Date now) {
    updateLiveness(now);
    monitor_->livenessTick();
}

// Hides the line when there is no liveness reader or it has no answer for this device. Otherwise
// the line shows the caption for the state, in the secondary colour while live and in red for the
// other states.
void RemoteConfidenceTile::updateLiveness(Date now) {
    std::optional<std::string> text;
    bool live = false;
    if (inputs_.liveness) {
        if (const std::optional<RemoteDeviceLiveness> liveness = inputs_.liveness(now)) {
            text = RemoteDeviceLivenessText::captionText(liveness->state);
            live = std::holds_alternative<RemoteDeviceLiveness::Live>(liveness->state);
        }
    }
    // The shared tick reads every tile each second: only a line that changed is set again.
    LivenessShown shown{std::move(text), live, remoteColorScheme(this)};
    // An empty livenessShown_ equals nothing, so the first call sets the line. The scheme is part
    // of the comparison because the text colour depends on it.
    if (livenessShown_ == shown) return;
    livenessShown_ = std::move(shown);
    liveness_->setVisible(livenessShown_->text.has_value());
    // The hidden label keeps its old text, which is why livenessText checks whether it is hidden
    // first.
    if (!livenessShown_->text) return;
    liveness_->setText(remoteQString(*livenessShown_->text));
    setRemoteTextColor(liveness_, live ? remoteForegroundColor(RemoteForeground::secondary)
                                       : remoteSystemColor(RemoteSystemColor::red));
}

QString RemoteConfidenceTile::livenessText() const {
    return liveness_->isHidden() ? QString() : liveness_->text();
}

QString RemoteConfidenceTile::captionText() const {
    return caption_->fullText();
}

// Qt posts this event when a child's size or visibility changes, so it also covers changes made
// outside apply, such as the liveness line appearing on a tick. Being posted, it arrives later,
// which is why apply moves the counter itself.
bool RemoteConfidenceTile::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) ++layoutGeneration_;
    return QWidget::event(event);
}

// Remembers one measurement, valid for one width and one generation. If 180 gave 420, asking for
// 180 again returns 420; asking for 200, or asking after the counter moved, measures the layout
// again and replaces it.
int RemoteConfidenceTile::heightForWidth(int width) const {
    // The grid measures every tile whenever one of them may have changed:
    // the others answer from memory.
    if (measured_ && measured_->width == width && measured_->generation == layoutGeneration_) {
        return measured_->height;
    }
    const int height = layout() ? layout()->totalHeightForWidth(width) : QWidget::heightForWidth(width);
    measured_ = Measured{width, layoutGeneration_, height};
    return height;
}

void RemoteConfidenceTile::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // Each new picture repaints the tile under it, well inside the frame:
    // there the frame is its fill alone, and stroking the whole rounded
    // outline for it, ten times a second per tile, was most of the painting.
    const int corner = static_cast<int>(std::ceil(tileCornerRadius));
    // The two rectangles form a cross that leaves out the 12 px corners and a 2 px edge, wider
    // than the thickest stroke of 1.5. In a tile of 180 by 400, a repaint within x 2 to 177 and y
    // 12 to 387 takes the short way.
    const QRect dirty = event->rect();
    if (rect().adjusted(2, corner, -2, -corner).contains(dirty) ||
        rect().adjusted(corner, 2, -corner, -2).contains(dirty)) {
        painter.fillRect(dirty, remoteControlBackgroundColor(scheme));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = inputs_.isFocused ? 1.5 : 1.0;
    // The pen is centred on the path, so the path moves in by half the stroke, 0.75 px when
    // focused, to keep the outline from being cut at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setBrush(remoteControlBackgroundColor(scheme));
    painter.setPen(QPen(inputs_.isFocused
                            ? remoteAccentColor(scheme)
                            : remoteWithOpacity(remoteForegroundColor(RemoteForeground::secondary, scheme), 0.28),
                        stroke));
    painter.drawRoundedRect(frame, tileCornerRadius, tileCornerRadius);
}

RemoteMonitorPlaceholderView::RemoteMonitorPlaceholderView(QWidget* parent) : QWidget(parent) {
    // This view has no layout of its own, as the column belongs to stack_. The flag is therefore
    // what makes the tile's layout ask for heightForWidth.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Placed by hand in resizeEvent so that the texts stay within the painted box. The stretches
    // at both ends of its column centre them vertically.
    stack_ = new QWidget(this);
    auto* column = new QVBoxLayout(stack_);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);
    column->addStretch();
    symbol_ = new QLabel(stack_);
    symbol_->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol_);
    // Titles, reasons and beat names may come from the phone: each wraps, and
    // the beat line, which only names the beat, stops at two lines.
    title_ = new RemoteWrappedLabel(stack_);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title_->setFont(remoteFont(RemoteTextStyle::callout, QFont::DemiBold));
    column->addWidget(title_);
    description_ = new RemoteWrappedLabel(stack_);
    description_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    description_->setFont(remoteFont(RemoteTextStyle::caption2));
    setRemoteTextColor(description_, RemoteColorRole::secondaryText);
    column->addWidget(description_);
    beatLine_ = new RemoteWrappedLabel(stack_);
    beatLine_->setObjectName(remoteAXID(RemoteAXID::Monitor::placeholderBeat));
    beatLine_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    beatLine_->setMaximumLineCount(2);
    beatLine_->setFont(remoteFont(RemoteTextStyle::callout, QFont::Medium));
    beatLine_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(beatLine_);
    column->addStretch();
}

void RemoteMonitorPlaceholderView::setPlaceholder(const RemoteMonitorTilePresentation::Placeholder& placeholder) {
    // The title check lets the first placeholder through even if it equals the default value that
    // placeholder_ starts with.
    if (placeholder == placeholder_ && !title_->text().isEmpty()) return;
    placeholder_ = placeholder;
    // Drawn at the screen's pixel ratio of this moment and kept until a different placeholder
    // arrives.
    symbol_->setPixmap(RemoteSymbolIcons::pixmap(placeholder.symbol, remoteForegroundColor(RemoteForeground::secondary),
                                                 24, devicePixelRatioF()));
    title_->setText(remoteQString(placeholder.title));
    description_->setText(remoteQString(placeholder.description));
    beatLine_->setText(placeholder.beatLine ? remoteQString(*placeholder.beatLine) : QString());
    // A hidden beat line takes no room, so the symbol, title and description are centred without
    // it.
    beatLine_->setVisible(placeholder.beatLine.has_value());
    // Joins the parts into one name for screen readers: a title A, description B and beat C become
    // "A, B, C", and without a beat it ends after B.
    QString spoken = remoteQString(placeholder.title) + QStringLiteral(", ") + remoteQString(placeholder.description);
    if (placeholder.beatLine) spoken += QStringLiteral(", ") + remoteQString(*placeholder.beatLine);
    setAccessibleName(spoken);
}

// Uses the same picture size as boxRect, so the height asked for is the one the box needs.
int RemoteMonitorPlaceholderView::heightForWidth(int width) const {
    return static_cast<int>(std::lround(RemoteMonitorSizing::pictureSize(width, placeholderAspectRatio).height));
}

QSize RemoteMonitorPlaceholderView::sizeHint() const {
    return {240, heightForWidth(240)};
}

// The box is centred, and its height is held to the widget's own when the layout gives less than
// the picture size. Painting and the placing of the labels both use it, which keeps them in step.
QRect RemoteMonitorPlaceholderView::boxRect() const {
    const RemoteMonitorSizing::PictureSize size = RemoteMonitorSizing::pictureSize(width(), placeholderAspectRatio);
    QRect box(0, 0, static_cast<int>(size.width), std::min(height(), static_cast<int>(size.height)));
    box.moveCenter(rect().center());
    return box;
}

void RemoteMonitorPlaceholderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stack_->setGeometry(boxRect());
}

void RemoteMonitorPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RemoteColorScheme scheme = remoteColorScheme(this);
    // Half a pixel in on each side puts the 1 px pen on whole pixels, so the outline is crisp and
    // stays inside the box.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(scheme == RemoteColorScheme::dark ? remoteWhiteLevel(0.12) : remoteTextBackgroundColor(scheme));
    painter.setPen(QPen(remoteWithOpacity(remoteForegroundColor(RemoteForeground::secondary, scheme), 0.3), 1));
    painter.drawRoundedRect(box, placeholderCornerRadius, placeholderCornerRadius);
}

}  // namespace vesk
