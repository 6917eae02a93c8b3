#!/usr/bin/env bash
# The command line against the built app, with no display and no JACK server:
# help, version and the device list exit 0; an unknown flag, each bad value
# and a state file that is not a QUORIN state exit 2 saying what was wrong.
# Each returns within a second, opens neither window nor device, and leaves
# the settings file as it was. Then a device that cannot be opened: the app
# says what it tried and why, keeps running and retrying, and keeps its settings.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_STATE_TOOL:?}"

unset DISPLAY
export JACK_DEFAULT_SERVER="quorin-e2e-none-$$" JACK_NO_START_SERVER=1

e2e_new_home 1
e2e_write_state "$E2E_TMP/state.xml" 2 0.25 0.75 -5.0 0.5 7.0 1.0 0.0
"$QUORIN_STATE_TOOL" put "$E2E_SETTINGS" "$E2E_TMP/state.xml"
cp "$E2E_SETTINGS" "$E2E_TMP/settings.before"
head -c 300 /dev/urandom >"$E2E_TMP/random.quorin"

# status | stream | text it must hold | arguments...
cases=(
  "0|out|usage: QUORIN [OPTION]...|--help"
  "0|out|--connect-outputs[=PATTERN]|-h"
  "0|out|QUORIN 0.2.3|--version"
  "0|out|JACK|--list-devices"
  "2|err|unknown option '--frobnicate'|--frobnicate"
  "2|err|unexpected argument 'stray'|stray"
  "2|err|invalid value 'abc' for --rate|--rate abc"
  "2|err|invalid value '0' for --rate|--rate=0"
  "2|err|invalid value '12.5' for --buffer|--buffer 12.5"
  "2|err|invalid value '0' for --bpm: the tempo must be a number from 1 to 999 BPM|--bpm 0"
  "2|err|invalid value '1e9' for --bpm|--bpm 1e9"
  "2|err|invalid value 'smpte' for --tempo-source|--tempo-source smpte"
  "2|err|invalid value 'OSS' for --audio-type|--audio-type OSS"
  "2|err|invalid value 'a:b' for --jack-name|--jack-name a:b"
  "2|err|option '--settings' needs a value|--settings"
  "2|err|option '--headless' takes no value|--headless=yes"
  "2|err|invalid value '$E2E_TMP/missing.quorin' for --state: no such file|--state $E2E_TMP/missing.quorin"
  "2|err|$E2E_TMP/random.quorin|--state $E2E_TMP/random.quorin"
  "2|err|invalid value '$E2E_TMP/missing.map' for --midi-map: no such file|--midi-map $E2E_TMP/missing.map"
  "2|err|option '--input-live' takes no value|--input-live=1"
  "2|err|option '--midi-input' needs a value|--midi-input"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r want stream text args <<<"$entry"
  echo "== QUORIN $args"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  set +e; timeout 1 "$QUORIN_APP" $args >"$E2E_TMP/out" 2>"$E2E_TMP/err"; status=$?; set -e
  (( status != 124 )) || e2e_fail "QUORIN $args did not return within a second"
  [[ $status -eq $want ]] || { cat "$E2E_TMP/err"; e2e_fail "QUORIN $args exited with $status, expected $want"; }
  grep -qF -- "$text" "$E2E_TMP/$stream" || { cat "$E2E_TMP/out" "$E2E_TMP/err"; e2e_fail "QUORIN $args: std$stream lacks '$text'"; }
  if [[ $want -eq 2 ]]; then
    [[ ! -s $E2E_TMP/out ]] || e2e_fail "QUORIN $args wrote to stdout"
    # A mistake on the command line, unlike a state file that cannot be read, shows how to call it.
    [[ $args == *random.quorin ]] || grep -qF "usage: QUORIN [OPTION]..." "$E2E_TMP/err" || e2e_fail "QUORIN $args: no usage line"
  fi
  cmp -s "$E2E_SETTINGS" "$E2E_TMP/settings.before" || e2e_fail "QUORIN $args changed the settings file"
  [[ -z "$(ls "$HOME/.config" | grep -v '^QUORIN.settings$')" ]] || e2e_fail "QUORIN $args left files: $(ls "$HOME/.config")"
done

echo "== --help names every flag"
for flag in --help --version --headless --list-devices --audio-type --device --rate --buffer --state \
            --settings --bpm --tempo-source --jack-name --connect-inputs --connect-outputs \
            --input-live --input-muted --connect-midi --midi-input --midi-map; do
  "$QUORIN_APP" --help | grep -q -- "$flag" || e2e_fail "--help does not name $flag"
done

echo "== no such audio device: said, the app keeps running and retrying, the settings kept"
e2e_new_home 2
e2e_write_device_settings ALSA hw:7 1
"$QUORIN_APP" --audio-type ALSA --device nosuchdevice 2>"$E2E_TMP/nodevice.log" &
APP_PID=$!; E2E_PIDS+=("$APP_PID")
sleep 3
kill -0 "$APP_PID" || { cat "$E2E_TMP/nodevice.log"; e2e_fail "the app gave up without a device"; }
grep -qF "no audio device could be opened: tried ALSA device 'nosuchdevice': No such device: nosuchdevice" "$E2E_TMP/nodevice.log" \
  || { cat "$E2E_TMP/nodevice.log"; e2e_fail "no clear message about the device"; }
grep -qF "tries again every 2 s" "$E2E_TMP/nodevice.log" || e2e_fail "the message does not say what happens next"
kill -TERM "$APP_PID"; e2e_wait_exit "$APP_PID" 5
[[ $APP_STATUS -eq 0 ]] || e2e_fail "exit status $APP_STATUS after SIGTERM"
grep -q 'audioOutputDeviceName="hw:7"' "$E2E_SETTINGS" || e2e_fail "the saved device setup was lost: $(cat "$E2E_SETTINGS")"

echo "PASS"
