#!/usr/bin/env bash
# Runs a command against a Secret Service of its own: a private D-Bus session bus (without service activation,
# so nothing else is started on it) and a gnome-keyring daemon whose login keyring is unlocked, with its home,
# runtime folder and keyring files under a temporary folder that is removed afterwards. Nothing of the user's
# own session is reachable from the command.
#
#   tests/support/with-secret-service.sh [--without-keyring] command [arguments...]
#
# With --without-keyring the private bus has no Secret Service on it at all. The command sees
# VESK_PRIVATE_SECRET_SERVICE set to "keyring" or "none".
set -euo pipefail

if [[ "${1-}" != --inside-private-session ]]; then
    secrets=keyring
    if [[ "${1-}" == --without-keyring ]]; then
        secrets=none
        shift
    fi
    [[ $# -gt 0 ]] || { echo "usage: $0 [--without-keyring] command [arguments...]" >&2; exit 2; }
    root=$(mktemp -d "${TMPDIR:-/tmp}/vesk-secret-service.XXXXXX")
    trap 'rm -rf "$root"' EXIT
    mkdir -m 700 "$root/runtime" "$root/home"
    cat >"$root/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    status=0
    # The bus daemon, started as root inside a namespace that may not raise its descriptor limit, warns about it at
    # every start; the limit it keeps is plenty for one application, and the warning reads like a failure.
    env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL -u DISPLAY -u WAYLAND_DISPLAY \
        HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/home/.local/share" \
        XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
        dbus-run-session --config-file="$root/session.conf" -- "$0" --inside-private-session "$secrets" "$@" \
        2> >(grep -v --line-buffered 'Failed to set fd limit' >&2) ||
        status=$?
    exit "$status"
fi
secrets=$2
shift 2
if [[ $secrets == none ]]; then
    export VESK_PRIVATE_SECRET_SERVICE=none
    exec "$@"
fi

log="$XDG_RUNTIME_DIR/gnome-keyring.log"
# The password only unlocks this throw-away keyring.
printf '%s' 'private-test-keyring' |
    gnome-keyring-daemon --foreground --unlock --replace --components=secrets >"$log" 2>&1 &
keyring=$!
trap 'kill "$keyring" 2>/dev/null || true; wait "$keyring" 2>/dev/null || true' EXIT

bus_call() {
    dbus-send --session --print-reply "$@" 2>/dev/null
}
ready=0
for _ in $(seq 200); do
    if bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets |
        grep -q 'boolean true' &&
        bus_call --dest=org.freedesktop.secrets /org/freedesktop/secrets \
            org.freedesktop.Secret.Service.ReadAlias string:default |
        grep -q 'object path "/org/freedesktop/secrets/collection/'; then
        ready=1
        break
    fi
    kill -0 "$keyring" 2>/dev/null || break
    sleep 0.05
done
if [[ $ready -ne 1 ]]; then
    echo "$0: the private gnome-keyring did not come up; its output:" >&2
    cat "$log" >&2
    exit 1
fi

export VESK_PRIVATE_SECRET_SERVICE=keyring
"$@"
