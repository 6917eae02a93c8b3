#!/usr/bin/env bash
# The state travels between the standalone app and the plug-ins: the app saves a
# state into its settings file, both plug-in formats restore it byte for byte,
# and a state made in a plug-in loads in the app and comes back out unchanged.
#
# usage: standalone_state.sh quorin_validator --lv2 ... --vst3 ... --render ...
set -euo pipefail
: "${QUORIN_APP:?}" "${QUORIN_STATE_TOOL:?}"

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
fail() { e2e_fail "$@"; }
work="$E2E_TMP"
e2e_new_home 1
settings="$E2E_SETTINGS"

e2e_write_state "$work/state.xml" 3 0.125 0.9 7.0 0.66 9.0 1.0 1.0
"$QUORIN_STATE_TOOL" put "$settings" "$work/state.xml"
e2e_run_headless_once
"$QUORIN_STATE_TOOL" show "$settings" | grep -q 'ui_scale="3"' || fail "the app did not keep the state it was given"

"$@" --checks standalone --standalone-settings "$settings" \
  --settings-out "$work/from-plugin.settings" --expect-out "$work/expected.xml"

cp "$work/from-plugin.settings" "$settings"
e2e_run_headless_once
"$QUORIN_STATE_TOOL" show "$settings" >"$work/saved.xml"
diff <(tr -d '\n' <"$work/expected.xml") <(tr -d '\n' <"$work/saved.xml") \
  || fail "the app saved a different state than the plug-in's it loaded"
echo "PASS: the app loads a plug-in's state and saves it back unchanged"
