#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibleRoles.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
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

std::optional<bool> accessibilityTextSizeOverride;

QString groupsAXID(std::string_view base, const Uuid& group) {
    return QString::fromStdString(std::string(base) + "." + group.upperText());
}
QString groupsAXID(std::string_view id) {
    return QString::fromUtf8(id.data(), static_cast<int>(id.size()));
}

QString groupsButtonText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QFont groupsCaption(const QFont& base) {
    QFont font = base;
    font = remoteScaledFont(font, base, 0.85);
    return font;
}

void groupsTint(QWidget* widget, const QColor& color) {
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::ButtonText, color);
    widget->setPalette(colors);
}

// A card's rounded background.
class GroupCardFrame final : public QWidget {
public:
    explicit GroupCardFrame(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Mid);
        fill.setAlphaF(0.25f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
    }
};

}  // namespace

namespace RemoteAccessibilityTextSize {
bool isOn() {
    if (accessibilityTextSizeOverride) return *accessibilityTextSizeOverride;
    const double desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    return desktop > 0 && QApplication::font().pointSizeF() >= desktop * 1.5;
}
void setForTesting(std::optional<bool> on) {
    accessibilityTextSizeOverride = on;
}
}  // namespace RemoteAccessibilityTextSize

struct RemoteControlGroupsRow::Card {
    GroupCardFrame* frame = nullptr;
    RemoteElidedButton* disclosure = nullptr;
    QLabel* online = nullptr;
    QScrollArea* members = nullptr;
    QVBoxLayout* memberLines = nullptr;
    QPushButton* recall = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
};

RemoteControlGroupsRow::RemoteControlGroupsRow(RemoteControllerSurfaceModel& model, Announce announce, QWidget* parent)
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
    title->setAccessibleDescription(QStringLiteral("Header"));
    create_ = new QPushButton(RemoteSymbolIcons::icon("plus", remoteForegroundColor(RemoteForeground::primary)),
                              QStringLiteral("Create Group"), this);
    create_->setObjectName(groupsAXID(RemoteAXID::Groups::create));
    create_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(create_, &QPushButton::clicked, this, &RemoteControlGroupsRow::createGroup);
    header->addWidget(title, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    if (!stacked_) header->addStretch(1);
    header->addWidget(create_, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bodyWidget = new QWidget(scroll);
    body_ = new QVBoxLayout(bodyWidget);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(12);
    undo_ = new QPushButton(bodyWidget);
    undo_->setObjectName(groupsAXID(RemoteAXID::Groups::undoDelete));
    undo_->hide();
    connect(undo_, &QPushButton::clicked, this, &RemoteControlGroupsRow::undoDelete);
    body_->addWidget(undo_, 0, Qt::AlignLeft);
    empty_ = new QLabel(QStringLiteral("Save a group of devices to control together."), bodyWidget);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(0, 16, 0, 16);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    body_->addWidget(empty_);
    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setSpacing(12);
    body_->addLayout(cardsLayout_);
    error_ = new QLabel(bodyWidget);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setFont(groupsCaption(font()));
    groupsTint(error_, QColor(255, 69, 58));
    error_->hide();
    body_->addWidget(error_);
    recovery_ = new QLabel(bodyWidget);
    recovery_->setTextFormat(Qt::PlainText);
    recovery_->setWordWrap(true);
    recovery_->setFont(groupsCaption(font()));
    groupsTint(recovery_, QColor(255, 159, 10));
    recovery_->hide();
    body_->addWidget(recovery_);
    deleteUnreadable_ = new QPushButton(QStringLiteral("Delete Unreadable Groups"), bodyWidget);
    deleteUnreadable_->setObjectName(groupsAXID(RemoteAXID::Groups::deleteUnreadable));
    deleteUnreadable_->hide();
    connect(deleteUnreadable_, &QPushButton::clicked, this, &RemoteControlGroupsRow::deleteUnreadable);
    body_->addWidget(deleteUnreadable_, 0, Qt::AlignLeft);
    body_->addStretch(1);
    scroll->setWidget(bodyWidget);
    column->addWidget(scroll, 1);

    connect(&model_, &RemoteSurfaceControlling::changed, this, &RemoteControlGroupsRow::refresh);
    refresh();
}

RemoteControlGroupsRow::~RemoteControlGroupsRow() {
    // The cards' widgets go with the row; their records are the row's own.
    for (const auto& [id, card] : cards_) delete card;
}

std::string RemoteControlGroupsRow::memberDisplayText(const RemoteSavedControlGroupMember& member) const {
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
        if (!peer.hasDurableIdentity || !peer.stableDeviceID || peer.stableDeviceID->empty()) continue;
        options.push_back({{*peer.stableDeviceID, editorName(peer)}, peer.status.isConnected()});
    }
    return options;
}

int RemoteControlGroupsRow::memberListHeight(std::size_t members) {
    return std::clamp(static_cast<int>(members) * 18, 18, 130);
}

