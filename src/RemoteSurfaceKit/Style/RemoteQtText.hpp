#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vesk {

// The model speaks UTF-8 in std::string; the widgets speak QString. These are the only crossings, so that no pane
// picks another encoding or drops the length of a view that is not terminated.
QString remoteQString(std::string_view text);
std::string remoteStdString(const QString& text);

}  // namespace vesk
