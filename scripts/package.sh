#!/usr/bin/env bash
# Builds the Debian package from a release tree (development overrides off):
# build-package/tiro_VERSION-BUILD_amd64.deb, installable with
#   apt install ./build-package/tiro_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
bash scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DTIRO_DEVELOPMENT_BUILD=OFF
cd build-package
cpack -G DEB
