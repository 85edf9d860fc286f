#!/usr/bin/env bash
# Runs a command inside a network namespace of its own, made for it here and
# gone when it ends, so that whatever it does to interfaces and routes never
# reaches the machine's network. Without root, a user namespace grants the
# rights inside.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- "$@"
fi
exec unshare --net --map-root-user -- "$@"
