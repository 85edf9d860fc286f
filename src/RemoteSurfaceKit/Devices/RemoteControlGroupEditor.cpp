/*
 * Merges a group's saved members with the devices now on offer into one draft, and runs the dialog
 * that edits it. The dialog copies name changes and ticks into the draft as they happen, and the
 * draft alone decides whether Save is enabled. Saving hands the typed name and the ticked members
 * to a callback, which returns nothing on success or an error sentence that the dialog shows and
 * announces. The Save and Cancel buttons do not close the dialog themselves: that is left to the
 * owner's callbacks.
 */
#include "RemoteSurfaceKit/Devices/RemoteControlGroupEditor.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {}  // namespace

RemoteControlGroupEditorDraft RemoteControlGroupEditorDraft::make(
    std::string name, const std::vector<RemoteSavedControlGroupMember>& members,
    const std::vector<RemoteControlGroupEditorMemberOption>& available) {
    RemoteControlGroupEditorDraft draft;
    draft.name = std::move(name);
    std::vector<RemoteControlGroupEditorMemberOption> options;
    // Members start ticked and offline; the next loop corrects those that are on offer. A device
    // that is offline therefore still gets a row and is not dropped from the group by a save.
    for (const RemoteSavedControlGroupMember& member : members) {
        draft.selectedStableDeviceIDs.insert(member.stableDeviceID);
        options.push_back({member, false});
    }
    // An offered device that is already a member replaces that entry in place, taking the current
    // name and connection state but keeping its position. With members A, B and offered B, C, the
    // options become A (offline), B (as offered), C, with A and B ticked.
    for (const RemoteControlGroupEditorMemberOption& option : available) {
        const auto same = std::find_if(options.begin(), options.end(), [&](const auto& existing) {
            return existing.member.stableDeviceID == option.member.stableDeviceID;
        });
        if (same != options.end()) {
            *same = option;
        } else {
            options.push_back(option);
        }
    }
    // Saved members may themselves repeat a device. The first entry wins, which is also the one
    // the search above updated, so members A, A yield one A with its offered state.
    std::set<std::string> seen;
    for (RemoteControlGroupEditorMemberOption& option : options) {
        if (seen.insert(option.member.stableDeviceID).second) draft.options.push_back(std::move(option));
    }
    return draft;
}

RemoteControlGroupEditorDraft RemoteControlGroupEditorDraft::editing(
    const RemoteSavedControlGroup& group, const std::vector<RemoteControlGroupEditorMemberOption>& available) {
    return make(group.name, group.members, available);
}

void RemoteControlGroupEditorDraft::setIncluded(const std::string& stableDeviceID, bool included) {
    if (included) {
        selectedStableDeviceIDs.insert(stableDeviceID);
    } else {
        selectedStableDeviceIDs.erase(stableDeviceID);
    }
}

// Walks the options rather than the set of IDs, because the set has no names and is sorted by ID.
// An ID without an option yields no member.
std::vector<RemoteSavedControlGroupMember> RemoteControlGroupEditorDraft::selectedMembers() const {
    std::vector<RemoteSavedControlGroupMember> members;
    for (const RemoteControlGroupEditorMemberOption& option : options) {
        if (selectedStableDeviceIDs.contains(option.member.stableDeviceID)) members.push_back(option.member);
    }
    return members;
}

bool RemoteControlGroupEditorDraft::canSave() const {
    // Counts the selected members, not the ticked IDs, so an ID that matches no option cannot
    // enable Save. A name of spaces alone counts as blank.
    return !remoteQString(name).trimmed().isEmpty() && !selectedMembers().empty();
}

