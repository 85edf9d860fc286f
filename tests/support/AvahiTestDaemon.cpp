#include "support/AvahiTestDaemon.hpp"

#include "support/ProgramRun.hpp"

#include <QString>

namespace vesk::AvahiTestDaemon {
namespace {

bool control(const QString& request) {
    const QString script = qEnvironmentVariable("VESK_AVAHI_CONTROL");
    // Not QProcess: ThreadSanitizer's runtime breaks on the way Qt forks a child in a process with threads.
    return !script.isEmpty() && ProgramRun::run({script.toStdString(), request.toStdString()}).exitStatus == 0;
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
