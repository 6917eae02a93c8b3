# JACK helpers for the end-to-end scripts (source after common.sh): a private
# JACK server on the dummy backend, waiting for ports, playing a file into
# ports while recording others, and an LV2 state folder for jalv.
#
# Every JACK client here talks only to the private server (JACK_DEFAULT_SERVER),
# which talks to no device and no network.
#
# JACK keeps files in /dev/shm shared by every server and client of a user. A
# client killed while it creates them can leave them broken (an empty
# jack_db-$UID/__db.001), after which every jack_client_open on the machine
# hangs. So before a server starts, when no JACK server runs and no process
# holds those files, they are removed; and a JACK tool that hangs all the same
# fails the test with a message instead of stalling it.

JACK_SERVER_PID=""
JACK_SHM=/dev/shm
# How long a JACK tool run in the foreground may take before it counts as hung.
JACK_TOOL_SECONDS="${JACK_TOOL_SECONDS:-30}"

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

# JACK's own files of this user: the metadata database, shared memory
# segments, semaphores, and the servers' sockets.
jack_own_files() {
  local uid
  uid=$(id -u)
  shopt -s nullglob
  local files=("$JACK_SHM/jack_db-$uid" "$JACK_SHM/jack-$uid-"* "$JACK_SHM/jack_sem.${uid}_"* "$JACK_SHM/jack_"*"_${uid}_"*)
  shopt -u nullglob
  local f
  for f in "${files[@]}"; do
    [[ -e $f || -L $f ]] && printf '%s\n' "$f"
  done
  return 0
}

# True when a living process has a JACK file open or mapped: a client whose
# server went away keeps them, and takes its server back on them.
jack_files_in_use() {
  grep -qsF "$JACK_SHM/jack" /proc/[0-9]*/maps && return 0
  [[ -n "$(find /proc/[0-9]*/fd -lname "$JACK_SHM/jack*" -print -quit 2>/dev/null)" ]]
}

# Removes JACK's files left behind, but only while no JACK server runs (of
# any user or test) and no process holds them.
jack_clear_stale_files() {
  pgrep -x 'jackd|jackdbus' >/dev/null && return 0
  local stale
  stale="$(jack_own_files)"
  [[ -n $stale ]] || return 0
  jack_files_in_use && return 0
  echo "no JACK server runs: removing JACK's files left in $JACK_SHM: $(echo $stale | sed "s|$JACK_SHM/||g")"
  xargs -d '\n' rm -rf -- <<<"$stale"
}

# What can make JACK clients hang, for a failure's message.
jack_hang_causes() {
  local empty
  empty="$(find "$JACK_SHM/jack_db-$(id -u)" -maxdepth 1 -type f -empty 2>/dev/null | tr '\n' ' ')"
  [[ -n $empty ]] && echo "empty JACK database files (left by a killed JACK client): $empty"
  echo "JACK clients hang on broken JACK files in $JACK_SHM; with no JACK server running they are removed" \
       "before the next test's server starts, or by hand: rm -rf $JACK_SHM/jack_db-$(id -u)"
}

# Runs a JACK tool in the foreground, as `timeout` would: its status, or 124
# when it was still running after $1 seconds. A hung tool fails the test, even
# from a command substitution or a pipeline (through SIGUSR1 to this script).
jack_tool() {   # seconds command...
  local limit=$1 status=0
  shift
  timeout -k 5 "$limit" "$@" || status=$?
  if ((status == 124 || status == 137)); then
    echo "$1 hung for $limit s on the JACK server $JACK_DEFAULT_SERVER. $(jack_hang_causes)" >"$E2E_TMP/jack-hung"
    kill -USR1 $$
  fi
  return "$status"
}
trap 'e2e_fail "$(cat "$E2E_TMP/jack-hung" 2>/dev/null)"' USR1

jack_lsp_quietly() { jack_tool "$JACK_TOOL_SECONDS" jack_lsp "$@" 2>/dev/null; }

