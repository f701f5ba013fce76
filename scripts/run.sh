#!/usr/bin/env bash
# Installs what is needed, builds, starts the local development services and
# the client against them, all inside a loopback-only network namespace.
# Without a display the window goes to a virtual one (Xvfb); without a desktop
# session bus the application gets a private one, so that the desktop's proxy
# settings (dconf) can be switched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
bash scripts/build.sh build

export TIRO_DEVSERVER=$PWD/build/devserver/tiro-devserver
launch=(build/bin/tiro)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; the window opens on a virtual display (xvfb-run)" >&2
  launch=(xvfb-run -a -s "-screen 0 1280x900x24" "${launch[@]}")
fi
exec bash scripts/netns.sh bash scripts/devstack.sh run -- bash scripts/desktop-session.sh "${launch[@]}"
