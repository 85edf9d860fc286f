#!/usr/bin/env bash
# Runs a command beside a private Avahi daemon, for tests that need real DNS-SD.
#
#   tests/support/with-avahi.sh COMMAND [ARGS...]
#
# The command runs in namespaces of its own: a network namespace with only the
# loopback interface (multicast switched on there, so mDNS works and no packet
# can leave the machine), a mount namespace that gives the daemon a runtime
# folder of its own and hides the host's static Avahi services, and a PID
# namespace, so that everything started here ends with the command, even when
# the run is killed. Inside, a private system bus (its own socket and policy) and
# an Avahi daemon on it (loopback only, IPv4 only, no reflector, no wide-area,
# publishing none of the host's own records). Every run is private, so runs may
# go on in parallel. Exits with the command's status. The run's files live in
# memory; a run killed outright leaves at most an empty vesk-avahi.* folder in
# $TMPDIR.
#
# C++ tests need no direct call: a tests/<Layer>/*AvahiTests.cpp file is built
# into its own executable, which CTest runs through this script (see
# vesk_add_test_folder); tests/support/AvahiTestDaemon.hpp wraps the control
# calls below and SimulatedPhoneAdvertiser.hpp publishes phones.
#
# The command's environment:
#   DBUS_SYSTEM_BUS_ADDRESS  the private bus; the Avahi client library finds the
#                            daemon through it
#   VESK_AVAHI_CONTROL       this script: run it with --stop-daemon to stop the
#                            daemon (returns once it is gone from the bus) and
#                            with --start-daemon to start it again (returns once
#                            it is running)
#   VESK_AVAHI_DIR           the run's folder (the daemon's log is avahi.log)
#   XDG_RUNTIME_DIR          a private runtime folder
#
# Needs root.
set -euo pipefail

script=$(readlink -f "${BASH_SOURCE[0]}")

usage() {
    echo "usage: $0 COMMAND [ARGS...]" >&2
    echo "       \$VESK_AVAHI_CONTROL --stop-daemon | --start-daemon   (inside COMMAND)" >&2
    exit 2
}

fail() {
    echo "with-avahi.sh: $*" >&2
    exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 20))
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

