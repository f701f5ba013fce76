#!/usr/bin/env bash
# Runs a command in a network namespace that holds only loopback, so nothing
# it does can reach another host.
set -euo pipefail
if [ "${TIRO_IN_NETNS:-}" = 1 ]; then
  exec "$@"
fi
exec unshare --net -- env TIRO_IN_NETNS=1 bash -c 'ip link set lo up && exec "$@"' netns "$@"
