#!/usr/bin/env bash
# The development stack: the devserver (backend, DoH, payment pages, latency
# endpoint), nghttpx in front of it (TLS + HTTP/2) and one ss-server per node,
# all on loopback ports chosen at start, plus the client configuration file
# (TIRO_CONFIG) that points every endpoint of the client at them.
#
#   scripts/devstack.sh start  [--dir DIR]   start (prints the TIRO_CONFIG path)
#   scripts/devstack.sh stop   [--dir DIR]   stop everything it started
#   scripts/devstack.sh status [--dir DIR]   exit 0 when everything runs
#   scripts/devstack.sh run    [--dir DIR] -- COMMAND...
#                               start, run COMMAND with TIRO_CONFIG set, stop
#   scripts/devstack.sh reset  [--dir DIR]   stop and forget the database
#   scripts/devstack.sh switch [--dir DIR] api=refuse|open doh=fail|ok
#                               faults for the diagnosis: API host names refused
#                               at the TLS front (the fronted name still passes),
#                               DNS-over-HTTPS failing
#   scripts/devstack.sh call   [--dir DIR] VERSION/MODULE/METHOD [name=value...]
#                               one signed, unauthenticated call through the
#                               TLS front over HTTP/2 (curl), e.g. v1/users/udid fingerprint=abc
#
# A network namespace ends with the command that made it, so start the stack
# and use it inside one `scripts/netns.sh` invocation, for example:
#   bash scripts/netns.sh bash scripts/devstack.sh run -- build/tiroctl/tiroctl info
#
# DIR (default $TIRO_DEVSTACK_DIR, else /tmp/tiro-devstack-$UID) keeps the
# development CA and certificates, the database (state survives restarts) and
# run/ with pids, logs and ports. DIR/stack.env holds shell variables for
# scripts and tests (TIRO_CONFIG, DEVSTACK_API_URL, DEVSTACK_CA, ...).
# The devserver binary is $TIRO_DEVSERVER, else the newest of
# build*/devserver/tiro-devserver.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

command=${1:-}
shift || true
dir=${TIRO_DEVSTACK_DIR:-/tmp/tiro-devstack-$(id -u)}
run_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --) shift; run_args=("$@"); break ;;
    *) run_args+=("$1"); shift ;;
  esac
done
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
certs=$dir/certs
rundir=$dir/run

# Host names the client is given; the DoH answers map them to 127.0.0.1.
api_hosts=(api1.tiro.test api2.tiro.test api3.tiro.test)
# The fronted name of the secure address: "localhost", so that the system
# resolver finds the public site it stands for (a second TLS front with a
# certificate of the development CA), while the API front presents a
# self-signed certificate for it that only the pinned fingerprint admits.
front_host=localhost

log() { echo "devstack: $*" >&2; }

devserver_binary() {
  if [ -n "${TIRO_DEVSERVER:-}" ]; then echo "$TIRO_DEVSERVER"; return; fi
  local found
  found=$(ls -t "$root"/build*/devserver/tiro-devserver 2>/dev/null | head -n 1 || true)
  if [ -z "$found" ]; then
    log "tiro-devserver is not built (cmake --build <dir> --target tiro-devserver)"
    exit 1
  fi
  echo "$found"
}

