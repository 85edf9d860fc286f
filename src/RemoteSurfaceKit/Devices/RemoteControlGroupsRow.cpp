/*
 * Shows the saved groups as cards and carries out their actions through the model, which owns the
 * groups. The row itself keeps view state: which cards are open, the latest deletion for undo, the
 * last error, and the current editor or alert. Recall, delete and undo call the model and then
 * refresh(), and the model's changed signal leads to the same place. refresh() gets one card per
 * group from a keyed store, which builds new ones with makeCard(), and fills them with
 * updateCard(). Failed creates and edits are reported inside the editor; the other failures go
 * through failed() to the row's error label.
 */
#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteControlGroupCardPresentation.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace vesk {

namespace {

// While empty, isOn() measures the fonts; a value here replaces the measurement for the whole
// process.
std::optional<bool> accessibilityTextSizeOverride;

// Button text reads a single `&` as a mnemonic, so it is doubled: "Lights & Sound" is passed as
// "Lights && Sound" and shows as typed.
QString groupsButtonText(const std::string& text) {
    return remoteQString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QFont groupsCaption(const QFont& base) {
    QFont font = base;
    font = remoteScaledFont(font, base, 0.85);
    return font;
}

}  // namespace

// One group's card on its rounded background, and the controls on it that refresh.
class RemoteControlGroupsRow::Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

    // makeCard() fills these in once and updateCard() relies on them being set. They belong to the
    // card through Qt parenting, so they are deleted with it.
    RemoteElidedButton* disclosure = nullptr;
    QLabel* online = nullptr;
    QScrollArea* members = nullptr;
    QVBoxLayout* memberLines = nullptr;
    QPushButton* recall = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill is a translucent palette colour, looked up at each paint, so it follows a
        // palette change without further code.
        QColor fill = palette().color(QPalette::Mid);
        fill.setAlphaF(0.25f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
    }
};

namespace RemoteAccessibilityTextSize {
bool isOn() {
    if (accessibilityTextSizeOverride) return *accessibilityTextSizeOverride;
    const double desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    // A font sized in pixels reports a point size of -1, so a desktop size that is not positive
    // gives no basis for comparison and counts as off. With a 10 point desktop font, large text
    // begins at an application font of 15 points.
    return desktop > 0 && QApplication::font().pointSizeF() >= desktop * 1.5;
}
void setForTesting(std::optional<bool> on) {
    accessibilityTextSizeOverride = on;
}
}  // namespace RemoteAccessibilityTextSize

