#!/usr/bin/env bash
# Application memory against the Qt floor: the floor window (bench_qt_floor)
# and the application, both on one virtual display, the application signed in
# and idle on the home screen (each started once before, for a warm shader
# cache); RSS, PSS and anonymous memory of each from
# /proc/PID/smaps_rollup and the ratios; then the nodes screen opened and
# closed ROUNDS times (clicks on the node button and the back arrow) and the
# application's figures again against its idle ones.
#   bash scripts/netns.sh bash bench/app/memory.sh
# Both draw with the renderer the application chooses on this display (on
# Xvfb: Qt Quick's software renderer); QSG_RHI_BACKEND=opengl makes both draw
# through OpenGL instead.
# Goals: PSS <= 1.2x floor, anonymous <= 1.3x floor, after the nodes screen
# within 5 % of idle. BUILD_DIR (default build), ROUNDS (default 3),
# CAROUSEL_ROUND_S (default 45).
source "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-3}

# Where the node button and the back arrow sit in the 420x760 window.
NODE_BUTTON=(210 640)
BACK_ARROW=(28 28)

# KEY of a process's smaps_rollup, in kB.
rollup() {
  awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/smaps_rollup"
}

# Waits until a process's PSS holds still (three readings a second apart
# within 0.5 %), at most 60 s.
wait_idle() {
  local pid=$1 a=0 b=0 c
  for _ in $(seq 60); do
    sleep 1
    c=$(rollup "$pid" Pss)
    if [ "$a" -gt 0 ] && awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
          lo = a; hi = a; if (b < lo) lo = b; if (c < lo) lo = c; if (b > hi) hi = b; if (c > hi) hi = c
          exit !((hi - lo) <= 0.005 * hi) }'; then
      return 0
    fi
    a=$b b=$c
  done
  log "process $pid did not settle; measuring anyway"
}

# figures PID: "RSS PSS ANON" in MB.
figures() {
  awk '$1 == "Rss:" { r = $2 } $1 == "Pss:" { p = $2 } $1 == "Anonymous:" { a = $2 }
       END { printf "%.1f %.1f %.1f\n", r / 1024, p / 1024, a / 1024 }' "/proc/$1/smaps_rollup"
}

row() { printf '%-34s %8s %8s %8s\n' "$@"; }

# One start of each first, as on every start after a user's first: both then
# find their compiled shaders in the disk cache they share.
start_program floor "$floor_bin"
wait_mark floor '^first-frame' >/dev/null
stop_program "$STARTED_PID"
start_program app "$app_bin"
wait_mark app 'shown /home' >/dev/null
stop_program "$STARTED_PID"

start_program floor "$floor_bin"
floor=$STARTED_PID
wait_mark floor '^first-frame' >/dev/null
start_program app "$app_bin"
app=$STARTED_PID
wait_mark app 'shown /home' >/dev/null
wait_idle "$floor"
wait_idle "$app"
# Home's banner carousel turns every 10 s and makes each of its pages (the
# development services' three banners and the plan panel) on its first
# turn to it: idle means after that first round.
sleep "${CAROUSEL_ROUND_S:-45}"
wait_idle "$app"

read -r f_rss f_pss f_anon <<< "$(figures "$floor")"
read -r a_rss a_pss a_anon <<< "$(figures "$app")"
row "MB" RSS PSS anon
row "Qt floor" "$f_rss" "$f_pss" "$f_anon"
row "application, idle on home" "$a_rss" "$a_pss" "$a_anon"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
row "application / floor" "$(ratio "$a_rss" "$f_rss")" "$(ratio "$a_pss" "$f_pss")" "$(ratio "$a_anon" "$f_anon")"
echo "goals: PSS <= 1.20x, anonymous <= 1.30x"

for round in $(seq "$rounds"); do
  mark=$(log_lines app)
  click "$app" "${NODE_BUTTON[@]}"
  wait_mark app 'shown /nodes' 20 "$mark" >/dev/null || { log "the click did not open the nodes screen (NODE_BUTTON in $0)"; exit 1; }
  # Its nodes and latencies loaded, as a user would see them.
  wait_idle "$app"
  mark=$(log_lines app)
  click "$app" "${BACK_ARROW[@]}"
  wait_mark app 'closed /nodes' 20 "$mark" >/dev/null || { log "the click did not close the nodes screen (BACK_ARROW in $0)"; exit 1; }
  wait_idle "$app"
  read -r n_rss n_pss n_anon <<< "$(figures "$app")"
  row "after nodes screen, round $round" "$n_rss" "$n_pss" "$n_anon"
  row "  / idle" "$(ratio "$n_rss" "$a_rss")" "$(ratio "$n_pss" "$a_pss")" "$(ratio "$n_anon" "$a_anon")"
done
echo "goal: within 1.05x of idle"
