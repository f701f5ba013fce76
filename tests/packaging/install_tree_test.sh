#!/usr/bin/env bash
# The installed tree: every file in its place, no path into the build tree,
# valid desktop files, and the installed program starting from a staging
# prefix against the development services, loading only what is installed.
#   install_tree_test.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
source_dir=$1
binary_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiro-install-XXXXXX")
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  bash "$source_dir/scripts/devstack.sh" stop --dir "$work/devstack" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Somewhere the build tree is not: the tree must work wherever it lands.
prefix=$work/stage/opt/tiro
cmake --install "$binary_dir" --prefix "$prefix" >/dev/null

for file in bin/tiro bin/tiroctl lib/tiro/libApp.so libexec/tiro/tr-ss-local libexec/tiro/proxy_conf_helper \
  libexec/tiro/install_helper.sh share/applications/net.tiroapp.Tiro.desktop \
  share/metainfo/net.tiroapp.Tiro.metainfo.xml share/icons/hicolor/scalable/apps/net.tiroapp.Tiro.svg \
  share/icons/hicolor/48x48/apps/net.tiroapp.Tiro.png share/icons/hicolor/256x256/apps/net.tiroapp.Tiro.png; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ -z "$(find "$prefix" -name '*devserver*' -o -name '*_test*' -o -name 'bench*')" ] || fail "development programs installed"

# No search path of any installed binary is absolute (none points into the build tree).
while IFS= read -r elf; do
  paths=$(readelf -d "$elf" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  for path in ${paths//:/ }; do
    case "$path" in
      '$ORIGIN'*) ;;
      *) fail "$elf searches $path" ;;
    esac
  done
done < <(find "$prefix" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print)

desktop-file-validate "$prefix/share/applications/net.tiroapp.Tiro.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net "$prefix/share/metainfo/net.tiroapp.Tiro.metainfo.xml" >/dev/null ||
  fail "AppStream metadata invalid"

# The installed program against the development services, in a fresh home.
export TIRO_DEVSERVER=$binary_dir/devserver/tiro-devserver
bash "$source_dir/scripts/devstack.sh" start --dir "$work/devstack" >/dev/null
# shellcheck disable=SC1091
. "$work/devstack/stack.env"
home=$work/home
mkdir -p "$home/runtime" && chmod 0700 "$home/runtime"
unset TIRO_RESOURCE_DIR TIRO_SOURCE_DIR TIRO_BINARY_DIR
export TIRO_CONFIG HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
  XDG_RUNTIME_DIR=$home/runtime GSETTINGS_BACKEND=keyfile QT_QPA_PLATFORM=xcb
cat > "$work/session.sh" <<'INNER'
#!/usr/bin/env bash
# Inside the virtual display: start, wait for the window, report what is loaded.
set -euo pipefail
"$1" >"$2/app.log" 2>&1 &
pid=$!
echo "$pid" >"$2/app.pid"
for _ in $(seq 1 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tiro"'; then
    cp "/proc/$pid/maps" "$2/maps"
    kill "$pid"
    wait "$pid" || true
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
  sleep 0.1
done
echo "no window" >&2
exit 1
INNER
xvfb-run -a -s "-screen 0 1280x900x24" bash "$work/session.sh" "$prefix/bin/tiro" "$work" ||
  { cat "$work/app.log" >&2; fail "the installed program did not show its window"; }
grep -q "$prefix/lib/tiro/libApp.so" "$work/maps" || fail "the installed library was not loaded"
if grep -q -- "$binary_dir" "$work/maps"; then
  grep -- "$binary_dir" "$work/maps" >&2
  fail "the installed program loaded files from the build tree"
fi
cmp -s "$prefix/libexec/tiro/proxy_conf_helper" "$XDG_DATA_HOME/tiro/proxy_conf_helper" ||
  fail "the program did not install its helper"
echo "install tree: ok"
