#include "RemoteSurfaceKit/Dock/RemoteFocusedMediaTransport.hpp"

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandScopePresentation.hpp"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk {

namespace {

constexpr int panelPadding = 9;
constexpr int statusDotSide = 7;
constexpr int percentWidth = 38;

QFrame* roundedPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    const QColor fill = remoteForegroundColor(RemoteForeground::quaternary, remoteColorScheme(parent));
    panel->setStyleSheet(RemoteStyleSheets::roundedFrame(fill, 8));
    return panel;
}

// A symbol and a text side by side, as one label reads them.
QWidget* symbolLabel(std::string_view symbol, const QString& title, QLabel*& textLabel, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(row);
    const QFont font = remoteFont(RemoteTextStyle::caption, QFont::DemiBold);
    const int side = QFontMetrics(font).height();
    icon->setPixmap(
        RemoteSymbolIcons::pixmap(symbol, remoteForegroundColor(RemoteForeground::primary, remoteColorScheme(parent)),
                                  side, parent->devicePixelRatioF()));
    layout->addWidget(icon);
    textLabel = remotePlainLabel(title, row);
    textLabel->setFont(font);
    layout->addWidget(textLabel);
    return row;
}

QLabel* secondaryCaption2(QWidget* parent) {
    auto* label = remotePlainLabel(parent);
    label->setFont(remoteFont(RemoteTextStyle::caption2));
    setRemoteTextColor(label, remoteForegroundColor(RemoteForeground::secondary, remoteColorScheme(parent)));
    return label;
}

}  // namespace

RemoteFocusedMediaTransport::RemoteFocusedMediaTransport(RemoteSurfaceControlling& controller, RemotePeer peer,
                                                         std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent), controller_(controller), peer_(std::move(peer)), scheduler_(std::move(scheduler)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildViewingNote();
    buildRoutePanel();
    layout->addWidget(viewingNote_);
    layout->addWidget(routePanel_);
    refresh();
}

RemoteFocusedMediaTransport::~RemoteFocusedMediaTransport() {
    cancelDrag();
}

void RemoteFocusedMediaTransport::buildViewingNote() {
    viewingNote_ = roundedPanel(this);
    auto* row = new QHBoxLayout(viewingNote_);
    row->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    row->setSpacing(8);
    QLabel* title = nullptr;
    row->addWidget(symbolLabel("map", QStringLiteral("Viewing map"), title, viewingNote_));
    row->addStretch(1);
    viewingReadout_ = secondaryCaption2(viewingNote_);
    row->addWidget(viewingReadout_);
    viewingNote_->setAccessibleName(QStringLiteral("Viewing map"));
    viewingNote_->hide();
}

void RemoteFocusedMediaTransport::buildRoutePanel() {
    routePanel_ = roundedPanel(this);
    auto* column = new QVBoxLayout(routePanel_);
    column->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    column->setSpacing(7);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    statusDot_ = new QWidget(routePanel_);
    statusDot_->setFixedSize(statusDotSide, statusDotSide);
    titleRow->addWidget(statusDot_);
    titleRow->addWidget(symbolLabel("location.north.line", QString(), routeTitle_, routePanel_));
    titleRow->addStretch(1);
    routeReadout_ = secondaryCaption2(routePanel_);
    titleRow->addWidget(routeReadout_);
    column->addLayout(titleRow);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    resume_ = new RemoteBarButton("play.fill", QStringLiteral("Resume route"),
                                  remoteAXID(RemoteAXID::Dock::routeResume), std::nullopt, routePanel_);
    pause_ = new RemoteBarButton("pause.fill", QStringLiteral("Pause route"), remoteAXID(RemoteAXID::Dock::routePause),
                                 std::nullopt, routePanel_);
    connect(resume_, &QAbstractButton::clicked, this,
            [this] { controller_.performMediaIntent(OperatorIntent::mapsResume()); });
    connect(pause_, &QAbstractButton::clicked, this,
            [this] { controller_.performMediaIntent(OperatorIntent::mapsPause()); });
    controls->addWidget(resume_);
    controls->addWidget(pause_);

    speed_ = new QToolButton(routePanel_);
    speed_->setObjectName(remoteAXID(RemoteAXID::Dock::routeSpeed));
    speed_->setAutoRaise(true);
    speed_->setPopupMode(QToolButton::InstantPopup);
    speed_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    speed_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption));
    speed_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    speedMenu_ = new QMenu(speed_);
    speed_->setMenu(speedMenu_);
    controls->addWidget(speed_);

    progress_ = new QSlider(Qt::Horizontal, routePanel_);
    progress_->setObjectName(remoteAXID(RemoteAXID::Dock::routeProgress));
    progress_->setRange(0, sliderSteps);
    progress_->setSingleStep(sliderSteps / 100);
    progress_->setPageStep(sliderSteps / 10);
    progress_->setAccessibleName(QStringLiteral("Route progress"));
    connect(progress_, &QSlider::sliderPressed, this, &RemoteFocusedMediaTransport::beginDrag);
    connect(progress_, &QSlider::sliderMoved, this,
            [this](int position) { dragTo(static_cast<double>(position) / sliderSteps); });
    connect(progress_, &QSlider::sliderReleased, this, &RemoteFocusedMediaTransport::endDrag);
    connect(progress_, &QSlider::actionTriggered, this, [this](int action) {
        // Dragging the handle arrives as sliderMoved; every other action is one step.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
        stepTo(static_cast<double>(progress_->sliderPosition()) / sliderSteps);
    });
    controls->addWidget(progress_, 1);

    percent_ = secondaryCaption2(routePanel_);
    percent_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption2));
    percent_->setFixedWidth(percentWidth);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls->addWidget(percent_);
    column->addLayout(controls);

    commandLine_ = remotePlainLabel(routePanel_);
    commandLine_->setFont(remoteFont(RemoteTextStyle::caption2, QFont::Medium));
    column->addWidget(commandLine_);
    routePanel_->hide();
}

