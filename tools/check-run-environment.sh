#!/usr/bin/env bash
# What the application needs of the session before `make run` builds and starts it: a display, Avahi on the
# system bus (nearby phones) and a Secret Service on the session bus (relay credentials). The first thing missing
# is named in one sentence and the script exits non-zero.
set -uo pipefail

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: set DISPLAY or WAYLAND_DISPLAY to the screen VeskController should open on." >&2
  exit 1
fi

if ! command -v dbus-send >/dev/null 2>&1; then
  echo "dbus-send is missing: install the dbus-bin package (make deps) so that the buses can be checked." >&2
  exit 1
fi

# True when the bus has the name now or can start it on demand.
bus_has_name() {
  local bus=$1 name=$2
  dbus-send "--$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q 'boolean true' && return 0
  dbus-send "--$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames 2>/dev/null | grep -q "\"$name\""
}

if ! bus_has_name system org.freedesktop.Avahi; then
  echo "Avahi is not running on the system bus: start avahi-daemon, without which no nearby phone can be found." >&2
  exit 1
fi

if ! bus_has_name session org.freedesktop.secrets; then
  echo "No Secret Service on the session bus: start a keyring such as gnome-keyring, where VeskController keeps its relay credentials." >&2
  exit 1
fi
