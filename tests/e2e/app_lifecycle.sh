#!/usr/bin/env bash
# The standalone app as a user meets it: headless with no display, quitting on
# SIGTERM with the settings saved; a window under X; two instances at once; a
# damaged settings file.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_STATE_TOOL:?}"

expect_state() {   # settings file, attribute pattern...
  local xml; xml="$("$QUORIN_STATE_TOOL" show "$1")" || e2e_fail "no readable filterState in $1"
  shift
  local pattern
  for pattern in "$@"; do
    grep -q -- "$pattern" <<<"$xml" || e2e_fail "state lacks $pattern: $xml"
  done
}

echo "== headless: no display, SIGTERM saves and exits 0"
e2e_new_home 1
e2e_write_state "$E2E_TMP/state.xml" 2 0.25 0.75 -5.0 0.5 7.0 1.0 0.0
"$QUORIN_STATE_TOOL" put "$E2E_SETTINGS" "$E2E_TMP/state.xml"
e2e_run_headless_once
expect_state "$E2E_SETTINGS" 'ui_scale="2"' 'id="mix" value="0.25' 'id="clock" value="0.75' \
  'id="speed" value="-5' 'id="repeats" value="7' 'id="sync" value="1'
grep -q 'name="audioSetup"\|name="shouldMuteInput"' "$E2E_SETTINGS" || e2e_fail "device settings not written"

echo "== headless: SIGINT (Ctrl+C) quits the same way"
e2e_start_headless 2
sleep 2
kill -INT "$APP_PID"
e2e_wait_exit "$APP_PID" 5
[[ $APP_STATUS -eq 0 ]] || e2e_fail "exit status $APP_STATUS after SIGINT"
expect_state "$E2E_SETTINGS" 'ui_scale="2"' 'id="repeats" value="7'

echo "== window under X, and a second instance beside the first"
e2e_start_xvfb
e2e_new_home 2
e2e_start_app 1; FIRST=$APP_PID
e2e_wait_window QUORIN 15 || e2e_fail "no window named QUORIN"
e2e_start_app 2; SECOND=$APP_PID
sleep 3
[[ $(xdotool search --onlyvisible --name '^QUORIN$' | wc -l) -ge 2 ]] || e2e_fail "second instance shows no window"
kill -0 "$FIRST" && kill -0 "$SECOND" || e2e_fail "an instance died"
kill -TERM "$SECOND"; e2e_wait_exit "$SECOND" 5
[[ $APP_STATUS -eq 0 ]] || e2e_fail "second instance exited with $APP_STATUS"
kill -TERM "$FIRST"; e2e_wait_exit "$FIRST" 5
[[ $APP_STATUS -eq 0 ]] || e2e_fail "first instance exited with $APP_STATUS"
expect_state "$E2E_SETTINGS" 'ui_scale="1"' 'id="mix" value="0.5'

echo "== a filterState that is not Base64 leaves the defaults"
e2e_new_home 3
"$QUORIN_STATE_TOOL" put-raw "$E2E_SETTINGS" '%%% not base64 at all %%%'
e2e_start_app 3
e2e_wait_window QUORIN 15 || e2e_fail "app did not start with a damaged filterState"
kill -TERM "$APP_PID"; e2e_wait_exit "$APP_PID" 5
[[ $APP_STATUS -eq 0 ]] || e2e_fail "exit status $APP_STATUS"
expect_state "$E2E_SETTINGS" 'ui_scale="1"' 'id="mix" value="0.5' 'id="volume" value="0.87' 'id="repeats" value="1'

echo "PASS"