# A pid file names a live process of the expected program (zombies, which
# linger until their parent reaps them, count as gone). Builtins only: this
# runs often and forks are slow on a busy machine.
alive() {
  local file=$1 name=$2 pid="" stat comm state
  [ -f "$file" ] || return 1
  read -r pid < "$file" || true
  [ -n "$pid" ] || return 1
  read -r stat < "/proc/$pid/stat" 2>/dev/null || return 1
  comm=${stat#*(}
  comm=${comm%%)*}
  state=${stat##*) }
  state=${state%% *}
  [[ "$comm" == "${name:0:15}"* ]] && [ "$state" != Z ] && [ "$state" != X ]
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

wait_port() {
  local port=$1 what=$2
  for _ in $(seq 1 100); do
    port_open "$port" && return 0
    sleep 0.1
  done
  log "$what did not come up on port $port"
  return 1
}

make_certs() {
  [ -f "$certs/site.crt" ] && return 0
  mkdir -p "$certs"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$certs/ca.key" -out "$certs/ca.crt" -days 3650 \
    -subj "/CN=Tiro Development CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  # The API names, the DoH providers (addressed by IP) and the payment pages.
  local san="IP:127.0.0.1,DNS:origin.tiro.test,DNS:edge.tiro.test"
  for host in "${api_hosts[@]}"; do san+=",DNS:$host"; done
  openssl req "${ec[@]}" -keyout "$certs/api.key" -out "$certs/api.csr" -subj "/CN=${api_hosts[0]}" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' "$san" \
    > "$certs/api.ext"
  openssl x509 -req -in "$certs/api.csr" -CA "$certs/ca.crt" -CAkey "$certs/ca.key" -CAcreateserial \
    -out "$certs/api.crt" -days 825 -extfile "$certs/api.ext" 2>/dev/null
  # The fronted name: self-signed on purpose, so only the pinned fingerprint
  # makes a client accept it.
  openssl req -x509 "${ec[@]}" -keyout "$certs/front.key" -out "$certs/front.crt" -days 825 \
    -subj "/CN=$front_host" -addext "subjectAltName=DNS:$front_host" 2>/dev/null
  openssl x509 -in "$certs/front.crt" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' | tr 'A-F' 'a-f' \
    > "$certs/front.sha1"
  # The public site the fronted name stands for: an ordinary certificate.
  openssl req "${ec[@]}" -keyout "$certs/site.key" -out "$certs/site.csr" -subj "/CN=$front_host" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' "$front_host" \
    > "$certs/site.ext"
  openssl x509 -req -in "$certs/site.csr" -CA "$certs/ca.crt" -CAkey "$certs/ca.key" -CAcreateserial \
    -out "$certs/site.crt" -days 825 -extfile "$certs/site.ext" 2>/dev/null
  rm -f "$certs/site.csr"
  chmod 600 "$certs"/*.key
  rm -f "$certs/api.csr"
}

status() {
  local ok=0
  # Processes left in another (finished) network namespace cannot be reached from here.
  if [ -f "$rundir/netns" ] && [ "$(cat "$rundir/netns")" != "$(readlink /proc/self/ns/net)" ]; then
    log "the stack in $dir was started in another network namespace"
    ok=1
  fi
  alive "$rundir/devserver.pid" tiro-devserver || { log "devserver not running"; ok=1; }
  alive "$rundir/nghttpx.pid" nghttpx || { log "nghttpx not running"; ok=1; }
  alive "$rundir/nghttpx-site.pid" nghttpx || { log "nghttpx (public site) not running"; ok=1; }
  for pidfile in "$rundir"/ss-*.pid; do
    [ -e "$pidfile" ] || continue
    alive "$pidfile" ss-server || { log "$(basename "$pidfile" .pid) not running"; ok=1; }
  done
  [ -f "$rundir/devserver.pid" ] || ok=1
  return $ok
}

# The pid files of this stack with the program each names.
pidfiles() {
  local file
  for file in "$rundir"/nghttpx.pid "$rundir"/nghttpx-site.pid "$rundir"/nghttpx-worker-*.pid; do [ -e "$file" ] && echo "$file nghttpx"; done
  for file in "$rundir"/ss-*.pid; do [ -e "$file" ] && echo "$file ss-server"; done
  [ -e "$rundir/devserver.pid" ] && echo "$rundir/devserver.pid tiro-devserver"
  return 0
}

# TERM to every process at once, KILL to what is left after 3 s.
stop() {
  [ -d "$rundir" ] || return 0
  local entries file name pid left
  mapfile -t entries < <(pidfiles)
  for entry in "${entries[@]}"; do
    read -r file name <<< "$entry"
    if alive "$file" "$name"; then read -r pid < "$file" || true; kill -TERM "$pid" 2>/dev/null || true; fi
  done
  for _ in $(seq 1 30); do
    left=0
    for entry in "${entries[@]}"; do
      read -r file name <<< "$entry"
      alive "$file" "$name" && left=1
    done
    [ $left -eq 0 ] && break
    sleep 0.1
  done
  for entry in "${entries[@]}"; do
    read -r file name <<< "$entry"
    if alive "$file" "$name"; then
      read -r pid < "$file" || true
      log "$name ($pid) did not stop; killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
  done
  rm -f "$rundir"/*.ready "$rundir/netns"
}

start() {
  if status 2>/dev/null; then
    log "already running"
    echo "$dir/config.json"
    return 0
  fi
  stop
  local binary
  binary=$(devserver_binary)
  mkdir -p "$rundir/ss"
  make_certs

  local nodes count ports
  nodes=$("$binary" nodes --data "$dir/data")
  count=$(printf '%s\n' "$nodes" | grep -c . || true)
  mapfile -t ports < <("$binary" free-ports $((5 + count)))
  local front_port=${ports[0]} http_port=${ports[1]} ping_port=${ports[2]} gate_port=${ports[3]} site_port=${ports[4]}

  # One ss-server per node; the password goes in a private file, not argv.
  local servers="{" i=5 sep=""
  while read -r id method password; do
    [ -n "$id" ] || continue
    local port=${ports[$i]}
    i=$((i + 1))
    umask 077
    printf '{"server":"127.0.0.1","server_port":%d,"password":"%s","method":"%s","timeout":60,"mode":"tcp_and_udp"}\n' \
      "$port" "$password" "$method" > "$rundir/ss/node-$id.json"
    umask 022
    ss-server -c "$rundir/ss/node-$id.json" -f "$rundir/ss-$id.pid" >/dev/null 2>"$rundir/ss-$id.log"
    servers+="$sep\"$id\":$port"
    sep=","
  done <<< "$nodes"
  servers+="}"
  echo "$servers" > "$rundir/servers.json"

  local pin secure api_list="" doh
  pin=$(cat "$certs/front.sha1")
  secure="http://$front_host:$site_port/$pin"
  # The API names go through the gate, which can refuse them (switch).
  for host in "${api_hosts[@]}"; do api_list+="${api_list:+, }\"https://$host:$gate_port\""; done
  doh="https://127.0.0.1:$front_port"
  cat > "$dir/config.json" <<EOF
{
  "apiBases": [$api_list],
  "secureUris": ["$secure"],
  "dohProviders": ["$doh/dns-query", "$doh/resolve"],
  "dohBackupProviders": ["$doh/resolve"],
  "netTestUrls": ["https://$front_host:$site_port/", "http://127.0.0.1:$http_port/__down?bytes=1048576", "http://127.0.0.1:$http_port/__down?bytes=20971520"],
  "extraCaFile": "$certs/ca.crt"
}
EOF

  "$binary" --data "$dir/data" --listen "$http_port" --ping-port "$ping_port" \
    --public-url "http://127.0.0.1:$http_port" --servers "$rundir/servers.json" \
    --client-config "$dir/config.json" --ready-file "$rundir/devserver.ready" \
    --gate-port "$gate_port" --gate-target "$front_port" \
    >"$rundir/devserver.log" 2>&1 &
  echo $! > "$rundir/devserver.pid"

  : > "$rundir/nghttpx.conf"
  nghttpx --conf="$rundir/nghttpx.conf" --daemon --pid-file="$rundir/nghttpx.pid" \
    --frontend="127.0.0.1,$front_port" --backend="127.0.0.1,$http_port" \
    --workers=1 --no-ocsp --add-x-forwarded-for \
    --subcert="$certs/front.key:$certs/front.crt" \
    --errorlog-file="$rundir/nghttpx.log" --accesslog-file="$rundir/access.log" \
    "$certs/api.key" "$certs/api.crt" >>"$rundir/nghttpx.log" 2>&1

  : > "$rundir/nghttpx-site.conf"
  nghttpx --conf="$rundir/nghttpx-site.conf" --daemon --pid-file="$rundir/nghttpx-site.pid" \
    --frontend="127.0.0.1,$site_port" --backend="127.0.0.1,$http_port" \
    --workers=1 --no-ocsp \
    --errorlog-file="$rundir/nghttpx-site.log" --accesslog-file="$rundir/access-site.log" \
    "$certs/site.key" "$certs/site.crt" >>"$rundir/nghttpx-site.log" 2>&1

  local failed=0
  wait_port "$http_port" devserver || failed=1
  wait_port "$gate_port" "TLS front gate" || failed=1
  wait_port "$site_port" "public site" || failed=1
  wait_port "$ping_port" "latency endpoint" || failed=1
  wait_port "$front_port" nghttpx || failed=1
  for ((j = 5; j < i; j++)); do wait_port "${ports[$j]}" ss-server || failed=1; done
  # nghttpx forks its workers; remember them so stop can check they are gone.
  local n=0
  for master in nghttpx nghttpx-site; do
    alive "$rundir/$master.pid" nghttpx || continue
    for child in $(ps -o pid= --ppid "$(cat "$rundir/$master.pid")" 2>/dev/null); do
      echo "$child" > "$rundir/nghttpx-worker-$n.pid"
      n=$((n + 1))
    done
  done
  if [ $failed -ne 0 ] || ! status; then
    log "start failed; logs in $rundir"
    tail -n 5 "$rundir"/*.log >&2 || true
    stop
    return 1
  fi

  readlink /proc/self/ns/net > "$rundir/netns"
  cat > "$dir/stack.env" <<EOF
TIRO_CONFIG=$dir/config.json
DEVSTACK_DIR=$dir
DEVSTACK_API_URL=https://${api_hosts[0]}:$front_port
DEVSTACK_FRONT_PORT=$front_port
DEVSTACK_GATE_PORT=$gate_port
DEVSTACK_SITE_PORT=$site_port
DEVSTACK_HTTP_PORT=$http_port
DEVSTACK_PING_PORT=$ping_port
DEVSTACK_CA=$certs/ca.crt
DEVSTACK_SECURE_HOST=$front_host
DEVSTACK_PIN=$pin
EOF
  [ "${TIRO_IN_NETNS:-}" = 1 ] || log "warning: not inside scripts/netns.sh (everything still listens on 127.0.0.1 only)"
  log "running: https://${api_hosts[0]}:$front_port (front), http://127.0.0.1:$http_port (devserver)"
  echo "$dir/config.json"
}

# Signs like the client: parameters and query sorted by name, empty values
# left out, "k=v" joined with "&", then the salt derived from the build's
# salt text (first and last four hex characters of its MD5).
call() {
  [ ${#run_args[@]} -gt 0 ] || { echo "usage: devstack.sh call [--dir DIR] VERSION/MODULE/METHOD [name=value...]" >&2; exit 2; }
  # shellcheck disable=SC1091
  . "$dir/stack.env"
  local config salt_text hash salt nonce text sign
  config=$(ls -t "$root"/build*/generated/BuildConfig.h 2>/dev/null | head -n 1)
  salt_text=$(sed -n 's/.*kSaltText = "\(.*\)";/\1/p' "$config")
  hash=$(printf %s "$salt_text" | md5sum | cut -c1-32)
  salt=${hash:0:4}${hash:28:4}
  nonce=$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')
  local form=() pairs=("os=linux" "nonce=$nonce")
  for pair in "${run_args[@]:1}"; do
    pairs+=("$pair")
    form+=(--data-urlencode "$pair")
  done
  [ ${#form[@]} -gt 0 ] || form=(-X POST)
  text=$(printf '%s\n' "${pairs[@]}" | grep -v '=$' | LC_ALL=C sort -t= -k1,1 | paste -sd'&')
  sign=$(printf %s "$text$salt" | md5sum | cut -c1-32)
  curl -sS --http2 --cacert "$DEVSTACK_CA" --resolve "api1.tiro.test:$DEVSTACK_FRONT_PORT:127.0.0.1" \
    "${form[@]}" "$DEVSTACK_API_URL/api/${run_args[0]}?os=linux&nonce=$nonce&sign=$sign"
  echo
}

switch() {
  # shellcheck disable=SC1091
  . "$dir/stack.env"
  local query
  query=$(IFS='&'; echo "${run_args[*]}")
  curl -sS "http://127.0.0.1:$DEVSTACK_HTTP_PORT/__dev/switch?$query"
  echo
}

case "$command" in
  start) start ;;
  switch) switch ;;
  call) call ;;
  stop) stop ;;
  status) status ;;
  reset) stop; rm -rf "$dir/data" ;;
  run)
    [ ${#run_args[@]} -gt 0 ] || { echo "usage: devstack.sh run [--dir DIR] -- COMMAND..." >&2; exit 2; }
    start >/dev/null
    trap stop EXIT
    rc=0
    TIRO_CONFIG=$dir/config.json "${run_args[@]}" || rc=$?
    exit $rc
    ;;
  *) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
