#!/usr/bin/env bash
# The Debian package built from this tree: the installed files and nothing
# of the development services or tests, and a dependency line that names
# the linked libraries (dpkg-shlibdeps) and what is only loaded at run time.
#   deb_test.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
source_dir=$1
binary_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiro-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$binary_dir" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/tiro_*_amd64.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/tiro /usr/bin/tiroctl /usr/lib/tiro/libApp.so /usr/libexec/tiro/tr-ss-local \
  /usr/libexec/tiro/proxy_conf_helper /usr/libexec/tiro/install_helper.sh \
  /usr/share/applications/net.tiroapp.Tiro.desktop /usr/share/metainfo/net.tiroapp.Tiro.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/net.tiroapp.Tiro.svg /usr/share/icons/hicolor/128x128/apps/net.tiroapp.Tiro.png; do
  grep -qx "$file" "$work/files" || fail "$file is not in the package"
done
if grep -Ei 'devserver|test|bench|fuzz|nghttpx|ss-server' "$work/files"; then
  fail "the package holds development or test files"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libqt6core6' 'libqt6quick6' 'libsodium23' 'libssl3' 'libnghttp2-14' 'libglib2.0-0' \
  'qml6-module-qtquick-controls' 'libqt6sql6-sqlite' 'gsettings-desktop-schemas' 'lsof'; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Every QML module the screens import comes with the package that owns it.
qml_root=$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)
while read -r module; do
  owner=$(dpkg -S "$qml_root/${module//.//}/qmldir" 2>/dev/null | cut -d: -f1 || true)
  [ -n "$owner" ] || fail "no installed package provides the QML module $module"
  grep -qE "(^|, )$owner( |,|$)" <<<"$depends" || fail "Depends lacks $owner (QML module $module)"
done < <(grep -rhoE '^import +[A-Za-z0-9_.]+' "$source_dir/app" --include='*.qml' | awk '{print $2}' | grep -v '^Tiro$' | sort -u)
[ "$(dpkg-deb -f "$deb" Package)" = tiro ] || fail "package name"
# Stripped: what users install carries no debugging information.
dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/lib/tiro/libApp.so" | grep -q 'stripped' && ! file "$work/root/usr/lib/tiro/libApp.so" | grep -q 'not stripped' ||
  fail "libApp.so is not stripped"
echo "deb: ok"
