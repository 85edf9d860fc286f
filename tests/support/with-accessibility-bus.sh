#!/usr/bin/env bash
# Runs a command beside an accessibility bus of its own, for tests that read an application's widget tree over
# AT-SPI: at-spi-bus-launcher on the current session bus (run this inside with-secret-service.sh, whose session
# bus is private) starts the accessibility bus and its registry at once. Qt applications and libatspi both find the
# bus by asking the launcher on the session bus. (AT_SPI_BUS_ADDRESS is left unset: Qt 6.4 connects to a bus named
# there before its bridge listens, and then never publishes its tree.) The launcher and what it started end with
# the run.
#
#   tests/support/with-accessibility-bus.sh COMMAND [ARGS...]
set -euo pipefail

fail() {
    echo "with-accessibility-bus.sh: $*" >&2
    exit 1
}

[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || fail "needs a session bus (run it inside with-secret-service.sh)"
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [[ -x $candidate ]] && launcher=$candidate && break
done
[[ -n $launcher ]] || fail "at-spi-bus-launcher is missing (make deps installs at-spi2-core)"

# Without a display the launcher publishes the bus on the session bus only.
env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" --launch-immediately --a11y=1 </dev/null >/dev/null 2>&1 &
launcher_pid=$!
trap 'kill -TERM "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true' EXIT

address=
for _ in $(seq 200); do
    address=$(dbus-send --session --print-reply=literal --reply-timeout=1000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d '[:space:]') || true
    [[ -n $address ]] && break
    kill -0 "$launcher_pid" 2>/dev/null || fail "at-spi-bus-launcher ended early"
    sleep 0.05
done
[[ -n $address ]] || fail "the accessibility bus did not start"

status=0
"$@" || status=$?
exit "$status"
