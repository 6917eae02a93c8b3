#!/usr/bin/env bash
# The LV2 bundle in real LV2 hosts, each run as a user would run it. Every case
# skips (77) when its host is not installed.
#
#   lv2_hosts.sh ffmpeg      ffmpeg's lv2 filter with c=repeats=3|speed=-5 on a stereo
#                            float file renders exactly what quorin-render renders
#   lv2_hosts.sh gstreamer   GStreamer lists the element; gst-launch-1.0 runs a stereo
#                            file through it with properties set, exactly as quorin-render
#   lv2_hosts.sh jalv        jalv on a dummy JACK server: -c sets controls by symbol, the
#                            output ports report the window and the division, presets listed
#   lv2_hosts.sh ardour      Ardour headless (ardour7-lua, "None (Dummy)" backend): the
#                            plug-in loads, its controls start at the defaults, a saved
#                            session reopens with its values, the factory presets are listed
#
# Environment: QUORIN_LV2_BUNDLE, QUORIN_LV2_URI, QUORIN_RENDER (quorin-render).
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
: "${QUORIN_LV2_BUNDLE:?}" "${QUORIN_LV2_URI:?}" "${QUORIN_RENDER:?}"
fail() { e2e_fail "$@"; }

# Only the fresh bundle and the LV2 vocabulary: an installed QUORIN must not stand in.
mkdir "$E2E_TMP/lv2"
ln -s "$(cd "$QUORIN_LV2_BUNDLE" && pwd)" "$E2E_TMP/lv2/QUORIN.lv2"
export LV2_PATH="$E2E_TMP/lv2:/usr/lib/lv2"
export HOME="$E2E_TMP/home"
mkdir -p "$HOME"

# quorin-render's output for the same settings, as raw 32-bit float samples.
reference() {   # input.wav output.raw render-flags...
  local input="$1" output="$2"
  shift 2
  "$QUORIN_RENDER" "$input" -o "$E2E_TMP/reference.wav" --bits 32f --no-tail --quiet "$@" \
    || fail "quorin-render $* failed"
  wav_samples "$E2E_TMP/reference.wav" "$output"
}

# The sample data of a float WAV file (its "data" chunk), whatever its header holds.
wav_samples() {   # file.wav out.raw
  local offset
  offset="$(grep -abo 'data' "$1" | head -1 | cut -d: -f1)"
  [[ -n "$offset" ]] || fail "$1 has no data chunk"
  tail -c +"$((offset + 9))" "$1" >"$2"
}

same_samples() {   # expected.raw actual.raw what
  local expected actual
  expected="$(stat -c %s "$1")"; actual="$(stat -c %s "$2")"
  [[ "$expected" -gt 0 ]] || fail "$3: the reference is empty"
  [[ "$expected" == "$actual" ]] || fail "$3: $((actual / 8)) stereo frames instead of $((expected / 8))"
  local first
  first="$(cmp "$1" "$2" | head -1)" && return 0
  fail "$3 differs from quorin-render: $first"
}

case_ffmpeg() {
  command -v ffmpeg >/dev/null || e2e_skip "ffmpeg is not installed"
  local filters
  filters="$(ffmpeg -hide_banner -filters 2>/dev/null)" || true
  grep -qw lv2 <<<"$filters" || e2e_skip "this ffmpeg has no lv2 filter"

  local input="$E2E_TMP/in.wav"
  # Two different channels, so a swapped or shared channel shows.
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i 'aevalsrc=0.5*sin(2*PI*220*t)*sin(2*PI*0.7*t)|0.3*sin(2*PI*331*t)*sin(2*PI*3*t):s=48000:d=2' \
    -c:a pcm_f32le "$input" || fail "ffmpeg cannot make the test signal"

  ffmpeg -nostdin -hide_banner -loglevel error -i "$input" \
    -af "lv2=p=https\\\\://quorin.dev/plugins/quorin:c=repeats=3|speed=-5" \
    -c:a pcm_f32le -f f32le "$E2E_TMP/ffmpeg.raw" 2>"$E2E_TMP/ffmpeg.log" \
    || fail "ffmpeg's lv2 filter failed: $(cat "$E2E_TMP/ffmpeg.log")"

  reference "$input" "$E2E_TMP/reference.raw" --repeats 3 --speed -5
  same_samples "$E2E_TMP/reference.raw" "$E2E_TMP/ffmpeg.raw" "ffmpeg's lv2 filter"
  echo "PASS: ffmpeg -af lv2=...:c=repeats=3|speed=-5 renders $(($(stat -c %s "$E2E_TMP/ffmpeg.raw") / 8)) stereo frames exactly as quorin-render --repeats 3 --speed -5 --bits 32f"
}