// stacked_ is read once here and used for the header and for every card made later, so they share
// one direction. A change of text size, or of the test override, affects only rows constructed
// afterwards.
RemoteControlGroupsRow::RemoteControlGroupsRow(RemoteSurfaceControlling& model, Announce announce, QWidget* parent)
    : QWidget(parent), model_(model), announce_(std::move(announce)), stacked_(RemoteAccessibilityTextSize::isOn()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QBoxLayout(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Groups"), this);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    markRemoteHeading(title);
    create_ = new QPushButton(RemoteSymbolIcons::icon("plus", remoteForegroundColor(RemoteForeground::primary)),
                              QStringLiteral("Create Group"), this);
    create_->setObjectName(remoteAXID(RemoteAXID::Groups::create));
    create_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(create_, &QPushButton::clicked, this, &RemoteControlGroupsRow::createGroup);
    header->addWidget(title, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    // The stretch pushes the button to the far edge in the side-by-side layout; stacked, it would
    // add vertical space instead.
    if (!stacked_) header->addStretch(1);
    header->addWidget(create_, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, content has to fit the width, which is why the labels wrap and
    // the card names are cut.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bodyWidget = new QWidget(scroll);
    body_ = new QVBoxLayout(bodyWidget);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(12);
    undo_ = new QPushButton(bodyWidget);
    undo_->setObjectName(remoteAXID(RemoteAXID::Groups::undoDelete));
    undo_->hide();
    connect(undo_, &QPushButton::clicked, this, &RemoteControlGroupsRow::undoDelete);
    body_->addWidget(undo_, 0, Qt::AlignLeft);
    empty_ = new QLabel(QStringLiteral("Save a group of devices to control together."), bodyWidget);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(0, 16, 0, 16);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    body_->addWidget(empty_);
    // Cards have a layout of their own, so placing and reordering them leaves the undo button
    // above and the messages below where they are.
    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setSpacing(12);
    body_->addLayout(cardsLayout_);
    error_ = remotePlainLabel(bodyWidget);
    error_->setWordWrap(true);
    error_->setFont(groupsCaption(font()));
    setRemoteTextColor(error_, RemoteColorRole::destructive);
    error_->hide();
    body_->addWidget(error_);
    recovery_ = remotePlainLabel(bodyWidget);
    recovery_->setWordWrap(true);
    recovery_->setFont(groupsCaption(font()));
    setRemoteTextColor(recovery_, RemoteColorRole::attention);
    recovery_->hide();
    body_->addWidget(recovery_);
    deleteUnreadable_ = new QPushButton(QStringLiteral("Delete Unreadable Groups"), bodyWidget);
    deleteUnreadable_->setObjectName(remoteAXID(RemoteAXID::Groups::deleteUnreadable));
    deleteUnreadable_->hide();
    connect(deleteUnreadable_, &QPushButton::clicked, this, &RemoteControlGroupsRow::deleteUnreadable);
    body_->addWidget(deleteUnreadable_, 0, Qt::AlignLeft);
    body_->addStretch(1);
    scroll->setWidget(bodyWidget);
    column->addWidget(scroll, 1);

    connect(&model_, &RemoteSurfaceControlling::changed, this, &RemoteControlGroupsRow::refresh);
    // Must come last: refresh() writes to the undo button, the labels and the card layout built
    // above. It also gives the first contents, without waiting for the model to change.
    refresh();
}

// Defined here because Card is a complete type only in this file.
RemoteControlGroupsRow::~RemoteControlGroupsRow() = default;

std::string RemoteControlGroupsRow::memberDisplayText(const RemoteSavedControlGroupMember& member) const {
    // The naming callback is the one the editor options use, so a device can carry the same name
    // on a card and in the editor.
    return RemoteControlGroupCardPresentation::memberLine(member, model_.peers().value(),
                                                          [this](const RemotePeer& peer) { return editorName(peer); });
}

// The roster's own name for the device, so the editor tells namesakes apart by the one rule the rows use.
std::string RemoteControlGroupsRow::editorName(const RemotePeer& peer) const {
    return model_.displayName(peer);
}

std::vector<RemoteControlGroupEditorMemberOption> RemoteControlGroupsRow::editorOptions() const {
    std::vector<RemoteControlGroupEditorMemberOption> options;
    for (const RemotePeer& peer : model_.rosterPeers()) {
        // A group refers to its devices by stable ID, so a peer without a durable identity or with
        // a missing or empty ID cannot be offered.
        if (!peer.hasDurableIdentity || !peer.stableDeviceID || peer.stableDeviceID->empty()) continue;
        // The name and connection state are read at this moment; an editor that is already open
        // keeps the values it was given.
        options.push_back({{*peer.stableDeviceID, editorName(peer)}, peer.status.isConnected()});
    }
    return options;
}

int RemoteControlGroupsRow::memberListHeight(std::size_t members) {
    // A line is 16 high with 2 of spacing, hence 18 per member. Three members give 54 and seven
    // give 126; eight would need 144 and are held to 130, after which the list scrolls. An empty
    // group still gets 18.
    return std::clamp(static_cast<int>(members) * 18, 18, 130);
}

// The text stays until a later recall, delete, undo or clean-up succeeds and resets it; a model
// change merely draws it again. It is announced once here rather than in refresh(), which runs far
// more often.
void RemoteControlGroupsRow::failed(const std::string& text) {
    operationError_ = text;
    if (announce_) announce_(remoteQString(text));
    refresh();
}

void RemoteControlGroupsRow::closeEditor() {
    if (!editor_) return;
    RemoteControlGroupEditor* editor = editor_;
    // Cleared before close(), so a nested call finds no editor and returns at once.
    editor_ = nullptr;
    editor->close();
    // Deletion is deferred because this runs from the editor's own callbacks: save() and the
    // button's click handler are still on the stack and return into the editor afterwards.
    editor->deleteLater();
}

void RemoteControlGroupsRow::createGroup() {
    std::vector<RemoteSavedControlGroupMember> preselected;
    const std::set<std::string>& checked = model_.controlledIDs().value();
    for (const RemotePeer& peer : model_.rosterPeers()) {
        // The checked set holds session peer IDs while a group stores stable IDs, so the checked
        // peers are translated here and those without a durable identity are left out.
        if (checked.contains(peer.id) && peer.hasDurableIdentity && peer.stableDeviceID) {
            preselected.push_back({*peer.stableDeviceID, editorName(peer)});
        }
    }
    // At most one editor is held at a time; opening another discards the previous one with its
    // unsaved draft.
    closeEditor();
    editor_ = new RemoteControlGroupEditor(
        QStringLiteral("Create Group"), RemoteControlGroupEditorDraft::make("", preselected, editorOptions()),
        [this] { closeEditor(); },
        [this](const std::string& name,
               const std::vector<RemoteSavedControlGroupMember>& members) -> std::optional<std::string> {
            auto created = model_.createControlGroup(name, members);
            // Returning the error keeps the editor open to show it. On success the editor is
            // closed here, and the new card appears when the model signals its change.
            if (!created) return errorDescription(created.error());
            closeEditor();
            return std::nullopt;
        },
        announce_, this);
    editor_->open();
}

void RemoteControlGroupsRow::editGroup(const Uuid& groupID) {
    const auto& groups = model_.controlGroups().value();
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == groupID; });
    // The group may have gone since its card was drawn; then no editor opens and any current one
    // is left alone.
    if (group == groups.end()) return;
    closeEditor();
    editor_ = new RemoteControlGroupEditor(
        QStringLiteral("Edit Group"), RemoteControlGroupEditorDraft::editing(*group, editorOptions()),
        [this] { closeEditor(); },
        [this, groupID](const std::string& name,
                        const std::vector<RemoteSavedControlGroupMember>& members) -> std::optional<std::string> {
            auto updated = model_.updateControlGroup(groupID, name, members);
            if (!updated) return errorDescription(updated.error());
            closeEditor();
            return std::nullopt;
        },
        announce_, this);
    editor_->open();
}

// A success also clears an error left by an earlier action.
void RemoteControlGroupsRow::recall(const Uuid& group) {
    auto recalled = model_.recallControlGroup(group);
    if (!recalled) return failed(recalled.error().errorDescription());
    operationError_.reset();
    refresh();
}

void RemoteControlGroupsRow::requestDelete(const Uuid& groupID) {
    const auto& groups = model_.controlGroups().value();
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == groupID; });
    if (group == groups.end()) return;
    pendingDelete_ = groupID;
    // A second request replaces the alert still held from the first, so a single question is open
    // at a time.
    delete alert_;
    alert_ = new QMessageBox(this);
    alert_->setWindowModality(Qt::WindowModal);
    // The group name is typed by the operator, and the default format would interpret it as rich
    // text if it looked like markup.
    alert_->setTextFormat(Qt::PlainText);
    alert_->setText(remoteQString("Delete \u201c" + group->name + "\u201d?"));
    alert_->setInformativeText(QStringLiteral("The phones stay connected; only this saved group goes."));
    QPushButton* confirm = alert_->addButton(QStringLiteral("Delete Group"), QMessageBox::DestructiveRole);
    confirm->setObjectName(remoteAXID(RemoteAXID::Groups::confirmDelete));
    alert_->addButton(QMessageBox::Cancel);
    connect(alert_, &QMessageBox::finished, this, [this, confirm, groupID] {
        QMessageBox* alert = alert_;
        alert_ = nullptr;
        // Only a click on Delete Group confirms; Cancel, Escape or closing the alert leaves the
        // group as it was.
        const bool confirmed = alert && alert->clickedButton() == confirm;
        pendingDelete_.reset();
        // The alert is still emitting finished here, so it cannot be deleted directly. alert_ was
        // cleared first, so a new request does not delete it a second time.
        if (alert) alert->deleteLater();
        if (confirmed) confirmDelete(groupID);
    });
    // open() returns at once, so the decision is handled in the finished handler above and not
    // after this line.
    alert_->open();
}

