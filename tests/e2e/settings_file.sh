#!/usr/bin/env bash
# The settings file, whatever it holds and wherever it cannot be written:
# - an unreadable one (hostile state blobs as "filterState", a processing
#   instruction, deep nesting, a missing closing tag) does not stop the start:
#   the app is up having spent at most 5 s of processor time, the file is
#   moved aside whole, the user is told;
# - a save that fails (~/.config a file, the file read-only, the disk full) is
#   said on stderr, naming the file, the app exits 1 and the old file stays;
# - with a window, the close button's failed save is shown there too and the
#   app stays open until the user decides;
# - SIGHUP saves like SIGTERM; stale temporary files go at start; a second
#   signal during the quit leaves no temporary file; an unclear
#   shouldMuteInput keeps the input muted.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_STATE_TOOL:?}"

STARTED_LINE="saves and quits"

start_app() {   # prelude name args...
  local prelude=$1; shift
  E2E_PRELUDE="$prelude" e2e_start_headless_with "$@"
}

# Up, having spent at most 5 s of processor time on it: the app has said its
# last start-up line. The time the app's process used, not the time on the
# clock, which a busy machine stretches.
wait_started() {
  e2e_wait_said "$STARTED_LINE" 60
  local hz ticks
  hz=$(getconf CLK_TCK)
  ticks=$(awk '{ print $14 + $15 }' "/proc/$APP_PID/stat")
  ((ticks <= 5 * hz)) || e2e_fail "the app used $((ticks / hz)) s of processor time to start, more than 5 s"
}

expect_said() {   # text...
  local text
  for text in "$@"; do
    grep -qF -- "$text" "$APP_LOG" || { cat "$APP_LOG" >&2; e2e_fail "stderr does not say: $text"; }
  done
}

# A state blob as the framework wraps it: "VC2!", the length with the
# terminator (little-endian), the text and a zero byte.
blob_of_text() {   # text file
  local n=$(( ${#1} + 1 ))
  printf 'VC2!' >"$2"
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $(((n >> 8) & 255)))\\x$(printf %02x $(((n >> 16) & 255)))\\x00" >>"$2"
  printf '%s\0' "$1" >>"$2"
}
blob_of_hex() { printf "$(sed 's/../\\x&/g' <<<"$1")" >"$2"; }

repeat() { local i; for i in $(seq "$2"); do printf '%s' "$1"; done; }

# Writes case $1's settings file.
write_hostile() {   # case
  local blob="$E2E_TMP/$1.blob"
  case $1 in
    blob-invalid-utf8)   blob_of_hex 56433221160000003c613e3c2fffffffffffffffffffffffffffffffff3e00 "$blob" ;;
    blob-cut-entity)     blob_of_text '<a>&#x' "$blob" ;;
    blob-processing-ins) blob_of_hex 56433221170000003c504152414d533e3c3f783f3e613c2f504152414d533e00 "$blob" ;;
    blob-base64-size)    blob_of_text '<PARAMS base64:a="-1.x"/>' "$blob" ;;
    blob-nested)         blob_of_text "<PARAMS>$(repeat '<a>' 100000)$(repeat '</a>' 100000)</PARAMS>" "$blob" ;;
    blob-overlong-utf8)  blob_of_hex 56433221030000003cc0b200 "$blob" ;;
    text-size-trap)      "$QUORIN_STATE_TOOL" put-raw "$E2E_SETTINGS" '-1.x'; return ;;
    file-processing-ins) printf '<PROPERTIES><?x?>a</PROPERTIES>' >"$E2E_SETTINGS"; return ;;
    file-nested)         { printf '<PROPERTIES><VALUE name="audioSetup">'; repeat '<a>' 100000; repeat '</a>' 100000
                           printf '</VALUE></PROPERTIES>'; } >"$E2E_SETTINGS"; return ;;
    file-unclosed)       printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="1"/>\n' \
                           >"$E2E_SETTINGS"; return ;;
  esac
  "$QUORIN_STATE_TOOL" put-blob "$E2E_SETTINGS" "$blob"
}

n=0
for case in blob-invalid-utf8 blob-cut-entity blob-processing-ins blob-base64-size blob-nested \
            blob-overlong-utf8 text-size-trap file-processing-ins file-nested file-unclosed; do
  echo "== unreadable settings: $case"
  n=$((n + 1)); e2e_new_home "h$n"
  write_hostile "$case"
  cp "$E2E_SETTINGS" "$E2E_TMP/original"
  start_app "" "$case"
  wait_started
  expect_said "$E2E_SETTINGS" "cannot be read" "moved to $E2E_SETTINGS.unreadable-"
  aside=("$E2E_SETTINGS".unreadable-*)
  [[ -f ${aside[0]} ]] || e2e_fail "$case: nothing moved aside"
  cmp -s "${aside[0]}" "$E2E_TMP/original" || e2e_fail "$case: the file moved aside is not the original"
  e2e_quit_app TERM 0
  "$QUORIN_STATE_TOOL" show "$E2E_SETTINGS" | grep -q 'id="mix" value="0.5' || e2e_fail "$case: no default state saved"
