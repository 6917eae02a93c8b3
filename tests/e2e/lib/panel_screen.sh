# The panel on a real screen, for the tests that drive the app's window or a
# host's UI with xdotool, and its right-button menu. Needs SNAPSHOT (panel_snapshot), E2E_TMP and SCALE;
# the sourcing script defines panel_screen_fail, which keeps its evidence and
# fails the test.

# expect_panel NAME SECONDS [scale=N] [PARAM=VALUE...]: renders the panel for
# that state and waits until a screenshot shows it pixel for pixel; its
# top-left corner goes to PANEL_X, PANEL_Y.
expect_panel() {
  local name=$1 seconds=$2; shift 2
  "$SNAPSHOT" render "$E2E_TMP/want-$name.png" "$@" || e2e_fail "panel_snapshot render failed"
  local t=0 at
  while :; do
    import -window root "$E2E_TMP/screen-$name.png"
    if at="$("$SNAPSHOT" find "$E2E_TMP/screen-$name.png" "$E2E_TMP/want-$name.png")"; then
      read -r PANEL_X PANEL_Y <<<"$at"
      return 0
    fi
    (( t >= seconds * 2 )) && panel_screen_fail "$name: the screen never showed the expected panel ($*)"
    sleep 0.5; t=$((t + 1))
  done
}

# Panel pixels to screen pixels at the current scale.
at_panel() { echo $((PANEL_X + $1 * SCALE)) $((PANEL_Y + $2 * SCALE)); }

# Where the pointer rests between actions.
rest_pointer() { xdotool mousemove $(at_panel 60 20); }

# The right-button menu is a window of its own (the framework names it
# "menu"): keys go to it once it shows, after the one before has gone.
menus_shown() { xdotool search --onlyvisible --name '^menu$' 2>/dev/null | wc -l; }
open_menu() {
  local t=0
  while (( $(menus_shown) > 0 )); do
    (( t >= 100 )) && panel_screen_fail "a menu stayed open"
    sleep 0.1; t=$((t + 1))
  done
  xdotool mousemove $(at_panel 60 20) click 3
  t=0
  while (( $(menus_shown) == 0 )); do
    (( t >= 100 )) && panel_screen_fail "the right-button menu did not open"
    sleep 0.1; t=$((t + 1))
  done
  sleep 0.3
}
