#pragma once

#include "PanelControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The presets' part of a menu, the same in the panel's right-click menu and
// in the app's "Options" menu: a "Presets" submenu (factory presets, then the
// user's), "Save preset..." and "Delete preset". Its items carry their own
// actions, so the menu's result for them is 0 and the caller's handler
// ignores them. Failures are shown in a message box that names the preset
// and its file.
namespace quorin
{
// The controls an item acts on, asked for when it acts: null once they have
// gone (a host may delete the plug-in, its panel first, while a dialog is
// still open), and then the item does nothing.
using ControlsNow = std::function<PanelControls*()>;

// dialogParent: the component dialogs are centred on (may be null).
void addPresetItems (juce::PopupMenu& menu, ControlsNow controls, juce::Component* dialogParent);
} // namespace quorin
