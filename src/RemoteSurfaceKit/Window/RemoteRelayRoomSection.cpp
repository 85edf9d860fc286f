/*
 * Shows a block for creating a relay room or a block for the room itself, by a state worked out
 * from the model on each refresh. The constructor builds both blocks once; refresh then shows one,
 * fills it, and starts or stops the expiry timer. The buttons only call the model, and the widgets
 * follow at the next refresh. refreshLiveness and refreshExpiry renew just the texts that depend
 * on the time, which they take from clocks_. The timer books itself again for as long as the room
 * is open.
 */
#include "RemoteSurfaceKit/Window/RemoteRelayRoomSection.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionLook.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionStatusMark.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDeviceLivenessText.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayJoinRequestPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRouteChipPresentation.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>
#include <utility>
#include <vector>

namespace vesk {

namespace Look = RemoteConnectionLook;

namespace {

// A rounded box filled with a faint wash of the text colour.
class RelayRoomSectionFilledBox : public QWidget {
public:
    RelayRoomSectionFilledBox(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A painter starts with a thin black pen, which would draw an outline around the box.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::quaternaryFill(opacity_));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    const double opacity_;
};

// Made once for each block, under the same object name. refresh keeps the line of the unused block
// hidden, so at most one of the two is shown.
QLabel* relayRoomSectionStatusLine(QWidget* parent) {
    QLabel* line = Look::label(parent, RemoteTextStyle::caption, false, true);
    setRemoteTextColor(line, remoteColor(RemoteColorRole::attention));
    line->setObjectName(remoteAXID(RemoteAXID::Connection::relayStatus));
    return line;
}

}  // namespace

// One device that joined the room: its name, its link state, while it is not
// connected a liveness line, and once connected its route chip.
class RemoteRelayRoomSection::JoinedRow final : public RelayRoomSectionFilledBox {
public:
    // Lays out the labels without any device text; a row says nothing about its device until
    // showPeer has run.
    explicit JoinedRow(QWidget* parent) : RelayRoomSectionFilledBox(0.3, parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        QLabel* icon = Look::symbolLabel(this, "iphone.gen3", remoteColor(RemoteColorRole::secondaryText), 18);
        row->addWidget(icon);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        name_ = Look::label(this, RemoteTextStyle::body);
        state_ = Look::label(this, RemoteTextStyle::caption);
        setRemoteTextColor(state_, remoteColor(RemoteColorRole::secondaryText));
        liveness_ = Look::label(this, RemoteTextStyle::caption);
        // Digits of equal width keep the line from shifting sideways when a number in it changes.
        liveness_->setFont(remoteMonospacedDigitFont(RemoteTextStyle::caption));
        setRemoteTextColor(liveness_, remoteColor(RemoteColorRole::secondaryText));
        column->addWidget(name_);
        column->addWidget(state_);
        column->addWidget(liveness_);
        row->addLayout(column, 1);
        chip_ = Look::label(this, RemoteTextStyle::caption2, true);
        chip_->setObjectName(remoteAXID(RemoteAXID::Connection::routeChip));
        row->addWidget(chip_, 0, Qt::AlignVCenter);
        setAccessibleName(QString());
    }

    // The order matters: showLiveness reads peer_ and puts the accessible name together from the
    // labels and the chip, so it has to come after all of them are set.
    void showPeer(const RemotePeer& peer, const std::string& displayName,
                  const std::optional<RemoteDeviceLiveness>& live) {
        peer_ = peer;
        name_->setText(remoteQString(displayName));
        state_->setText(remoteQString(peer.statusDetail()));
        const bool connected = peer.status.isConnected();
        chip_->setVisible(connected);
        // A hidden chip keeps its old text. That does no harm, because showLiveness reads the chip
        // only while it is shown.
        if (connected) {
            const RemoteRouteChipPresentation route = RemoteRouteChipPresentation::make(peer.connectionKind);
            chip_->setText(remoteQString(route.title));
            chip_->setAccessibleName(remoteQString(route.accessibilityLabel));
            setRemoteTextColor(chip_, RemoteConnectionStatusMark::colorOf(route.isRelay ? RemoteConnectionTint::orange
                                                                                        : RemoteConnectionTint::green));
        }
        showLiveness(live);
    }

    void showLiveness(const std::optional<RemoteDeviceLiveness>& live) {
        // A connected device has no liveness line even if the model gives a reading; one that is
        // not connected has it only when there is a reading.
        const bool shown = !peer_.status.isConnected() && live.has_value();
        liveness_->setVisible(shown);
        if (shown) liveness_->setText(remoteQString(RemoteDeviceLivenessText::statusText(live->state)));
        // One element for assistive technology, its parts read in order.
        QStringList parts{name_->text(), state_->text()};
        // With the name "Phone", the state "Waiting" and neither line nor chip, the row is read as
        // "Phone, Waiting"; the liveness text and the route follow when they are shown.
        if (shown) parts << liveness_->text();
        // isVisibleTo asks whether the chip would show if the row did. isVisible would be false
        // while the section itself is off screen, and the route would be missing from the name.
        if (chip_->isVisibleTo(this)) parts << chip_->accessibleName();
        setAccessibleName(parts.join(QStringLiteral(", ")));
    }