void RemoteControlGroupsRow::confirmDelete(const Uuid& group) {
    auto deletion = model_.deleteControlGroupForUndo(group);
    pendingDelete_.reset();
    // A failure returns before deletedGroup_ is overwritten, so an earlier deletion can still be
    // undone.
    if (!deletion) return failed(errorDescription(deletion.error()));
    // Only the latest delete can be undone.
    deletedGroup_ = *deletion;
    // Drops the open state with the group; should an undo bring it back under the same ID, its
    // card starts closed.
    expanded_.erase(group);
    operationError_.reset();
    refresh();
}

void RemoteControlGroupsRow::undoDelete() {
    if (!deletedGroup_) return;
    auto undone = model_.undoControlGroupDeletion(*deletedGroup_);
    // The deletion record is kept on failure, so the undo button stays and can be tried again.
    if (!undone) return failed(errorDescription(undone.error()));
    deletedGroup_.reset();
    operationError_.reset();
    refresh();
}

// Leaves deletedGroup_ alone: the undo button goes on offering the last ordinary deletion and does
// not cover this one.
void RemoteControlGroupsRow::deleteUnreadable() {
    auto deleted = model_.deleteUnreadableControlGroups();
    if (!deleted) return failed(errorDescription(deleted.error()));
    operationError_.reset();
    refresh();
}

