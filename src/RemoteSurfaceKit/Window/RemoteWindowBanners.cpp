#include "RemoteSurfaceKit/Window/RemoteWindowBanners.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace vesk {

namespace {

void remoteFillBanner(QWidget& banner, const QColor& fill) {
    banner.setAutoFillBackground(true);
    QPalette palette = banner.palette();
    palette.setColor(QPalette::Window, fill);
    banner.setPalette(palette);
}

}  // namespace

std::vector<RemotePeer> RemoteWindowBannerValues::uncheckedBlackedOutPeers(const RemoteSurfaceControlling& controller) {
    return RemoteBlackScreenPresentation::uncheckedBlackedOutPeers(
        controller.rosterPeers(), [&controller](const std::string& id) { return controller.isControlled(id); });
}

bool RemoteWindowBannerValues::someCheckedDeviceIsShowing(const RemoteSurfaceControlling& controller) {
    for (const RemotePeer& peer : controller.peers().value()) {
        if (!controller.isControlled(peer.id) || !peer.status.isConnected()) continue;
        if (!peer.state || !peer.state->isBlackScreen) return true;
    }
    return false;
}

RemoteWindowWatchedValues RemoteWindowBannerValues::watched(const RemoteSurfaceControlling& controller) {
    RemoteWindowWatchedValues values;
    values.blackScreen = controller.blackScreenAggregate();
    values.pendingJoinRequests = controller.relayJoinRequestRows().size();
    values.lastError = controller.lastError().value();
    for (const RemotePeer& peer : controller.connectedControlledPeers()) {
        values.connectedChecked[peer.id] = controller.displayName(peer);
    }
    for (const RemotePeer& peer : controller.peers().value()) {
        if (std::holds_alternative<PhoneLinkStatus::NotResponding>(peer.linkStatus.value) &&
            controller.isControlled(peer.id)) {
            values.notRespondingChecked[peer.id] = controller.displayName(peer);
        }
    }
    return values;
}

RemoteConnectionErrorBanner::RemoteConnectionErrorBanner(RemoteSurfaceControlling& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(remoteAXID(RemoteAXID::Connection::errorBanner));
    const QColor orange = remoteSystemColor(RemoteSystemColor::orange, remoteColorScheme(this));
    remoteFillBanner(*this, remoteWithOpacity(orange, 0.13));
    setFont(remoteFont(RemoteTextStyle::callout));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(remoteAXID(RemoteAXID::Connection::errorBannerSymbol));
    symbol->setPixmap(RemoteSymbolIcons::pixmap("exclamationmark.triangle.fill", orange, 16, devicePixelRatioF()));
    // Only the text and the button speak.
    symbol->setAccessibleName(QString());
    symbol->setAccessibleDescription(QString());
    row->addWidget(symbol, 0, Qt::AlignTop);
    text_ = remotePlainLabel(this);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text_, 1, Qt::AlignTop);
    dismiss_ = new QToolButton(this);
    dismiss_->setObjectName(remoteAXID(RemoteAXID::Connection::errorBannerDismiss));
    dismiss_->setAutoRaise(true);
    dismiss_->setIcon(
        RemoteSymbolIcons::icon("xmark", remoteForegroundColor(RemoteForeground::secondary, remoteColorScheme(this))));
    dismiss_->setToolTip("Dismiss");
    dismiss_->setAccessibleName("Dismiss");
    connect(dismiss_, &QToolButton::clicked, this, &RemoteConnectionErrorBanner::dismiss);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    refresh();
}

void RemoteConnectionErrorBanner::refresh() {
    const std::optional<std::string>& error = controller_.lastError().value();
    if (error) text_->setText(remoteQString(*error));
    setVisible(error.has_value());
}

void RemoteConnectionErrorBanner::dismiss() {
    controller_.dismissLastError();
}

RemoteBlackScreenBanner::RemoteBlackScreenBanner(RemoteSurfaceControlling& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    remoteFillBanner(*this, makeBlackoutTint());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(RemoteSymbolIcons::pixmap("eye.slash.fill", Qt::white, 16, devicePixelRatioF()));
    row->addWidget(symbol);
    notice_ = remotePlainLabel(this);
    notice_->setObjectName(remoteAXID(RemoteAXID::Dock::blackScreenBanner));
    notice_->setWordWrap(true);
    notice_->setFont(remoteFont(RemoteTextStyle::headline, QFont::DemiBold));
    setRemoteTextColor(notice_, RemoteColorRole::onTint);
    row->addWidget(notice_, 1);
    row->addSpacing(8);
    check_ = new QPushButton(remoteQString(RemoteBlackScreenPresentation::checkActionTitle), this);
    check_->setObjectName(remoteAXID(RemoteAXID::Dock::checkBlackScreenPhones));
    check_->setStyleSheet(RemoteStyleSheets::onTintButton());
    connect(check_, &QPushButton::clicked, this, &RemoteBlackScreenBanner::checkThem);
    row->addWidget(check_);
    refresh();
}

void RemoteBlackScreenBanner::refresh() {
    std::vector<std::string> names;
    for (const RemotePeer& peer : RemoteWindowBannerValues::uncheckedBlackedOutPeers(controller_)) {
        names.push_back(controller_.displayName(peer));
    }
    const std::optional<std::string> notice = RemoteBlackScreenPresentation::uncheckedBlackoutNotice(names);
    if (notice) {
        // The names are the devices' own: plain text.
        notice_->setText(remoteQString(*notice));
        notice_->setAccessibleName(remoteQString(*notice));
        const std::string hint = RemoteBlackScreenPresentation::uncheckedBlackoutHint(
            RemoteWindowBannerValues::someCheckedDeviceIsShowing(controller_));
        setRemotePlainToolTip(check_, remoteQString(hint));
    }
    setVisible(notice.has_value());
}

void RemoteBlackScreenBanner::checkThem() {
    // The devices listed now, not those listed when the banner was drawn.
    for (const RemotePeer& peer : RemoteWindowBannerValues::uncheckedBlackedOutPeers(controller_)) {
        controller_.setControlled(peer.id, true);
    }
}

}  // namespace vesk
