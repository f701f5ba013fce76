#!/bin/sh
# Installs proxy_conf_helper from the folder of this script at the path given
# (default: the per-user data folder, where the client looks for it). Desktop
# proxy settings belong to the user, so no administrator rights are needed.
#   install_helper.sh [TARGET]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source="$here/proxy_conf_helper"
target=${1:-"${XDG_DATA_HOME:-$HOME/.local/share}/tiro/proxy_conf_helper"}
target_dir=$(dirname "$target")
if [ ! -x "$source" ]; then
  echo "install_helper.sh: $source is missing" >&2
  exit 1
fi
mkdir -p "$target_dir"
# Copy under a temporary name first so that a running client never sees half a
# file, and a running helper keeps its old file until it ends.
cp "$source" "$target_dir/.proxy_conf_helper.new"
chmod 0755 "$target_dir/.proxy_conf_helper.new"
mv -f "$target_dir/.proxy_conf_helper.new" "$target"
