/*
 * Builds a fixed-width popup from top to bottom once, then rewrites its contents from the
 * controller on every `changed` signal. `refresh` takes one summary for the header and the
 * Reconnect button, passes the update on to the relay section, the request cards and the
 * diagnostics lines, and fits the height last, when texts and visibility are settled. Button
 * presses call the controller directly and leave the cards alone. The owner calls `presentUnder`
 * to place and show the popup, hears of its hiding through `closed`, and has to delete it, since
 * closing does not.
 */
#include "RemoteSurfaceKit/Window/RemoteConnectionPopover.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemotePopoverPlacement.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionLook.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionReading.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionStatusMark.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayJoinRequestPresentation.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

namespace vesk {

namespace Look = RemoteConnectionLook;

namespace {

QLabel* connectionPopoverHeading(QWidget* parent, const char* text) {
    QLabel* heading = Look::label(parent, RemoteTextStyle::headline);
    heading->setText(remoteQString(text));
    markRemoteHeading(heading);
    return heading;
}

}  // namespace

// One waiting join request: which device asks, what the operator should see
// on it before approving, and Deny and Approve.
class RemoteConnectionPopover::RequestCard final : public QWidget {
public:
    // The card keeps its own copy of the request id, because the click handlers need it long after
    // the constructor's argument is gone. The texts are set once here from that id, so a card
    // stands for one request for its whole life.
    RequestCard(RemoteRelayRoomControlling& room, const std::string& id, QWidget* parent)
        : QWidget(parent), room_(room), id_(id) {
        const std::string label = RemoteConnectionReading::joinRequestLabel(id);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        QLabel* icon = Look::symbolLabel(this, "iphone.gen3", remoteColor(RemoteColorRole::attention), 18);
        top->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = Look::label(this, RemoteTextStyle::body, true);
        title->setText(remoteQString(label));
        QLabel* hint = Look::label(this, RemoteTextStyle::callout, false, true);
        hint->setText(remoteQString(RemoteRelayJoinRequestPresentation::approvalHint(label)));
        setRemoteTextColor(hint, remoteColor(RemoteColorRole::secondaryText));
        texts->addWidget(title);
        texts->addWidget(hint);
        top->addLayout(texts, 1);
        column->addLayout(top);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch();
        deny_ = new QPushButton(QStringLiteral("Deny"), this);
        // Every card shows the same "Deny" and "Approve", so the object names are built with the
        // request id and the accessible names with the device label to tell the cards apart.
        deny_->setObjectName(remoteAXID(RemoteAXID::Connection::joinDeny, id));
        deny_->setAccessibleName(remoteQString(RemoteRelayJoinRequestPresentation::denyTitle(label)));
        Look::styleButton(deny_, Look::ButtonKind::destructive);
        approve_ = new QPushButton(QStringLiteral("Approve"), this);
        approve_->setObjectName(remoteAXID(RemoteAXID::Connection::joinApprove, id));
        approve_->setAccessibleName(remoteQString(RemoteRelayJoinRequestPresentation::approveTitle(label)));
        Look::styleButton(approve_, Look::ButtonKind::prominent);
        buttons->addWidget(deny_);
        buttons->addWidget(approve_);
        column->addLayout(buttons);
        connect(deny_, &QPushButton::clicked, this, [this] { room_.denyJoinRequest(id_); });
        connect(approve_, &QPushButton::clicked, this, [this] { room_.approveJoinRequest(id_); });
        setObjectName(remoteAXID(RemoteAXID::Connection::joinRequest, id));
    }

    // Both buttons go on and off together. `refreshApprovals` calls this for each card every time,
    // because the room's readiness can change while the list of requests stays the same.
    void setDecidable(bool decidable) {
        deny_->setEnabled(decidable);
        approve_->setEnabled(decidable);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = remoteColor(RemoteColorRole::attention);
        fill.setAlphaF(0.12f);
        QColor border = remoteColor(RemoteColorRole::attention);
        border.setAlphaF(0.5f);
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1));
        // The half-pixel inset keeps the 1-pixel border inside the widget: on a card 300 wide the
        // line is centred on 0.5 and 299.5 and so covers 0 to 300 without being cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    RemoteRelayRoomControlling& room_;
    const std::string id_;
    QPushButton* deny_ = nullptr;
    QPushButton* approve_ = nullptr;
};

