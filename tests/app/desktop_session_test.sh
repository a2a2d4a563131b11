#!/usr/bin/env bash
# The app as a desktop session meets it: a termination signal ends it in order (exit status
# 0, the log flushed with its last line, no write-ahead log left behind), and a window size
# restored under a window manager that draws a title bar but no side borders stays the size
# the user left it, session after session.
# Usage: desktop_session_test.sh <korvane binary> <test output folder>
set -uo pipefail
APP="$1"
OUT="$2"
mkdir -p "$OUT"
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

use_home() {
  export XDG_DATA_HOME="$WORK/$1/data" XDG_CONFIG_HOME="$WORK/$1/config" XDG_CACHE_HOME="$WORK/$1/cache"
  LOG="$XDG_DATA_HOME/korvane/korvane/app.log"
  PREFS="$XDG_CONFIG_HOME/korvane/korvane/preferences.ini"
}

wait_for() {  # condition command, tenths of a second
  local i
  for ((i = 0; i < $2; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# --- termination signals -----------------------------------------------------------------
for sig in TERM INT HUP; do
  use_home "signal-$sig"
  QT_QPA_PLATFORM=offscreen "$APP" >"$WORK/app-$sig.out" 2>&1 &
  pid=$!
  # Its handlers are in place before it logs its start; a signal during the rest of the
  # start-up waits for it to end.
  if ! wait_for "grep -qs 'App Start' '$LOG'" 600; then fail "SIG$sig: the app did not start"; kill "$pid"; continue; fi
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "SIG$sig: exit status $rc, not 0"
  grep -q "App Quit (signal" "$LOG" || fail "SIG$sig: the log has no last line"
  [ ! -s "$XDG_DATA_HOME/korvane/korvane/default.db-wal" ] || fail "SIG$sig: the database was not closed"
done

# --- window size under a title-bar-only frame ----------------------------------------------
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
wait_for "[ -s '$WORK/display' ]" 50 || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"
cat >"$WORK/twmrc" <<'RC'
BorderWidth 0
RandomPlacement
NoGrabServer
UsePPosition "on"
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RC
twm -f "$WORK/twmrc" >/dev/null 2>&1 &
PIDS+=($!)
sleep 0.5

use_home window
# A user past the first-run setup: the wizard's pages size the window themselves.
mkdir -p "$(dirname "$PREFS")"
printf '[General]\nskipSetup=true\n' >"$PREFS"
session() {  # [width height]: the size the user drags the window to
  "$APP" >/dev/null 2>&1 &
  local pid=$! wid=""
  wait_for 'wid=$(xdotool search --onlyvisible --name "^Korvane$" 2>/dev/null | head -1); [ -n "$wid" ]' 600 ||
    { fail "no window"; kill "$pid"; return; }
  geometry() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p'; }
  if [ $# -eq 0 ]; then
    # A restored session: its size comes with the first frames (a wrong one fails below).
    wait_for '[ "$(geometry)" = "$RESTORED" ]' 300
  fi
  sleep 1.5  # the first frame and the restored size, then nothing moves it
  if [ $# -eq 2 ]; then
    local was
    was=$(grep -sE '^window_(width|height)=' "$PREFS" | sort | tr '\n' ' ')
    xdotool windowsize "$wid" "$1" "$2"
    # The size is stored a moment after the last resize.
    wait_for '[ "$(grep -sE "^window_(width|height)=" "$PREFS" | sort | tr "\n" " ")" != "$was" ]' 300 ||
      fail "the new size was not stored"
  fi
  SIZE=$(geometry)
  [ -n "${SHOT:-}" ] && import -window root "$SHOT"
  kill -TERM "$pid"
  wait "$pid"
}
session 1000 700
RESTORED=1000x700
stored=$(grep -E '^window_(width|height)=' "$PREFS" | sort | tr '\n' ' ')
for n in 2 3; do
  [ "$n" -eq 3 ] && SHOT="$OUT/window_restored_after_three_sessions.png"
  session
  [ "$SIZE" = "1000x700" ] || fail "session $n: the window opened at $SIZE, not 1000x700"
  now=$(grep -E '^window_(width|height)=' "$PREFS" | sort | tr '\n' ' ')
  [ "$now" = "$stored" ] || fail "session $n: the stored size moved from '$stored' to '$now'"
done

if [ "$failures" -eq 0 ]; then echo "desktop session: all checks passed"; fi
exit $((failures > 0))
