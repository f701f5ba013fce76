#!/usr/bin/env bash
# Start-up to the first frame: the Qt floor (bench_qt_floor) against the
# application, signed in, to the first frame of its home screen; ROUNDS
# alternating rounds after one warm-up of each, medians and their ratio.
# The application holds its start-up screen for 2 s by design before it goes
# home; the ratio is taken without that hold ("home - hold"), and for the
# first frame of its window (the start-up screen). The hold starts when the
# start-up screen starts its work, which may be before that screen's first
# frame is drawn: then "home - hold" comes out below the window's figure, and
# the window's is the one that binds.
# Both draw with the renderer the application chooses on this display;
# QSG_RHI_BACKEND=opengl makes both draw through OpenGL instead.
#   bash scripts/netns.sh bash bench/app/startup.sh
# Goal: both (home - hold) and the window <= 1.3x floor. BUILD_DIR (default build), ROUNDS (default 7).
source "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-7}
hold=2.0

since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }

: > "$work/floor.times"
: > "$work/window.times"
: > "$work/home.times"
for round in $(seq 0 "$rounds"); do
  start_program floor "$floor_bin"
  frame=$(wait_mark floor '^first-frame' 30)
  [ "$round" -eq 0 ] || since "$STARTED_AT" "$frame" >> "$work/floor.times"
  stop_program "$STARTED_PID"

  start_program app "$app_bin"
  window=$(wait_mark app 'trace: [0-9.]+ first-frame' 60)
  home=$(wait_mark app 'shown /home' 60)
  if [ "$round" -gt 0 ]; then
    since "$STARTED_AT" "$window" >> "$work/window.times"
    since "$STARTED_AT" "$home" >> "$work/home.times"
  fi
  stop_program "$STARTED_PID"
done

floor_s=$(median < "$work/floor.times")
window_s=$(median < "$work/window.times")
home_s=$(median < "$work/home.times")
net_s=$(awk -v h="$home_s" -v d="$hold" 'BEGIN { printf "%.3f", h - d }')
echo "start-up to first frame, median of $rounds (seconds):"
printf '  %-36s %s\n' "Qt floor" "$floor_s"
printf '  %-36s %s\n' "application window (start-up screen)" "$window_s"
printf '  %-36s %s\n' "application home screen" "$home_s"
printf '  %-36s %s\n' "application home - ${hold} s hold" "$net_s"
awk -v w="$window_s" -v n="$net_s" -v f="$floor_s" \
  'BEGIN { printf "ratios: window / floor %.2fx, (home - hold) / floor %.2fx (goal <= 1.30x for both)\n", w / f, n / f }'
