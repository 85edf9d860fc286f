#include "RemoteSurfaceKit/Monitor/RemoteStreamMonitor.hpp"

#include "RemoteSurfaceKit/Monitor/RemoteStreamTouchCaptureView.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// One line per picture painted for the first time, off unless asked for
// (QT_LOGGING_RULES): how many pictures a second each tile on screen shows.
Q_LOGGING_CATEGORY(monitorPicturesLog, "com.trellimond.veskcontroller.MonitorPictures", QtWarningMsg)

using StreamKind = RemoteStreamSessionState::Kind;

// Whether any of the widget lies inside every ancestor up to its window: a
// tile scrolled out of the grid's viewport is not. visibleRegion() would say
// the same for tiles, which never overlap, but it also subtracts every opaque
// sibling on the way up: with two hundred tiles beside each other, asking it
// for each of them on every tick and every showing of the panel cost the
// square of the tiles.
bool remoteMonitorOnScreen(const QWidget& widget) {
    if (!widget.isVisible()) return false;
    QRect shown = widget.rect();
    for (const QWidget* child = &widget; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        if (!parent) break;
        shown = shown.translated(child->pos()) & parent->rect();
        if (shown.isEmpty()) return false;
    }
    return true;
}

QLabel* remoteMonitorLabel(QWidget* parent, const QFont& font, const QColor& color) {
    // A failure's reason comes from the session and may be long: it wraps within the picture.
    auto* label = new RemoteWrappedLabel(parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    setRemoteTextColor(label, color);
    return label;
}

// Whether a picture of this size can be painted as it is into a rect of that
// size: the decoder's fit may round a side by a pixel.
bool remoteMonitorPaintsAsIs(QSize picture, QSize target) {
    return std::abs(picture.width() - target.width()) <= 1 && std::abs(picture.height() - target.height()) <= 1;
}

}  // namespace

RemoteStreamMonitor::StateRow RemoteStreamMonitor::stateRow(const RemoteStreamSessionState& state) {
    switch (state.kind) {
        case StreamKind::stopped:
            return {"video.slash", "", std::nullopt};
        case StreamKind::starting:
            return {"antenna.radiowaves.left.and.right", "Starting live monitor\u2026", std::nullopt};
        case StreamKind::noFramesYet:
            return {"antenna.radiowaves.left.and.right", "Connected \u2014 waiting for video\u2026", std::nullopt};
        case StreamKind::streaming:
            return {"video.fill", "Live", std::nullopt};
        case StreamKind::stalled:
            return {"exclamationmark.triangle", "Video paused",
                    std::string("Controls still work. Stop and restart the stream to retry.")};
        case StreamKind::failed:
            return {"exclamationmark.triangle", "Video unavailable", state.failureReason};
    }
    return {"video.slash", "", std::nullopt};
}

