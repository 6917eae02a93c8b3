#pragma once

#include "PortControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <memory>

namespace quorin::lv2ui
{
// One open LV2 UI: the framework started for it, the panel working the
// plug-in through its ports, in a window inside the host's parent window,
// all of it run from the host's idle calls on the host's UI thread.
class HostedPanel
{
public:
    HostedPanel (const PortLayout&, LV2UI_Write_Function, LV2UI_Controller, void* parentWindow,
                 const LV2UI_Resize* resize, const LV2UI_Touch* touch, const LV2_URID_Map* map);
    ~HostedPanel();

    // The X11 window the host embeds.
    LV2UI_Widget widget() const;

    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    // Runs what is due: input, timers, repaints, async calls.
    void idle();

    PortControls& controls() noexcept { return portControls; }

private:
    class Window;

    // First in, last out: every other member uses the framework.
    juce::ScopedJuceInitialiser_GUI framework;
    PortControls portControls;
    std::unique_ptr<Window> window;
};
} // namespace quorin::lv2ui
