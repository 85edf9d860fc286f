#pragma once

#include <QFrame>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDevicesPaneRules.hpp"
#include "RemoteSurfaceModel/Values/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#endif

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace vesk {

class RemoteDeviceDot;

// What the devices pane's entry hands its row each time it redraws.
struct RemotePlayerRosterRowInputs {
    RemotePeer peer;
    std::string displayName;
    bool isSelected = false;
    bool isControlled = false;
    RemoteRosterPrimaryAction primaryAction = RemoteRosterPrimaryAction::focus;
    // The pane reads liveness for this device.
    bool hasLiveness = false;
    bool canRelease = false;
    bool canRemove = false;
    bool highlightsCheckbox = false;

    friend bool operator==(const RemotePlayerRosterRowInputs&, const RemotePlayerRosterRowInputs&) = default;
};

struct RemotePlayerRosterRowActions {
    using Date = std::chrono::system_clock::time_point;
    std::function<void()> activate;
    std::function<void(bool)> setControlled;
    std::function<void()> rename;
    std::function<void()> release;
    std::function<void()> remove;
    std::function<std::optional<RemoteDeviceLiveness>(Date)> liveness;
    // The wall clock a redrawn row reads its liveness at; between redraws the pane's tick gives the time.
    std::function<Date()> now;
};

// One device's row: the GO checkbox, the main button with the device's name,
// scene, link and recent commands, and the device actions menu. It shows what
// it is handed and calls what it is handed; it keeps only whether the pointer
// is over it.
class RemotePlayerRosterRow final : public QFrame {
    Q_OBJECT

public:
    using Date = std::chrono::system_clock::time_point;

    explicit RemotePlayerRosterRow(RemotePlayerRosterRowActions actions, QWidget* parent = nullptr);
    ~RemotePlayerRosterRow() override;

    void setInputs(const RemotePlayerRosterRowInputs& inputs);
    const RemotePlayerRosterRowInputs& inputs() const { return inputs_; }
    // Redraws the liveness text; the pane calls it once a second for every connected row in view.
    void refreshLiveness(Date now);
    bool showsLiveness() const;
    // A row out of view skips a redraw; it is redrawn when it comes into view.
    void deferLiveness() { livenessDue_ = true; }
    bool isLivenessDue() const { return livenessDue_; }

    QCheckBox* checkbox() const { return checkbox_; }
    QAbstractButton* mainButton() const { return mainButton_; }
    QToolButton* actionsButton() const { return actionsButton_; }
    QMenu* actionsMenu() const { return actionsMenu_; }
    // The liveness text shown now; empty when none shows.
    QString livenessText() const;
    QLabel* offlineLabel() const { return offline_; }
    QLabel* statusNote() const { return notResponding_; }
    bool isHovered() const { return hovered_; }
    // The texts of the visible lines, top to bottom, for tests and screenshots.
    QStringList visibleTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildMenu();
    void updateActionsTint();

    RemotePlayerRosterRowActions actions_;
    RemotePlayerRosterRowInputs inputs_;
    bool hasInputs_ = false;
    bool hovered_ = false;
    bool livenessDue_ = false;

    QCheckBox* checkbox_ = nullptr;
    QWidget* checkboxRing_ = nullptr;
    QAbstractButton* mainButton_ = nullptr;
    RemoteDeviceDot* dot_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* scene_ = nullptr;
    QLabel* recording_ = nullptr;
    QWidget* connectedLine_ = nullptr;
    QLabel* chip_ = nullptr;
    QLabel* notResponding_ = nullptr;
    QWidget* liveness_ = nullptr;
    QWidget* offlineLine_ = nullptr;
    QLabel* offlineIcon_ = nullptr;
    RemoteWrappedLabel* offline_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* download_ = nullptr;
    QWidget* blackScreen_ = nullptr;
    QLabel* holding_ = nullptr;
    QLabel* actorTap_ = nullptr;
    QLabel* ring_ = nullptr;
    std::vector<QLabel*> records_;
    std::vector<QLabel*> recordIcons_;
    // The tone each command line was last drawn in: a receipt changes a line's words far more often than its
    // symbol and colour.
    std::vector<std::optional<RemoteResultTone>> recordTones_;
    // Whether the actions symbol is drawn in the strong colour now; none before it is first drawn.
    std::optional<bool> actionsTintStrong_;
    QToolButton* actionsButton_ = nullptr;
    QMenu* actionsMenu_ = nullptr;
};

}  // namespace vesk
