#!/usr/bin/env bash
# The app headless on a private JACK server: its status lines; the server
# killed under it and started again, after which the app, still up, has said
# both, has its ports back with the connections they had, and saves on SIGTERM
# with status 0 and its settings as they were.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack.sh"

RATE=48000 PERIOD=256
jack_require_tools jackd jack_lsp jack_connect jack_disconnect
jack_start_server "$RATE" "$PERIOD"

# Starts the app headless with arguments; its stderr goes to $E2E_TMP/$1.log.
start_app() {   # name args...
  local name=$1; shift
  APP_LOG="$E2E_TMP/$name.log"
  (unset DISPLAY; exec "$QUORIN_APP" --headless "$@") 2>"$APP_LOG" &
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
}

wait_said() {   # text seconds
  local t
  for t in $(seq $(($2 * 10))); do
    grep -qF -- "$1" "$APP_LOG" && return 0
    sleep 0.1
  done
  cat "$APP_LOG" >&2
  e2e_fail "the app never said: $1"
}

# The app's ports and what each is connected to, one line each.
connections() {   # client
  jack_lsp -c "$1:" 2>/dev/null | awk '/^[^ \t]/ { port = $0; next } { gsub(/^[ \t]+/, ""); print port " " $0 }' | sort
}

wait_connections() {   # client expected seconds
  local t
  for t in $(seq $(($3 * 10))); do
    [[ "$(connections "$1")" == "$2" ]] && return 0
    sleep 0.1
  done
  e2e_fail "$1's connections are not as expected; want:\n$2\nhave:\n$(connections "$1")"
}

quit_app() {   # expected status
  kill -TERM "$APP_PID"
  e2e_wait_exit "$APP_PID" 10
  [[ $APP_STATUS -eq $1 ]] || { cat "$APP_LOG" >&2; e2e_fail "exit status $APP_STATUS after SIGTERM, expected $1"; }
}

echo "== headless on JACK: the status lines"
e2e_new_home 1
start_app status --audio-type JACK
wait_said "saves and quits" 10
for line in "QUORIN 0.2.3" "audio JACK device 'system', $RATE Hz, $PERIOD samples, 2 in / 2 out" \
            "JACK client 'QUORIN': in_1 <- system:capture_1; in_2 <- system:capture_2; out_1 -> system:playback_1; out_2 -> system:playback_2" \
            "Ctrl+C or SIGTERM saves and quits"; do
  wait_said "$line" 1
done
quit_app 0
[[ ! -s $E2E_SETTINGS ]] || ! grep -q 'deviceType="JACK"' "$E2E_SETTINGS" \
  || e2e_fail "--audio-type was remembered, though it is for this run only"

echo "== the JACK server killed and started again under the running app"
e2e_new_home 2
cat >"$E2E_SETTINGS" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
start_app loss
jack_wait_port QUORIN:out_2 || { cat "$APP_LOG"; e2e_fail "the app did not show up on JACK"; }
# The user rewires: one input moved to the other capture port.
jack_disconnect system:capture_2 QUORIN:in_2
jack_connect system:capture_1 QUORIN:in_2
sleep 1.5   # the app looks at its connections twice a second
wired="$(connections QUORIN)"

kill -KILL "$JACK_SERVER_PID"; wait "$JACK_SERVER_PID" 2>/dev/null || true
wait_said "went away (the JACK server stopped)" 10
sleep 2
kill -0 "$APP_PID" || e2e_fail "the app died with the server"

jack_start_server "$RATE" "$PERIOD"
jack_wait_port QUORIN:out_2 || { cat "$APP_LOG"; e2e_fail "the app's ports did not come back"; }
wait_said "the audio device is back: JACK device 'system'" 10
wait_connections QUORIN "$wired" 10
quit_app 0
grep -q 'deviceType="JACK"' "$E2E_SETTINGS" || e2e_fail "the device setup was not kept: $(cat "$E2E_SETTINGS")"
grep -q 'name="shouldMuteInput" val="0"' "$E2E_SETTINGS" || e2e_fail "the mute setting was not kept"

echo "PASS"
