#!/usr/bin/env bash
# Press to connected: the application signed in on the development stack,
# its connect button pressed ROUNDS times (and pressed again to disconnect
# after each), the time from the press to the desktop proxy verified taken
# from the connect controller's own trace marks; the median and, per step of
# the connect, the median time since the previous mark.
#   bash scripts/netns.sh bash bench/app/connect.sh
# The node is a real ss-server of the stack, the local client tr-ss-local.
# Goal: median <= 0.5 s. BUILD_DIR (default build), ROUNDS (default 10).
source "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-10}

# Where the connect button sits in the 420x760 window.
CONNECT_BUTTON=(210 470)

start_program app "$app_bin"
app=$STARTED_PID
wait_mark app 'shown /home' 60 >/dev/null
# The home screen's own loads first: a press waits for nothing else.
sleep 3

steps=("connect plan" "connect node" "connect prepared" "connect profile" "proxy leftovers gone"
       "proxy client serves" "proxy switched" "connect connected")
: > "$work/press.times"
for round in $(seq "$rounds"); do
  mark=$(log_lines app)
  click "$app" "${CONNECT_BUTTON[@]}"
  pressed=$(wait_mark app 'connect pressed' 20 "$mark") || { log "the click did not press connect (CONNECT_BUTTON in $0)"; exit 1; }
  done_at=$(wait_mark app 'connect (connected|failed)' 60 "$mark")
  if tail -n +"$((mark + 1))" "$work/app.log" | grep -q 'connect failed'; then
    log "round $round: the connect failed; the application said:"
    tail -n +"$((mark + 1))" "$work/app.log" >&2
    exit 1
  fi
  awk -v a="$pressed" -v b="$done_at" 'BEGIN { printf "%.3f\n", b - a }' >> "$work/press.times"
  previous=$pressed
  for step in "${steps[@]}"; do
    at=$(wait_mark app "$step" 5 "$mark")
    awk -v a="$previous" -v b="$at" 'BEGIN { printf "%.3f\n", b - a }' >> "$work/step-${step// /_}.times"
    previous=$at
  done
  # Disconnect, and let the desktop settings go back, before the next press.
  mark=$(log_lines app)
  sleep 1
  click "$app" "${CONNECT_BUTTON[@]}"
  wait_mark app 'disconnect done' 30 "$mark" >/dev/null
  sleep 1
done

echo "press to connected (desktop proxy verified), $rounds connects:"
echo "  median $(median < "$work/press.times") s (goal <= 0.5 s); all: $(paste -sd' ' "$work/press.times")"
echo "median time of each step since the one before (s):"
for step in "${steps[@]}"; do
  printf '  %-24s %s\n' "$step" "$(median < "$work/step-${step// /_}.times")"
done
