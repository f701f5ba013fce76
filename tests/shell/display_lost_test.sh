#!/usr/bin/env bash
# The display going away under the running program (X server ended, session
# gone): the program ends by itself, without crashing and without hanging on
# its render thread. A few rounds, with the display killed at different
# moments after home appeared.
#   display_lost_test.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
source_dir=$1
binary_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiro-display-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  bash "$source_dir/scripts/devstack.sh" stop --dir "$work/devstack" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export TIRO_DEVSERVER=$binary_dir/devserver/tiro-devserver
bash "$source_dir/scripts/devstack.sh" start --dir "$work/devstack" >/dev/null
# shellcheck disable=SC1091
. "$work/devstack/stack.env"
export TIRO_CONFIG HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home/runtime GSETTINGS_BACKEND=keyfile QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="*.debug=false;trace.debug=true"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
"$binary_dir/tiroctl/tiroctl" register >/dev/null

for round in 1 2 3; do
  mkfifo "$work/display$round"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3>"$work/display$round" >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  read -r -t 20 number < "$work/display$round" || fail "no display"
  DISPLAY=:$number "$binary_dir/bin/tiro" >"$work/app$round.log" 2>&1 &
  app=$!
  pids+=("$app")
  for _ in $(seq 600); do
    grep -q 'shown /home' "$work/app$round.log" && break
    kill -0 "$app" 2>/dev/null || { cat "$work/app$round.log" >&2; fail "the program ended before home"; }
    sleep 0.1
  done
  grep -q 'shown /home' "$work/app$round.log" || fail "home did not appear"
  # Home animates (the glow, the banners): the render thread is often in
  # the middle of a frame when the display goes.
  sleep "0.$((round * 3))"
  kill -9 "$xvfb"
  for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app" 2>/dev/null; then
    tail -n 5 "$work/app$round.log" >&2
    fail "round $round: the program hangs after losing its display"
  fi
  status=0
  wait "$app" || status=$?
  [ "$status" -lt 128 ] || fail "round $round: the program was killed by signal $((status - 128)) after losing its display"
done
echo "display lost: ok"