case_gstreamer() {
  command -v gst-launch-1.0 >/dev/null && command -v gst-inspect-1.0 >/dev/null \
    || e2e_skip "GStreamer's tools are not installed (gstreamer1.0-tools)"
  export GST_REGISTRY="$E2E_TMP/gst-registry.bin"
  gst-inspect-1.0 lv2 >/dev/null 2>&1 || e2e_skip "GStreamer's lv2 plug-in is not installed (gstreamer1.0-plugins-bad)"

  local element="quorin-dev-plugins-quorin" listing
  listing="$(gst-inspect-1.0 lv2 2>&1)"
  grep -q "$element: QUORIN" <<<"$listing" || fail "GStreamer does not list QUORIN: $listing"
  local details
  details="$(gst-inspect-1.0 "$element" 2>&1)"
  grep -q 'channels: 2' <<<"$details" || fail "GStreamer does not see a stereo filter: $details"
  grep -q '"Reversed Guitar Swell"' <<<"$details" || fail "GStreamer lists no factory presets: $details"

  local input="$E2E_TMP/in.wav"
  gst-launch-1.0 -q audiotestsrc wave=pink-noise num-buffers=100 samplesperbuffer=960 volume=0.4 \
    ! audio/x-raw,format=F32LE,rate=48000,channels=2,layout=interleaved ! wavenc ! filesink location="$input" \
    || fail "GStreamer cannot make the test signal"

  gst-launch-1.0 -q filesrc location="$input" ! wavparse ! "$element" repeats=4 speed=7 mix=70 clock=0.8 \
    ! audio/x-raw,format=F32LE ! filesink location="$E2E_TMP/gst.raw" 2>"$E2E_TMP/gst.log" \
    || fail "gst-launch-1.0 failed: $(cat "$E2E_TMP/gst.log")"

  reference "$input" "$E2E_TMP/reference.raw" --repeats 4 --speed 7 --mix 70% --clock 0.8
  same_samples "$E2E_TMP/reference.raw" "$E2E_TMP/gst.raw" "GStreamer's $element"
  echo "PASS: GStreamer lists $element (stereo, factory presets) and gst-launch-1.0 with repeats=4 speed=7 mix=70 clock=0.8 renders exactly as quorin-render"
}

case_jalv() {
  command -v jalv >/dev/null || e2e_skip "jalv is not installed"
  source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/jack.sh"
  jack_require_tools jackd jack_lsp
  jack_start_server 48000 256

  mkfifo "$E2E_TMP/jalv.in"
  exec {JALV_IN}<>"$E2E_TMP/jalv.in"
  stdbuf -oL jalv -x -n quorin_jalv -c mix=30 -c speed=-7 -c volume=-6 -c repeats=4 -c clock=0.25 "$QUORIN_LV2_URI" \
    <&"$JALV_IN" >"$E2E_TMP/jalv.log" 2>&1 &
  local jalv=$!
  E2E_PIDS+=("$jalv")
  jack_wait_port quorin_jalv:out_2 || fail "jalv did not show up on JACK: $(cat "$E2E_TMP/jalv.log")"

  ask() {   # command line... : sends a console command and waits for its answer
    local lines
    lines="$(wc -l <"$E2E_TMP/jalv.log")"
    echo "$1" >&"$JALV_IN"
    local t
    for t in $(seq 50); do
      (($(wc -l <"$E2E_TMP/jalv.log") > lines)) && sleep 0.2 && break
      sleep 0.1
    done
    tail -n +"$((lines + 1))" "$E2E_TMP/jalv.log"
  }
  value() { sed -n "s/^\(> \)\?$1 = //p" <<<"$2" | tail -1; }

  local controls monitors
  controls="$(ask controls)"
  for expected in "mix 30.000000" "speed -7.000000" "volume -6.000000" "repeats 4.000000" "clock 0.250000" "sync 0.000000" "bypass 0.000000"; do
    set -- $expected
    [[ "$(value "$1" "$controls")" == "$2" ]] || fail "jalv shows $1 = $(value "$1" "$controls"), expected $2: $controls"
  done

  # CLOCK 0.25, free: the window it gives; then SYNC on at the fallback 120 BPM.
  monitors="$(ask monitors)"
  [[ "$(value window "$monitors")" == "2.149100" ]] || fail "jalv reports the window as $(value window "$monitors"), expected 2.149100: $monitors"
  [[ "$(value division "$monitors")" == "0.000000" ]] || fail "jalv reports a division while SYNC is off: $monitors"
  ask "set sync 1" >/dev/null
  sleep 0.3
  monitors="$(ask monitors)"
  [[ "$(value division "$monitors")" != "0.000000" && -n "$(value division "$monitors")" ]] \
    || fail "jalv reports no division with SYNC on: $monitors"
  local presets
  presets="$(ask presets)"
  grep -q "(Reversed Guitar Swell)" <<<"$presets" || fail "jalv lists no factory presets: $presets"

  kill -TERM "$jalv"; e2e_wait_exit "$jalv" 5
  exec {JALV_IN}>&-
  echo "PASS: jalv -c sets mix, speed, volume, repeats and clock by symbol; window $(value window "$monitors") s and division $(value division "$monitors") with SYNC on; $(grep -c '#preset-' <<<"$presets") presets listed"
}

