#!/usr/bin/env bash
# QUORIN as a service on a private JACK server: the README's systemd command
# line, taken from the README and run as printed, passes audio from its first
# start; the same line without --input-live starts muted, says so and puts out
# only the noise floor; and with no --audio-type, JACK picked as the default
# device, the status lines name the ports and connections really in use.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack.sh"
: "${QUORIN_JACK_COMPARE:?}" "${QUORIN_SOURCE_DIR:?}"

RATE=48000 PERIOD=256
jack_require_tools jackd jack_lsp jack-play jack-record
jack_start_server "$RATE" "$PERIOD"
"$QUORIN_JACK_COMPARE" --make-signal "$E2E_TMP/signal.wav" "$RATE" 1.5

# The ExecStart line of the README's unit, its continuation lines joined.
SERVICE_LINE=$(awk '/^ExecStart=/ { on = 1 } on { line = line $0; if ($0 !~ /\\$/) { print line; exit } }' \
                 "$QUORIN_SOURCE_DIR/README.md" | sed -e 's/^ExecStart=//' -e 's/\\//g' | tr -s ' ')
[[ $SERVICE_LINE == *"--input-live"* ]] || e2e_fail "the README's service line does not unmute the input: $SERVICE_LINE"

# Runs a service line with %h as systemd expands it and the built app for the installed one.
start_service() {   # name line
  local line=${2//%h\/.local\/bin\/QUORIN/$QUORIN_APP}
  APP_LOG="$E2E_TMP/$1.log"
  (unset DISPLAY; eval "exec ${line//%h/$HOME}") 2>"$APP_LOG" &
  APP_PID=$!; E2E_PIDS+=("$APP_PID")
  e2e_wait_said "saves and quits" 60
}

level_of() {   # recording -> its RMS
  "$QUORIN_JACK_COMPARE" --level "$1" | awk '{ print $2 }'
}

e2e_new_home 1
echo "== the service line without --input-live: a first start is muted, and says how to unmute"
start_service muted "${SERVICE_LINE/ --input-live/}"
e2e_wait_said "the audio input is muted" 1
e2e_wait_said "start with --input-live" 1
jack_record_playing quorin:in_%d quorin:out_%d "$E2E_TMP/muted.wav"
e2e_quit_app TERM 0
muted=$(level_of "$E2E_TMP/muted.wav")
echo "output RMS with the input muted: $muted"
awk -v l="$muted" 'BEGIN { exit !(l < 0.002) }' || e2e_fail "muted, yet the output RMS is $muted"

echo "== the README's line as printed: the input passes"
start_service live "$SERVICE_LINE"
grep -q "input is muted" "$APP_LOG" && e2e_fail "--input-live still said the input is muted"
e2e_wait_said "JACK client 'quorin': in_1 <- system:capture_1; in_2 <- system:capture_2; out_1 -> system:playback_1; out_2 -> system:playback_2" 1
jack_record_playing quorin:in_%d quorin:out_%d "$E2E_TMP/live.wav"
e2e_quit_app TERM 0
live=$(level_of "$E2E_TMP/live.wav")
echo "output RMS with the input live: $live"
awk -v l="$live" 'BEGIN { exit !(l > 0.02) }' || e2e_fail "--input-live, yet the output RMS is only $live"

echo "== remembered: the next start without the flag is live too"
start_service again "${SERVICE_LINE/ --input-live/}"
grep -q "input is muted" "$APP_LOG" && e2e_fail "--input-live was not remembered"
e2e_quit_app TERM 0

echo "== no --audio-type, JACK the default device: the status lines tell the ports in use"
e2e_new_home 2
e2e_start_headless_with default --settings "$E2E_TMP/new.settings"
e2e_wait_said "saves and quits" 60
e2e_wait_said "audio JACK device 'system', $RATE Hz, $PERIOD samples, 2 in / 2 out" 1
e2e_wait_said "JACK client 'QUORIN': in_1 <- system:capture_1; in_2 <- system:capture_2; out_1 -> system:playback_1; out_2 -> system:playback_2" 1
e2e_quit_app TERM 0