    const RemotePeer& peer() const { return peer_; }

private:
    // A copy, so that showLiveness can be called on its own from refreshLiveness, without the peer
    // being passed again.
    RemotePeer peer_;
    QLabel* name_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* liveness_ = nullptr;
    QLabel* chip_ = nullptr;
};

RemoteRelayRoomSection::RemoteRelayRoomSection(RemoteSurfaceControlling& model, Clocks clocks, QWidget* parent)
    : QWidget(parent), model_(model), clocks_(std::move(clocks)) {
    setObjectName(remoteAXID(RemoteAXID::Connection::relayRoom));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both blocks have to exist before refresh, which sets widgets in each of them whatever the
    // state is.
    buildCreateBlock(layout);
    buildRoomBlock(layout);
    refresh();
}

RemoteRelayRoomSection::~RemoteRelayRoomSection() {
    // Takes back the pending tick, so that the scheduler is not left with work for a section that
    // is gone.
    if (expiryTask_) expiryTask_->cancel();
}

void RemoteRelayRoomSection::buildCreateBlock(QVBoxLayout* outer) {
    createBlock_ = new QWidget(this);
    auto* column = new QVBoxLayout(createBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* heading = Look::label(createBlock_, RemoteTextStyle::callout, true);
    heading->setText(QStringLiteral("Relay room"));
    QLabel* purpose = Look::label(createBlock_, RemoteTextStyle::callout, false, true);
    purpose->setText(QStringLiteral("For a device that's far away, or when nearby can't connect. Internet required."));
    setRemoteTextColor(purpose, remoteColor(RemoteColorRole::secondaryText));
    QLabel* how = Look::label(createBlock_, RemoteTextStyle::callout, false, true);
    how->setText(QStringLiteral("Create a room and enter its code on each device."));
    setRemoteTextColor(how, remoteColor(RemoteColorRole::secondaryText));
    column->addWidget(heading);
    column->addWidget(purpose);
    column->addWidget(how);

    createButton_ = new QPushButton(createBlock_);
    createButton_->setObjectName(remoteAXID(RemoteAXID::Connection::createRelayRoom));
    Look::styleButton(createButton_, Look::ButtonKind::bordered);
    // The button has no text of its own: a layout inside it holds the spinner and the title side
    // by side. Its accessible name and minimum size therefore have to be set by hand in refresh.
    auto* buttonRow = new QHBoxLayout(createButton_);
    buttonRow->setContentsMargins(12, 4, 12, 4);
    buttonRow->setSpacing(8);
    // The dot's diameter can be 0 because this mark stays in its searching state and the dot is
    // never painted. The animation follows visibility, so showing or hiding the mark in refresh is
    // enough to start or stop it.
    createSpinner_ = new RemoteConnectionStatusMark(0, 14, createButton_);
    createSpinner_->setSearching(true);
    createTitle_ = Look::label(createButton_, RemoteTextStyle::body);
    // Lets a press on the title reach the button underneath; the spinner sets the same attribute
    // for itself.
    createTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonRow->addStretch();
    buttonRow->addWidget(createSpinner_);
    buttonRow->addWidget(createTitle_);
    buttonRow->addStretch();
    connect(createButton_, &QPushButton::clicked, this, [this] { model_.createRelayRoom(); });
    column->addWidget(createButton_, 0, Qt::AlignLeft);

    createStatusLine_ = relayRoomSectionStatusLine(createBlock_);
    column->addWidget(createStatusLine_);
    outer->addWidget(createBlock_);
}

void RemoteRelayRoomSection::buildRoomBlock(QVBoxLayout* outer) {
    roomBlock_ = new QWidget(this);
    auto* column = new QVBoxLayout(roomBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* heading = Look::label(roomBlock_, RemoteTextStyle::headline);
    heading->setText(QStringLiteral("Relay Room"));
    markRemoteHeading(heading);
    column->addWidget(heading);

    auto* codeBox = new RelayRoomSectionFilledBox(1.0, roomBlock_);
    auto* codeRow = new QHBoxLayout(codeBox);
    codeRow->setContentsMargins(12, 12, 12, 12);
    codeRow->setSpacing(8);
    code_ = Look::label(codeBox, RemoteTextStyle::title);
    code_->setFont(Look::monospaced(RemoteTextStyle::title, true));
    // Lets the operator select the code with the mouse and copy it.
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code_->setObjectName(remoteAXID(RemoteAXID::Connection::roomCode));
    codeRow->addWidget(code_);
    codeRow->addStretch();
    column->addWidget(codeBox);

    instructions_ = Look::label(roomBlock_, RemoteTextStyle::callout, false, true);
    instructions_->setText(QStringLiteral(
        "On each device: Start \u2192 Remote Mode \u2192 Connect over the internet \u2192 Let it control this device, "
        "then enter this code."));
    setRemoteTextColor(instructions_, remoteColor(RemoteColorRole::secondaryText));
    column->addWidget(instructions_);
    expiry_ = Look::label(roomBlock_, RemoteTextStyle::callout, false, true);
    expiry_->setObjectName(remoteAXID(RemoteAXID::Connection::roomExpiry));
    column->addWidget(expiry_);
    roomStatusLine_ = relayRoomSectionStatusLine(roomBlock_);
    column->addWidget(roomStatusLine_);
    column->addWidget(Look::divider(roomBlock_));

    QLabel* joinedHeading = Look::label(roomBlock_, RemoteTextStyle::headline);
    joinedHeading->setText(QStringLiteral("Room"));
    markRemoteHeading(joinedHeading);
    column->addWidget(joinedHeading);
    RemoteAccessibleRoles::install();
    joinedScroll_ = new QScrollArea(roomBlock_);
    joinedScroll_->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, which is why the horizontal scroll bar can stay
    // off.
    joinedScroll_->setWidgetResizable(true);
    joinedScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    joinedScroll_->setMaximumHeight(200);
    joinedList_ = new QWidget(joinedScroll_);
    joinedLayout_ = new QVBoxLayout(joinedList_);
    joinedLayout_->setContentsMargins(0, 0, 0, 0);
    joinedLayout_->setSpacing(8);
    // The stretch takes up spare height, so the rows are not pulled taller than they need to be.
    joinedLayout_->addStretch();
    joinedScroll_->setWidget(joinedList_);
    column->addWidget(joinedScroll_);
    nobodyJoined_ = Look::label(roomBlock_, RemoteTextStyle::callout);
    nobodyJoined_->setText(QStringLiteral("No devices have joined yet"));
    setRemoteTextColor(nobodyJoined_, remoteColor(RemoteColorRole::secondaryText));
    column->addWidget(nobodyJoined_);

    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    endButton_ = new QPushButton(roomBlock_);
    endButton_->setObjectName(remoteAXID(RemoteAXID::Connection::endRoom));
    Look::styleButton(endButton_, Look::ButtonKind::destructive);
    connect(endButton_, &QPushButton::clicked, this, [this] { model_.endRelayRoom(); });
    endRow->addWidget(endButton_);
    column->addLayout(endRow);
    outer->addWidget(roomBlock_);
}

// Can be called at any time and as often as needed: it reads everything from the model again and
// carries over only the previous state, to notice when the room opens.
void RemoteRelayRoomSection::refresh() {
    const std::optional<std::string> code = model_.relayRoomCode();
    const bool ending = model_.isRelayRoomEnding();
    const State previous = state_;
    // The code decides whether there is a room. With a code, the starting flag is not looked at;
    // without one, the ending flag has no effect and the state is starting or noRoom.
    if (code) {
        state_ = ending ? State::ending : State::open;
    } else {
        state_ = model_.isRelayRoomStarting() ? State::starting : State::noRoom;
    }
    // A room that is ending still counts, so its code and its devices stay in view until the model
    // drops the code.
    const bool hasRoom = state_ == State::open || state_ == State::ending;
    createBlock_->setVisible(!hasRoom);
    roomBlock_->setVisible(hasRoom);

    std::optional<std::string> statusLine;
    if (model_.showsRelayStatusLine()) statusLine = model_.relayStatusText();
    // The status belongs in the block that is on screen. The other block's line is hidden, so that
    // an old text does not come back when the blocks change places.
    QLabel* line = hasRoom ? roomStatusLine_ : createStatusLine_;
    (hasRoom ? createStatusLine_ : roomStatusLine_)->setVisible(false);
    line->setVisible(statusLine.has_value());
    if (statusLine) line->setText(remoteQString(*statusLine));

    if (!hasRoom) {
        const bool starting = state_ == State::starting;
        createSpinner_->setVisible(starting);
        createTitle_->setText(starting ? QStringLiteral("Creating\u2026") : QStringLiteral("Create Relay Room"));
        createButton_->setAccessibleName(createTitle_->text());
        // Disabled while a room is being created, so a second click cannot ask for another one.
        createButton_->setEnabled(!starting);
        // A push button works out its size from its own text and icon and does not count a layout
        // inside it. The minimum is renewed here because the title and the spinner have just
        // changed.
        createButton_->setMinimumSize(createButton_->layout()->sizeHint());
    } else {
        // hasRoom is true only in the two states that are set when `code` has a value, so it can
        // be read here without another check.
        code_->setText(remoteQString(RemoteRelayCode::displayText(*code)));
        // Once the room is ending there is no point in telling anyone to enter the code.
        instructions_->setVisible(state_ == State::open);
        endButton_->setText(ending ? QStringLiteral("Ending\u2026") : QStringLiteral("End Room"));
        endButton_->setEnabled(!ending);
        refreshJoinedRows();
    }
    // Booked only on the change to open. scheduleExpiryRefresh cancels the pending tick first, so
    // calling it on each refresh would push the tick back every time, and frequent refreshes could
    // keep it from ever running.
    if (state_ == State::open && previous != State::open) {
        scheduleExpiryRefresh();
    } else if (state_ != State::open && expiryTask_) {
        expiryTask_->cancel();
        expiryTask_.reset();
    }
    if (state_ == State::open) {
        // Fills the line at once; otherwise it would wait a whole interval for the first tick.
        refreshExpiry();
    } else {
        expiry_->setVisible(false);
    }
}

void RemoteRelayRoomSection::refreshJoinedRows() {
    const std::vector<RemotePeer> peers = model_.relayRoomPeers();
    std::vector<std::string> ids;
    for (const RemotePeer& peer : peers) ids.push_back(peer.id);
    const std::vector<JoinedRow*> rows = joinedRows_.update(ids, [&](const std::string& id) {
        auto* row = new JoinedRow(joinedList_);
        // The id of a row does not change, so its object name is set once, when the row is made.
        row->setObjectName(remoteAXID(RemoteAXID::Connection::joinedDevice, id));
        return row;
    });
    // Kept in the engine's order.
    placeRemoteKeyedWidgets(*joinedLayout_, rows);
    // The ids were listed in the order of `peers`, so the row at an index belongs to the peer at
    // the same index.
    for (std::size_t index = 0; index < peers.size(); ++index) {
        const RemotePeer& peer = peers[index];
        rows[index]->showPeer(peer, model_.displayName(peer), model_.liveness(peer.id, clocks_.now()));
    }
    // The list and the "No devices have joined yet" text take turns: exactly one of them is set
    // visible.
    joinedScroll_->setVisible(!peers.empty());
    nobodyJoined_->setVisible(peers.empty());
    joinedList_->adjustSize();
    // The area is as tall as its rows up to 200: rows of 120 in all give 120, rows of 340 give 200
    // and the rest is scrolled. This height replaces the maximum set when the area was built.
    joinedScroll_->setFixedHeight(std::min(200, joinedList_->sizeHint().height()));
}

void RemoteRelayRoomSection::refreshLiveness() {
    joinedRows_.forEach([this](const std::string& id, JoinedRow* row) {
        // The liveness line of a connected device is hidden, so the passing of time changes
        // nothing in its row.
        if (row->peer().status.isConnected()) return;
        // Only the line and the accessible name are renewed; the row keeps the peer it got from
        // the last refreshJoinedRows.
        row->showLiveness(model_.liveness(id, clocks_.now()));
    });
}

void RemoteRelayRoomSection::refreshExpiry() {
    const std::optional<RelayRoomExpiryLine> line = model_.relayExpiryLine(clocks_.now(), clocks_.calendar);
    expiry_->setVisible(line.has_value());
    // With no line from the model the label is hidden and its old text is left in it, unseen.
    if (!line) return;
    expiry_->setText(remoteQString(line->text));
    // Set on each call, in both directions, so the colour also goes back when the line is no
    // longer a warning.
    setRemoteTextColor(expiry_, line->isWarning ? remoteColor(RemoteColorRole::attention)
                                                : remoteColor(RemoteColorRole::secondaryText));
}

void RemoteRelayRoomSection::scheduleExpiryRefresh() {
    // Keeps at most one tick pending.
    if (expiryTask_) expiryTask_->cancel();
    // Without a scheduler there are no ticks, and the expiry line is renewed only by refresh.
    if (!clocks_.scheduler) return;
    // The pointer turns null when the section is destroyed, so a tick that still runs after that
    // does nothing.
    QPointer<RemoteRelayRoomSection> self(this);
    expiryTask_ = clocks_.scheduler->schedule(expiryRefreshInterval, [self] {
        if (!self) return;
        // This tick is already running, so its handle is dropped before the next one is booked;
        // otherwise the call below would cancel a task that has had its turn.
        self->expiryTask_.reset();
        // Ends the chain: with the room no longer open, no further tick is booked. The next change
        // to open in refresh starts a new one.
        if (self->state_ != State::open) return;
        self->refreshExpiry();
        self->scheduleExpiryRefresh();
    });
}

}  // namespace vesk