void RemoteControlGroupsRow::toggleExpanded(const Uuid& group) {
    // erase() returns how many entries it removed: 1 means the card was open and is now closed, 0
    // means it was closed, so it is inserted and opens.
    if (!expanded_.erase(group)) expanded_.insert(group);
    refresh();
}

// Builds the fixed parts and the connections of a card once. Names, icons, accessibility labels
// and member lines depend on the group's current state and are left to updateCard(), which
// refresh() calls right after.
RemoteControlGroupsRow::Card& RemoteControlGroupsRow::makeCard(const RemoteSavedControlGroup& group) {
    auto* card = new Card(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* titleLine = new QBoxLayout(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    titleLine->setSpacing(4);
    // A name of up to 48 characters without a space must not widen the pane: the name is cut, not the card.
    card->disclosure = new RemoteElidedButton(card);
    RemoteAccessibleRoles::setDisclosure(*card->disclosure, false);
    card->disclosure->setFlat(true);
    card->disclosure->setStyleSheet(RemoteStyleSheets::frameless(QStringLiteral("padding: 2px 4px;")));
    card->disclosure->setIconSize(QSize(12, 12));
    QFont callout = font();
    callout.setWeight(QFont::DemiBold);
    card->disclosure->setFont(callout);
    card->disclosure->setAccessibleDescription(
        QStringLiteral("Shows this group's members. Does not change command recipients."));
    // Copied because the handlers outlive this call, while the group reference points into the
    // model's list.
    const Uuid id = group.id;
    connect(card->disclosure, &QPushButton::clicked, this, [this, id] { toggleExpanded(id); });
    card->online = new QLabel(card);
    card->online->setFont(groupsCaption(font()));
    card->online->setForegroundRole(QPalette::PlaceholderText);
    titleLine->addWidget(card->disclosure, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    if (!stacked_) titleLine->addStretch(1);
    titleLine->addWidget(card->online, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    column->addLayout(titleLine);

    card->members = new QScrollArea(card);
    card->members->setFrameShape(QFrame::NoFrame);
    card->members->setWidgetResizable(true);
    card->members->setStyleSheet(RemoteStyleSheets::transparentScrollArea());
    auto* lines = new QWidget(card->members);
    card->memberLines = new QVBoxLayout(lines);
    card->memberLines->setContentsMargins(0, 0, 0, 0);
    card->memberLines->setSpacing(2);
    card->members->setWidget(lines);
    // Matches the closed state given to the disclosure above; updateCard() shows the list if the
    // group is expanded.
    card->members->hide();
    column->addWidget(card->members);

    auto* buttons = new QBoxLayout(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    buttons->setSpacing(8);
    card->recall = new QPushButton(QStringLiteral("Recall"), card);
    card->recall->setFlat(true);
    card->edit = new QPushButton(QStringLiteral("Edit"), card);
    card->edit->setFlat(true);
    card->remove = new QPushButton(QStringLiteral("Delete"), card);
    setRemoteTextColor(card->remove, RemoteColorRole::destructive);
    // A fixed size policy keeps the buttons at their natural size rather than stretching with the
    // card.
    for (QPushButton* button : {card->recall, card->edit, card->remove}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFont(groupsCaption(font()));
    }
    connect(card->recall, &QPushButton::clicked, this, [this, id] { recall(id); });
    connect(card->edit, &QPushButton::clicked, this, [this, id] { editGroup(id); });
    connect(card->remove, &QPushButton::clicked, this, [this, id] { requestDelete(id); });
    buttons->addWidget(card->recall, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    buttons->addWidget(card->edit, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    if (!stacked_) buttons->addStretch(1);
    buttons->addWidget(card->remove, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    column->addLayout(buttons);
    return *card;
}

// Runs for every group on each refresh, so it must set everything that can change, including the
// labels derived from the peers' current state.
void RemoteControlGroupsRow::updateCard(Card& card, const RemoteSavedControlGroup& group) {
    const bool open = expanded_.contains(group.id);
    const std::string& name = group.name;
    card.disclosure->setObjectName(remoteAXID(RemoteAXID::Groups::groupDisclosure, group.id.upperText()));
    card.disclosure->setIcon(RemoteSymbolIcons::icon(open ? "chevron.down" : "chevron.right",
                                                     remoteForegroundColor(RemoteForeground::primary)));
    card.disclosure->setFullText(remoteQString(name));
    // The wording comes from one presentation object built from the group, the current peers and
    // the model's connected label, so the visible and spoken texts describe the same state.
    const RemoteControlGroupCardPresentation shown = RemoteControlGroupCardPresentation::make(
        group, model_.peers().value(), model_.controlGroupConnectedLabel(group));
    card.disclosure->setAccessibleName(remoteQString(shown.disclosureLabel));
    RemoteAccessibleRoles::setDisclosure(*card.disclosure, open);
    card.online->setText(remoteQString(shown.onlineText));
    card.online->setAccessibleName(remoteQString(shown.onlineAccessibilityLabel));
    card.recall->setObjectName(remoteAXID(RemoteAXID::Groups::groupRecall, group.id.upperText()));
    card.recall->setAccessibleName(remoteQString(shown.recallLabel));
    card.edit->setObjectName(remoteAXID(RemoteAXID::Groups::groupEdit, group.id.upperText()));
    card.edit->setAccessibleName(remoteQString(shown.editLabel));
    card.remove->setObjectName(remoteAXID(RemoteAXID::Groups::groupDelete, group.id.upperText()));
    card.remove->setAccessibleName(remoteQString(shown.deleteLabel));

    card.members->setVisible(open);
    // A closed card skips the rebuild and may hold old lines, which stay hidden; opening it goes
    // through refresh(), which replaces them first.
    if (open) {
        // Taking an item from the layout does not delete its widget, so both are deleted. The
        // trailing stretch is drained too; it has no widget, and deleting null does nothing.
        while (QLayoutItem* item = card.memberLines->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const RemoteSavedControlGroupMember& member : group.members) {
            auto* line = new RemoteElidedLabel(Qt::ElideRight);
            line->setText(remoteQString(memberDisplayText(member)));
            line->setFont(groupsCaption(font()));
            line->setForegroundRole(QPalette::PlaceholderText);
            line->setFixedHeight(16);
            card.memberLines->addWidget(line);
        }
        // Keeps the lines at the top when the area is taller than they are; it is added again each
        // time because the loop above removes it.
        card.memberLines->addStretch(1);
        card.members->setFixedHeight(memberListHeight(group.members.size()));
    }
}

void RemoteControlGroupsRow::refresh() {
    const std::vector<RemoteSavedControlGroup>& groups = model_.controlGroups().value();
    undo_->setVisible(deletedGroup_.has_value());
    if (deletedGroup_) undo_->setText(groupsButtonText("Undo deleting " + deletedGroup_->group.name));
    empty_->setVisible(groups.empty());

    // The store is given the IDs in the model's order, and the loop below pairs cards with groups
    // by index, so both must keep that order. The search in the factory needs no end check, since
    // each ID was taken from this same list.
    std::vector<Uuid> order;
    for (const RemoteSavedControlGroup& group : groups) order.push_back(group.id);
    const std::vector<Card*> cards = cards_.update(order, [&](const Uuid& id) {
        return &makeCard(*std::find_if(groups.begin(), groups.end(),
                                       [&id](const RemoteSavedControlGroup& group) { return group.id == id; }));
    });
    for (std::size_t index = 0; index < groups.size(); ++index) updateCard(*cards[index], groups[index]);
    // Lays the cards out in the model's order after they have been filled.
    placeRemoteKeyedWidgets(*cardsLayout_, cards);

    error_->setVisible(operationError_.has_value());
    error_->setText(remoteQString(operationError_.value_or("")));
    const std::optional<std::string>& recovery = model_.controlGroupRecoveryMessage().value();
    recovery_->setVisible(recovery.has_value());
    recovery_->setText(remoteQString(recovery.value_or("")));
    // The clean-up button appears and disappears with the recovery message, so it is offered just
    // while the model reports one.
    deleteUnreadable_->setVisible(recovery.has_value());
}

QWidget* RemoteControlGroupsRow::card(const Uuid& group) const {
    return cards_.find(group);
}

QScrollArea* RemoteControlGroupsRow::memberList(const Uuid& group) const {
    // Null when the group has no card. Otherwise the list is returned even while the card is
    // closed, when it is hidden.
    const Card* found = cards_.find(group);
    return found ? found->members : nullptr;
}

}  // namespace vesk
