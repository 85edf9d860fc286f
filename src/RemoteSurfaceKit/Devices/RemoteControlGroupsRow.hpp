#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceKit/Devices/RemoteControlGroupEditor.hpp"
#include "RemoteSurfaceKit/Style/RemoteKeyedWidgets.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#endif

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class RemoteSurfaceControlling;

// Whether the operator reads the application at an accessibility text size:
// its font at least one and a half times the desktop's. Tests set it.
namespace RemoteAccessibilityTextSize {
bool isOn();
void setForTesting(std::optional<bool> on);
}  // namespace RemoteAccessibilityTextSize

// The Groups tab: the saved control groups with their online counts and
// members, recall, edit, delete with undo, and the recovery offer.
class RemoteControlGroupsRow final : public QWidget {
    Q_OBJECT

public:
    using Announce = std::function<void(const QString&)>;

    RemoteControlGroupsRow(RemoteSurfaceControlling& model, Announce announce, QWidget* parent = nullptr);
    ~RemoteControlGroupsRow() override;

    void refresh();

    // Pure readings of the model, as the cards show them.
    std::string memberDisplayText(const RemoteSavedControlGroupMember& member) const;
    std::vector<RemoteControlGroupEditorMemberOption> editorOptions() const;
    std::string editorName(const RemotePeer& peer) const;
    // 18 a member, within 18…130.
    static int memberListHeight(std::size_t members);

    // The operator's presses.
    void createGroup();
    void editGroup(const Uuid& group);
    void recall(const Uuid& group);
    void requestDelete(const Uuid& group);
    void confirmDelete(const Uuid& group);
    void undoDelete();
    void deleteUnreadable();
    void toggleExpanded(const Uuid& group);

    const std::optional<RemoteControlGroupDeletion>& deletedGroup() const { return deletedGroup_; }
    const std::optional<std::string>& operationError() const { return operationError_; }
    const std::set<Uuid>& expanded() const { return expanded_; }
    RemoteControlGroupEditor* editor() const { return editor_; }
    QMessageBox* deleteAlert() const { return alert_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* undoButton() const { return undo_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* recoveryLabel() const { return recovery_; }
    QPushButton* deleteUnreadableButton() const { return deleteUnreadable_; }
    // The card of a group, if shown.
    QWidget* card(const Uuid& group) const;
    QScrollArea* memberList(const Uuid& group) const;

private:
    class Card;
    Card& makeCard(const RemoteSavedControlGroup& group);
    void updateCard(Card& card, const RemoteSavedControlGroup& group);
    void failed(const std::string& text);
    void closeEditor();

    RemoteSurfaceControlling& model_;
    Announce announce_;
    bool stacked_ = false;
    std::set<Uuid> expanded_;
    std::optional<RemoteControlGroupDeletion> deletedGroup_;
    std::optional<Uuid> pendingDelete_;
    std::optional<std::string> operationError_;
    RemoteControlGroupEditor* editor_ = nullptr;
    QMessageBox* alert_ = nullptr;

    QPushButton* create_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPushButton* undo_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* recovery_ = nullptr;
    QPushButton* deleteUnreadable_ = nullptr;
    RemoteKeyedWidgets<Uuid, Card> cards_;
};

}  // namespace vesk
