#include "ControllerApp/LiveRemoteOperatorHost.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSysInfo>
#include <QVariant>

namespace vesk {
namespace {

std::optional<std::string> prettyHostname() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    // A missing or slow service must not hold up the start for D-Bus's default 25 s.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 1000);
    if (!reply.isValid()) return std::nullopt;
    const QString name = reply.value().variant().toString();
    if (name.trimmed().isEmpty()) return std::nullopt;
    return name.toStdString();
}

}  // namespace

std::optional<std::string> LiveRemoteOperatorHost::computerName() const {
    if (auto pretty = prettyHostname()) return pretty;
    const QString host = QSysInfo::machineHostName();
    if (host.isEmpty()) return std::nullopt;
    return host.toStdString();
}

std::optional<std::string> LiveRemoteOperatorHost::applicationVersion() const {
    if (QCoreApplication::instance() == nullptr) return std::nullopt;
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) return std::nullopt;
    return version.toStdString();
}

}  // namespace vesk
