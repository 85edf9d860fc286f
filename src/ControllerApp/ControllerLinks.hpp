#pragma once

#include <QUrl>

#include <functional>

namespace vesk {

// Hands a link to the system's default handler (browser, mail client).
using ControllerOpenURL = std::function<void(const QUrl&)>;

namespace ControllerLinks {

// Only web pages over https and mail links leave the application; anything
// else (a file, a custom scheme) could make the system run something.
bool isOpenable(const QUrl& url);
// Opens an openable link through `open`; false, and nothing opened, otherwise.
bool open(const QUrl& url, const ControllerOpenURL& open);
// The system's handler (QDesktopServices).
ControllerOpenURL system();

}  // namespace ControllerLinks
}  // namespace vesk
