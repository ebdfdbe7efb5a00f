#!/bin/sh
# Writes the export fixtures and reads them back with citation-js.
#   run-check.sh <fixture writer> <this source folder> <work folder>
# The parsers are installed with `npm ci` from the committed lock file into
# the work folder (once per lock file). npm's cache and HOME stay inside the
# work folder too, so the check never touches the user's home.
set -eu
writer=$1
src=$2
work=$3

node_dir="$work/node"
mkdir -p "$node_dir" "$work/home"
export HOME="$work/home"
export npm_config_cache="$work/npm-cache"
export npm_config_update_notifier=false

if [ ! -d "$node_dir/node_modules/@citation-js/core" ] || ! cmp -s "$src/package-lock.json" "$node_dir/package-lock.json"; then
  cp "$src/package.json" "$src/package-lock.json" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$src/check-exports.js" "$node_dir/check-exports.js"

"$writer" "$work/out"
node "$node_dir/check-exports.js" "$work/out"
