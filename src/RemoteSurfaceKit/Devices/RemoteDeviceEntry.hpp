#pragma once

#include <QWidget>

#ifndef Q_MOC_RUN
#include "RemoteSurfaceKit/Devices/RemotePlayerRosterRow.hpp"
#include "RemoteSurfaceKit/Rundown/RemoteBeatRundown.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"

#include <functional>
#include <optional>
#include <string>
#endif

class QPushButton;

namespace vesk {

// One element of the device list: the roster row, the "Beats" disclosure of a
// connected device with a rundown, and its beats while open. The rundown is
// made when the beats open and dropped when they close, so nothing of its
// hover, selection or scroll survives a close.
class RemoteDeviceEntry final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        RemotePlayerRosterRowInputs row;
        bool expanded = false;
        // Present exactly when the disclosure shows.
        std::optional<RemoteBeatRundownInputs> rundown;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    RemoteDeviceEntry(RemotePlayerRosterRowActions rowActions, std::function<void()> toggle,
                      RemoteBeatRundown::Jump jump, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    // None before the first inputs.
    const Inputs* inputs() const { return inputs_ ? &*inputs_ : nullptr; }

    RemotePlayerRosterRow* row() const { return row_; }
    QPushButton* beatsButton() const { return beats_; }
    // None while the beats are closed.
    RemoteBeatRundown* rundown() const { return rundown_; }

private:
    RemoteBeatRundown::Jump jump_;
    // What the entry shows now: a refresh that changes nothing for this device
    // touches none of its widgets.
    std::optional<Inputs> inputs_;
    RemotePlayerRosterRow* row_ = nullptr;
    RemoteElidedButton* beats_ = nullptr;
    RemoteBeatRundown* rundown_ = nullptr;
    bool expanded_ = false;
};

}  // namespace vesk
