/*
 * Builds the panel for an LV2 UI from the PanelControls interface.
 */
#include "PanelFactory.h"

#include "Panel.h"

namespace quorin::lv2ui
{
std::unique_ptr<juce::Component> makePanel (PanelControls& controls)
{
    return std::make_unique<QuorinPanel> (controls);
}
} // namespace quorin::lv2ui
