#include "support/AvahiTestDaemon.hpp"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vesk::AvahiTestDaemon {
namespace {

bool control(const QString& request) {
    const QString script = qEnvironmentVariable("VESK_AVAHI_CONTROL");
    return !script.isEmpty() && QProcess::execute(script, {request}) == 0;
}

}  // namespace

bool available() {
    return qEnvironmentVariableIsSet("VESK_AVAHI_CONTROL") && qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
}

bool stop() {
    return control(QStringLiteral("--stop-daemon"));
}

bool start() {
    return control(QStringLiteral("--start-daemon"));
}

}  // namespace vesk::AvahiTestDaemon
