#!/usr/bin/env bash
# The state travels between the standalone app and the plug-ins: the app saves a
# state into its settings file, both plug-in formats restore it byte for byte,
# and a state made in a plug-in loads in the app and comes back out unchanged.
#
# usage: standalone_state.sh quorin_validator --lv2 ... --vst3 ... --render ...
set -euo pipefail
: "${QUORIN_APP:?}" "${QUORIN_STATE_TOOL:?}"

work="$(mktemp -d /tmp/quorin-hosts.XXXXXX)"
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && { kill -KILL "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$work/home"
mkdir -p "$HOME/.config"
settings="$HOME/.config/QUORIN.settings"

# Starts the app headless, lets it load its settings, and quits it with SIGTERM (which saves).
run_app_once() {
  (unset DISPLAY; exec "$QUORIN_APP") >"$work/app.log" 2>&1 &
  app_pid=$!
  sleep 2
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the app did not stay up"; }
  kill -TERM "$app_pid"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "the app exited with $status after SIGTERM"
}

cat >"$work/state.xml" <<'XML'
<PARAMS ui_scale="3">
  <PARAM id="mix" value="0.125"/><PARAM id="clock" value="0.9"/>
  <PARAM id="speed" value="7.0"/><PARAM id="volume" value="0.66"/>
  <PARAM id="repeats" value="9.0"/><PARAM id="sync" value="1.0"/>
  <PARAM id="bypass" value="1.0"/>
</PARAMS>
XML
"$QUORIN_STATE_TOOL" put "$settings" "$work/state.xml"
run_app_once
"$QUORIN_STATE_TOOL" show "$settings" | grep -q 'ui_scale="3"' || fail "the app did not keep the state it was given"

"$@" --checks standalone --standalone-settings "$settings" \
  --settings-out "$work/from-plugin.settings" --expect-out "$work/expected.xml"

cp "$work/from-plugin.settings" "$settings"
run_app_once
"$QUORIN_STATE_TOOL" show "$settings" >"$work/saved.xml"
diff <(tr -d '\n' <"$work/expected.xml") <(tr -d '\n' <"$work/saved.xml") \
  || fail "the app saved a different state than the plug-in's it loaded"
echo "PASS: the app loads a plug-in's state and saves it back unchanged"
