#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"

#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

namespace vesk {

AccessibleRemoteAnnouncer::AccessibleRemoteAnnouncer(QWidget* host) : liveLabel_(remotePlainLabel(host)) {
    liveLabel_->setObjectName(remoteAXID(RemoteAXID::Window::announcement));
    // Off the visible area but still in the tree, so the bridge can read it.
    liveLabel_->setGeometry(-10000, -10000, 1, 1);
}

void AccessibleRemoteAnnouncer::announce(const QString& text, Priority) {
    if (!liveLabel_ || text.isEmpty()) return;
    liveLabel_->setText(text);
    liveLabel_->setAccessibleName(text);
    QAccessibleEvent event(liveLabel_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

}  // namespace vesk