alive() {
    [[ -r /proc/$1/status ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

avahi_state_is_running() {
    dbus-send --system --print-reply --reply-timeout=1000 --dest=org.freedesktop.Avahi / \
        org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2'
}

avahi_off_the_bus() {
    dbus-send --system --print-reply --reply-timeout=1000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Avahi 2>/dev/null | grep -q 'boolean false'
}

start_daemon() {
    local dir=$VESK_AVAHI_DIR
    avahi-daemon --file="$dir/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
        </dev/null >>"$dir/avahi.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$dir/avahi.pid"
    if ! wait_for 20 avahi_state_is_running; then
        tail -n 20 "$dir/avahi.log" >&2 || true
        fail "the Avahi daemon did not start"
    fi
}

stop_daemon() {
    local dir=$VESK_AVAHI_DIR pid
    [[ -s $dir/avahi.pid ]] || return 0
    pid=$(<"$dir/avahi.pid")
    rm -f "$dir/avahi.pid"
    kill -TERM "$pid" 2>/dev/null || true
    wait_for 20 eval '! alive '"$pid" || fail "the Avahi daemon did not stop"
    # Clients see the daemon leave through the bus; return only once it has.
    wait_for 20 avahi_off_the_bus || fail "the Avahi daemon is still on the bus"
}

write_configuration() {
    local dir=$1 user
    user=$(id -un)
    cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Peer"/>
    <allow send_destination="org.freedesktop.Avahi"/>
    <allow receive_sender="org.freedesktop.Avahi"/>
    <deny send_destination="org.freedesktop.Avahi" send_interface="org.freedesktop.Avahi.Server"
          send_member="SetHostName"/>
  </policy>
  <policy user="$user">
    <allow own="org.freedesktop.Avahi"/>
  </policy>
</busconfig>
EOF
    cat >"$dir/avahi-daemon.conf" <<EOF
[server]
host-name=vesk-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-addresses=no
publish-hinfo=no
publish-workstation=no
publish-domain=no
publish-resolv-conf-dns-servers=no

[reflector]
enable-reflector=no

[rlimits]
EOF
}

cleanup() {
    stop_daemon || true
    kill -TERM "$bus_pid" 2>/dev/null || true
    cd /
    umount -n "$run_dir" 2>/dev/null || true
    rmdir "$run_dir" 2>/dev/null || true
}

# Inside the namespaces: the process is their init; when it ends, everything
# started here ends with it.
run_inside() {
    ip link set lo up
    ip link set lo multicast on

    run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vesk-avahi.XXXXXX")
    local dir=$run_dir
    # The run's files live in memory of this mount namespace only.
    mount -n -t tmpfs -o mode=0700 tmpfs "$dir"

    # The daemon's pid file and socket have a fixed place under /run; give it a
    # folder of its own there.
    if [[ -d /run/avahi-daemon ]]; then
        mount -n -t tmpfs -o mode=0755 tmpfs /run/avahi-daemon
    else
        mkdir "$dir/run-upper" "$dir/run-work"
        mount -n -t overlay overlay -o "lowerdir=/run,upperdir=$dir/run-upper,workdir=$dir/run-work" /run
        mkdir /run/avahi-daemon
    fi
    # The host's static services and hosts are not ours to publish.
    if [[ -d /etc/avahi/services ]]; then mount -n -t tmpfs -o mode=0755,ro tmpfs /etc/avahi/services; fi
    if [[ -f /etc/avahi/hosts ]]; then
        : >"$dir/hosts"
        mount -n --bind "$dir/hosts" /etc/avahi/hosts
    fi

    write_configuration "$dir"
    mkdir -m 0700 "$dir/runtime"
    export VESK_AVAHI_DIR=$dir
    export VESK_AVAHI_CONTROL=$script
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system_bus_socket
    export XDG_RUNTIME_DIR=$dir/runtime

    dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile </dev/null >>"$dir/dbus.log" 2>&1 &
    bus_pid=$!
    trap cleanup EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    wait_for 20 test -S "$dir/system_bus_socket" || fail "the private bus did not start"
    start_daemon

    local status=0
    "$@" || status=$?
    exit "$status"
}

case "${1:-}" in
    "") usage ;;
    --stop-daemon | --start-daemon)
        [[ -n ${VESK_AVAHI_DIR:-} && -n ${DBUS_SYSTEM_BUS_ADDRESS:-} ]] || fail "$1 works only inside a run"
        if [[ $1 == --stop-daemon ]]; then stop_daemon; else start_daemon; fi
        ;;
    --inside)
        shift
        run_inside "$@"
        ;;
    -*) usage ;;
    *)
        for tool in setpriv unshare ip dbus-daemon dbus-send avahi-daemon; do
            command -v "$tool" >/dev/null || fail "$tool is missing (make deps installs it)"
        done
        # The namespaces need root; the daemon also insists on handing its
        # runtime folder to the "avahi" user, which a user namespace cannot map.
        [[ $(id -u) -eq 0 ]] || fail "needs root (it makes network, mount and PID namespaces)"
        # unshare ignores TERM and INT while it waits: hand them to the run's
        # init, whose trap cleans up. Should this script die outright, the
        # kernel ends unshare and with it the namespaces (--pdeathsig,
        # --kill-child).
        setpriv --pdeathsig KILL unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private -- \
            "$script" --inside "$@" &
        outer=$!
        forward() {
            local init
            for init in $(cat "/proc/$outer/task/$outer/children" 2>/dev/null); do
                kill "-$1" "$init" 2>/dev/null || true
            done
        }
        trap 'forward TERM' TERM
        trap 'forward INT' INT
        while true; do
            status=0
            wait "$outer" || status=$?
            kill -0 "$outer" 2>/dev/null || break
        done
        exit "$status"
        ;;
esac
