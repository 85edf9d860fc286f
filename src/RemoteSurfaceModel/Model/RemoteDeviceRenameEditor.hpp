#pragma once

#include <QObject>

#ifndef Q_MOC_RUN
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <optional>
#include <string>
#endif

namespace vesk {

// What the rename sheet shows and does for one device. Answers from an
// earlier showing of the sheet, or an earlier save, are recognised by their
// ids and ignored. Main thread only.
class RemoteDeviceRenameEditor final : public QObject {
    Q_OBJECT

public:
    RemoteDeviceRenameEditor(RemoteSurfaceControlling& controller, std::string stableID, std::string currentName,
                             QObject* parent = nullptr);
    ~RemoteDeviceRenameEditor() override;

    Published<std::string> name;
    Published<bool> available{false};
    Published<bool> checking{true};
    Published<bool> saving{false};
    Published<bool> didSave{false};
    Published<std::optional<std::string>> message;

    // The sheet is shown.
    void start();
    // The Save button.
    void save();
    // The sheet goes away; a save in flight stops waiting.
    void stop();

    const std::optional<Uuid>& requestID() const { return requestID_; }

private:
    RemoteSurfaceControlling& controller_;
    const std::string stableID_;
    std::optional<Uuid> appearanceID_;
    std::optional<Uuid> attemptID_;
    std::optional<Uuid> requestID_;
    std::optional<Uuid> modalToken_;
};

}  // namespace vesk
