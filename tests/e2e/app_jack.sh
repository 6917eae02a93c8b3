#!/usr/bin/env bash
# The app headless on a private JACK server: its status lines; ports wired by
# --connect-inputs/--connect-outputs; two instances side by side with their own
# client names and settings files; SYNC following a JACK timebase master or
# --bpm; and the server killed under it and started again, after which the
# app, still up, has said both, has its ports back with the connections they
# had, and saves on SIGTERM with status 0 and its settings as they were.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack.sh"
: "${QUORIN_STATE_TOOL:?}" "${QUORIN_JACK_TIMEBASE:?}"

RATE=48000 PERIOD=256
jack_require_tools jackd jack_lsp jack_connect jack_disconnect
jack_start_server "$RATE" "$PERIOD"

# The app's ports and what each is connected to, one line each.
connections() {   # client
  jack_lsp_quietly -c "$1:" | awk '/^[^ \t]/ { port = $0; next } { gsub(/^[ \t]+/, ""); print port " " $0 }' | sort
}

wait_connections() {   # client expected seconds
  local t
  for t in $(seq $(($3 * 10))); do
    [[ "$(connections "$1")" == "$2" ]] && return 0
    sleep 0.1
  done
  e2e_fail "$1's connections are not as expected; want:\n$2\nhave:\n$(connections "$1")"
}

echo "== headless on JACK: the status lines"
e2e_new_home 1
e2e_start_headless_with status --audio-type JACK
e2e_wait_said "saves and quits" 60
for line in "QUORIN 0.2.3" "audio JACK device 'system', $RATE Hz, $PERIOD samples, 2 in / 2 out" \
            "JACK client 'QUORIN': in_1 <- system:capture_1; in_2 <- system:capture_2; out_1 -> system:playback_1; out_2 -> system:playback_2" \
            "Ctrl+C or SIGTERM saves and quits"; do
  e2e_wait_said "$line" 1
done
e2e_quit_app TERM 0
[[ ! -s $E2E_SETTINGS ]] || ! grep -q 'deviceType="JACK"' "$E2E_SETTINGS" \
  || e2e_fail "--audio-type was remembered, though it is for this run only"

echo "== --connect-inputs PATTERN and --connect-outputs replace the device's own connections"
e2e_new_home 3
e2e_start_headless_with wired --audio-type JACK --connect-inputs 'system:capture_2' --connect-outputs
e2e_wait_said "saves and quits" 60
wait_connections QUORIN "$(printf '%s\n' 'QUORIN:in_1 system:capture_2' 'QUORIN:in_2 system:capture_2' \
  'QUORIN:out_1 system:playback_1' 'QUORIN:out_2 system:playback_2')" 30
e2e_wait_said "in_1 <- system:capture_2; in_2 <- system:capture_2; out_1 -> system:playback_1" 1
e2e_quit_app TERM 0

echo "== two instances side by side, each with its client name and its settings"
e2e_new_home 4
declare -A pids
for side in left right; do
  bpm=$([[ $side == left ]] && echo 91 || echo 92)
  e2e_start_headless_with "$side" --audio-type JACK --jack-name "quorin-$side" --settings "$E2E_TMP/$side.settings" --bpm "$bpm"
  pids[$side]=$APP_PID
done
for side in left right; do
  jack_wait_port "quorin-$side:out_2" || { cat "$E2E_TMP/$side.log"; e2e_fail "no quorin-$side on JACK"; }
done
for side in left right; do
  APP_PID=${pids[$side]} APP_LOG="$E2E_TMP/$side.log"
  e2e_wait_said "JACK client 'quorin-$side'" 30
  e2e_quit_app TERM 0
done
grep -q 'name="tempoBpm" val="91' "$E2E_TMP/left.settings" || e2e_fail "left settings: $(cat "$E2E_TMP/left.settings")"
grep -q 'name="tempoBpm" val="92' "$E2E_TMP/right.settings" || e2e_fail "right settings: $(cat "$E2E_TMP/right.settings")"
[[ ! -e $E2E_SETTINGS ]] || e2e_fail "an instance with --settings wrote $E2E_SETTINGS"

echo "== SYNC follows a JACK timebase master at 190 BPM, and --bpm 190"
# CLOCK 1 with SYNC picks the shortest division a tempo allows: 1/32. at 190
# BPM, where 1/32 is too short, and 1/32 at the 120 BPM used without a tempo.
e2e_new_home 5
e2e_write_state "$E2E_TMP/sync.xml" 1 0.5 1.0 0.0 0.87 3.0 1.0 0.0
"$QUORIN_STATE_TOOL" put "$E2E_SETTINGS" "$E2E_TMP/sync.xml"
"$QUORIN_JACK_TIMEBASE" 190 >"$E2E_TMP/timebase.log" 2>&1 &
TIMEBASE_PID=$!; E2E_PIDS+=("$TIMEBASE_PID")
e2e_start_headless_with follow --audio-type JACK --tempo-source jack
e2e_wait_said "tempo 190.00 BPM (JACK transport), SYNC division 1/32." 30
kill -TERM "$TIMEBASE_PID"; wait "$TIMEBASE_PID" 2>/dev/null || true
e2e_wait_said "tempo 120.00 BPM (fixed), SYNC division 1/32" 30
e2e_quit_app TERM 0
grep -q 'name="tempoSource" val="jack"' "$E2E_SETTINGS" || e2e_fail "the tempo source was not remembered"
e2e_start_headless_with fixed --audio-type JACK --tempo-source fixed --bpm 190
e2e_wait_said "tempo 190.00 BPM (fixed), SYNC division 1/32." 30
e2e_quit_app TERM 0

echo "== the JACK server killed and started again under the running app"
e2e_new_home 2
e2e_write_device_settings JACK system 0
e2e_start_headless_with loss
jack_wait_port QUORIN:out_2 || { cat "$APP_LOG"; e2e_fail "the app did not show up on JACK"; }
# The user rewires: one input moved to the other capture port.
jack_tool "$JACK_TOOL_SECONDS" jack_disconnect system:capture_2 QUORIN:in_2
jack_tool "$JACK_TOOL_SECONDS" jack_connect system:capture_1 QUORIN:in_2
# The app looks at its connections twice a second and says nothing of it:
# six of its looks, for a machine busy enough to delay some.
sleep 3
wired="$(connections QUORIN)"

kill -KILL "$JACK_SERVER_PID"; wait "$JACK_SERVER_PID" 2>/dev/null || true
e2e_wait_said "went away (the JACK server stopped)" 30
sleep 2
kill -0 "$APP_PID" || e2e_fail "the app died with the server"

jack_start_server "$RATE" "$PERIOD"
jack_wait_port QUORIN:out_2 || { cat "$APP_LOG"; e2e_fail "the app's ports did not come back"; }
e2e_wait_said "the audio device is back: JACK device 'system'" 30
wait_connections QUORIN "$wired" 30
e2e_quit_app TERM 0
grep -q 'deviceType="JACK"' "$E2E_SETTINGS" || e2e_fail "the device setup was not kept: $(cat "$E2E_SETTINGS")"
grep -q 'name="shouldMuteInput" val="0"' "$E2E_SETTINGS" || e2e_fail "the mute setting was not kept"

echo "PASS"
