#!/usr/bin/env bash
# Runs a command after giving with-avahi.sh's private network namespace what a computer on a network has: an
# interface that is up, with an address, and a default route through it. The interface is one end of a virtual
# pair whose other end stays in the namespace too, so nothing sent through it leaves the namespace, and its Avahi
# stays on the loopback interface. Without it the application rightly reports that the computer has no network.
#
#   tests/support/with-avahi.sh tests/support/with-default-route.sh COMMAND [ARGS...]
set -euo pipefail

fail() {
    echo "with-default-route.sh: $*" >&2
    exit 1
}

[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
# Only ever inside a namespace made for the run: never on the machine's own network.
[[ -n ${VESK_AVAHI_DIR:-} ]] || fail "runs only inside with-avahi.sh"
ip link add vesk-net0 type veth peer name vesk-net1
ip address add 192.0.2.10/24 dev vesk-net0
ip link set vesk-net1 up
ip link set vesk-net0 up
ip route add default via 192.0.2.1 dev vesk-net0
exec "$@"