void RemoteFocusedMediaTransport::setPeer(RemotePeer peer) {
    if (peer.id != peer_.id) return;
    const SharedOptional<WireState> previous = peer_.state;
    peer_ = std::move(peer);
    followReport(previous, peer_);
    refresh();
}

void RemoteFocusedMediaTransport::followReport(const SharedOptional<WireState>& previous, const RemotePeer& next) {
    if (!mapReleased_) return;
    const auto revision = [](const SharedOptional<WireState>& state) {
        return state ? state->timelineRevision : std::nullopt;
    };
    const auto step = [](const SharedOptional<WireState>& state) { return state ? state->step : std::nullopt; };
    const auto progressOf = [](const SharedOptional<WireState>& state) -> std::optional<double> {
        if (!state || !state->maps) return std::nullopt;
        return state->maps->progress;
    };
    if (revision(previous) != revision(next.state) || step(previous) != step(next.state)) {
        mapReleased_.reset();
        return;
    }
    const std::optional<double> reported = progressOf(next.state);
    if (reported != progressOf(previous) && reported &&
        std::fabs(*reported - mapReleased_->value) <= catchUpTolerance) {
        mapReleased_.reset();
    }
}

double RemoteFocusedMediaTransport::shownProgress() const {
    if (mapDraft_) return *mapDraft_;
    if (mapReleased_) return mapReleased_->value;
    if (const auto* navigation = std::get_if<RemoteFocusedTransport::MapsNavigation>(&transport_.value)) {
        return navigation->telemetry.progress;
    }
    return 0;
}

std::optional<double> RemoteFocusedMediaTransport::releasedValue() const {
    if (!mapReleased_) return std::nullopt;
    return mapReleased_->value;
}

