#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePanel.hpp"

#include <array>
#include <memory>
#endif

namespace vesk {

// Which of the main window's three panels are shown: three Boolean user
// defaults (true when absent), shared by the toolbar toggles, the panes'
// collapse buttons and the View menu, so that a change made by any of them
// shows in all at once, in every window. The last visible panel cannot be
// hidden; showing a panel always works. Main thread only.
class RemotePanelFlags final : public QObject {
    Q_OBJECT

public:
    explicit RemotePanelFlags(std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);

    bool isPanelVisible(RemotePanel panel) const;
    // Refused (nothing stored) when it would hide the last visible panel.
    void setPanelVisible(RemotePanel panel, bool visible);
    void togglePanel(RemotePanel panel);
    // Stores each panel's flag from the set, in panel order.
    void replaceVisiblePanels(const RemotePanelVisibility& visibility);
    int visibleCount() const;

signals:
    // A flag's stored value changed, from here or from anyone else writing the key.
    void panelVisibilityChanged(vesk::RemotePanel panel, bool visible);

private:
    std::shared_ptr<UserDefaults> defaults_;
    std::array<UserDefaults::Observation, 3> observations_;
};

}  // namespace vesk
