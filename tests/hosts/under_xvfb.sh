#!/usr/bin/env bash
# Runs a command on a private Xvfb display; exit 77 (skipped) where there is no Xvfb.
# A bare Xvfb has no window manager, so the window-manager atoms that JUCE 7.0.5
# only looks up (never creates) do not exist, and placing a plug-in's editor
# then dies with BadAtom. xprop creates them, on a server that
# keeps its atoms (-noreset): removing a property that is not there creates its
# name and sets nothing.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"

command -v xprop >/dev/null || e2e_skip "xprop (x11-utils) is not installed"
e2e_start_xvfb 1280x800x24
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
    _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_FRAME_EXTENTS _MOTIF_WM_HINTS \
    _NET_WM_ALLOWED_ACTIONS _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO; do
  xprop -root -f "$atom" 32a -remove "$atom" 2>/dev/null || true
done
"$@"
