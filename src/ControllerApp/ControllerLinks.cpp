/*
 * Screens a link by its scheme and passes it to a caller-supplied opener only if it qualifies.
 */
#include "ControllerApp/ControllerLinks.hpp"

#include <QDesktopServices>

namespace vesk::ControllerLinks {

bool isOpenable(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return false;
}

bool open(const QUrl& url, const ControllerOpenURL& open) {
    // An empty function also counts as a refusal, because calling it would throw.
    if (!isOpenable(url) || !open) return false;
    open(url);
    return true;
}

ControllerOpenURL system() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

}  // namespace vesk::ControllerLinks
