#pragma once

#include <QString>

#include <string_view>

namespace vesk {

// A widget's accessibility identifier, carried as its objectName: always one of RemoteAXID's constants, alone or
// with the key of the item the widget shows after a full stop, so that tests and screen readers find each widget by
// one spelling.
QString remoteAXID(std::string_view identifier);
QString remoteAXID(std::string_view base, std::string_view itemKey);
QString remoteAXID(std::string_view base, const QString& itemKey);

}  // namespace vesk
