#pragma once

namespace vesk::AvahiTestDaemon {

// True when the test runs under tests/support/with-avahi.sh, which gives it a
// private Avahi daemon.
bool available();

// Stop and start that daemon. Each returns once the change is complete (the
// daemon gone from the bus, or running again); false when it could not be done.
bool stop();
bool start();

}  // namespace vesk::AvahiTestDaemon