RemoteControlGroupEditor::RemoteControlGroupEditor(const QString& title, RemoteControlGroupEditorDraft draft,
                                                   std::function<void()> onCancel, Save onSave, Announce announce,
                                                   QWidget* parent)
    : QDialog(parent),
      draft_(std::move(draft)),
      onCancel_(std::move(onCancel)),
      onSave_(std::move(onSave)),
      announce_(std::move(announce)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setMinimumSize(380, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* heading = new QLabel(title, this);
    QFont titleFont = font();
    titleFont = remoteScaledFont(titleFont, 1.3);
    titleFont.setWeight(QFont::DemiBold);
    heading->setFont(titleFont);
    markRemoteHeading(heading);
    column->addWidget(heading);

    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Group name"));
    name_->setObjectName(remoteAXID(RemoteAXID::GroupEditor::name));
    // Set before the signal is connected: the handler calls refresh(), which uses save_, and that
    // button does not exist yet at this point.
    name_->setText(remoteQString(draft_.name));
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        draft_.name = remoteStdString(text);
        refresh();
    });
    column->addWidget(name_);

    auto* list = new QScrollArea(this);
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::StyledPanel);
    auto* body = new QWidget(list);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(10);
    QFont caption = font();
    caption = remoteScaledFont(caption, 0.85);
    for (const RemoteControlGroupEditorMemberOption& option : draft_.options) {
        const std::string& id = option.member.stableDeviceID;
        auto* row = new QWidget(body);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        // The names are outside text: a checkbox reads `&` as a mnemonic.
        auto* toggle = new QCheckBox(
            remoteQString(option.member.lastKnownDisplayName).replace(QLatin1Char('&'), QStringLiteral("&&")), row);
        toggle->setObjectName(remoteAXID(RemoteAXID::GroupEditor::member, id));
        toggle->setAccessibleName(remoteQString("Include " + option.member.lastKnownDisplayName + ", " +
                                                (option.isConnected ? "connected" : "offline")));
        // As with the name, the initial tick comes before the connection, so building the rows
        // neither writes to the draft nor reaches the missing save_.
        toggle->setChecked(draft_.selectedStableDeviceIDs.contains(id));
        // The ID is captured by value, since the reference above names an element of
        // draft_.options and the handler should not depend on that element staying put.
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            draft_.setIncluded(id, on);
            refresh();
        });
        auto* state = new QLabel(option.isConnected ? QStringLiteral("Connected") : QStringLiteral("Offline"), row);
        state->setFont(caption);
        state->setForegroundRole(QPalette::PlaceholderText);
        state->setContentsMargins(24, 0, 0, 0);
        rowLayout->addWidget(toggle);
        rowLayout->addWidget(state);
        rows->addWidget(row);
        toggles_.emplace_back(id, toggle);
    }
    // Takes up the spare height, so a short list stays at the top of the scroll area.
    rows->addStretch(1);
    list->setWidget(body);
    column->addWidget(list, 1);

    validation_ = remotePlainLabel(this);
    validation_->setWordWrap(true);
    validation_->setFont(caption);
    setRemoteTextColor(validation_, RemoteColorRole::destructive);
    validation_->hide();
    column->addWidget(validation_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(remoteAXID(RemoteAXID::GroupEditor::cancel));
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take over
    // Enter. With this off, Save stays the default.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(remoteAXID(RemoteAXID::GroupEditor::save));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, &RemoteControlGroupEditor::save);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    // Sets the first enabled state of Save now that the button exists; a draft with an empty name
    // opens with it disabled.
    refresh();
}

// Returns null for a device that has no row.
QCheckBox* RemoteControlGroupEditor::memberToggle(const std::string& stableDeviceID) const {
    for (const auto& [id, toggle] : toggles_) {
        if (id == stableDeviceID) return toggle;
    }
    return nullptr;
}

void RemoteControlGroupEditor::refresh() {
    save_->setEnabled(draft_.canSave());
}

void RemoteControlGroupEditor::save() {
    // Checked again because save() is public and can be called without the button, whose disabled
    // state is the usual guard.
    if (!draft_.canSave() || !onSave_) return;
    // The name goes as typed: the coordinator trims and judges it.
    const std::optional<std::string> failure = onSave_(draft_.name, draft_.selectedMembers());
    // On success nothing more is touched: the callback may already have closed this dialog. On
    // failure the dialog stays open with the draft intact, so the operator can correct it and save
    // again.
    if (!failure) return;
    validation_->setText(remoteQString(*failure));
    validation_->show();
    if (announce_) announce_(validation_->text());
}

}  // namespace vesk
