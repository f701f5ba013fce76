#!/bin/sh
# Installs proxy_conf_helper from the folder of this script into the per-user
# data folder, where the client looks for it. Desktop proxy settings belong to
# the user, so no administrator rights are needed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source="$here/proxy_conf_helper"
target_dir="${XDG_DATA_HOME:-$HOME/.local/share}/tiro"
if [ ! -x "$source" ]; then
  echo "install_helper.sh: $source is missing" >&2
  exit 1
fi
mkdir -p "$target_dir"
# Copy under a temporary name first so that a running client never sees half a file.
cp "$source" "$target_dir/.proxy_conf_helper.new"
chmod 0755 "$target_dir/.proxy_conf_helper.new"
mv -f "$target_dir/.proxy_conf_helper.new" "$target_dir/proxy_conf_helper"
