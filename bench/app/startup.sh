#!/usr/bin/env bash
# Start-up to the first frame: the Qt floor (bench_qt_floor) against the
# application, signed in; ROUNDS alternating rounds after one warm-up of each,
# medians and their ratios.
# - first frame: from the start of the process to its first frame on screen
#   (for the application, its start-up screen);
# - home after the hold: the start-up screen holds for a fixed time by design
#   (its "hold N ms" trace mark), from its login check on, which may come
#   before its first frame; this is from the end of that hold to the home
#   screen's first frame, and counts any lateness of the hold's end;
# - home without the hold: the first frame plus home after the hold, all the
#   waiting at start-up that the hold does not explain.
# Beside each, the processor time of the process (all its threads) at that
# frame: the steadier figure when other work shares the machine.
# Both draw with the renderer the application chooses on this display;
# QSG_RHI_BACKEND=opengl makes both draw through OpenGL instead.
#   bash scripts/netns.sh bash bench/app/startup.sh
# Goal: home without the hold <= 1.3x the floor's first frame.
# BUILD_DIR (default build), ROUNDS (default 7).
source "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-7}

figures=(floor floor.cpu window window.cpu after home.cpu home)
for figure in "${figures[@]}"; do : > "$work/$figure.times"; done
for round in $(seq 0 "$rounds"); do
  start_program floor "$floor_bin"
  floor_started=$STARTED_AT
  frame=$(wait_mark floor '^first-frame' 30)
  frame_cpu=$(cpu_at floor '^first-frame')
  stop_program "$STARTED_PID"

  start_program app "$app_bin"
  window=$(wait_mark app ' first-frame$' 60)
  held=$(wait_mark app ' hold [0-9]+ ms$' 60)
  home=$(wait_mark app ' shown /home$' 60)
  window_cpu=$(cpu_at app ' first-frame$')
  home_cpu=$(cpu_at app ' shown /home$')
  hold_ms=$(grep -m1 -oE ' hold [0-9]+ ms$' "$work/app.log" | awk '{ print $2 }')
  stop_program "$STARTED_PID"

  [ "$round" -gt 0 ] || continue
  awk -v start="$STARTED_AT" -v window="$window" -v held="$held" -v hold_ms="$hold_ms" -v home="$home" \
    -v work="$work" -v floor="$frame" -v floor_cpu="$frame_cpu" -v window_cpu="$window_cpu" \
    -v home_cpu="$home_cpu" -v floor_start="$floor_started" 'BEGIN {
      after = home - (held + hold_ms / 1000)
      printf "%.4f\n", floor - floor_start >> (work "/floor.times")
      printf "%.4f\n", floor_cpu >> (work "/floor.cpu.times")
      printf "%.4f\n", window - start >> (work "/window.times")
      printf "%.4f\n", window_cpu >> (work "/window.cpu.times")
      printf "%.4f\n", after >> (work "/after.times")
      printf "%.4f\n", home_cpu >> (work "/home.cpu.times")
      printf "%.4f\n", window - start + after >> (work "/home.times")
    }'
done

for figure in "${figures[@]}"; do
  printf -v "m_${figure//./_}" '%s' "$(median < "$work/$figure.times")"
done
echo "start-up, median of $rounds rounds (seconds; in brackets the process's processor time at that frame):"
printf '  %-44s %.3f  (cpu %.3f)\n' "Qt floor, first frame" "$m_floor" "$m_floor_cpu"
printf '  %-44s %.3f  (cpu %.3f)\n' "application, first frame (start-up screen)" "$m_window" "$m_window_cpu"
printf '  %-44s %.3f  (cpu %.3f at the home frame)\n' "application, home after the hold" "$m_after" "$m_home_cpu"
printf '  %-44s %.3f\n' "application, home without the hold" "$m_home"
awk -v w="$m_window" -v wc="$m_window_cpu" -v h="$m_home" -v f="$m_floor" -v fc="$m_floor_cpu" 'BEGIN {
  printf "ratios to the floor: first frame %.2fx (cpu %.2fx), home without the hold %.2fx (goal <= 1.30x)\n", w / f, wc / fc, h / f
}'
