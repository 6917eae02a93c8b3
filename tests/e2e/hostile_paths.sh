#!/usr/bin/env bash
# Paths no one should have to trust, through the app as a user starts it:
# - a FIFO, a character device, a socket, a folder, or a link to one, named by
#   --state, --settings or --midi-map: refused at once with what it is (exit 2), nothing
#   blocks, the node stays as it was; as the default settings file: the app
#   runs with fresh settings, says so, and neither moves nor replaces it;
# - state files whose names hold every byte a UTF-8 name can (control
#   characters included): loaded with --state, remembered, and the next start
#   reads the settings whole; a name with bytes that are no UTF-8 is refused
#   at once (exit 2) and the settings file is left as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

STARTED_LINE="saves and quits"
nodes="$E2E_TMP/nodes"
mkdir -p "$nodes"

# The framework's wrapping of a state's text: "VC2!", the length with the
# terminator (little-endian), the text and a zero byte.
write_blob() {   # text file
  local n=$(( ${#1} + 1 ))
  printf 'VC2!' >"$2"
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $(((n >> 8) & 255)))\\x00\\x00" >>"$2"
  printf '%s\0' "$1" >>"$2"
}

identity() { stat -c '%i %F %t %T' "$1"; stat -L -c '%i %F %t %T' "$1" 2>/dev/null || true; }

expect_said() {   # text
  grep -qF -- "$1" "$APP_LOG" || { cat "$APP_LOG" >&2; e2e_fail "stderr does not say: $1"; }
}

# The nodes, and a link to each.
mkfifo "$nodes/fifo"
kinds=("$nodes/fifo:a FIFO")
if mknod "$nodes/device" c 1 3 2>/dev/null; then
  kinds+=("$nodes/device:a character device")
else
  echo "mknod is not permitted here: the character device is left out"
fi
if command -v python3 >/dev/null; then
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$nodes/socket"
  kinds+=("$nodes/socket:a socket")
fi
mkdir "$nodes/folder"
kinds+=("$nodes/folder:a folder")
for entry in "${kinds[@]}"; do
  ln -s "${entry%%:*}" "${entry%%:*}-link"
  kinds+=("${entry%%:*}-link:${entry#*:}")
done

n=0
for entry in "${kinds[@]}"; do
  node=${entry%%:*} kind=${entry#*:}
  before=$(identity "$node")
  n=$((n + 1))
  e2e_new_home "node$n"
  echo "== $kind: $node"

  for flag in --state --settings --midi-map; do
    e2e_start_headless_with "flag$n$flag" "$flag" "$node"
    e2e_wait_exit "$APP_PID" 5
    sleep 0.3
    [[ $APP_STATUS -eq 2 ]] || { cat "$APP_LOG" >&2; e2e_fail "$flag $kind: exit status $APP_STATUS, expected 2"; }
    if [[ $kind == "a folder" ]]; then
      case $flag in
        --state) expect_said "for --state: it is a folder, not a state file" ;;
        --settings) expect_said "for --settings: expected a file name, not a folder" ;;
        --midi-map) expect_said "for --midi-map: it is a folder, not a MIDI map" ;;
      esac
    else
      expect_said "invalid value '$node' for $flag: it is $kind, not a regular file"
    fi
  done

  # As the default settings file: the start goes on, saying so, and the quit
  # cannot save (exit 1) but leaves the node alone.
  mkdir -p "$E2E_TMP/h$n/.config"
  ln -sfn "$node" "$E2E_TMP/h$n/.config/QUORIN.settings"
  export HOME="$E2E_TMP/h$n"
  e2e_start_headless_with "default$n"
  e2e_wait_said "$STARTED_LINE" 5
  expect_said "cannot be used: it is $kind, not a regular file; QUORIN starts with fresh settings and will not save them"
  e2e_quit_app TERM 1
  [[ $(identity "$node") == "$before" ]] || e2e_fail "$kind was changed"
  ls "$E2E_TMP/h$n/.config" | grep -qv '^QUORIN.settings$' && e2e_fail "$kind: something was left beside it"
done

# Every byte a UTF-8 file name can hold: ASCII 1 to 127 but '/' in one name,
# every continuation byte and every lead byte in valid sequences in two more.
# The bytes given by number, as one string (printf -v keeps a line feed).
bytes() { local b; REPLY=""; for b in "$@"; do printf -v ch "\\$(printf %03o "$b")"; REPLY+=$ch; done; }
ascii="" continuations="" leads=""
for byte in $(seq 1 127); do ((byte == 47)) || { bytes "$byte"; ascii+=$REPLY; }; done
for byte in $(seq 128 191); do bytes 194 "$byte"; continuations+=$REPLY; done
for lead in $(seq 195 223); do bytes "$lead" 128; leads+=$REPLY; done
bytes 224 160 128; leads+=$REPLY
for lead in $(seq 225 239); do bytes "$lead" 128 128; leads+=$REPLY; done
bytes 240 144 128 128; leads+=$REPLY
for lead in $(seq 241 244); do bytes "$lead" 128 128 128; leads+=$REPLY; done

mkdir -p "$E2E_TMP/states"
n=0
for name in "$ascii" "$continuations" "$leads"; do
  n=$((n + 1))
  echo "== a state file whose name holds bytes (name $n)"
  e2e_new_home "bytes$n"
  state="$E2E_TMP/states/$name"
  write_blob '<PARAMS><PARAM id="mix" value="0.25"/></PARAMS>' "$state"
  [[ -f $state ]] || e2e_fail "the state file $n was not made"

  e2e_start_headless_with "bytes$n-first" --state "$state"
  e2e_wait_said "$STARTED_LINE" 5
  e2e_quit_app TERM 0
  grep -q 'name="lastStateFile"' "$E2E_SETTINGS" || { cat "$E2E_SETTINGS" >&2; e2e_fail "name $n: lastStateFile was not saved"; }

  e2e_start_headless_with "bytes$n-again"
  e2e_wait_said "$STARTED_LINE" 5
  e2e_quit_app TERM 0
  grep -qF "cannot be read" "$APP_LOG" && { cat "$APP_LOG" >&2; e2e_fail "name $n: the settings saved did not read again"; }
  ls "$E2E_SETTINGS".unreadable-* >/dev/null 2>&1 && e2e_fail "name $n: the settings file was moved aside"
  grep -q 'name="lastStateFile"' "$E2E_SETTINGS" || e2e_fail "name $n: lastStateFile was lost"
done
grep -q 'name="lastStateFile" val="file://' "$E2E_TMP/homebytes1/.config/QUORIN.settings" \
  || e2e_fail "a path with control characters is not kept encoded"

# Bytes that are no UTF-8: refused at once, the settings file untouched.
e2e_new_home notutf8
printf '<PROPERTIES/>' >"$E2E_SETTINGS"
state="$E2E_TMP/states/$(printf 'a\xffb')"
write_blob '<PARAMS/>' "$state"
e2e_start_headless_with notutf8 --state "$state"
e2e_wait_exit "$APP_PID" 5
sleep 0.3
[[ $APP_STATUS -eq 2 ]] || { cat "$APP_LOG" >&2; e2e_fail "a name that is no UTF-8: exit status $APP_STATUS, expected 2"; }
expect_said "is not valid UTF-8: QUORIN takes file names and values in UTF-8 only (rename the file)"
[[ $(cat "$E2E_SETTINGS") == "<PROPERTIES/>" ]] || e2e_fail "the settings file was changed"
echo "PASS"
