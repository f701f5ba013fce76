#!/usr/bin/env bash
# Runs a command with a desktop session bus, so that the desktop's settings
# store (dconf, behind GSettings) can be written: the user's own bus when there
# is one, else a private bus for the length of the command (dbus-run-session).
# The settings themselves land in the user's dconf database either way, where
# `gsettings get org.gnome.system.proxy mode` reads them later.
#   scripts/desktop-session.sh COMMAND...
set -euo pipefail

has_session_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    return 0
  fi
  local bus="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus"
  if [ -S "$bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
    return 0
  fi
  return 1
}

if has_session_bus; then
  exec "$@"
fi

# dconf keeps its change notices below the runtime folder, which a headless
# machine may not have.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -w "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tiro-runtime-XXXXXX")
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
echo "desktop-session: no session bus; running in a private one. Desktop proxy settings go to the" \
  "dconf database in ${XDG_CONFIG_HOME:-$HOME/.config}/dconf (see: gsettings get org.gnome.system.proxy mode)" >&2
exec dbus-run-session -- "$@"
