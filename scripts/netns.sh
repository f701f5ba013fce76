#!/usr/bin/env bash
# Runs a command in a network namespace that holds only loopback, so nothing
# it does can reach another host.
set -euo pipefail
if [ "${TIRO_IN_NETNS:-}" = 1 ]; then
  exec "$@"
fi
# The fixed ports of the development nodes (40001…) lie in Linux's default
# range of ports for outgoing connections; a connection given one of them
# would keep a node from starting. Outgoing connections take 49152 and up.
exec unshare --net -- env TIRO_IN_NETNS=1 bash -c \
  'ip link set lo up && echo "49152 65535" > /proc/sys/net/ipv4/ip_local_port_range && exec "$@"' netns "$@"
