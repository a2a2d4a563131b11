#!/usr/bin/env bash
# `--version` and `--help` answer and end the program, at every start: they leave within
# milliseconds of it, while start-up's first threads still run, so a start that waited at exit
# for one of them would never end. Many starts, a few at a time.
# Usage: command_line_test.sh <korvane binary>
set -uo pipefail
APP="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
failures=0
for round in $(seq 1 10); do
  pids=()
  for option in --version --help --version --help --version; do
    # A start that has not ended after a minute never will: that is the fault looked for.
    timeout 60 "$APP" "$option" >"$WORK/$round$option.out" 2>/dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do
    wait "$p" || { echo "FAIL: a start with --version or --help did not end (status $?)"; failures=$((failures + 1)); }
  done
done
grep -q "^korvane [0-9]" "$WORK/1--version.out" || { echo "FAIL: --version did not print the version"; failures=$((failures + 1)); }
grep -q -- "--edition" "$WORK/1--help.out" || { echo "FAIL: --help did not list the options"; failures=$((failures + 1)); }
exit $((failures > 0))