RemoteStreamMonitor::RemoteStreamMonitor(RemoteAnnouncer* announcer, QWidget* parent)
    : QWidget(parent), announcer_(announcer) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    // Before the first picture: a symbol, the state's title or the start button, its detail.
    noFrame_ = new QWidget(this);
    auto* rows = new QVBoxLayout(noFrame_);
    rows->setContentsMargins(8, 12, 8, 12);
    rows->setSpacing(10);
    rows->addStretch();
    stateSymbol_ = new QLabel(noFrame_);
    stateSymbol_->setAlignment(Qt::AlignCenter);
    stateSymbol_->setAccessibleName(QString());
    rows->addWidget(stateSymbol_);
    startButton_ = new QPushButton(remoteQString(startButtonTitle), noFrame_);
    startButton_->setAccessibleName(QStringLiteral("Start Live Monitor"));
    startButton_->setAutoDefault(false);
    // White on the accent fill: a plain button's light gradient under white text could not be read.
    startButton_->setStyleSheet(RemoteStyleSheets::prominentButton());
    connect(startButton_, &QPushButton::clicked, this, [this] {
        if (inputs_.startStream) inputs_.startStream();
    });
    rows->addWidget(startButton_, 0, Qt::AlignHCenter);
    stateTitle_ = remoteMonitorLabel(noFrame_, remoteFont(RemoteTextStyle::callout, QFont::DemiBold), Qt::white);
    stateTitle_->setWordWrap(true);
    rows->addWidget(stateTitle_);
    stateDetail_ =
        remoteMonitorLabel(noFrame_, remoteFont(RemoteTextStyle::caption), remoteWithOpacity(Qt::white, 0.8));
    stateDetail_->setWordWrap(true);
    rows->addWidget(stateDetail_);
    rows->addStretch();

    // Over a picture that is no longer live.
    frozenBanner_ = new QWidget(this);
    frozenBanner_->setAutoFillBackground(true);
    {
        QPalette palette = frozenBanner_->palette();
        palette.setColor(QPalette::Window, remoteWithOpacity(Qt::black, 0.85));
        frozenBanner_->setPalette(palette);
    }
    auto* banner = new QVBoxLayout(frozenBanner_);
    banner->setContentsMargins(10, 10, 10, 10);
    banner->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    titleRow->addStretch();
    auto* warning = new QLabel(frozenBanner_);
    warning->setPixmap(RemoteSymbolIcons::pixmap("exclamationmark.triangle.fill", Qt::white, 12, devicePixelRatioF()));
    titleRow->addWidget(warning, 0, Qt::AlignTop);
    // The line that says touches are paused: a narrow tile gives it a second
    // line rather than cutting it.
    auto* frozenTitle = new RemoteWrappedLabel(frozenBanner_);
    frozenTitle->setObjectName(remoteAXID(RemoteAXID::Monitor::frozenTitle));
    frozenTitle->setFont(remoteFont(RemoteTextStyle::caption, QFont::DemiBold));
    frozenTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    frozenTitle->setMaximumLineCount(2);
    frozenTitle->setElidesAtWordBoundary(true);
    setRemoteTextColor(frozenTitle, RemoteColorRole::onTint);
    frozenTitle->setText(remoteQString(RemoteStreamMonitor::frozenTitle));
    titleRow->addWidget(frozenTitle);
    titleRow->addStretch();
    banner->addLayout(titleRow);
    auto* frozenDetail = new RemoteWrappedLabel(frozenBanner_);
    frozenDetail->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption2));
    frozenDetail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRemoteTextColor(frozenDetail, RemoteColorRole::onTint);
    frozenDetail_ = frozenDetail;
    banner->addWidget(frozenDetail_);

    capture_ = new RemoteStreamTouchCaptureView(announcer_, this);
    capture_->hide();
    frozenBanner_->hide();
    refresh();
}

RemoteStreamMonitor::~RemoteStreamMonitor() = default;

void RemoteStreamMonitor::setSession(std::shared_ptr<RemoteStreamSession> session) {
    if (session == session_) return;
    stateSubscription_ = {};
    frameSubscription_ = {};
    scaledFrom_.reset();
    scaled_ = QImage();
    session_ = std::move(session);
    if (session_) {
        stateSubscription_ =
            session_->subscribeToState([this](const RemoteStreamSession::State&) { sessionChanged(); });
        frameSubscription_ =
            session_->subscribeToLatestFrame([this](const RemoteStreamSession::Picture&) { frameChanged(); });
    }
    if (offScreen_) {
        // The old session's picture goes with it; what the new one shows waits to be seen.
        frame_ = nullptr;
        stateWaiting_ = true;
    } else {
        refresh();
    }
    updatePictureBounds();
    updateShown();
}

void RemoteStreamMonitor::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    if (inputs_.rowID) {
        startButton_->setObjectName(remoteAXID(RemoteAXID::Monitor::tileLiveToggle, *inputs_.rowID));
    } else {
        startButton_->setObjectName(remoteAXID(RemoteAXID::Monitor::start));
    }
    // Each tile has one: a screen reader hears whose it is.
    startButton_->setAccessibleName(inputs_.displayName
                                        ? remoteQString("Start Live Monitor for " + *inputs_.displayName)
                                        : QStringLiteral("Start Live Monitor"));
    updateCapture();
}

void RemoteStreamMonitor::setExtensionOverlay(QWidget* overlay) {
    if (overlay_ == overlay) return;
    if (overlay_) overlay_->deleteLater();
    overlay_ = overlay;
    if (overlay_) {
        overlay_->setParent(this);
        // Below the touch overlay, so touches still reach the phone.
        overlay_->stackUnder(capture_);
    }
    updateCapture();
    placeChildren();
}