case_ardour() {
  command -v ardour7-lua >/dev/null || e2e_skip "ardour7-lua is not installed (Debian package ardour)"
  # Two Ardours, as a user saves, quits and opens the session again.
  local step log
  for step in create reopen; do
    log="$E2E_TMP/ardour-$step.log"
    QUORIN_ARDOUR_STEP="$step" QUORIN_SESSION_DIR="$E2E_TMP/session" timeout 240 \
      ardour7-lua "$(dirname "${BASH_SOURCE[0]}")/ardour_session.lua" >"$log" 2>&1 \
      || fail "ardour7-lua ($step) failed: $(tail -20 "$log")"
    grep -qx 'loaded QUORIN' "$log" || fail "Ardour ($step) did not load QUORIN: $(tail -20 "$log")"
    grep -qx done "$log" || fail "ardour7-lua ($step) stopped early: $(tail -20 "$log")"
  done
  cat "$E2E_TMP/ardour-create.log" "$E2E_TMP/ardour-reopen.log" >"$E2E_TMP/ardour.log"
  log="$E2E_TMP/ardour.log"

  # The controls in the parameter table's order, in the ports' units.
  local defaults=(50.000000 0.500000 0.000000 0.020000 1.000000 0.000000 0.000000)
  local saved=(30.000000 0.500000 -5.000000 0.020000 7.000000 1.000000 0.000000)
  local n
  for n in 0 1 2 3 4 5 6; do
    grep -qx "default control $n ${defaults[n]}" "$log" || fail "Ardour starts control $n at $(sed -n "s/^default control $n //p" "$log"), not ${defaults[n]}"
    grep -qx "saved control $n ${saved[n]}" "$log" || fail "Ardour did not set control $n: $(grep "^saved control $n" "$log")"
    grep -qx "reopened control $n ${saved[n]}" "$log" || fail "the reopened session holds control $n at $(sed -n "s/^reopened control $n //p" "$log"), not ${saved[n]}"
  done

  local presets
  presets="$(grep -c '^preset ' "$log")"
  [[ "$presets" == 13 ]] || fail "Ardour lists $presets presets, not the 13 factory presets: $(grep '^preset ' "$log")"
  grep -qx 'preset Reversed Guitar Swell' "$log" || fail "Ardour does not list \"Reversed Guitar Swell\""
  echo "PASS: Ardour (ardour7-lua, Dummy backend) loads QUORIN, starts its controls at the defaults, reopens a saved session with MIX 30, SPEED -5, REPEATS 7, SYNC on, and lists the 13 factory presets"
}

case "${1:-}" in
  ffmpeg) case_ffmpeg ;;
  ardour) case_ardour ;;
  gstreamer) case_gstreamer ;;
  jalv) case_jalv ;;
  *) echo "usage: lv2_hosts.sh ffmpeg|gstreamer|jalv|ardour" >&2; exit 2 ;;
esac