done

echo "== a settings file that cannot be written: said, exit 1, the old file kept"
for case in config-is-a-file read-only disk-full; do
  n=$((n + 1)); e2e_new_home "h$n"
  e2e_write_state "$E2E_TMP/state.xml" 1 0.3 0.5 0.0 0.87 2.0 0.0 0.0
  "$QUORIN_STATE_TOOL" put "$E2E_SETTINGS" "$E2E_TMP/state.xml"
  prelude="" kept="$E2E_SETTINGS" reason=""
  case $case in
    config-is-a-file) rm -rf "$HOME/.config"; echo "not a folder" >"$HOME/.config"
                      kept="$HOME/.config"; reason="$HOME/.config is a file, not a folder" ;;
    read-only)        chmod a-w "$E2E_SETTINGS"; reason="read-only" ;;
    disk-full)        prelude="ulimit -f 0"; reason="File too large" ;;
  esac
  cp "$kept" "$E2E_TMP/before"
  start_app "$prelude" "$case"
  wait_started
  # The save that follows a change fails first: the save at quitting fails
  # the same way, and the reason is said once all the same.
  [[ $case == read-only ]] && e2e_wait_said "could not save the settings to $E2E_SETTINGS" 30
  e2e_quit_app TERM 1
  expect_said "could not save the settings to $E2E_SETTINGS" "$reason"
  said=$(grep -c "could not save the settings" "$APP_LOG")
  [[ $said -eq 1 ]] || { cat "$APP_LOG" >&2; e2e_fail "$case: the failed save was said $said times, not once"; }
  cmp -s "$kept" "$E2E_TMP/before" || e2e_fail "$case: the old file changed"
  ls "$(dirname "$E2E_SETTINGS")"/QUORIN_temp* >/dev/null 2>&1 && e2e_fail "$case: a temporary file was left"
done

echo "== with a window: the close button's failed save is shown, and the app waits for the user"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  e2e_start_xvfb
  n=$((n + 1)); e2e_new_home "h$n"
  "$QUORIN_STATE_TOOL" put "$E2E_SETTINGS" "$E2E_TMP/state.xml"
  chmod a-w "$E2E_SETTINGS"; cp "$E2E_SETTINGS" "$E2E_TMP/before"
  APP_LOG="$E2E_TMP/window.log"
  "$QUORIN_APP" 2>"$APP_LOG" &
  APP_PID=$!; E2E_PIDS+=("$APP_PID")
  e2e_wait_window QUORIN 60 || e2e_fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
  # The window draws its own title bar; its close button is the rightmost.
  xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
  e2e_wait_window "Error whilst saving the settings" 30 || e2e_fail "the failed save was not shown in the window"
  expect_said "could not save the settings to $E2E_SETTINGS: the file is read-only"
  kill -0 "$APP_PID" || e2e_fail "the app quit without asking"
  e2e_quit_app TERM 1
  cmp -s "$E2E_SETTINGS" "$E2E_TMP/before" || e2e_fail "the read-only file changed"
else
  echo "Xvfb or xdotool missing: window case skipped"
fi

echo "== SIGHUP saves the state loaded with --state and exits 0; a stale temporary file goes at start"
n=$((n + 1)); e2e_new_home "h$n"
e2e_write_state "$E2E_TMP/loaded.xml" 3 0.1 0.2 4.0 0.6 6.0 1.0 0.0
blob_of_text "$(cat "$E2E_TMP/loaded.xml")" "$E2E_TMP/loaded.quorin"
stale="$HOME/.config/QUORIN_temp1a2b3c.settings"
echo partial >"$stale"; touch -d '1 hour ago' "$stale"
start_app "" sighup --state "$E2E_TMP/loaded.quorin"
wait_started
[[ -e $stale ]] && e2e_fail "the stale temporary file is still there"
e2e_quit_app HUP 0
"$QUORIN_STATE_TOOL" show "$E2E_SETTINGS" | grep -q 'id="repeats" value="6' || e2e_fail "SIGHUP did not save the state"

echo "== shouldMuteInput that is neither 0 nor 1 keeps the input muted"
n=$((n + 1)); e2e_new_home "h$n"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="banana"/>\n</PROPERTIES>\n' >"$E2E_SETTINGS"
start_app "" mute
wait_started
expect_said "shouldMuteInput 'banana'" "stays muted"
e2e_quit_app TERM 0
grep -q 'name="shouldMuteInput" val="1"' "$E2E_SETTINGS" || e2e_fail "the input was unmuted: $(cat "$E2E_SETTINGS")"

echo "== a second signal during the quit leaves no temporary file"
n=$((n + 1)); e2e_new_home "h$n"
for round in 1 2 3 4 5; do
  start_app "" "second-$round"
  wait_started
  kill -TERM "$APP_PID"; kill -TERM "$APP_PID" 2>/dev/null || true
  e2e_wait_exit "$APP_PID" 30
  leftovers=("$HOME/.config"/QUORIN_temp*)
  [[ -e ${leftovers[0]} ]] && e2e_fail "round $round left ${leftovers[*]}"
done

echo "PASS"