// The build calls run in the order the sections appear. All of them must come before `refresh()`,
// which uses their widgets without null checks; only `relaySection_` may stay null, when the relay
// is not available, and is checked wherever it is used.
RemoteConnectionPopover::RemoteConnectionPopover(RemoteSurfaceControlling& controller, Options options, QWidget* parent)
    : QFrame(parent, Qt::Popup), controller_(controller), options_(std::move(options)) {
    setObjectName(remoteAXID(RemoteAXID::Connection::popover));
    // Closing only hides the popover. The pill that created it still holds a pointer then and
    // deletes it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(fixedWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    buildHeader(layout);
    if (options_.relayAvailable) {
        relayDivider_ = Look::divider(this);
        layout->addWidget(relayDivider_);
        relaySection_ = new RemoteRelayRoomSection(controller_, options_.clocks(), this);
        layout->addWidget(relaySection_);
    }
    buildApprovals(layout);
    buildActions(layout);
    buildDiagnostics(layout);
    changes_ = connect(&controller_, &RemoteSurfaceControlling::changed, this, [this] { refresh(); });
    refresh();
}

// Cancels the "Copied" resets that have not run yet. Handles stay in the list after their reset
// has fired, so `cancel()` is called on those as well.
RemoteConnectionPopover::~RemoteConnectionPopover() {
    for (const auto& reset : copiedResets_) reset->cancel();
}

