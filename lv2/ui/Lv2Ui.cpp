// The LV2 UI's entry point: finds what the host offers, opens the panel in
// the host's parent window and hands the host its idle call.

#include "HostedPanel.h"
#include "Lv2Ports.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace
{
using quorin::lv2ui::HostedPanel;

// Looks a feature up by URI in the host's null-terminated list. A null list, or a URI the host
// does not offer, gives null, which every caller here treats as the feature being absent.
const void* feature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// Builds the port indices the UI writes to and listens on from the plug-in's own port numbering,
// so UI and plug-in agree on every index.
quorin::lv2ui::PortLayout portLayout()
{
    quorin::lv2ui::PortLayout layout;
    for (int i = 0; i < quorin::kParameterCount; ++i)
        layout.controls[(std::size_t) i] = quorin::lv2::controlPort (i);
    layout.windowSeconds = quorin::lv2::kWindowSecondsPort;
    layout.division = quorin::lv2::kDivisionPort;
    layout.uiScale = quorin::lv2::kUiScalePort;
    layout.events = quorin::lv2::kTimePort;
    return layout;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // The UI opens only for this plug-in; for any other URI the host gets a null handle and shows
    // no UI.
    if (std::strcmp (pluginUri, quorin::lv2::kPluginUri) != 0)
    {
        std::fprintf (stderr, "QUORIN UI: this UI belongs to %s, not to %s\n", quorin::lv2::kPluginUri, pluginUri);
        return nullptr;
    }

    // ui:parent is required, since without it there is no window to embed into. The const_cast
    // only drops the const that the feature lookup returns.
    auto* parent = const_cast<void*> (feature (features, LV2_UI__parent));
    if (parent == nullptr)
    {
        std::fprintf (stderr, "QUORIN UI: the host gave no parent window (ui:parent), so the panel has nowhere to show\n");
        return nullptr;
    }

    // urid:map is optional: its absence only stops the scale from reaching the plug-in, so this
    // warns and carries on.
    auto* map = static_cast<const LV2_URID_Map*> (feature (features, LV2_URID__map));
    if (map == nullptr)
        std::fprintf (stderr, "QUORIN UI: the host maps no URIs (urid:map), so the panel's size is not kept with the plug-in\n");

    // Nothing may be thrown back into the host's C code.
    try
    {
        // resize and touch may each be null; the panel gets whatever the host offered. The widget
        // is set only once the panel exists.
        auto* panel = new HostedPanel (portLayout(), write, controller, parent,
                                       static_cast<const LV2UI_Resize*> (feature (features, LV2_UI__resize)),
                                       static_cast<const LV2UI_Touch*> (feature (features, LV2_UI__touch)), map);
        *widget = panel->widget();
        return panel;
    }
    catch (const std::exception& e)
    {
        // Any standard exception becomes a message and a null handle, which the host reads as a
        // failed instantiation.
        std::fprintf (stderr, "QUORIN UI: the panel could not open: %s\n", e.what());
        return nullptr;
    }
}

void cleanup (LV2UI_Handle handle)
{
    // Deleting a null handle does nothing.
    delete static_cast<HostedPanel*> (handle);
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    static_cast<HostedPanel*> (handle)->portEvent (port, bufferSize, format, buffer);
}

int idle (LV2UI_Handle handle)
{
    static_cast<HostedPanel*> (handle)->idle();
    // The idle interface reads 0 as the UI staying open, so the panel is only ever closed by the
    // host.
    return 0;
}

const void* extensionData (const char* uri)
{
    // Static, so the pointer handed to the host stays valid for as long as the library is loaded.
    static const LV2UI_Idle_Interface idleInterface { idle };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor { quorin::lv2::kUiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // This library holds one UI, at index 0; any other index returns null, which ends the host's
    // enumeration.
    return index == 0 ? &descriptor : nullptr;
}
