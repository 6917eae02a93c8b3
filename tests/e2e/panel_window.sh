#!/usr/bin/env bash
# The panel in a real window under Xvfb: the screen shows exactly the panel
# the editor composes; BYPASS darkens on a click; a drag on MIX moves its arc
# and readout, and so does a wheel notch; the right-button menu's "2x size"
# makes a 1056 x 576 panel; and after a close and a restart the panel opens
# at 2x again. After each action the pointer rests on the frame, away from
# the controls, so no tooltip covers the panel.
# Screenshots of a failed run are kept in $QUORIN_BUILD_DIR/e2e-panel_window.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

: "${QUORIN_BUILD_DIR:?}"
SNAPSHOT="${QUORIN_PANEL_SNAPSHOT:?}"
[[ -x "$SNAPSHOT" ]] || e2e_fail "missing $SNAPSHOT (build the panel_snapshot target)"
for tool in xdotool import; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed"
done

KEEP="$QUORIN_BUILD_DIR/e2e-panel_window"
rm -rf "$KEEP"

panel_fail() {
  mkdir -p "$KEEP"
  cp "$E2E_TMP"/*.png "$KEEP"/ 2>/dev/null || true
  e2e_fail "$* (screenshots and expected panels in $KEEP)"
}

source "$(dirname "${BASH_SOURCE[0]}")/lib/panel_screen.sh"
panel_screen_fail() { panel_fail "$@"; }

e2e_start_xvfb 1600x1000x24
e2e_new_home 1

echo "== the window shows the composed panel at 1x"
e2e_start_app 1; APP=$APP_PID
e2e_wait_window QUORIN 60 || e2e_fail "no window named QUORIN"
SCALE=1
expect_panel start 30
echo "panel at $PANEL_X,$PANEL_Y"

echo "== a click on BYPASS darkens it"
xdotool mousemove $(at_panel 470 260) click 1
rest_pointer
expect_panel bypassed 20 bypass=1

echo "== dragging MIX up 20 pixels moves the arc and the readout (72%)"
xdotool mousemove $(at_panel 155 150) mousedown 1
xdotool mousemove $(at_panel 155 130) mouseup 1
rest_pointer
expect_panel mix-dragged 20 bypass=1 mix=0.722

echo "== a wheel notch up on MIX moves the arc and the readout to the next percent (73%)"
xdotool mousemove $(at_panel 155 150) click 4
rest_pointer
expect_panel mix-wheel 20 bypass=1 mix=0.73

echo "== right button, \"2x size\": a 1056 x 576 panel"
open_menu
xdotool key Down Return   # the pointer sits on "1x size"; the next item is "2x size"
SCALE=2
expect_panel scaled 20 scale=2 bypass=1 mix=0.73
echo "panel at $PANEL_X,$PANEL_Y"

echo "== closed and started again, it opens at 2x"
kill -TERM "$APP"
e2e_wait_exit "$APP" 30
[[ $APP_STATUS -eq 0 ]] || e2e_fail "QUORIN exited with $APP_STATUS after SIGTERM"
e2e_start_app 2; APP=$APP_PID
e2e_wait_window QUORIN 60 || e2e_fail "no window after the restart"
expect_panel reopened 30 scale=2 bypass=1 mix=0.73
kill -TERM "$APP"
e2e_wait_exit "$APP" 30

echo "PASS panel_window"
