#!/usr/bin/env bash
# MIDI control of the app headless on a private JACK server, driven by our own
# JACK MIDI sender: a CC bound in a map file toggles BYPASS, a program change
# loads the third factory preset (both in the state saved on SIGTERM), MIDI
# clock at 140 BPM moves the tempo to 140 and back to the fixed BPM when it
# stops, and a flood of 10,000 CCs in one second leaves the audio finite and
# the memory as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack.sh"
: "${QUORIN_STATE_TOOL:?}" "${QUORIN_JACK_MIDI_SEND:?}" "${QUORIN_JACK_COMPARE:?}"

RATE=48000 PERIOD=256
jack_require_tools jackd jack_lsp jack-play jack-record
jack_start_server "$RATE" "$PERIOD"
"$QUORIN_JACK_COMPARE" --make-signal "$E2E_TMP/signal.wav" "$RATE" 1.5

MIDI_IN=QUORIN-control:midi_in
send() { jack_tool 60 "$QUORIN_JACK_MIDI_SEND" "$MIDI_IN" "$@" >>"$E2E_TMP/send.log" 2>&1 || { cat "$E2E_TMP/send.log"; e2e_fail "the MIDI sender failed: $*"; }; }

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status"; }

cat >"$E2E_TMP/board.map" <<'MAP'
# a footswitch and a pedal
bypass cc 80 toggle
mix    cc 1          # the flood's controller
tap    note 36
volum  cc 7          # misspelt: named, and the rest still load
MAP

e2e_new_home 1
e2e_start_headless_with midi --audio-type JACK --input-live --midi-map "$E2E_TMP/board.map" --tempo-source midi --bpm 100
e2e_wait_said "saves and quits" 60
e2e_wait_said "board.map line 5: unknown control 'volum'" 1
e2e_wait_said "MIDI: JACK $MIDI_IN <- (none); 3 bindings" 1
e2e_wait_said "tempo 100.00 BPM (fixed, no MIDI clock)" 10

echo "== a program change loads the third factory preset, a bound CC toggles BYPASS"
send program 1 2
e2e_wait_said "MIDI program change 2: preset 'Synced 1/8 Reverse Drums'" 30
send cc 1 80 127 cc 1 80 0
send program 1 90
e2e_wait_said "MIDI program change 90: no preset has that number" 30

echo "== MIDI clock at 140 BPM: the tempo follows, and falls back to the fixed BPM when it stops"
send clock 140 3
e2e_wait_said "tempo 140.00 BPM (MIDI clock)" 30
for t in $(seq 300); do
  awk '/tempo 140.00 BPM \(MIDI clock\)/ { seen = 1 } seen && /tempo 100.00 BPM \(fixed, no MIDI clock\)/ { found = 1 } END { exit !found }' \
      "$APP_LOG" && break
  sleep 0.1
done
awk '/tempo 140.00 BPM \(MIDI clock\)/ { seen = 1 } seen && /tempo 100.00 BPM \(fixed, no MIDI clock\)/ { found = 1 } END { exit !found }' \
    "$APP_LOG" || { cat "$APP_LOG"; e2e_fail "the tempo did not fall back to 100 BPM after the clock stopped"; }

echo "== 10,000 CCs in one second, while audio plays: finite audio, flat memory"
before=$(rss_kib)
send flood 10000 1 &
flood=$!
jack_record_playing QUORIN:in_%d QUORIN:out_%d "$E2E_TMP/flood.wav"
wait "$flood" || { cat "$E2E_TMP/send.log"; e2e_fail "the flood was not sent"; }
sleep 0.5
after=$(rss_kib)
"$QUORIN_JACK_COMPARE" --level "$E2E_TMP/flood.wav" || e2e_fail "the audio under the flood is not finite"
echo "memory: $before KiB before the flood, $after KiB after"
(( after - before < 2048 )) || e2e_fail "the memory grew by $((after - before)) KiB under the flood"

# The flood moved MIX last; BYPASS and the preset's SYNC and REPEATS stay.
e2e_quit_app TERM 0
state=$("$QUORIN_STATE_TOOL" show "$E2E_SETTINGS")
for expected in 'id="bypass" value="1' 'id="sync" value="1' 'id="repeats" value="2'; do
  grep -q "$expected" <<<"$state" || e2e_fail "the saved state lacks $expected: $state"
done
grep -q 'name="midiBindings" val="bypass cc 80 toggle' "$E2E_SETTINGS" || e2e_fail "the bindings were not kept: $(cat "$E2E_SETTINGS")"

echo "== ALSA MIDI: no sequencer here, so a named input is said missing and the app runs on"
e2e_new_home 2
e2e_start_headless_with alsa --audio-type JACK --midi-input "Foot Board"
e2e_wait_said "saves and quits" 60
e2e_wait_said "no ALSA MIDI input 'Foot Board'" 1
e2e_quit_app TERM 0
grep -q 'name="midiInput" val="Foot Board"' "$E2E_SETTINGS" || e2e_fail "the MIDI input asked for was not remembered"
"$QUORIN_APP" --list-devices >"$E2E_TMP/list.txt" || e2e_fail "--list-devices failed"
grep -q "^MIDI inputs (ALSA, --midi-input)" "$E2E_TMP/list.txt" || e2e_fail "--list-devices does not list MIDI inputs: $(cat "$E2E_TMP/list.txt")"
grep -A1 "^MIDI ports (JACK" "$E2E_TMP/list.txt" | grep -q "system:midi_capture\|(none)" \
  || e2e_fail "--list-devices does not list the JACK MIDI ports: $(cat "$E2E_TMP/list.txt")"
