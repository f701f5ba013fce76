# Shared by the application benchmarks (memory.sh, startup.sh, connect.sh):
# builds what they run, makes a private home with an account signed in on the
# development stack, starts one virtual display, and launches the Qt floor
# and the application on it with their trace lines in files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
if [ "${TIRO_IN_NETNS:-}" != 1 ]; then
  echo "run through scripts/netns.sh (loopback only)" >&2
  exit 2
fi
build=${BUILD_DIR:-build}
root=$PWD
cmake --build "$build" --target TiroVPN tiroctl tiro-devserver tiro_resources bench_qt_floor >/dev/null
app_bin=$root/$build/bin/tiro
floor_bin=$root/$build/bench/app/bench_qt_floor

work=$(mktemp -d /tmp/tiro-bench-app-XXXXXX)
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The desktop proxy settings go to a file of this run: no session bus needed.
export GSETTINGS_BACKEND=keyfile
unset DBUS_SESSION_BUS_ADDRESS
export TIRO_DEVSERVER=$root/$build/devserver/tiro-devserver TIRO_DEVSTACK_DIR=$work/devstack
# The trace marks (util/Trace.h) and nothing else of the debug level.
export QT_LOGGING_RULES="*.debug=false;trace.debug=true"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  bash scripts/devstack.sh stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

log() { echo "bench: $*" >&2; }

bash scripts/devstack.sh start >/dev/null
# shellcheck disable=SC1091
. "$TIRO_DEVSTACK_DIR/stack.env"
export TIRO_CONFIG
# An anonymous account of this device, signed in: the application opens on home.
"$root/$build/tiroctl/tiroctl" register >/dev/null

# One display for everything, chosen by the server itself.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display_number < "$work/display"
export DISPLAY=:$display_number

now() { echo "$EPOCHREALTIME"; }

# start_program NAME COMMAND...: runs it in the background with its output in
# $work/NAME.log; sets STARTED_PID and STARTED_AT (wall clock just before exec).
start_program() {
  local name=$1
  shift
  : > "$work/$name.log"
  STARTED_AT=$(now)
  "$@" >"$work/$name.log" 2>&1 &
  STARTED_PID=$!
  pids+=("$STARTED_PID")
}

# stop_program PID: TERM, then wait for its end.
stop_program() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# wait_mark NAME PATTERN [TIMEOUT_S] [AFTER_LINE]: the wall clock of the first
# trace line matching PATTERN in $work/NAME.log after line AFTER_LINE.
wait_mark() {
  local name=$1 pattern=$2 timeout=${3:-60} after=${4:-0} line deadline
  deadline=$(( $(date +%s) + timeout ))
  while :; do
    line=$(tail -n +"$((after + 1))" "$work/$name.log" | grep -m1 -E "$pattern" || true)
    if [ -n "$line" ]; then
      # "trace: SECONDS CPU EVENT" from the application, "first-frame SECONDS CPU" from the floor.
      echo "$line" | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+$/) { print $i; exit } }'
      return 0
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
      log "no \"$pattern\" in $name's output within ${timeout}s; its last lines:"
      tail -n 20 "$work/$name.log" >&2
      return 1
    fi
    sleep 0.05
  done
}

# cpu_at NAME PATTERN [AFTER_LINE]: the processor time of the process (all
# its threads, in seconds) on the line that wait_mark found.
cpu_at() {
  tail -n +"$((${3:-0} + 1))" "$work/$1.log" | grep -m1 -E "$2" |
    awk '{ n = 0; for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+$/ && ++n == 2) { print $i; exit } }'
}

log_lines() { wc -l < "$work/$1.log"; }

# The window of a process, once it is mapped.
window_of() {
  xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1
}

# click PID X Y: a click at X,Y inside the process's window.
click() {
  local window
  command -v xdotool >/dev/null || { log "xdotool is missing (bash scripts/bootstrap.sh installs it)"; return 1; }
  window=$(window_of "$1")
  xdotool mousemove --window "$window" "$2" "$3" click 1
}

# median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "nan"; exit } if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
