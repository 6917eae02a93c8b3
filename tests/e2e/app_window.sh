#!/usr/bin/env bash
# The app's window as docks, window lists and the desktop see it, under Xvfb:
# its class is the desktop entry's StartupWMClass and it carries the app's
# icon; its title names the preset loaded ("QUORIN - Dark Ten-Repeat Wash").
# A screenshot of it is kept in $QUORIN_BUILD_DIR/e2e-app_window for a look.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_SOURCE_DIR:?}" "${QUORIN_APP:?}"
for tool in xdotool xprop import; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (packages xdotool, x11-utils, imagemagick)"
done
KEEP="$QUORIN_BUILD_DIR/e2e-app_window"
rm -rf "$KEEP" && mkdir -p "$KEEP"

e2e_start_xvfb 1600x1000x24
e2e_new_home 1
preset="Dark Ten-Repeat Wash"
"$QUORIN_APP" --state "$QUORIN_SOURCE_DIR/resources/presets/dark_wash.preset" >"$E2E_TMP/app.log" 2>&1 &
APP=$!
E2E_PIDS+=("$APP")

echo "== the title names the preset loaded"
e2e_wait_window "QUORIN - $preset" 20 || e2e_fail "no window titled \"QUORIN - $preset\": $(xdotool search --name QUORIN getwindowname 2>/dev/null)"
import -window root "$KEEP/title.png"

echo "== the window's class and icon"
class="$(xprop -id "$WINDOW_ID" WM_CLASS)"
wmclass="$(sed -n 's/^StartupWMClass=//p' "$QUORIN_SOURCE_DIR/resources/desktop/dev.quorin.QUORIN.desktop.in")"
[[ -n $wmclass ]] || e2e_fail "the desktop entry names no StartupWMClass"
[[ $class == *"\"$wmclass\"" ]] || e2e_fail "the window's class ($class) is not the entry's StartupWMClass $wmclass"
xprop -id "$WINDOW_ID" -notype _NET_WM_ICON | head -c 200 | grep -q "Icon (64 x 64)" \
  || e2e_fail "the window carries no 64 x 64 icon: $(xprop -id "$WINDOW_ID" _NET_WM_ICON | head -c 200)"

kill -TERM "$APP"
e2e_wait_exit "$APP" 10
echo "PASS app_window (screenshots in $KEEP)"