void RemoteStreamMonitor::sessionChanged() {
    if (offScreen_) {
        stateWaiting_ = true;
        return;
    }
    refresh();
}

void RemoteStreamMonitor::setOffScreen(bool offScreen) {
    offScreen_ = offScreen;
    if (!offScreen_) bringUpToDate();
}

void RemoteStreamMonitor::bringUpToDate() {
    if (pictureWaiting_) showNewestFrame();
    if (stateWaiting_) refresh();
}

void RemoteStreamMonitor::frameChanged() {
    if (offScreen_) {
        pictureWaiting_ = true;
        return;
    }
    showNewestFrame();
}

void RemoteStreamMonitor::showNewestFrame() {
    // Out of sight, a newer picture only waits for the monitor to come back:
    // the pictures of two hundred streams off screen would otherwise rebuild
    // two hundred monitors nobody sees.
    if (frame_ && session_ && session_->latestFrame().value() && !session_->isShown()) {
        pictureWaiting_ = true;
        return;
    }
    // The next picture of the stream already shown, at its size, still live:
    // only the picture changes, and the rest of the monitor is left as it is.
    const RemoteStreamSession::Picture next = session_ ? session_->latestFrame().value() : nullptr;
    if (frame_ && next && next->size() == frame_->size() && live_ && session_->targetID() == shownTarget_ &&
        session_->streamGeneration() == shownStreamGeneration_ &&
        session_->frameContinuityGeneration() == shownContinuityGeneration_ &&
        session_->isFrameLive(shownTarget_, shownStreamGeneration_, shownContinuityGeneration_)) {
        pictureWaiting_ = false;
        frame_ = next;
        update(pictureRect());
        return;
    }
    const double previousRatio = aspectRatio_;
    refresh();
    if (aspectRatio_ != previousRatio) updateGeometry();
}

void RemoteStreamMonitor::livenessTick() {
    // A tile scrolled out of sight paints nothing that would tell; this does.
    updateShown();
    if (!session_ || !frame_) return;
    const bool live = session_->isFrameLive(shownTarget_, shownStreamGeneration_, shownContinuityGeneration_);
    // The seconds line shows only on the frozen banner: behind a live picture
    // it is not kept counting, which laid out two hundred hidden banners a second.
    if (live && live_) return;
    const std::optional<double> seconds = session_->secondsSinceLastFrame();
    const QString detail =
        seconds ? QStringLiteral("Last decoded frame %1 seconds ago").arg(static_cast<long long>(std::trunc(*seconds)))
                : QString();
    if (live == live_ && detail == frozenDetail_->text()) return;
    live_ = live;
    frozenDetail_->setText(detail);
    frozenDetail_->setVisible(!detail.isEmpty());
    frozenBanner_->setVisible(!live_);
    updateCapture();
    placeChildren();
}

void RemoteStreamMonitor::refresh() {
    pictureWaiting_ = false;
    stateWaiting_ = false;
    const RemoteStreamSession::State state = session_ ? session_->state().value() : RemoteStreamSession::State{};
    frame_ = session_ ? session_->latestFrame().value() : nullptr;
    if (session_) {
        shownTarget_ = session_->targetID();
        shownStreamGeneration_ = session_->streamGeneration();
        shownContinuityGeneration_ = session_->frameContinuityGeneration();
    }
    aspectRatio_ = frame_ && frame_->width() > 0 && frame_->height() > 0
                       ? double(frame_->width()) / double(frame_->height())
                       : RemoteMonitorSizing::streamDefaultAspectRatio;

    if (frame_) {
        noFrame_->hide();
        live_ = session_->isFrameLive(shownTarget_, shownStreamGeneration_, shownContinuityGeneration_);
        const std::optional<double> seconds = session_->secondsSinceLastFrame();
        frozenDetail_->setText(
            seconds
                ? QStringLiteral("Last decoded frame %1 seconds ago").arg(static_cast<long long>(std::trunc(*seconds)))
                : QString());
        frozenDetail_->setVisible(seconds.has_value());
        frozenBanner_->setVisible(!live_);
    } else {
        live_ = false;
        frozenBanner_->hide();
        const StateRow row = stateRow(state);
        const bool stopped = state.kind == StreamKind::stopped;
        const QColor symbolColor =
            stopped ? remoteForegroundColor(RemoteForeground::secondary) : remoteWithOpacity(Qt::white, 0.8);
        stateSymbol_->setPixmap(RemoteSymbolIcons::pixmap(row.symbol, symbolColor, 22, devicePixelRatioF()));
        startButton_->setVisible(stopped);
        stateTitle_->setVisible(!stopped);
        stateTitle_->setText(remoteQString(row.title));
        stateDetail_->setVisible(row.detail.has_value());
        stateDetail_->setText(row.detail ? remoteQString(*row.detail) : QString());
        noFrame_->show();
    }
    updateCapture();
    placeChildren();
    update();
}

