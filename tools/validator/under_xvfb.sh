#!/usr/bin/env bash
# Runs a command on a private Xvfb display; exit 77 (skipped) where there is no Xvfb.
# A bare Xvfb has no window manager, so the window-manager atoms that JUCE 7.0.5
# only looks up (never creates) do not exist, and placing a plug-in's editor
# then dies with BadAtom. xprop creates them, on a server that
# keeps its atoms (-noreset): removing a property that is not there creates its
# name and sets nothing.
set -euo pipefail

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed" >&2; exit 77; }
command -v xprop >/dev/null || { echo "SKIP: xprop (x11-utils) is not installed" >&2; exit 77; }

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }; }
trap cleanup EXIT

for n in $(seq 150 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.1
  done
  [[ -e /tmp/.X11-unix/X$n ]] || { echo "FAIL: Xvfb did not start on :$n" >&2; exit 1; }
  export DISPLAY=":$n"
  for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
      _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_FRAME_EXTENTS _MOTIF_WM_HINTS \
      _NET_WM_ALLOWED_ACTIONS _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO; do
    xprop -root -f "$atom" 32a -remove "$atom" 2>/dev/null || true
  done
  "$@"
  exit $?
done
echo "FAIL: no free X display" >&2
exit 1
