#!/usr/bin/env bash
# Start-up sends the usage event "activate" to the event-ingestion service, signed so that it
# is taken, and only when the user agreed to usage-data sending. The app and the simulated
# vendor services run as programs of their own, on loopback.
# Usage: startup_telemetry_test.sh <korvane binary> <korvane-vendor-sim binary> [simulator options]
# (with --tls the app reaches the services over HTTPS, trusting the simulator's authority
# through the extra-authority setting its ready line names)
set -uo pipefail
APP="$1"
SIM="$2"
SIM_ARGS=("${@:3}")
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

wait_for() {  # condition command, tenths of a second
  local i
  for ((i = 0; i < $2; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

"$SIM" "${SIM_ARGS[@]}" >"$WORK/sim.out" 2>"$WORK/sim.err" &
PIDS+=($!)
wait_for '[ -s "$WORK/sim.out" ]' 100 || { echo "the simulator did not start"; cat "$WORK/sim.err"; exit 1; }
CONTROL="http://127.0.0.1:$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["control"])' "$WORK/sim.out")"
events() { curl -s "$CONTROL/events" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }
# The telemetry service's calls (the notices app signs in and fetches at start-up too).
calls() { curl -s "$CONTROL/calls" | python3 -c 'import json,sys; print(len([c for c in json.load(sys.stdin) if c["service"] == "eventhub"]))'; }

run_app() {  # home name, consent line for the preferences (may be empty)
  local home="$WORK/$1"
  mkdir -p "$home/config/korvane/korvane"
  python3 -c '
import json, sys
settings = json.loads(open(sys.argv[1]).readline())["settings"]
sections = {}
for key, value in sorted(settings.items()):
    section, name = key.split("/", 1)
    sections.setdefault(section, []).append((name, value))
for section, items in sorted(sections.items()):
    print("[%s]" % section)
    for name, value in items:
        print("%s=\"%s\"" % (name, value))
    print()
' "$WORK/sim.out" >"$home/config.ini"
  printf '[General]\nskipSetup=true\nconnected_serial=KRV-100_VK3200A0012345\n%s\n' "$2" \
    >"$home/config/korvane/korvane/preferences.ini"
  LOG="$home/data/korvane/korvane/app.log"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    KORVANE_CONFIG="$home/config.ini" QT_QPA_PLATFORM=offscreen "$APP" >"$home/app.out" 2>&1 &
  APP_PID=$!
  PIDS+=($APP_PID)
}
stop_app() {
  kill -TERM "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
}

# Without consent: the app comes all the way up (the home view's first connection attempt is
# logged after the start-up steps) and nothing reaches the service.
for consent in "" "activityLogAgreed=false"; do
  run_app "no-consent-${consent:-absent}" "$consent"
  wait_for 'grep -q "connectDevice" "$LOG" 2>/dev/null' 200 || fail "the app did not start ($consent)"
  stop_app
  [ "$(calls)" = "0" ] || fail "a request was made without consent ($consent)"
done

# With consent: one event of type "activate", taken (201), and nothing secret in the log.
run_app consent "activityLogAgreed=true"
wait_for '[ "$(events)" = "1" ]' 200 || fail "no activate event arrived"
curl -s "$CONTROL/events" | python3 -c '
import json, sys
e = json.load(sys.stdin)[0]
assert e["type"] == "activate", e
assert e["device"][0]["name"] == "KRV-100", e
assert e["device"][0]["tunerInfo"]["serialNumber"] == "VK3200A0012345", e
assert e["application"]["platform"]["name"] == "macOS", e
' || fail "the activate event is not as sent"
curl -s "$CONTROL/calls" | python3 -c '
import json, sys
c = [x for x in json.load(sys.stdin) if x["service"] == "eventhub"]
assert [x["status"] for x in c] == [201], c
' || fail "the event was not taken once with 201"
stop_app
key="$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["settings"]["vendor/event_hub_key"])' "$WORK/sim.out")"
if grep -q -e "$key" -e "SharedAccessSignature" "$LOG"; then fail "the log holds the key or the token"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
