# Shared helpers for the end-to-end scripts: a throw-away HOME, an Xvfb
# display, and cleanup of everything started.
set -euo pipefail

E2E_TMP="$(mktemp -d /tmp/quorin-e2e.XXXXXX)"
E2E_PIDS=()

e2e_cleanup() {
  local pid
  # SIGTERM first so Xvfb removes its lock file; SIGKILL whatever is left.
  for pid in "${E2E_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in "${E2E_PIDS[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() { echo "FAIL: $*" >&2; e2e_fail_hint >&2 || true; exit 1; }
# What a library knows that may explain a failure (jack.sh: a JACK that hangs).
e2e_fail_hint() { :; }
e2e_skip() { echo "SKIP: $*" >&2; exit 77; }

# A fresh HOME so the real settings file is never touched.
e2e_new_home() {
  export HOME="$E2E_TMP/home$1"
  mkdir -p "$HOME/.config"
  E2E_SETTINGS="$HOME/.config/QUORIN.settings"
}

# Writes a settings file naming an audio device: TYPE DEVICE MUTE (0 or 1).
e2e_write_device_settings() {
  cat >"$E2E_SETTINGS" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="$1" audioOutputDeviceName="$2" audioInputDeviceName="$2"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="$3"/>
</PROPERTIES>
XML
}

# Starts Xvfb on a free display and exports DISPLAY. The server keeps its
# atoms when clients come and go (-noreset).
e2e_start_xvfb() {
  command -v Xvfb >/dev/null || e2e_skip "Xvfb is not installed"
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 "${1:-1600x1000x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
    local xvfb=$!
    E2E_PIDS+=("$xvfb")
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      # Another run may have taken this display a moment earlier: ours then exits.
      kill -0 "$xvfb" 2>/dev/null || continue 2
      if xdpyinfo >/dev/null 2>&1; then
        # The pointer starts at the screen's centre, where a window placed
        # there could have a control under it, and its tooltip over the
        # picture a test waits for: it waits in the corner instead.
        if command -v xdotool >/dev/null; then xdotool mousemove 0 0; fi
        return 0
      fi
      sleep 0.1
    done
    e2e_fail "Xvfb did not start on :$n"
  done
  e2e_fail "no free X display"
}

# Starts the app in the background; its pid goes to APP_PID.
e2e_start_app() {
  : "${QUORIN_APP:?QUORIN_APP must point at the standalone binary}"
  "$QUORIN_APP" >"$E2E_TMP/app$1.log" 2>&1 &
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
}

# Waits up to $2 seconds for process $1 to end; its exit status goes to APP_STATUS.
e2e_wait_exit() {
  local pid=$1 limit=$2 t=0
  while kill -0 "$pid" 2>/dev/null; do
    (( t >= limit * 10 )) && e2e_fail "process $pid still running after ${limit}s"
    sleep 0.1; t=$((t + 1))
  done
  set +e; wait "$pid"; APP_STATUS=$?; set -e
}

# Waits up to $2 seconds for a window whose name is $1; its id goes to WINDOW_ID.
e2e_wait_window() {
  local t=0
  while :; do
    WINDOW_ID="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)"
    [[ -n "$WINDOW_ID" ]] && return 0
    (( t >= $2 * 10 )) && return 1
    sleep 0.1; t=$((t + 1))
  done
}

# Writes a state document: file scale mix clock speed volume repeats sync bypass.
e2e_write_state() {
  cat >"$1" <<XML
<PARAMS ui_scale="$2">
  <PARAM id="mix" value="$3"/><PARAM id="clock" value="$4"/>
  <PARAM id="speed" value="$5"/><PARAM id="volume" value="$6"/>
  <PARAM id="repeats" value="$7"/><PARAM id="sync" value="$8"/>
  <PARAM id="bypass" value="$9"/>
</PARAMS>
XML
}

# Starts the app with no display; its pid goes to APP_PID.
e2e_start_headless() {
  : "${QUORIN_APP:?QUORIN_APP must point at the standalone binary}"
  (unset DISPLAY; exec "$QUORIN_APP") >"$E2E_TMP/headless$1.log" 2>&1 &
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
}

# Runs the app headless until it has started (its last start-up line), then
# quits it with SIGTERM (which saves) and expects exit status 0.
e2e_run_headless_once() {
  e2e_start_headless once
  local log="$E2E_TMP/headlessonce.log" deadline=$((SECONDS + 60))
  until grep -qF "saves and quits" "$log"; do
    kill -0 "$APP_PID" 2>/dev/null || { cat "$log"; e2e_fail "the app did not stay up"; }
    ((SECONDS < deadline)) || { cat "$log"; e2e_fail "the app did not finish starting in 60 s"; }
    sleep 0.1
  done
  kill -TERM "$APP_PID"
  e2e_wait_exit "$APP_PID" 30
  [[ $APP_STATUS -eq 0 ]] || e2e_fail "the app exited with $APP_STATUS after SIGTERM"
}

# Starts the app headless with arguments; its stderr goes to $E2E_TMP/$1.log
# (APP_LOG) through a pipe, so a file size limit on the app does not stop its
# messages; its pid goes to APP_PID. E2E_PRELUDE, if set, is shell code run
# first in the app's process (a ulimit). $APP_LOG.reading is there until the
# pipe's reader has written the last of it.
e2e_start_headless_with() {   # name args...
  : "${QUORIN_APP:?QUORIN_APP must point at the standalone binary}"
  local name=$1; shift
  APP_LOG="$E2E_TMP/$name.log"
  : >"$APP_LOG.reading"
  (unset DISPLAY; eval "${E2E_PRELUDE:-}"; exec "$QUORIN_APP" --headless "$@") \
    2> >(cat >"$APP_LOG"; rm -f "$APP_LOG.reading") &
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
}

# Waits up to $2 seconds for the app's stderr to hold the text $1.
e2e_wait_said() {   # text seconds
  local t
  for t in $(seq $(($2 * 10))); do
    grep -qF -- "$1" "$APP_LOG" 2>/dev/null && return 0
    sleep 0.1
  done
  cat "$APP_LOG" >&2
  e2e_fail "the app never said: $1"
}

# Sends the signal $1 to the app and expects exit status $2.
e2e_quit_app() {   # signal status
  kill -"$1" "$APP_PID"
  e2e_wait_exit "$APP_PID" 30
  local t
  for t in $(seq 100); do   # the log's reader drains the pipe
    [[ -e $APP_LOG.reading ]] || break
    sleep 0.1
  done
  [[ $APP_STATUS -eq $2 ]] || { cat "$APP_LOG" >&2; e2e_fail "exit status $APP_STATUS after SIG$1, expected $2"; }
}