void RemoteConnectionPopover::buildHeader(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    headerDot_ = new RemoteConnectionStatusMark(8, 8, this);
    auto* dotColumn = new QVBoxLayout;
    // The top margin and the stretch below hold the dot beside the title, however many lines the
    // detail text wraps to.
    dotColumn->setContentsMargins(0, 6, 0, 0);
    dotColumn->addWidget(headerDot_);
    dotColumn->addStretch();
    row->addLayout(dotColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = Look::label(this, RemoteTextStyle::headline);
    title_->setObjectName(remoteAXID(RemoteAXID::Connection::title));
    markRemoteHeading(title_);
    detail_ = Look::label(this, RemoteTextStyle::callout, false, true);
    detail_->setObjectName(remoteAXID(RemoteAXID::Connection::detail));
    setRemoteTextColor(detail_, remoteColor(RemoteColorRole::secondaryText));
    attempt_ = Look::label(this, RemoteTextStyle::caption, false, true);
    attempt_->setObjectName(remoteAXID(RemoteAXID::Connection::lastAttempt));
    setRemoteTextColor(attempt_, remoteColor(RemoteColorRole::secondaryText));
    texts->addWidget(title_);
    texts->addWidget(detail_);
    texts->addWidget(attempt_);
    row->addLayout(texts, 1);
    layout->addLayout(row);
}

// `approvalsDivider_` and `approvals_` are members because `refreshApprovals` hides them together
// when no request waits. The divider added last is not kept: it stays visible and sets the actions
// off from whatever stands above.
void RemoteConnectionPopover::buildApprovals(QVBoxLayout* layout) {
    approvalsDivider_ = Look::divider(this);
    layout->addWidget(approvalsDivider_);
    approvals_ = new QWidget(this);
    approvals_->setObjectName(remoteAXID(RemoteAXID::Connection::pendingApprovals));
    auto* column = new QVBoxLayout(approvals_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(connectionPopoverHeading(approvals_, "Pending Approvals"));
    RemoteAccessibleRoles::install();
    approvalsScroll_ = new QScrollArea(approvals_);
    approvalsScroll_->setFrameShape(QFrame::NoFrame);
    approvalsScroll_->setWidgetResizable(true);
    approvalsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    approvalsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cardList_ = new QWidget(approvalsScroll_);
    cardLayout_ = new QVBoxLayout(cardList_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(8);
    // Takes up the height the cards leave over, so that they are not pulled taller than they need.
    cardLayout_->addStretch();
    approvalsScroll_->setWidget(cardList_);
    column->addWidget(approvalsScroll_);
    QLabel* expiry = Look::label(approvals_, RemoteTextStyle::caption);
    // A fixed text: no timer in this class enforces it. The cards follow the list that the
    // controller gives at each refresh.
    expiry->setText(QStringLiteral("Requests expire after 2 minutes."));
    setRemoteTextColor(expiry, remoteColor(RemoteColorRole::secondaryText));
    column->addWidget(expiry);
    layout->addWidget(approvals_);
    layout->addWidget(Look::divider(this));
}

void RemoteConnectionPopover::buildActions(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Created without text or style, because both depend on the connection; the constructor's
    // closing `refresh()` fills them in before the popover can be shown.
    reconnect_ = new QPushButton(this);
    reconnect_->setObjectName(remoteAXID(RemoteAXID::Connection::reconnect));
    connect(reconnect_, &QPushButton::clicked, this, [this] { reconnect(); });
    copy_ = new QPushButton(this);
    copy_->setObjectName(remoteAXID(RemoteAXID::Connection::copyDiagnostics));
    Look::styleButton(copy_, Look::ButtonKind::bordered, true);
    connect(copy_, &QPushButton::clicked, this, [this] { copyDiagnostics(); });
    row->addWidget(reconnect_);
    row->addWidget(copy_);
    row->addStretch();
    layout->addLayout(row);
}

void RemoteConnectionPopover::buildDiagnostics(QVBoxLayout* layout) {
    diagnosticsToggle_ = new QToolButton(this);
    diagnosticsToggle_->setObjectName(remoteAXID(RemoteAXID::Connection::diagnostics));
    diagnosticsToggle_->setText(QStringLiteral("Diagnostics"));
    diagnosticsToggle_->setCheckable(true);
    diagnosticsToggle_->setAutoRaise(true);
    diagnosticsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    diagnosticsToggle_->setArrowType(Qt::RightArrow);
    diagnosticsToggle_->setFont(Look::font(RemoteTextStyle::caption));
    layout->addWidget(diagnosticsToggle_);
    diagnosticsBody_ = new QWidget(this);
    diagnosticsLayout_ = new QVBoxLayout(diagnosticsBody_);
    diagnosticsLayout_->setContentsMargins(0, 0, 0, 0);
    diagnosticsLayout_->setSpacing(4);
    diagnosticsBody_->setVisible(false);
    layout->addWidget(diagnosticsBody_);
    // The handler records the choice and leaves visibility to `refreshDiagnostics`, which also has
    // to take account of whether there are lines to show.
    connect(diagnosticsToggle_, &QToolButton::toggled, this, [this](bool expanded) {
        diagnosticsExpanded_ = expanded;
        diagnosticsToggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        refreshDiagnostics();
    });
}

// The height is fitted first because the placement needs the final size. A popup is a top-level
// window, so anchor and window are mapped to global coordinates; without a screen the window's own
// rectangle bounds the placement.
void RemoteConnectionPopover::presentUnder(QWidget* anchor) {
    fitHeight();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QWidget* window = anchor->window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = anchor->screen();
    const QRect screenArea = screen ? screen->availableGeometry() : windowRect;
    move(remotePopoverOrigin(anchorRect, QSize(fixedWidth, height()), windowRect, screenArea));
    // Cleared before `show()`, so that the next hide is reported even if this popover has been
    // shown and closed before.
    closedTold_ = false;
    show();
}

void RemoteConnectionPopover::secondTick() {
    if (relaySection_) relaySection_->refreshLiveness();
}

void RemoteConnectionPopover::refresh() {
    const RemoteConnectionSummary summary = RemoteConnectionReading::summary(controller_);
    headerDot_->setTint(RemoteConnectionReading::popoverTint(summary));
    title_->setText(remoteQString(summary.title()));
    detail_->setText(remoteQString(summary.detail()));
    attempt_->setVisible(summary.lastAttempt.has_value());
    if (summary.lastAttempt) {
        // With a relay room code in the summary, the attempt line is marked as nearby discovery,
        // so it does not read as the state of the room. Without a code it is simply the last
        // attempt.
        std::string line = summary.roomCode ? "Nearby discovery: " : "Last attempt: ";
        line += summary.lastAttempt->statusText();
        attempt_->setText(remoteQString(line));
    }
    if (relaySection_) relaySection_->refresh();
    refreshApprovals();

    const bool hasPeers = !controller_.peers().value().empty();
    reconnect_->setText(remoteQString(RemoteConnectionReading::reconnectTitle(hasPeers)));
    Look::styleButton(reconnect_,
                      RemoteConnectionReading::reconnectIsProminent(summary) ? Look::ButtonKind::prominent
                                                                             : Look::ButtonKind::bordered,
                      true);
    reconnect_->setProperty("prominent", RemoteConnectionReading::reconnectIsProminent(summary));
    // The flag is consulted here so that a controller change within the 1.5 seconds after a copy
    // does not wipe out "Copied" early.
    copy_->setText(copiedDiagnostics_ ? QStringLiteral("Copied") : QStringLiteral("Copy Diagnostics"));
    refreshDiagnostics();
    fitHeight();
}

// Activating the layout first makes it take in the labels just rewritten, shown or hidden;
// otherwise the height could be worked out from the previous contents.
void RemoteConnectionPopover::fitHeight() {
    // Wrapped lines need the height their fixed width gives them, which
    // adjustSize alone does not ask the layout for.
    layout()->activate();
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(fixedWidth) : layout()->totalSizeHint().height();
    resize(fixedWidth, height);
}

void RemoteConnectionPopover::refreshApprovals() {
    const std::vector<RemoteRelayJoinRequestRow> requests = RemoteConnectionReading::joinRequests(controller_);
    const bool shown = !requests.empty();
    approvalsDivider_->setVisible(shown);
    approvals_->setVisible(shown);
    const bool decidable = RemoteConnectionReading::canDecideJoinRequests(controller_);
    std::vector<std::string> ids;
    for (const RemoteRelayJoinRequestRow& request : requests) ids.push_back(request.id);
    // Cards are keyed by request id, and the factory makes a card for an id with `cardList_` as
    // its parent. The controller is passed on as the card's room.
    const std::vector<RequestCard*> cards =
        cards_.update(ids, [&](const std::string& id) { return new RequestCard(controller_, id, cardList_); });
    placeRemoteKeyedWidgets(*cardLayout_, cards);
    for (RequestCard* card : cards) card->setDecidable(decidable);
    const int count = static_cast<int>(requests.size());
    // Allows 132 pixels a card up to 240: one request gets 132, while two would need 264, are held
    // to 240 and scroll. With none the height is 0 and the section is hidden anyway.
    approvalsScroll_->setFixedHeight(std::min(132 * count, 240));
}

// Labels are reused and never removed. After three lines and then one, the first label is
// rewritten and the other two are hidden, ready for the next longer list.
void RemoteConnectionPopover::refreshDiagnostics() {
    const std::vector<std::string> lines = RemoteConnectionReading::recentDiagnosticLines(controller_);
    diagnosticsToggle_->setVisible(!lines.empty());
    // Needs both lines and an open toggle. The toggle's state is kept while there are no lines, so
    // an expanded list comes back expanded.
    diagnosticsBody_->setVisible(!lines.empty() && diagnosticsExpanded_);
    while (diagnosticLabels_.size() < lines.size()) {
        QLabel* line = Look::label(diagnosticsBody_, RemoteTextStyle::caption, false, true);
        line->setFont(Look::monospaced(RemoteTextStyle::caption));
        line->setObjectName(remoteAXID(RemoteAXID::Connection::diagnosticLine));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setRemoteTextColor(line, remoteColor(RemoteColorRole::secondaryText));
        diagnosticsLayout_->addWidget(line);
        diagnosticLabels_.push_back(line);
    }
    for (std::size_t i = 0; i < diagnosticLabels_.size(); ++i) {
        const bool used = i < lines.size();
        diagnosticLabels_[i]->setVisible(used);
        if (used) diagnosticLabels_[i]->setText(remoteQString(lines[i]));
    }
}

// The button's title changes between Reconnect and Rescan, but the call is the same: the choice
// between the two is left to the controller.
void RemoteConnectionPopover::reconnect() {
    controller_.reconnectOrRescan();
}

// Makes the report from a fresh summary and fresh lines, not from the labels, so it is complete
// even while the diagnostics are collapsed. With no scheduler there is no reset, and "Copied"
// stays for the life of this popover.
void RemoteConnectionPopover::copyDiagnostics() {
    const RemoteConnectionSummary summary = RemoteConnectionReading::summary(controller_);
    const std::string report = RemoteConnectionReading::diagnosticsReport(
        summary, RemoteConnectionReading::recentDiagnosticLines(controller_));
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(remoteQString(report));
    }
    copiedDiagnostics_ = true;
    copy_->setText(QStringLiteral("Copied"));
    if (!options_.scheduler) return;
    // Each press schedules its own reset; the first to fire clears the flag.
    QPointer<RemoteConnectionPopover> self(this);
    // Presses at 0 and 1 second give resets at 1.5 and 2.5: the first restores the title, the
    // second finds nothing left to change. The guarded pointer makes a reset do nothing once the
    // popover is gone.
    copiedResets_.push_back(options_.scheduler->schedule(copiedInterval, [self] {
        if (self) self->settleCopied();
    }));
}

void RemoteConnectionPopover::settleCopied() {
    copiedDiagnostics_ = false;
    copy_->setText(QStringLiteral("Copy Diagnostics"));
}

// Every way of closing ends in a hide, so this one place covers a click outside as well as
// `close()`. The flag is set before the signal, so a further hide during or after the handler is
// not told twice.
void RemoteConnectionPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (closedTold_) return;
    closedTold_ = true;
    emit closed();
}

}  // namespace vesk
