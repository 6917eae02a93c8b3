#!/usr/bin/env bash
# Real audio through JACK: a private JACK server (dummy backend), QUORIN running
# live, jack-play feeding its inputs and jack-record taking its outputs; each
# recording must match the processor linked directly, run offline from the same
# sample on. First the standalone app headless (dry with MIX 0, then the wet
# path), then the LV2 plug-in hosted by jalv.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_STATE_TOOL:?}" "${QUORIN_JACK_COMPARE:?}" "${QUORIN_LV2_BUNDLE:?}" "${QUORIN_LV2_URI:?}"

COMPARE="$QUORIN_JACK_COMPARE"
LV2_BUNDLE="$QUORIN_LV2_BUNDLE"
LV2_URI="$QUORIN_LV2_URI"
RATE=48000
[[ -x "$COMPARE" ]] || e2e_fail "$COMPARE is missing (target quorin_jack_compare)"

# A recording that does not match is kept for a look, with the logs beside it.
KEPT="$QUORIN_BUILD_DIR/jack_audio-failed"
compare_or_keep() {   # name recording
  "$COMPARE" "$E2E_TMP/signal.wav" "$2" "$E2E_TMP/state.xml" && return 0
  rm -rf "$KEPT"; mkdir -p "$KEPT"
  cp "$E2E_TMP"/*.wav "$E2E_TMP"/*.log "$E2E_TMP/state.xml" "$KEPT"/ 2>/dev/null || true
  e2e_fail "$1: the recording does not match the processor (kept in $KEPT)"
}

jack_require_tools jackd jack-play jack-record jack_lsp
jack_start_server "$RATE" 256

"$COMPARE" --make-signal "$E2E_TMP/signal.wav" "$RATE" 1.5

state_xml() {   # mix clock speed volume repeats -> $E2E_TMP/state.xml
  e2e_write_state "$E2E_TMP/state.xml" 1 "$1" "$2" "$3" "$4" "$5" 0.0 0.0
}

# Settings that pick JACK ("system" is the dummy backend's client) with the input
# unmuted, and the state in $E2E_TMP/state.xml.
app_settings() {
  e2e_new_home "$1"
  cat >"$E2E_SETTINGS" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
  "$QUORIN_STATE_TOOL" put "$E2E_SETTINGS" "$E2E_TMP/state.xml"
}

# Runs the app headless on JACK, records it playing the signal, and compares.
app_case() {   # name
  app_settings "$1"
  (unset DISPLAY; exec "$QUORIN_APP") >"$E2E_TMP/app-$1.log" 2>&1 &
  APP_PID=$!; E2E_PIDS+=("$APP_PID")
  jack_wait_port QUORIN:out_2 || { cat "$E2E_TMP/app-$1.log"; e2e_fail "the app did not show up on JACK"; }
  jack_record_playing QUORIN:in_%d QUORIN:out_%d "$E2E_TMP/rec-$1.wav"
  kill -TERM "$APP_PID"; e2e_wait_exit "$APP_PID" 30
  compare_or_keep "$1" "$E2E_TMP/rec-$1.wav"
}

echo "== app on JACK, MIX 0: the input times the gain"
state_xml 0.0 0.5 0.0 0.87 3.0
app_case dry

echo "== app on JACK, wet path on (MIX 0.7, CLOCK 1, SPEED -3, VOLUME 0.8, REPEATS 3)"
state_xml 0.7 1.0 -3.0 0.8 3.0
app_case wet

echo "== LV2 in jalv on JACK, wet path on (MIX 0.5, REPEATS 4)"
if ! command -v jalv >/dev/null; then
  echo "jalv is not installed: LV2 case skipped"
else
  # JUCE's LV2 wrapper prepares the processor when jalv instantiates it, and jalv
  # restores the state some blocks later. Only REPEATS differs from the values the
  # processor starts with: over the silence before the signal it changes nothing,
  # while a CLOCK, SPEED or VOLUME arriving late would glide from a moment the
  # offline run cannot know.
  state_xml 0.5 0.5 0.0 0.87 4.0
  lv2_state_dir "$E2E_TMP/state.xml" "$E2E_TMP/lv2state"
  # jalv quits at the end of its standard input: give it a pipe that stays open.
  mkfifo "$E2E_TMP/jalv.in"
  exec {JALV_IN}<>"$E2E_TMP/jalv.in"
  LV2_PATH="$(dirname "$LV2_BUNDLE")" jalv -n quorin_jalv -x -l "$E2E_TMP/lv2state" "$LV2_URI" \
    <&"$JALV_IN" >"$E2E_TMP/jalv.log" 2>&1 &
  JALV_PID=$!; E2E_PIDS+=("$JALV_PID")
  jack_wait_port quorin_jalv:out_2 || { cat "$E2E_TMP/jalv.log"; e2e_fail "jalv did not show up on JACK"; }
  jack_record_playing quorin_jalv:in_%d quorin_jalv:out_%d "$E2E_TMP/rec-jalv.wav"
  kill -TERM "$JALV_PID"; e2e_wait_exit "$JALV_PID" 30
  exec {JALV_IN}>&-
  compare_or_keep jalv "$E2E_TMP/rec-jalv.wav"
fi

echo "PASS"
