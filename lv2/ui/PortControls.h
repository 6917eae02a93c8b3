#pragma once

#include "PanelControls.h"

#include <lv2/atom/forge.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>

namespace quorin::lv2ui
{
// Where the plug-in's ports are, by index, as its Turtle numbers them.
struct PortLayout
{
    std::array<std::uint32_t, kParameterCount> controls {};   // by ParameterIndex
    std::uint32_t windowSeconds = 0;   // output: the window length in seconds
    std::uint32_t division = 0;        // output: SYNC's division, 1 + its index; 0 for the free window
    std::uint32_t uiScale = 0;         // output: the panel scale the plug-in keeps
    std::uint32_t events = 0;          // atom input: takes the panel scale as a patch:Set
};

// The plug-in as the panel sees it from an LV2 UI: nothing but its ports. The
// host tells the UI every port value (port events); what the panel sets is
// written to the control ports in their own units, and a gesture is a touch
// when the host offers ui:touch, so it records one automation pass. The scale
// the plug-in keeps with its state is sent to it as a patch:Set message, and
// comes back through an output port.
class PortControls final : public PanelControls
{
public:
    // touch and map may be null (a host without ui:touch or urid:map).
    PortControls (const PortLayout&, LV2UI_Write_Function, LV2UI_Controller, const LV2UI_Touch* touch,
                  const LV2_URID_Map* map);

    // A value the host reports for a port; anything but a float (format 0)
    // for a port this knows is ignored.
    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    float value (ParameterIndex) const override;
    void beginGesture (ParameterIndex) override;
    void setValue (ParameterIndex, float rawValue) override;
    void endGesture (ParameterIndex) override;
    void setAll (const ParameterValues&) override;

    int syncDivision() const override;
    double syncTempo() const override;

    int uiScale() const override;
    void setUiScale (int) override;

    bool ownsItsWindow() const override { return false; }

    // Whether the scale can reach the plug-in (the host maps URIs).
    bool canKeepScale() const noexcept { return map != nullptr; }

private:
    void touch (ParameterIndex, bool grabbed) const;
    void writeValue (ParameterIndex, float rawValue);
    void sendScale (int scale);

    PortLayout layout;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touchFeature;
    const LV2_URID_Map* map;

    ParameterValues raw {};   // what the panel shows, in each parameter's own units
    double windowSeconds = 0.0;
    int division = -1;
    double tempo;
    int scale = kDefaultUiScale;

    struct Urids
    {
        LV2_URID eventTransfer = 0, object = 0, patchSet = 0, property = 0, value = 0, scaleKey = 0;
    } urids;
    LV2_Atom_Forge forge {};
};
} // namespace quorin::lv2ui
