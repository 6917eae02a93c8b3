# JACK helpers for the end-to-end scripts (source after common.sh): a private
# JACK server on the dummy backend, waiting for ports, playing a file into
# ports while recording others, and an LV2 state folder for jalv.
#
# Every JACK client here talks only to the private server (JACK_DEFAULT_SERVER),
# which talks to no device and no network.

JACK_SERVER_PID=""

# The server goes last and gets a SIGTERM, so it removes its shared memory.
jack_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ -n "$JACK_SERVER_PID" ]]; then
    kill -TERM "$JACK_SERVER_PID" 2>/dev/null || true
    wait "$JACK_SERVER_PID" 2>/dev/null || true
  fi
  e2e_cleanup
}
trap jack_cleanup EXIT

jack_require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (packages jackd2, jack-tools)"
  done
}

# Starts jackd with the dummy backend under a name of its own; skips where it
# cannot run. Synchronous mode (-S): each cycle waits for every client, so a
# client that is late on a busy machine delays the cycle instead of losing it.
jack_start_server() {   # rate period
  export JACK_DEFAULT_SERVER="quorin-e2e-$$"
  export JACK_NO_START_SERVER=1
  jackd -r -S -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p "$2" >"$E2E_TMP/jackd.log" 2>&1 &
  JACK_SERVER_PID=$!
  local t
  for t in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$JACK_SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  e2e_skip "jackd cannot run here: $(tail -3 "$E2E_TMP/jackd.log" | tr '\n' ' ')"
}

jack_wait_port() {   # port, waits up to 15 s
  local t
  for t in $(seq 150); do
    jack_lsp 2>/dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Records the ports named by the pattern $2 while jack-play plays
# $E2E_TMP/signal.wav into those named by $1, and a while after (patterns with
# %d standing for 1 and 2).
jack_record_playing() {   # play-pattern record-pattern output.wav
  # Ring buffers of 32768 frames (0.7 s) ride out a busy machine's stalls of the
  # tools' disk threads, which would otherwise drop or zero whole periods.
  jack-record -b 65536 -p "$2" -n 2 -t 4 "$3" >"$E2E_TMP/record.log" 2>&1 &
  local recorder=$!
  E2E_PIDS+=("$recorder")
  local t
  for t in $(seq 100); do
    [[ -n "$(jack_lsp -c "${2/\%d/1}" 2>/dev/null | sed 1d)" ]] && break
    sleep 0.05
  done
  sleep 0.3
  # -c 3: the zero-order hold, the one resampler that leaves samples as they are.
  JACK_PLAY_CONNECT_TO="$1" jack-play -b 32768 -c 3 "$E2E_TMP/signal.wav" >"$E2E_TMP/play.log" 2>&1 || {
    cat "$E2E_TMP/play.log"; e2e_fail "jack-play failed"; }
  e2e_wait_exit "$recorder" 10
  [[ -s "$3" ]] || { cat "$E2E_TMP/record.log"; e2e_fail "jack-record wrote nothing"; }
}

# A state folder for `jalv -l`: the plug-in's state blob as its LV2 wrapper keeps
# it, the same Base64 text the app keeps in "filterState".
lv2_state_dir() {   # state.xml folder
  local settings="$E2E_TMP/lv2state.settings"
  "$QUORIN_STATE_TOOL" put "$settings" "$1"
  local text
  text="$(sed -n 's/.*name="filterState" val="\([^"]*\)".*/\1/p' "$settings")"
  [[ -n "$text" ]] || e2e_fail "no filterState in $settings"
  mkdir -p "$2"
  cat >"$2/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$LV2_URI> ;
	state:state [
		<$LV2_URI:StateString> "$text"
	] .
TTL
}
