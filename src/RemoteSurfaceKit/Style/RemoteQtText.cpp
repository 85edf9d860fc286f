#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"

namespace vesk {

QString remoteQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string remoteStdString(const QString& text) {
    return text.toStdString();
}

}  // namespace vesk
