#!/usr/bin/env bash
# The panel as the LV2 plug-in's own UI, in jalv.gtk3 under Xvfb on a dummy
# JACK server: the host shows exactly the panel; a wheel notch on CLOCK
# shortens the window the output port jalv reports; a click on SYNC turns it
# on, which the division port shows; Tab, Tab and End take CLOCK to its top;
# "2x size" from the right-button menu doubles the panel and the scale port
# jalv reports says 2; and jalv quits cleanly when it is stopped while the
# menu is open, or while the preset dialog is. Skips (77) when jalv.gtk3,
# Xvfb, jackd, xdotool or ImageMagick's import is missing.
# Screenshots of a failed run are kept in $QUORIN_BUILD_DIR/hosts-lv2_ui.
#
# Environment: QUORIN_LV2_BUNDLE, QUORIN_LV2_URI, QUORIN_PANEL_SNAPSHOT, QUORIN_BUILD_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
: "${QUORIN_LV2_BUNDLE:?}" "${QUORIN_LV2_URI:?}" "${QUORIN_BUILD_DIR:?}"
SNAPSHOT="${QUORIN_PANEL_SNAPSHOT:?}"
[[ -x "$SNAPSHOT" ]] || e2e_fail "missing $SNAPSHOT (build the panel_snapshot target)"
for tool in jalv.gtk3 xdotool import; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed"
done
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/jack.sh"
jack_require_tools jackd jack_lsp

KEEP="$QUORIN_BUILD_DIR/hosts-lv2_ui"
rm -rf "$KEEP"
ui_fail() {
  mkdir -p "$KEEP"
  cp "$E2E_TMP"/*.png "$E2E_TMP"/jalv.log "$KEEP"/ 2>/dev/null || true
  e2e_fail "$* (screenshots, expected panels and jalv's output in $KEEP)"
}

# Only the fresh bundle and the LV2 vocabulary: an installed QUORIN must not stand in.
mkdir "$E2E_TMP/lv2"
ln -s "$(cd "$QUORIN_LV2_BUNDLE" && pwd)" "$E2E_TMP/lv2/QUORIN.lv2"
export LV2_PATH="$E2E_TMP/lv2:/usr/lib/lv2"
e2e_new_home 1

e2e_start_xvfb 1600x1000x24
jack_start_server 48000 256

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/panel_screen.sh"
panel_screen_fail() { ui_fail "$@"; }

# reported SYMBOL VALUE SECONDS: waits until jalv prints that value for an output port.
reported() {
  local t=0
  while ! tr -d '\0' <"$E2E_TMP/jalv.log" | tail -n 30 | grep -qx "$1 = $2"; do
    (( t >= $3 * 10 )) && ui_fail "jalv never reported $1 = $2; last: $(tr -d '\0' <"$E2E_TMP/jalv.log" | grep "^$1 = " | tail -1)"
    sleep 0.1; t=$((t + 1))
  done
}

echo "== jalv.gtk3 shows the panel at 1x with the defaults"
jalv.gtk3 --print-controls --jack-name quorin_ui "$QUORIN_LV2_URI" >"$E2E_TMP/jalv.log" 2>&1 &
JALV=$!
E2E_PIDS+=("$JALV")
SCALE=1
expect_panel start 30
echo "panel at $PANEL_X,$PANEL_Y"
reported division 0.000000 10

echo "== a wheel notch up on CLOCK: a shorter free window"
reported window 1.337100 10
xdotool mousemove $(at_panel 255 150) click 4
rest_pointer
expect_panel clock-wheel 5 clock=0.51
tr -d '\0' <"$E2E_TMP/jalv.log" | tail -n 3 | grep -q "^window = 1.337100$" \
  && ui_fail "the window jalv reports did not change after CLOCK moved"

echo "== a click on SYNC: jalv reports the division CLOCK picks at 120 BPM (1/8)"
xdotool mousemove $(at_panel 392 260) click 1
rest_pointer
reported division 5.000000 10
reported window 0.250000 10
expect_panel synced 5 sync=1 clock=0.51

echo "== the keyboard, after a click on the panel: Tab Tab End puts CLOCK at its top (1/32), Escape hides the ring"
xdotool mousemove $(at_panel 60 20) click 1
sleep 0.3
xdotool key Tab Tab End
reported division 9.000000 10
xdotool key Escape
expect_panel keyboard 5 sync=1 clock=1

echo "== right button, \"2x size\": a 1056 x 576 panel, and the plug-in keeps scale 2"
open_menu
xdotool key Down Return   # the pointer sits on "1x size"; the next item is "2x size"
SCALE=2
reported ui_scale 2.000000 10
expect_panel scaled 10 scale=2 sync=1 clock=1

echo "== stopped while the menu is open, jalv closes the UI and exits cleanly"
open_menu
kill -TERM "$JALV"
e2e_wait_exit "$JALV" 15
[[ $APP_STATUS -eq 0 ]] || ui_fail "jalv.gtk3 exited with $APP_STATUS when stopped with the menu open"

echo "== opened again and stopped while \"Save preset...\" asks for a name: a clean exit, no preset saved"
jalv.gtk3 --jack-name quorin_ui "$QUORIN_LV2_URI" >"$E2E_TMP/jalv.log" 2>&1 &
JALV=$!
E2E_PIDS+=("$JALV")
SCALE=1
expect_panel reopened 30
open_menu
xdotool key Down Down Down Down Return   # 1x, 2x, 3x, Presets, then "Save preset..."
e2e_wait_window "Save preset" 10 || ui_fail "the \"Save preset\" dialog did not open"
sleep 0.3
xdotool type "half typed"
sleep 0.5
import -window root "$E2E_TMP/screen-dialog.png"
kill -TERM "$JALV"
e2e_wait_exit "$JALV" 15
[[ $APP_STATUS -eq 0 ]] || ui_fail "jalv.gtk3 exited with $APP_STATUS when stopped with the preset dialog open"
[[ -z "$(ls -A "$HOME/.local/share/QUORIN/presets" 2>/dev/null)" ]] || ui_fail "a preset was saved though the dialog was never answered"

echo "PASS lv2_ui"
