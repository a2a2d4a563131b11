#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Xvfb chooses a free display number itself
# and names it once it is ready (-displayfd), so tests started side by side never race for a
# display number as "xvfb-run -a" does.
# Usage: with_xvfb.sh <screen, e.g. 1600x1000x24> <command> [arguments...]
set -uo pipefail
SCREEN="$1"
shift
WORK="$(mktemp -d)"
mkfifo "$WORK/display"
Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
cleanup() {
  kill "$XVFB" 2>/dev/null
  wait "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
# The number comes when the server is ready; an end of file when it could not start.
DISPLAY_NUMBER=""
read -r DISPLAY_NUMBER <"$WORK/display"
if [ -z "$DISPLAY_NUMBER" ]; then
  echo "Xvfb did not start:" >&2
  cat "$WORK/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$DISPLAY_NUMBER" "$@"
