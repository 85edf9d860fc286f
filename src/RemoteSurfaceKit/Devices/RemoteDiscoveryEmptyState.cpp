/*
 * Fills the devices list while it has nothing to list, with a symbol, a title, an explanation, a
 * Rescan button and a delayed hint. setState() chooses the texts and tells the hint whether a
 * search is running. The hint keeps one wait on the scheduler and shows its text when that wait
 * ends; a change of the search, or hiding the widget, cancels the wait and takes the text away.
 */
#include "RemoteSurfaceKit/Devices/RemoteDiscoveryEmptyState.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDiscoveryEmptyStateCopy.hpp"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

RemoteDiscoveryWiFiHint::RemoteDiscoveryWiFiHint(std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(std::move(scheduler)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    label_ = remotePlainLabel(remoteQString(RemoteDiscoveryEmptyStateCopy::troubleshooting), this);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignHCenter);
    QFont caption = font();
    caption = remoteScaledFont(caption, 0.85);
    label_->setFont(caption);
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->hide();
    column->addWidget(label_);
}

RemoteDiscoveryWiFiHint::~RemoteDiscoveryWiFiHint() {
    if (wait_) wait_->cancel();
}

void RemoteDiscoveryWiFiHint::setSearching(bool searching) {
    if (searching == searching_) return;
    searching_ = searching;
    restart();
}

// The old wait is cancelled before a new one is scheduled, so that no more than one is pending.
// Without a search or without a scheduler nothing is scheduled and the hint stays hidden.
void RemoteDiscoveryWiFiHint::restart() {
    if (wait_) wait_->cancel();
    wait_.reset();
    setShowsHint(false);
    if (!searching_ || !scheduler_) return;
    // The scheduled function may be called after the widget is gone. The QPointer turns null at
    // that point, where a captured this would dangle.
    QPointer<RemoteDiscoveryWiFiHint> self(this);
    wait_ = scheduler_->schedule(delaySeconds, [self] {
        if (self && self->searching_) self->setShowsHint(true);
    });
}

void RemoteDiscoveryWiFiHint::setShowsHint(bool shows) {
    showsHint_ = shows;
    // Both conditions are needed: the wait has ended and the search still runs.
    label_->setVisible(shows && searching_);
}

void RemoteDiscoveryWiFiHint::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // wait_ stays set after it has fired; restart() and hideEvent() are what clear it. A search
    // begun before the first show therefore keeps its running wait, while a widget that was hidden
    // starts a new one. Hidden after 6 of the 10 seconds, it waits all 10 again.
    if (!wait_ && searching_ && !showsHint_) restart();
}

void RemoteDiscoveryWiFiHint::hideEvent(QHideEvent* event) {
    // Reappearing waits the whole delay again.
    if (wait_) wait_->cancel();
    wait_.reset();
    setShowsHint(false);
    QWidget::hideEvent(event);
}

RemoteDiscoveryEmptyState::RemoteDiscoveryEmptyState(std::shared_ptr<Scheduler> scheduler, std::function<void()> rescan,
                                                     QWidget* parent)
    : QWidget(parent), rescanAction_(std::move(rescan)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon_);
    title_ = remotePlainLabel(this);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    title_->setFont(remoteFont(RemoteTextStyle::title, QFont::DemiBold));
    column->addWidget(title_);
    detail_ = remotePlainLabel(this);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setWordWrap(true);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(detail_);
    hint_ = new RemoteDiscoveryWiFiHint(std::move(scheduler), this);
    column->addWidget(hint_);
    rescan_ = new QPushButton(QStringLiteral("Rescan"), this);
    rescan_->setObjectName(remoteAXID(RemoteAXID::Roster::rescan));
    connect(rescan_, &QPushButton::clicked, this, [this] {
        if (rescanAction_) rescanAction_();
    });
    column->addWidget(rescan_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // state_ already equals State{}, and it is hasState_ being false that lets this first call
    // through. The widget then starts as "No Devices Found" rather than blank.
    setState(State{});
}

void RemoteDiscoveryEmptyState::setState(const State& state) {
    if (hasState_ && state == state_) return;
    state_ = state;
    hasState_ = true;
    const char* symbol = "iphone.radiowaves.left.and.right";
    // A missing network outranks the other flags, so neither isBrowsing nor isBlocked is looked at
    // here. Stopping the hint's search also means that a full wait begins when the network
    // returns.
    if (state.isNetworkDown) {
        title_->setText(QStringLiteral("No Network on This Computer"));
        symbol = "wifi.slash";
        detail_->setText(remoteQString(RemoteDiscoveryEmptyStateCopy::noNetwork));
        hint_->setSearching(false);
        hint_->hide();
    } else {
        title_->setText(state.isBrowsing ? QStringLiteral("Searching for Devices")
                                         : QStringLiteral("No Devices Found"));
        detail_->setText(
            remoteQString(RemoteDiscoveryEmptyStateCopy::message(state.isBlocked, state.isRelayAvailable)));
        hint_->show();
        // A blocked search does not count as searching for the hint, even while browsing goes on.
        hint_->setSearching(state.isBrowsing && !state.isBlocked);
    }
    // The pixmap is made for this screen's pixel ratio, so that the 40-point symbol stays sharp on
    // a dense display.
    icon_->setPixmap(
        RemoteSymbolIcons::pixmap(symbol, remoteForegroundColor(RemoteForeground::secondary), 40, devicePixelRatioF()));
}

}  // namespace vesk
