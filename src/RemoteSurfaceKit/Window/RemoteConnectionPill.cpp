/*
 * Keeps a toolbar button in step with the controller by re-reading the mark, title and pending
 * count on every `changed` signal. A press goes through `setPresented`, which creates the popover,
 * listens for its `closed` signal and shows it. However the popover closes, `popoverClosed` lets
 * go of it, and one `presentedChanged` goes out for the change. A rise in the pending count while
 * the application is inactive also asks for attention.
 */
#include "RemoteSurfaceKit/Window/RemoteConnectionPill.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionLook.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionReading.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionStatusMark.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <utility>

namespace vesk {

namespace Look = RemoteConnectionLook;

RemoteConnectionPill::Attention RemoteConnectionPill::Attention::live() {
    return {
        .isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        .request = [](QWidget* window) { QApplication::alert(window, 0); },
    };
}

RemoteConnectionPill::RemoteConnectionPill(RemoteSurfaceControlling& controller,
                                           RemoteConnectionPopover::Options popoverOptions, Attention attention,
                                           QWidget* parent)
    : QAbstractButton(parent),
      controller_(controller),
      popoverOptions_(std::move(popoverOptions)),
      attention_(std::move(attention)) {
    setObjectName(remoteAXID(RemoteAXID::Toolbar::connection));
    setCursor(Qt::ArrowCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    mark_ = new RemoteConnectionStatusMark(7, 12, this);
    title_ = Look::label(this, RemoteTextStyle::caption, true);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pending_ = new QWidget(this);
    // Presses pass through to the button; the attribute covers child widgets too, so the count and
    // its icon need none.
    pending_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* pendingRow = new QHBoxLayout(pending_);
    pendingRow->setContentsMargins(0, 0, 0, 0);
    pendingRow->setSpacing(3);
    pendingCount_ = Look::label(pending_, RemoteTextStyle::caption, true);
    pendingCount_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption, QFont::DemiBold));
    setRemoteTextColor(pendingCount_, remoteColor(RemoteColorRole::attention));
    QLabel* pendingIcon = Look::symbolLabel(pending_, "person.crop.circle.badge.exclamationmark",
                                            remoteColor(RemoteColorRole::attention), 12);
    pendingRow->addWidget(pendingCount_);
    pendingRow->addWidget(pendingIcon);
    chevron_ = Look::symbolLabel(this, "chevron.down", remoteForegroundColor(RemoteForeground::primary), 10);
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addWidget(pending_, 0, Qt::AlignVCenter);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);

    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(true); });
    connect(&controller_, &RemoteSurfaceControlling::changed, this, [this] { refresh(); });
    // Requests already waiting when the pill first appears ask for no attention.
    lastPending_ = RemoteConnectionReading::pendingApprovalCount(controller_);
    // Must follow the line above: with 2 requests waiting it compares 2 with 2, where a start from
    // 0 would look like a rise.
    refresh();
}

// Deletes the popover while the pill's members still exist, not later in QObject's clean-up of
// children. Disconnecting first keeps a late `closed` from calling `popoverClosed` on a
// half-destroyed pill.
RemoteConnectionPill::~RemoteConnectionPill() {
    if (popover_) {
        popover_->disconnect(this);
        delete popover_.data();
    }
}

void RemoteConnectionPill::refresh() {
    const RemoteConnectionSummary summary = RemoteConnectionReading::summary(controller_);
    const int pending = RemoteConnectionReading::pendingApprovalCount(controller_);
    mark_->setSearching(summary.isSearching());
    mark_->setTint(RemoteConnectionReading::pillTint(summary));
    title_->setText(remoteQString(summary.title()));
    shownPending_ = pending;
    pending_->setVisible(pending >= 1);
    pendingCount_->setText(QString::number(pending));
    setAccessibleName(remoteQString(RemoteConnectionReading::pillAccessibilityLabel(summary, pending)));
    updateGeometry();

    // The new count becomes the baseline even when it falls: 1 to 3 asks once, 3 to 2 does not,
    // and a later 2 to 3 asks again. Leaving either function in `attention_` empty turns this off.
    const int previous = std::exchange(lastPending_, pending);
    if (pending > previous && attention_.isApplicationActive && !attention_.isApplicationActive() &&
        attention_.request) {
        attention_.request(window());
    }
}

bool RemoteConnectionPill::showsSpinner() const {
    return mark_->isSearching();
}

// The flag changes before `close()`, which leads straight through the popover's `hideEvent` to
// `popoverClosed`. That finds the flag already false and stays silent, so the last line here emits
// the only signal.
void RemoteConnectionPill::setPresented(bool presented) {
    if (presented == presented_) return;
    presented_ = presented;
    if (presented) {
        popover_ = new RemoteConnectionPopover(controller_, popoverOptions_, this);
        connect(popover_, &RemoteConnectionPopover::closed, this, &RemoteConnectionPill::popoverClosed);
        popover_->presentUnder(this);
    } else if (popover_) {
        popover_->close();
    }
    emit presentedChanged(presented_);
}

// Runs inside the popover's own `hideEvent`, so the popover can only be deleted later, after that
// call returns. A flag still set means the popover closed by itself, and the host is told here.
void RemoteConnectionPill::popoverClosed() {
    if (popover_) popover_->deleteLater();
    popover_ = nullptr;
    if (!presented_) return;
    presented_ = false;
    emit presentedChanged(false);
}

void RemoteConnectionPill::secondTick() {
    if (popover_) popover_->secondTick();
}

QSize RemoteConnectionPill::sizeHint() const {
    return layout()->sizeHint();
}

void RemoteConnectionPill::paintEvent(QPaintEvent*) {
    // At rest no background is painted. The radius is half the height, so a pill 24 high gets
    // round ends of radius 12.
    if (!isDown() && !underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Look::quaternaryFill(isDown() ? 2.0 : 1.0));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

}  // namespace vesk
