#!/usr/bin/env bash
# make demo: the application against three simulated phones, with nothing of this machine's network, keyring or
# home in reach: the phones and the application share a private Avahi (with-avahi.sh) and a private session bus,
# keyring and home (with-secret-service.sh).
#
#   tests/support/demo.sh BUILD_DIR
#
# With a display (DISPLAY or WAYLAND_DISPLAY) the application opens on it and the demo ends when it quits. X11 is
# reached through its socket under /tmp/.X11-unix (the private network namespace hides the abstract one and any
# TCP display) and the XAUTHORITY file; a Wayland socket is passed by its absolute path, since the private runtime
# folder hides the caller's. Without a display the application runs under Xvfb, and screenshots of its main window
# go to a folder the demo prints. Needs root, as with-avahi.sh does.
set -euo pipefail

script=$(readlink -f "${BASH_SOURCE[0]}")
support=$(dirname "$script")
phone_count=3

fail() {
    echo "make demo: $*" >&2
    exit 1
}

# Inside both wrappers: the phones, then the application.
if [[ ${1:-} == --inside ]]; then
    build=$2 mode=$3 x_display=$4 x_authority=$5 wayland_socket=$6 screenshots=$7
    phones_log=$(mktemp "${TMPDIR:-/tmp}/vesk-demo-phones.XXXXXX")
    "$build/tests/support/simulated-phones" "$phone_count" >"$phones_log" &
    phones=$!
    trap 'kill -TERM "$phones" 2>/dev/null || true; wait "$phones" 2>/dev/null || true; rm -f "$phones_log"' EXIT
    for _ in $(seq 600); do
        grep -q '"event":"ready"' "$phones_log" && break
        kill -0 "$phones" 2>/dev/null || fail "the simulated phones did not start"
        sleep 0.1
    done
    grep -q '"event":"ready"' "$phones_log" || fail "the simulated phones were not published in time"
    echo "make demo: $phone_count simulated phones are published; starting VeskController"
    app=$build/src/ControllerApp/VeskController
    case $mode in
        x11)
            env DISPLAY="$x_display" XAUTHORITY="$x_authority" QT_QPA_PLATFORM=xcb "$app"
            ;;
        wayland)
            env WAYLAND_DISPLAY="$wayland_socket" QT_QPA_PLATFORM=wayland "$app"
            ;;
        xvfb)
            "$support/with-accessibility-bus.sh" "$build/tests/EndToEnd/controller-screenshots" "$app" "$screenshots" \
                "$phone_count"
            ;;
    esac
    exit 0
fi

build=$(readlink -f "${1:?usage: $0 BUILD_DIR}")
[[ -x $build/src/ControllerApp/VeskController && -x $build/tests/support/simulated-phones ]] ||
    fail "build VeskController and simulated-phones in $build first"
[[ $(id -u) -eq 0 ]] ||
    fail "needs root: the simulated phones are published in a private network namespace, which only root can make"

mode=xvfb x_display= x_authority= wayland_socket= screenshots=
if [[ -n ${DISPLAY:-} ]]; then
    mode=x11
    x_display=$DISPLAY
    # A display reached over TCP (host:N, as SSH forwards it) is out of the private namespace's reach.
    [[ $x_display == :* || $x_display == unix:* ]] ||
        fail "DISPLAY=$x_display is reached over the network, which the private namespace cuts off; use a local display"
    x_authority=${XAUTHORITY:-$HOME/.Xauthority}
    x_authority=$(readlink -f "$x_authority")
elif [[ -n ${WAYLAND_DISPLAY:-} ]]; then
    mode=wayland
    wayland_socket=$WAYLAND_DISPLAY
    [[ $wayland_socket == /* ]] || wayland_socket=${XDG_RUNTIME_DIR:?XDG_RUNTIME_DIR is not set}/$wayland_socket
else
    screenshots=$build/demo-screenshots
    mkdir -p "$screenshots"
    echo "make demo: no display; running under Xvfb, screenshots go to $screenshots"
fi

"$support/with-avahi.sh" "$support/with-default-route.sh" "$support/with-secret-service.sh" "$script" --inside "$build" "$mode" "$x_display" \
    "$x_authority" "$wayland_socket" "$screenshots"
[[ -z $screenshots ]] || echo "make demo: screenshots of the main window are in $screenshots"
