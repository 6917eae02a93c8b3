#!/usr/bin/env bash
# The app's window as docks, window lists and the desktop see it, under Xvfb:
# its class is the desktop entry's StartupWMClass and it carries the app's
# icon; its title names the preset loaded ("QUORIN - Dark Ten-Repeat Wash")
# and marks it "(changed)" once a control moves off it. The right-button
# menu's "Presets" list ticks the preset held, on its own row: none once a
# control has moved, the first row once the first preset is chosen there.
# Screenshots of the title and of each menu are kept in
# $QUORIN_BUILD_DIR/e2e-app_window for a look.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_SOURCE_DIR:?}" "${QUORIN_APP:?}"
SNAPSHOT="${QUORIN_PANEL_SNAPSHOT:?}"
[[ -x "$SNAPSHOT" ]] || e2e_fail "missing $SNAPSHOT (build the panel_snapshot target)"
for tool in xdotool xprop import convert compare; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (packages xdotool, x11-utils, imagemagick)"
done
KEEP="$QUORIN_BUILD_DIR/e2e-app_window"
rm -rf "$KEEP" && mkdir -p "$KEEP"

source "$(dirname "${BASH_SOURCE[0]}")/lib/panel_screen.sh"
panel_screen_fail() {
  cp "$E2E_TMP"/*.png "$KEEP"/ 2>/dev/null || true
  e2e_fail "$*"
}

e2e_start_xvfb 1600x1000x24
e2e_new_home 1
presets="$QUORIN_SOURCE_DIR/resources/presets"
preset="Dark Ten-Repeat Wash"
"$QUORIN_APP" --state "$presets/dark_wash.preset" >"$E2E_TMP/app.log" 2>&1 &
APP=$!
E2E_PIDS+=("$APP")

expect_title() {   # title (a regular expression), screenshot name
  e2e_wait_window "$1" 30 || e2e_fail "no window titled \"$1\": $(xdotool search --name QUORIN getwindowname %@ 2>/dev/null)"
  import -window root "$KEEP/$2.png"
}

echo "== the title names the preset loaded"
e2e_wait_window "QUORIN - $preset" 60 || e2e_fail "no window titled \"QUORIN - $preset\": $(xdotool search --name QUORIN getwindowname 2>/dev/null)"
import -window root "$KEEP/title.png"

echo "== the window's class and icon"
class="$(xprop -id "$WINDOW_ID" WM_CLASS)"
wmclass="$(sed -n 's/^StartupWMClass=//p' "$QUORIN_SOURCE_DIR/resources/desktop/dev.quorin.QUORIN.desktop.in")"
[[ -n $wmclass ]] || e2e_fail "the desktop entry names no StartupWMClass"
[[ $class == *"\"$wmclass\"" ]] || e2e_fail "the window's class ($class) is not the entry's StartupWMClass $wmclass"
# Read whole: a reader that stops early would end xprop by SIGPIPE, which
# pipefail counts as a failure.
icon="$(xprop -id "$WINDOW_ID" -notype _NET_WM_ICON)"
[[ ${icon:0:200} == *"Icon (64 x 64)"* ]] || e2e_fail "the window carries no 64 x 64 icon: ${icon:0:200}"

# Waits until COUNT menu windows show (menus_shown).
wait_menus() {   # count what
  local t
  for t in $(seq 100); do
    (( $(menus_shown) == $1 )) && return 0
    sleep 0.1
  done
  panel_screen_fail "$2 ($(menus_shown) menu windows, not $1)"
}

# The preset list as a picture: the right-button menu (open_menu), "Presets"
# (after the three sizes) opened by the keyboard, which highlights its first
# row. The list is the right-most menu window, taken once two looks at it
# agree (it has painted). It stays open.
shoot_presets() {   # name
  open_menu
  xdotool key Down Down Down Right
  wait_menus 2 "$1: \"Presets\" opened no list"
  local list id t
  list="$(for id in $(xdotool search --onlyvisible --name '^menu$'); do
      xdotool getwindowgeometry "$id" | sed -n "s/.*Position: \([0-9]*\),.*/\1 $id/p"
    done | sort -n | tail -1 | cut -d' ' -f2)"
  import -window "$list" "$KEEP/list-$1.png"
  for t in $(seq 20); do
    sleep 0.2
    import -window "$list" "$E2E_TMP/list-again.png"
    [[ "$(compare -metric AE "$KEEP/list-$1.png" "$E2E_TMP/list-again.png" null: 2>&1)" == 0 ]] && break
    mv "$E2E_TMP/list-again.png" "$KEEP/list-$1.png"
  done
  import -window root "$KEEP/menu-$1.png"
}

close_menus() {
  xdotool key Escape Escape
  wait_menus 0 "the menus stay open after Escape"
}

# Where two pictures of the preset list differ: "X Y W H", or nothing when
# they are the same.
differing_box() {   # a.png b.png
  [[ "$(identify -format '%wx%h' "$1")" == "$(identify -format '%wx%h' "$2")" ]] \
    || panel_screen_fail "the preset lists in $1 and $2 are not the same size"
  convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info: 2>/dev/null \
    | sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\3 \4 \1 \2/p' | grep -v ' 0 0$' || true
}

echo "== the panel shows the preset, and a wheel notch on MIX marks the title \"(changed)\""
SCALE=1
expect_panel loaded 30 "state=$presets/dark_wash.preset"
shoot_presets held
close_menus
xdotool mousemove $(at_panel 155 150) click 4
rest_pointer
expect_panel moved 30 "state=$presets/dark_wash.preset" mix=0.71
expect_title "QUORIN - $preset \(changed\)" title-changed

echo "== the preset list ticks the preset held, and none once changed"
shoot_presets changed
held="$(differing_box "$KEEP/list-held.png" "$KEEP/list-changed.png")"
[[ -n $held ]] || panel_screen_fail "the preset list looks the same with \"$preset\" held and after a change: no tick either time"
read -r held_x held_y held_w held_h <<<"$held"
echo "tick for \"$preset\" (the 4th row): ${held_w}x$held_h at $held_x,$held_y in the list"

echo "== the first preset chosen there: the title names it, and the list ticks its row"
xdotool key Return   # the highlighted first row
first="Reversed Guitar Swell"
expect_panel first 30 "state=$presets/guitar_swell.preset"
expect_title "QUORIN - $first" title-first
shoot_presets first
close_menus
ticked="$(differing_box "$KEEP/list-first.png" "$KEEP/list-changed.png")"
[[ -n $ticked ]] || panel_screen_fail "the preset list ticks nothing with \"$first\" held"
read -r first_x first_y first_w first_h <<<"$ticked"
echo "tick for \"$first\" (the 1st row): ${first_w}x$first_h at $first_x,$first_y in the list"
# The same mark in the same column, three rows up: the rows are a third of
# the distance between the two ticks high, and the first tick is in the first.
row=$(( (held_y - first_y) / 3 ))
(( first_x == held_x && first_w == held_w && row > first_h && first_y < row )) \
  || panel_screen_fail "the ticks are not on the 1st and 4th rows of one column: $first_w x $first_h at $first_x,$first_y and $held_w x $held_h at $held_x,$held_y"
(( held_x + held_w < row * 2 )) || panel_screen_fail "the tick is not at the left of the row: ${held_w}x$held_h at $held_x,$held_y"

kill -TERM "$APP"
e2e_wait_exit "$APP" 30
echo "PASS app_window (screenshots in $KEEP)"