QString RemoteFocusedMediaTransport::percentText(double progress) {
    const double percent = std::isfinite(progress) ? progress * 100 : 0;
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

QString RemoteFocusedMediaTransport::targetPhrase() const {
    if (controller_.targetsSelectedDeviceOnly()) {
        return QStringLiteral("on ") + remoteQString(controller_.displayName(peer_));
    }
    return QStringLiteral("on checked devices");
}

void RemoteFocusedMediaTransport::refresh() {
    const RemoteFocusedTransport transport = RemoteFocusedTransport::make(peer_.state.toOptional());
    const bool wasNavigating = std::holds_alternative<RemoteFocusedTransport::MapsNavigation>(transport_.value);
    transport_ = transport;
    const auto* navigation = std::get_if<RemoteFocusedTransport::MapsNavigation>(&transport_.value);
    // The route panel going away is the slider going away: an open drag is abandoned.
    if (wasNavigating && !navigation) cancelDrag();

    const std::string name = controller_.displayName(peer_);
    const RemoteTransportTargetDisclosure disclosure = RemoteTransportTargetDisclosure::make(
        name, peer_.id, controller_.controlledIDs().value(), controller_.targetsSelectedDeviceOnly());
    const bool viewing = std::holds_alternative<RemoteFocusedTransport::MapsViewing>(transport_.value);
    viewingNote_->setVisible(viewing);
    routePanel_->setVisible(navigation != nullptr);
    setVisible(viewing || navigation);
    if (viewing) {
        viewingReadout_->setText(remoteQString(disclosure.readoutLabel));
        viewingNote_->setAccessibleName(QStringLiteral("Viewing map, ") + remoteQString(disclosure.readoutLabel));
    }
    if (!navigation) return;

    const bool haveTargets = controller_.mediaCommandsHaveTargets();
    routeReadout_->setText(remoteQString(disclosure.readoutLabel));
    commandLine_->setText(remoteQString(disclosure.commandLabel));
    const RemoteColorScheme scheme = remoteColorScheme(this);
    setRemoteTextColor(commandLine_, disclosure.focusedPhoneReceivesCommands
                                         ? remoteForegroundColor(RemoteForeground::secondary, scheme)
                                         : remoteSystemColor(RemoteSystemColor::orange, scheme));
    showRoute(navigation->telemetry, haveTargets);
}

void RemoteFocusedMediaTransport::showRoute(const WireMapsTelemetry& telemetry, bool haveTargets) {
    const RemoteColorScheme scheme = remoteColorScheme(this);
    routeTitle_->setText(telemetry.isPaused ? QStringLiteral("Route paused") : QStringLiteral("Route navigating"));
    const QColor dot =
        remoteSystemColor(telemetry.isPaused ? RemoteSystemColor::yellow : RemoteSystemColor::green, scheme);
    statusDot_->setStyleSheet(RemoteStyleSheets::dot(dot, statusDotSide / 2));

    const QString phrase = targetPhrase();
    for (RemoteBarButton* button : {resume_, pause_}) {
        const QString title = button == resume_ ? QStringLiteral("Resume route") : QStringLiteral("Pause route");
        setRemotePlainToolTip(button, title + QLatin1Char(' ') + phrase);
        button->setAccessibleName(title + QLatin1Char(' ') + phrase);
        button->setEnabled(haveTargets);
    }

    rebuildSpeedMenu(RemoteRouteSpeed::make(telemetry.speed));
    speed_->setEnabled(haveTargets);
    setRemotePlainToolTip(
        speed_, QStringLiteral("Route speed ") + phrase + QStringLiteral(", as a percentage of the authored pace"));
    speed_->setAccessibleName(QStringLiteral("Route speed ") + phrase);

    progress_->setEnabled(haveTargets);
    const double shown = shownProgress();
    if (!dragging_) {
        const QSignalBlocker quiet(progress_);
        progress_->setValue(static_cast<int>(std::lround(std::clamp(shown, 0.0, 1.0) * sliderSteps)));
    }
    percent_->setText(percentText(shown));
    progress_->setAccessibleDescription(QString::number(std::lround(shown * 100)) + QStringLiteral(" percent"));
}

void RemoteFocusedMediaTransport::rebuildSpeedMenu(const std::optional<RemoteRouteSpeed>& speed) {
    speed_->setVisible(speed.has_value());
    if (speed == shownSpeed_) return;
    shownSpeed_ = speed;
    speedMenu_->clear();
    if (!speed) return;
    speed_->setText(remoteQString(speed->readout));
    speed_->setAccessibleDescription(remoteQString(speed->accessibilityValue));
    for (const RemoteRouteSpeed::Option& option : speed->options) {
        QAction* entry = speedMenu_->addAction(remoteQString(option.title));
        entry->setCheckable(true);
        entry->setChecked(option.isCurrent);
        entry->setData(option.multiplier);
        entry->setObjectName(remoteAXID(RemoteAXID::Dock::routeSpeed, QString::number(option.multiplier)));
        entry->setProperty("accessibleName", remoteQString(option.title) + QStringLiteral(" speed"));
        const double multiplier = option.multiplier;
        connect(entry, &QAction::triggered, this,
                [this, multiplier] { controller_.performMediaIntent(OperatorIntent::mapsSpeed(multiplier)); });
    }
}

void RemoteFocusedMediaTransport::beginDrag() {
    dragging_ = true;
    mapDragTargets_ = controller_.checkedTargetIDs();
    controller_.beginRouteSeek();
}

void RemoteFocusedMediaTransport::dragTo(double fraction) {
    mapDraft_ = fraction;
    controller_.updateRouteSeek(fraction);
    percent_->setText(percentText(fraction));
}

void RemoteFocusedMediaTransport::endDrag() {
    dragging_ = false;
    controller_.endRouteSeek();
    mapDragTargets_.reset();
    if (mapDraft_) holdReleased(*mapDraft_);
    mapDraft_.reset();
    refresh();
}

void RemoteFocusedMediaTransport::stepTo(double fraction) {
    if (dragging_) return;
    beginDrag();
    dragTo(fraction);
    endDrag();
}

void RemoteFocusedMediaTransport::holdReleased(double value) {
    const std::uint64_t token = ++nextReleaseToken_;
    mapReleased_ = Released{value, token};
    const QPointer<RemoteFocusedMediaTransport> self(this);
    // Never cancelled: a later release carries a newer token, and this task
    // then leaves it alone.
    scheduler_->schedule(releaseHoldSeconds, [self, token] {
        if (!self || !self->mapReleased_ || self->mapReleased_->token != token) return;
        self->mapReleased_.reset();
        self->refresh();
    });
}

void RemoteFocusedMediaTransport::cancelDrag() {
    if (mapDragTargets_) controller_.cancelRouteSeek(*mapDragTargets_);
    mapDragTargets_.reset();
    mapDraft_.reset();
    dragging_ = false;
}

void RemoteFocusedMediaTransport::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the strip itself leaving the screen; a minimised window keeps the drag.
    if (!event->spontaneous()) cancelDrag();
}

}  // namespace vesk
