#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>
#endif

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk {

// One device the editor offers.
struct RemoteControlGroupEditorMemberOption {
    RemoteSavedControlGroupMember member;
    bool isConnected = false;
    friend bool operator==(const RemoteControlGroupEditorMemberOption&,
                           const RemoteControlGroupEditorMemberOption&) = default;
};

// The editor's state while the operator types and ticks.
struct RemoteControlGroupEditorDraft {
    std::string name;
    std::set<std::string> selectedStableDeviceIDs;
    std::vector<RemoteControlGroupEditorMemberOption> options;

    // The members first, in their order (offline under their saved names unless
    // offered), then the other offered devices; one option per device.
    static RemoteControlGroupEditorDraft make(std::string name,
                                              const std::vector<RemoteSavedControlGroupMember>& members,
                                              const std::vector<RemoteControlGroupEditorMemberOption>& available);
    static RemoteControlGroupEditorDraft editing(const RemoteSavedControlGroup& group,
                                                 const std::vector<RemoteControlGroupEditorMemberOption>& available);
    void setIncluded(const std::string& stableDeviceID, bool included);
    // The ticked options' members, in option order.
    std::vector<RemoteSavedControlGroupMember> selectedMembers() const;
    // A name that is not blank and at least one member.
    bool canSave() const;

    friend bool operator==(const RemoteControlGroupEditorDraft&, const RemoteControlGroupEditorDraft&) = default;
};

// The sheet in which a saved group is named and its devices picked.
class RemoteControlGroupEditor final : public QDialog {
    Q_OBJECT

public:
    // The save's error sentence, or none when it saved.
    using Save = std::function<std::optional<std::string>(const std::string& name,
                                                          const std::vector<RemoteSavedControlGroupMember>& members)>;
    using Announce = std::function<void(const QString&)>;

    RemoteControlGroupEditor(const QString& title, RemoteControlGroupEditorDraft draft, std::function<void()> onCancel,
                             Save onSave, Announce announce, QWidget* parent = nullptr);

    const RemoteControlGroupEditorDraft& draft() const { return draft_; }
    QLineEdit* nameField() const { return name_; }
    QCheckBox* memberToggle(const std::string& stableDeviceID) const;
    QLabel* validationLabel() const { return validation_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    void save();

private:
    void refresh();

    RemoteControlGroupEditorDraft draft_;
    std::function<void()> onCancel_;
    Save onSave_;
    Announce announce_;
    QLineEdit* name_ = nullptr;
    std::vector<std::pair<std::string, QCheckBox*>> toggles_;
    QLabel* validation_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace vesk