# A failure while our server runs: when a client cannot open, say why.
e2e_fail_hint() {
  [[ ! -e $E2E_TMP/jack-hung ]] || return 0   # a hung tool said it already
  [[ -n "$JACK_SERVER_PID" ]] && kill -0 "$JACK_SERVER_PID" 2>/dev/null || return 0
  local status=0
  timeout -k 2 10 jack_lsp >/dev/null 2>&1 || status=$?
  ((status == 124 || status == 137)) || return 0
  echo "(a JACK client opened to look got no answer in 10 s: $(jack_hang_causes))"
}

# Starts jackd with the dummy backend under a name of its own; skips where it
# cannot run. Synchronous mode (-S): each cycle waits for every client, so a
# client that is late on a busy machine delays the cycle instead of losing it.
# Tests starting servers at once take turns (a lock per user, as JACK's files
# are), so none clears files another's server is about to use.
jack_start_server() {   # rate period
  export JACK_DEFAULT_SERVER="quorin-e2e-$$"
  export JACK_NO_START_SERVER=1
  local lock
  exec {lock}>"/tmp/quorin-e2e-jack-$(id -u).lock"
  flock -w 300 "$lock" || e2e_fail "another test held the JACK start lock for 5 minutes"
  jack_clear_stale_files
  # The server must not keep the lock: it would hold it for its whole life.
  jackd -r -S -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p "$2" >"$E2E_TMP/jackd.log" 2>&1 {lock}>&- &
  JACK_SERVER_PID=$!
  local deadline=$((SECONDS + 60))
  until jack_lsp_quietly >/dev/null; do
    kill -0 "$JACK_SERVER_PID" 2>/dev/null || e2e_skip "jackd cannot run here: $(tail -3 "$E2E_TMP/jackd.log" | tr '\n' ' ')"
    ((SECONDS < deadline)) || e2e_fail "jackd runs but did not answer in 60 s: $(tail -3 "$E2E_TMP/jackd.log" | tr '\n' ' ')"
    sleep 0.1
  done
  exec {lock}>&-
}

jack_wait_port() {   # port [seconds, 30]
  local deadline=$((SECONDS + ${2:-30}))
  until jack_lsp_quietly >"$E2E_TMP/jack-ports" && grep -qx -- "$1" "$E2E_TMP/jack-ports"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Records the ports named by the pattern $2 while jack-play plays
# $E2E_TMP/signal.wav into those named by $1, and a while after (patterns with
# %d standing for 1 and 2).
jack_record_playing() {   # play-pattern record-pattern output.wav
  # Ring buffers of 32768 frames (0.7 s) ride out a busy machine's stalls of the
  # tools' disk threads, which would otherwise drop or zero whole periods.
  # 8 s: the 2.5 s file with room for the tools' start on a busy machine.
  jack-record -b 65536 -p "$2" -n 2 -t 8 "$3" >"$E2E_TMP/record.log" 2>&1 &
  local recorder=$!
  E2E_PIDS+=("$recorder")
  local deadline=$((SECONDS + 30))
  until [[ -n "$(jack_lsp_quietly -c "${2/\%d/1}" | sed 1d)" ]]; do
    ((SECONDS < deadline)) || { cat "$E2E_TMP/record.log"; e2e_fail "jack-record did not connect to ${2/\%d/1} in 30 s"; }
    sleep 0.05
  done
  sleep 0.3
  # -c 3: the zero-order hold, the one resampler that leaves samples as they are.
  JACK_PLAY_CONNECT_TO="$1" jack_tool 120 jack-play -b 32768 -c 3 "$E2E_TMP/signal.wav" >"$E2E_TMP/play.log" 2>&1 || {
    cat "$E2E_TMP/play.log"; e2e_fail "jack-play failed"; }
  e2e_wait_exit "$recorder" 30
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
