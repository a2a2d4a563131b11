#!/usr/bin/env bash
# The program as a user installs it: `cmake --install` into a temporary prefix, whose desktop
# entry and AppStream data pass their validators; then the prefix moves elsewhere and the
# program runs from there with the source and build trees out of its reach (a mount namespace
# of its own lays empty folders over them, and no variable names them): it finds every file of
# its own, reaches its first frame, and under a window manager its window's class is the one
# the desktop entry names, so the desktop groups the window under the entry.
# Usage: install_test.sh <build folder> <source folder> <test output folder>
set -uo pipefail
BUILD="$(cd "$1" && pwd -P)"
SOURCE="$(cd "$2" && pwd -P)"
OUT="$3"
APP_ID=jp.dovrel.korvane2
mkdir -p "$OUT"
WORK="$(cd "$(mktemp -d)" && pwd -P)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
case "$WORK/" in
  "$SOURCE"/* | "$BUILD"/*) echo "FAIL: the temporary folder $WORK lies in the trees to hide"; exit 1 ;;
esac

# --- install and validate -------------------------------------------------------------------
cmake --install "$BUILD" --prefix "$WORK/installed" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; echo "FAIL: cmake --install"; exit 1; }
PREFIX="$WORK/moved/prefix"
mkdir -p "$WORK/moved" && mv "$WORK/installed" "$PREFIX"
for f in bin/korvane lib/korvane/libvosketa.so lib/korvane/libkorvane_web_engine.so \
  lib/korvane/libkorvane_keychain.so share/korvane/licenses.json \
  share/korvane/assets/fonts/B62_Gothic.ttf share/korvane/assets/subtitle_sounds/rom13.m4a \
  share/applications/$APP_ID.desktop share/metainfo/$APP_ID.metainfo.xml \
  share/icons/hicolor/scalable/apps/$APP_ID.svg; do
  [ -f "$PREFIX/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  [ "$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')" = "${size}x${size}" ] ||
    fail "icon ${size}x${size}: missing or of another size"
done
desktop-file-validate "$PREFIX/share/applications/$APP_ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$PREFIX/share/metainfo/$APP_ID.metainfo.xml" >"$WORK/appstream.log" 2>&1 ||
  { cat "$WORK/appstream.log"; fail "appstreamcli validate"; }
# The release is the version the program says it is.
version="$(QT_QPA_PLATFORM=offscreen "$PREFIX/bin/korvane" --version 2>/dev/null | awk '{print $NF}')"
grep -q "<release version=\"$version\"" "$PREFIX/share/metainfo/$APP_ID.metainfo.xml" ||
  fail "the AppStream release is not the program's version '$version'"
if grep -rqs --binary-files=text -e "$SOURCE" -e "$BUILD" "$PREFIX/share/applications" "$PREFIX/share/metainfo"; then
  fail "the desktop files name the build's folders"
fi

# --- run from the moved prefix, the trees out of reach -------------------------------------
# Empty folders laid over the build and source trees (the deeper first), seen by this process
# and its children alone; the real trees are untouched and other tests go on using them.
HIDDEN=("$BUILD" "$SOURCE")
[ ${#SOURCE} -le ${#BUILD} ] || HIDDEN=("$SOURCE" "$BUILD")
out_of_reach() {
  local unshare=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || unshare+=(--map-root-user)
  "${unshare[@]}" -- bash -c '
    for d in "$1" "$2"; do mount -t tmpfs -o ro,size=4k none "$d" 2>/dev/null || exit 97; done
    for d in "$1" "$2"; do [ ! -e "$d" ] || [ -z "$(ls -A "$d")" ] || exit 97; done
    shift 2
    cd / && exec "$@"' bash "${HIDDEN[@]}" "$@"
}
if ! out_of_reach true; then
  echo "needs a mount namespace of its own (unshare --mount) to hide the build tree"
  exit 77
fi
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR/runtime" && chmod 700 "$HOME_DIR/runtime"
run_installed() {  # arguments...: the installed program, 120 s at most
  out_of_reach timeout 120 env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" DISPLAY="$DISPLAY" \
    XDG_CONFIG_HOME="$HOME_DIR/config" XDG_DATA_HOME="$HOME_DIR/data" XDG_CACHE_HOME="$HOME_DIR/cache" \
    XDG_RUNTIME_DIR="$HOME_DIR/runtime" "$PREFIX/bin/korvane" "$@"
}

# A display of its own: Xvfb names the number it chose once it is ready.
mkfifo "$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
number=""
read -r number <"$WORK/display"
[ -n "$number" ] || { cat "$WORK/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$number"
twm -f /dev/null >/dev/null 2>&1 &
PIDS+=($!)

run_installed --check-files >"$WORK/check.out" 2>"$WORK/check.err"
rc=$?
cp "$WORK/check.out" "$OUT/install_check_files.txt"
[ "$rc" -eq 0 ] || { cat "$WORK/check.out" "$WORK/check.err"; fail "the installed program misses files of its own"; }
grep -q "^found caption engine: $PREFIX/lib/korvane/libvosketa.so$" "$WORK/check.out" ||
  { cat "$WORK/check.out"; fail "the caption engine was not found in the moved prefix"; }
if grep -q -e "$SOURCE" -e "$BUILD" "$WORK/check.out"; then fail "a file was found in the build's folders"; fi

# Two stamps on one line: the window's first frame and its content's.
run_installed --exit-after-first-frame >"$WORK/frame.out" 2>"$WORK/frame.err"
rc=$?
[ "$rc" -eq 0 ] && [ "$(wc -w <"$WORK/frame.out")" -eq 4 ] ||
  { tail -5 "$WORK/frame.err"; fail "no first frame from the installed program (status $rc)"; }

# The window's class, under a window manager, against the entry's StartupWMClass.
run_installed >"$WORK/app.out" 2>&1 &
PIDS+=($!)
window="$(timeout 120 xdotool search --sync --onlyvisible --classname korvane 2>/dev/null | head -1)"
if [ -z "$window" ]; then
  fail "no window of the installed program"
else
  wm_class="$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')"
  entry_class="$(sed -n 's/^StartupWMClass=//p' "$PREFIX/share/applications/$APP_ID.desktop")"
  [ -n "$entry_class" ] && [ "$wm_class" = "$entry_class" ] ||
    fail "the window's class '$wm_class' is not the entry's StartupWMClass '$entry_class'"
  # Ended as a desktop session ends it; its process is the window's.
  pid="$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = \([0-9]*\)$/\1/p')"
  [ -n "$pid" ] && kill -TERM "$pid"
fi
wait "${PIDS[-1]}" 2>/dev/null

[ "$failures" -eq 0 ] && echo "install test passed"
exit $((failures > 0))
