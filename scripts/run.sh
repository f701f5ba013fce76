#!/usr/bin/env bash
# Installs what is needed, builds, and starts the client against the local
# development services, inside a loopback-only network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
bash scripts/build.sh build
exec bash scripts/netns.sh build/tiroctl/tiroctl info
