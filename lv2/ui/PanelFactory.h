#pragma once

#include "PanelControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quorin::lv2ui
{
// The panel working these controls, at the size of their scale.
std::unique_ptr<juce::Component> makePanel (PanelControls&);
} // namespace quorin::lv2ui
