/*
 * Reads and writes the panel flags straight through to the user defaults and keeps no copy. The
 * observers set up in the constructor turn a change in the store into panelVisibilityChanged,
 * whoever wrote it.
 */
#include "RemoteSurfaceKit/Window/RemotePanelFlags.hpp"

#include <string>

namespace vesk {

RemotePanelFlags::RemotePanelFlags(std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
    for (std::size_t n = 0; n < remotePanels.size(); ++n) {
        const RemotePanel panel = remotePanels[n];
        observations_[n] = defaults_->observe(std::string(visibilityStorageKey(panel)), [this, panel] {
            emit panelVisibilityChanged(panel, isPanelVisible(panel));
        });
    }
}

bool RemotePanelFlags::isPanelVisible(RemotePanel panel) const {
    return defaults_->boolean(visibilityStorageKey(panel)).value_or(true);
}

int RemotePanelFlags::visibleCount() const {
    int count = 0;
    for (RemotePanel panel : remotePanels) count += isPanelVisible(panel) ? 1 : 0;
    return count;
}

void RemotePanelFlags::setPanelVisible(RemotePanel panel, bool visible) {
    // The count is taken before the write, so it still includes the panel about to be hidden.
    if (!RemotePanelVisibility::allowsChange(visible, static_cast<std::size_t>(visibleCount()))) return;
    (void)defaults_->set(std::string(visibilityStorageKey(panel)), UserDefaultsValue::boolean(visible));
}

void RemotePanelFlags::togglePanel(RemotePanel panel) {
    setPanelVisible(panel, !isPanelVisible(panel));
}

// Writes directly, without the check in setPanelVisible. Going from only the first panel to only
// the second hides the first while it is still the only one, a step that check would refuse.
void RemotePanelFlags::replaceVisiblePanels(const RemotePanelVisibility& visibility) {
    for (RemotePanel panel : remotePanels) {
        (void)defaults_->set(std::string(visibilityStorageKey(panel)),
                             UserDefaultsValue::boolean(visibility.isVisible(panel)));
    }
}

}  // namespace vesk