void RemoteControlGroupsRow::failed(const std::string& text) {
    operationError_ = text;
    if (announce_) announce_(QString::fromStdString(text));
    refresh();
}

void RemoteControlGroupsRow::closeEditor() {
    if (!editor_) return;
    RemoteControlGroupEditor* editor = editor_;
    editor_ = nullptr;
    editor->close();
    editor->deleteLater();
}

void RemoteControlGroupsRow::createGroup() {
    std::vector<RemoteSavedControlGroupMember> preselected;
    const std::set<std::string>& checked = model_.controlledIDs().value();
    for (const RemotePeer& peer : model_.rosterPeers()) {
        if (checked.contains(peer.id) && peer.hasDurableIdentity && peer.stableDeviceID) {
            preselected.push_back({*peer.stableDeviceID, editorName(peer)});
        }
    }
    closeEditor();
    editor_ = new RemoteControlGroupEditor(
        QStringLiteral("Create Group"), RemoteControlGroupEditorDraft::make("", preselected, editorOptions()),
        [this] { closeEditor(); },
        [this](const std::string& name,
               const std::vector<RemoteSavedControlGroupMember>& members) -> std::optional<std::string> {
            auto created = model_.createControlGroup(name, members);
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
    delete alert_;
    alert_ = new QMessageBox(this);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setTextFormat(Qt::PlainText);
    alert_->setText(QString::fromStdString("Delete \u201c" + group->name + "\u201d?"));
    alert_->setInformativeText(QStringLiteral("The phones stay connected; only this saved group goes."));
    QPushButton* confirm = alert_->addButton(QStringLiteral("Delete Group"), QMessageBox::DestructiveRole);
    confirm->setObjectName(groupsAXID(RemoteAXID::Groups::confirmDelete));
    alert_->addButton(QMessageBox::Cancel);
    connect(alert_, &QMessageBox::finished, this, [this, confirm, groupID] {
        QMessageBox* alert = alert_;
        alert_ = nullptr;
        const bool confirmed = alert && alert->clickedButton() == confirm;
        pendingDelete_.reset();
        if (alert) alert->deleteLater();
        if (confirmed) confirmDelete(groupID);
    });
    alert_->open();
}

void RemoteControlGroupsRow::confirmDelete(const Uuid& group) {
    auto deletion = model_.deleteControlGroupForUndo(group);
    pendingDelete_.reset();
    if (!deletion) return failed(errorDescription(deletion.error()));
    // Only the latest delete can be undone.
    deletedGroup_ = *deletion;
    expanded_.erase(group);
    operationError_.reset();
    refresh();
}

void RemoteControlGroupsRow::undoDelete() {
    if (!deletedGroup_) return;
    auto undone = model_.undoControlGroupDeletion(*deletedGroup_);
    if (!undone) return failed(errorDescription(undone.error()));
    deletedGroup_.reset();
    operationError_.reset();
    refresh();
}

void RemoteControlGroupsRow::deleteUnreadable() {
    auto deleted = model_.deleteUnreadableControlGroups();
    if (!deleted) return failed(errorDescription(deleted.error()));
    operationError_.reset();
    refresh();
}

void RemoteControlGroupsRow::toggleExpanded(const Uuid& group) {
    if (!expanded_.erase(group)) expanded_.insert(group);
    refresh();
}

RemoteControlGroupsRow::Card& RemoteControlGroupsRow::makeCard(const RemoteSavedControlGroup& group) {
    auto* card = new Card;
    card->frame = new GroupCardFrame(this);
    auto* column = new QVBoxLayout(card->frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* titleLine = new QBoxLayout(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    titleLine->setSpacing(4);
    // A name of up to 48 characters without a space must not widen the pane: the name is cut, not the card.
    card->disclosure = new RemoteElidedButton(card->frame);
    RemoteAccessibleRoles::setDisclosure(*card->disclosure, false);
    card->disclosure->setFlat(true);
    card->disclosure->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; border: none; background: transparent; }"));
    card->disclosure->setIconSize(QSize(12, 12));
    QFont callout = font();
    callout.setWeight(QFont::DemiBold);
    card->disclosure->setFont(callout);
    card->disclosure->setAccessibleDescription(
        QStringLiteral("Shows this group's members. Does not change command recipients."));
    const Uuid id = group.id;
    connect(card->disclosure, &QPushButton::clicked, this, [this, id] { toggleExpanded(id); });
    card->online = new QLabel(card->frame);
    card->online->setFont(groupsCaption(font()));
    card->online->setForegroundRole(QPalette::PlaceholderText);
    titleLine->addWidget(card->disclosure, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    if (!stacked_) titleLine->addStretch(1);
    titleLine->addWidget(card->online, 0, stacked_ ? Qt::AlignLeft : Qt::Alignment());
    column->addLayout(titleLine);

    card->members = new QScrollArea(card->frame);
    card->members->setFrameShape(QFrame::NoFrame);
    card->members->setWidgetResizable(true);
    card->members->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* lines = new QWidget(card->members);
    card->memberLines = new QVBoxLayout(lines);
    card->memberLines->setContentsMargins(0, 0, 0, 0);
    card->memberLines->setSpacing(2);
    card->members->setWidget(lines);
    card->members->hide();
    column->addWidget(card->members);

    auto* buttons = new QBoxLayout(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    buttons->setSpacing(8);
    card->recall = new QPushButton(QStringLiteral("Recall"), card->frame);
    card->recall->setFlat(true);
    card->edit = new QPushButton(QStringLiteral("Edit"), card->frame);
    card->edit->setFlat(true);
    card->remove = new QPushButton(QStringLiteral("Delete"), card->frame);
    groupsTint(card->remove, QColor(255, 69, 58));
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
    cards_[id] = card;
    return *card;
}

void RemoteControlGroupsRow::updateCard(Card& card, const RemoteSavedControlGroup& group) {
    const bool open = expanded_.contains(group.id);
    const std::string& name = group.name;
    card.disclosure->setObjectName(groupsAXID(RemoteAXID::Groups::groupDisclosure, group.id));
    card.disclosure->setIcon(RemoteSymbolIcons::icon(open ? "chevron.down" : "chevron.right",
                                                     remoteForegroundColor(RemoteForeground::primary)));
    card.disclosure->setFullText(QString::fromStdString(name));
    const RemoteControlGroupCardPresentation shown = RemoteControlGroupCardPresentation::make(
        group, model_.peers().value(), model_.controlGroupConnectedLabel(group));
    card.disclosure->setAccessibleName(QString::fromStdString(shown.disclosureLabel));
    RemoteAccessibleRoles::setDisclosure(*card.disclosure, open);
    card.online->setText(QString::fromStdString(shown.onlineText));
    card.online->setAccessibleName(QString::fromStdString(shown.onlineAccessibilityLabel));
    card.recall->setObjectName(groupsAXID(RemoteAXID::Groups::groupRecall, group.id));
    card.recall->setAccessibleName(QString::fromStdString(shown.recallLabel));
    card.edit->setObjectName(groupsAXID(RemoteAXID::Groups::groupEdit, group.id));
    card.edit->setAccessibleName(QString::fromStdString(shown.editLabel));
    card.remove->setObjectName(groupsAXID(RemoteAXID::Groups::groupDelete, group.id));
    card.remove->setAccessibleName(QString::fromStdString(shown.deleteLabel));

    card.members->setVisible(open);
    if (open) {
        while (QLayoutItem* item = card.memberLines->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const RemoteSavedControlGroupMember& member : group.members) {
            auto* line = new RemoteElidedLabel(Qt::ElideRight);
            line->setText(QString::fromStdString(memberDisplayText(member)));
            line->setFont(groupsCaption(font()));
            line->setForegroundRole(QPalette::PlaceholderText);
            line->setFixedHeight(16);
            card.memberLines->addWidget(line);
        }
        card.memberLines->addStretch(1);
        card.members->setFixedHeight(memberListHeight(group.members.size()));
    }
}

void RemoteControlGroupsRow::refresh() {
    const std::vector<RemoteSavedControlGroup>& groups = model_.controlGroups().value();
    undo_->setVisible(deletedGroup_.has_value());
    if (deletedGroup_) undo_->setText(groupsButtonText("Undo deleting " + deletedGroup_->group.name));
    empty_->setVisible(groups.empty());

    std::vector<Uuid> order;
    for (const RemoteSavedControlGroup& group : groups) {
        order.push_back(group.id);
        const auto found = cards_.find(group.id);
        Card& card = found == cards_.end() ? makeCard(group) : *found->second;
        updateCard(card, group);
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            delete it->second->frame;
            delete it->second;
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    if (order != order_) {
        for (const Uuid& id : order) cardsLayout_->removeWidget(cards_[id]->frame);
        for (const Uuid& id : order) cardsLayout_->addWidget(cards_[id]->frame);
        order_ = order;
    }

    error_->setVisible(operationError_.has_value());
    error_->setText(QString::fromStdString(operationError_.value_or("")));
    const std::optional<std::string>& recovery = model_.controlGroupRecoveryMessage().value();
    recovery_->setVisible(recovery.has_value());
    recovery_->setText(QString::fromStdString(recovery.value_or("")));
    deleteUnreadable_->setVisible(recovery.has_value());
}

QWidget* RemoteControlGroupsRow::card(const Uuid& group) const {
    const auto found = cards_.find(group);
    return found == cards_.end() ? nullptr : found->second->frame;
}

QScrollArea* RemoteControlGroupsRow::memberList(const Uuid& group) const {
    const auto found = cards_.find(group);
    return found == cards_.end() ? nullptr : found->second->members;
}

}  // namespace vesk
