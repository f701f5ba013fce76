#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: does nothing
# when everything is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  clang-14 libclang-rt-14-dev
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qt6-shadertools-dev
  libqt6sql6-sqlite libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs qml6-module-qt-labs-platform
  qml6-module-qtqml-models qml6-module-qtqml qml6-module-qtcore qml6-module-qttest
  qcoro-qt6-dev
  # asks the X server whether it offers hardware OpenGL
  libxcb1-dev
  # network, crypto, codecs
  libnghttp2-dev libssl-dev openssl libsodium-dev libasio-dev libqrencode-dev
  libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend
  libsqlite3-dev sqlite3
  # tests and test peers
  libgtest-dev libgmock-dev googletest
  nghttp2-proxy nghttp2-client shadowsocks-libev curl
  lsof psmisc iproute2 util-linux procps
  xvfb xauth x11-utils imagemagick fonts-noto-cjk
  # a private desktop session bus for headless runs (dconf), packaging checks
  dbus-daemon dconf-service dpkg-dev fakeroot file desktop-file-utils appstream
  # KDE Plasma's proxy settings (kwriteconfig5, kreadconfig5) and its change notice
  libkf5config-bin dbus-bin
  # payment web view; QR codes read back from screenshots
  qt6-webengine-dev qml6-module-qtwebengine zbar-tools
  # ICMP echo for the network test
  iputils-ping
  # where a bench's time goes: syscall counts and profiles
  linux-perf strace
  # the application benches click through the window
  xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # ss-server is a test peer only; never leave the packaged service running
  if command -v systemctl >/dev/null 2>&1; then
    $SUDO systemctl disable --now shadowsocks-libev >/dev/null 2>&1 || true
  fi
fi