void RemoteStreamMonitor::updateCapture() {
    const bool shows = frame_ && live_ && inputs_.touchEnabled;
    if (shows) {
        const std::weak_ptr<RemoteStreamSession> weakSession = session_;
        const std::optional<std::string> target = shownTarget_;
        const std::uint64_t stream = shownStreamGeneration_;
        const std::uint64_t continuity = shownContinuityGeneration_;
        std::function<bool()> canCaptureTouch = inputs_.canCaptureTouch;
        // Asked at every pointer or key event: a picture that went stale
        // between two ticks sends nothing.
        auto canCapture = [canCaptureTouch, weakSession, target, stream, continuity] {
            if (canCaptureTouch && !canCaptureTouch()) return false;
            const auto session = weakSession.lock();
            return session && session->isFrameLive(target, stream, continuity);
        };
        const std::string identity =
            target.value_or("") + ":" + std::to_string(stream) + ":" + std::to_string(continuity);
        const QString name = inputs_.displayName ? remoteQString("Live monitor of " + *inputs_.displayName)
                                                 : QStringLiteral("Live monitor");
        const std::optional<QString> identifier =
            inputs_.rowID ? std::optional<QString>(remoteAXID(RemoteAXID::Monitor::tilePicture, *inputs_.rowID))
                          : std::nullopt;
        capture_->configure(QSizeF(frame_->width(), frame_->height()), inputs_.sendTouch, identity,
                            std::move(canCapture), name, identifier);
    }
    capture_->setVisible(shows);
    if (overlay_) overlay_->setVisible(frame_ && live_);
}

double RemoteStreamMonitor::aspectRatio() const {
    return aspectRatio_;
}

int RemoteStreamMonitor::heightForWidth(int width) const {
    return static_cast<int>(std::lround(RemoteMonitorSizing::pictureSize(width, aspectRatio_).height));
}

QSize RemoteStreamMonitor::sizeHint() const {
    return {240, heightForWidth(240)};
}

QSize RemoteStreamMonitor::minimumSizeHint() const {
    return {120, 60};
}

QRect RemoteStreamMonitor::pictureRect() const {
    const RemoteMonitorSizing::PictureSize size = RemoteMonitorSizing::pictureSize(width(), aspectRatio_);
    const std::optional<RemoteFitRect> fitted =
        aspectFitContentRect(width(), height(), size.width > 0 ? size.width : 1, size.height > 0 ? size.height : 1);
    if (!fitted) return {};
    return QRectF(fitted->x, fitted->y, fitted->width, fitted->height).toAlignedRect() & rect();
}

bool RemoteStreamMonitor::showsFrozenBanner() const {
    return !frozenBanner_->isHidden();
}

bool RemoteStreamMonitor::showsTouchCapture() const {
    return !capture_->isHidden();
}

QString RemoteStreamMonitor::frozenDetailText() const {
    return frozenDetail_->isHidden() ? QString() : frozenDetail_->text();
}

QString RemoteStreamMonitor::stateTitleText() const {
    return noFrame_->isHidden() || stateTitle_->isHidden() ? QString() : stateTitle_->text();
}

QString RemoteStreamMonitor::stateDetailText() const {
    return noFrame_->isHidden() || stateDetail_->isHidden() ? QString() : stateDetail_->text();
}

