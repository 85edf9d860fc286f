#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Model/RemoteDeviceRenameEditor.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#endif

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vesk {

// One showing of the rename sheet: a fresh id every time, so that each showing
// starts with an editor of its own.
struct RemoteDeviceRenameTarget {
    Uuid id;
    std::string stableID;
    std::string name;
};

// The sheet in which the operator changes the name a device keeps for itself.
class RemoteDeviceRenameSheet final : public QDialog {
    Q_OBJECT

public:
    using Announce = std::function<void(const QString&)>;

    RemoteDeviceRenameSheet(RemoteSurfaceControlling& controller, RemoteDeviceRenameTarget target, Announce announce,
                            QWidget* parent = nullptr);
    ~RemoteDeviceRenameSheet() override;

    const RemoteDeviceRenameTarget& target() const { return target_; }
    RemoteDeviceRenameEditor& editor() { return *editor_; }
    QLineEdit* nameField() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* availabilityLine() const { return availability_; }
    QLabel* messageLine() const { return message_; }
    QLabel* waitingLine() const { return waiting_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void refresh();

    RemoteDeviceRenameTarget target_;
    Announce announce_;
    std::unique_ptr<RemoteDeviceRenameEditor> editor_;
    std::vector<std::shared_ptr<void>> watches_;
    bool started_ = false;
    bool stopped_ = false;
    QLineEdit* field_ = nullptr;
    QWidget* checkingRow_ = nullptr;
    QLabel* availability_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* waitingRow_ = nullptr;
    QLabel* waiting_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace vesk