void RemoteStreamMonitor::placeChildren() {
    const QRect picture = pictureRect();
    // Nothing to place in before the monitor has a size (a new tile's is made
    // this way two hundred times); its first resize places everything.
    if (picture.isEmpty()) return;
    noFrame_->setGeometry(picture);
    // One line where the title fits; a narrow tile breaks it at the dash
    // instead of cutting both ends off.
    const QString title = remoteQString(startButtonTitle);
    // The column's side margins and the button's own padding and edge.
    const int padding = 2 * 8 + 2 * 8 + 2;
    if (startTitleAdvance_ < 0) startTitleAdvance_ = startButton_->fontMetrics().horizontalAdvance(title);
    const bool fits = startTitleAdvance_ + padding <= picture.width();
    const QString shown = fits ? title : QString(title).replace(remoteQString(" \u2014 "), QStringLiteral("\n"));
    if (startButton_->text() != shown) startButton_->setText(shown);
    capture_->setGeometry(picture);
    if (overlay_) {
        QRect centred(QPoint(0, 0), overlay_->sizeHint().boundedTo(picture.size()));
        centred.moveCenter(picture.center());
        overlay_->setGeometry(centred);
    }
    const int bannerHeight = frozenBanner_->layout()->totalHeightForWidth(picture.width());
    frozenBanner_->setGeometry(picture.x(), picture.y(), picture.width(), bannerHeight);
    // The banner follows the picture's rounded top corners.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, picture.width(), bannerHeight + cornerRadius), cornerRadius, cornerRadius);
    frozenBanner_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void RemoteStreamMonitor::updatePictureBounds() {
    if (!session_) return;
    const QRect picture = pictureRect();
    if (picture.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    session_->setPictureBounds(QSize(static_cast<int>(std::lround(picture.width() * ratio)),
                                     static_cast<int>(std::lround(picture.height() * ratio))));
}

void RemoteStreamMonitor::updateShown() {
    if (!session_) return;
    session_->setShown(remoteMonitorOnScreen(*this));
    if (pictureWaiting_ && session_->isShown()) frameChanged();
}

void RemoteStreamMonitor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateShown();
}

void RemoteStreamMonitor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (session_) session_->setShown(false);
}

void RemoteStreamMonitor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    updatePictureBounds();
}

void RemoteStreamMonitor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal) {
        updatePictureBounds();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) startTitleAdvance_ = -1;
    QWidget::changeEvent(event);
}

const QImage* RemoteStreamMonitor::pictureToPaint(QSize deviceSize) {
    if (!frame_) return nullptr;
    if (remoteMonitorPaintsAsIs(frame_->size(), deviceSize)) return frame_.get();
    if (scaledFrom_ != frame_ || scaled_.size() != deviceSize) {
        scaled_ = frame_->scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledFrom_ = frame_;
        ++rescaleCount_;
    }
    return &scaled_;
}

void RemoteStreamMonitor::paintEvent(QPaintEvent*) {
    // Painted means on screen: a tile scrolled into sight gets every picture
    // again, and the one that waited is shown right after this paint.
    if (session_) session_->setShown(true);
    if (pictureWaiting_) {
        QMetaObject::invokeMethod(
            this, [this] { frameChanged(); }, Qt::QueuedConnection);
    }
    const QRect picture = pictureRect();
    if (picture.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool stopped = session_ && session_->state().value().kind == StreamKind::stopped;
    QColor fill = remoteWhiteLevel(0.05);
    if (!frame_ && stopped) {
        fill = remoteColorScheme(this) == RemoteColorScheme::dark
                   ? remoteWhiteLevel(0.12)
                   : remoteControlBackgroundColor(RemoteColorScheme::light);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(picture), cornerRadius, cornerRadius);
    if (!frame_) return;

    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize(static_cast<int>(std::lround(picture.width() * ratio)),
                           static_cast<int>(std::lround(picture.height() * ratio)));
    const QImage* image = pictureToPaint(deviceSize);
    if (!image || image->isNull()) return;
    // The picture fills the rounded rect as a texture, pixel for pixel in device pixels.
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    const QRectF deviceRect(picture.x() * ratio, picture.y() * ratio, image->width(), image->height());
    QBrush texture(*image);
    texture.setTransform(QTransform::fromTranslate(deviceRect.x(), deviceRect.y()));
    painter.setBrush(texture);
    painter.drawRoundedRect(deviceRect, cornerRadius * ratio, cornerRadius * ratio);
    painter.restore();
    if (monitorPicturesLog().isDebugEnabled() && lastPainted_.lock() != frame_) {
        lastPainted_ = frame_;
        qCDebug(monitorPicturesLog, "Picture painted for %s", inputs_.rowID.value_or("").c_str());
    }
}

}  // namespace vesk
