/*
 * Keeps the LV2 UI's view of the plug-in in step with port events, and writes the panel's changes
 * back through the host's write function. portEvent is the only way values come in: parameter
 * ports update raw, the division, window-length and scale output ports update their own fields,
 * and the tempo is worked out again from division and window. Edits go through writeValue, which
 * rounds them as the plug-in will and stores the result at once. The scale goes out as a patch:Set
 * atom, forged with URIDs mapped in the constructor, so nothing atom-related works without
 * urid:map.
 */
#include "PortControls.h"

#include "Lv2Ports.h"

#include "rules/Controls.h"
#include "rules/PortValues.h"
#include "rules/Window.h"

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>

namespace quorin::lv2ui
{
namespace
{
// NaN becomes the minimum because std::clamp would pass NaN through unchanged; for a range of
// 0..100, NaN gives 0 and 250 gives 100.
float limited (ParameterIndex index, float rawValue) noexcept
{
    const auto& spec = kParameters[(std::size_t) index];
    if (std::isnan (rawValue))
        return spec.minimum;
    return std::clamp (rawValue, spec.minimum, spec.maximum);
}

// Until the host sends port events, the panel shows every parameter at its default.
ParameterValues defaults() noexcept
{
    ParameterValues values {};
    for (int i = 0; i < kParameterCount; ++i)
        values[(std::size_t) i] = kParameters[(std::size_t) i].defaultValue;
    return values;
}
} // namespace

PortControls::PortControls (const PortLayout& ports, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
                            const LV2UI_Touch* touch, const LV2_URID_Map* uridMap)
    : layout (ports),
      write (writeFunction),
      controller (hostController),
      touchFeature (touch),
      map (uridMap),
      raw (defaults()),
      tempo (kFallbackBpm)
{
    // Without a map the URIDs stay 0 and the forge stays uninitialised; sendScale checks the map
    // before it uses either.
    if (map == nullptr)
        return;

    const auto urid = [this] (const char* uri) { return map->map (map->handle, uri); };
    urids.eventTransfer = urid (LV2_ATOM__eventTransfer);
    urids.object = urid (LV2_ATOM__Object);
    urids.patchSet = urid (LV2_PATCH__Set);
    urids.property = urid (LV2_PATCH__property);
    urids.value = urid (LV2_PATCH__value);
    urids.scaleKey = urid (lv2::kUiScaleKey);
    // The forge is set up once here and reused by every later sendScale.
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (map));
}

void PortControls::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    // Format 0 with exactly a float's size is a plain control value; anything else, such as atoms,
    // is dropped.
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;

    const float v = *static_cast<const float*> (buffer);

    // Each parameter whose control port is this one takes the value, converted from port units and
    // limited to its range.
    for (int i = 0; i < kParameterCount; ++i)
        if (layout.controls[(std::size_t) i] == port)
            raw[(std::size_t) i] = limited ((ParameterIndex) i, portToRaw (i, v));

    // The division port counts from 1; 0 is the free window.
    if (port == layout.division)
        division = std::isfinite (v) && v >= 1.0f && v <= (float) kNumDivisions ? (int) v - 1 : -1;
    else if (port == layout.windowSeconds && std::isfinite (v) && v > 0.0f)
        windowSeconds = v;
    else if (port == layout.uiScale && std::isfinite (v))
        scale = clampUiScale ((int) std::lround (v));

    // The plug-in reports the window, not the tempo; a synced window is the
    // division's length at the tempo, which gives the tempo back (to the
    // thousandth: the window arrives as a float).
    if (division >= 0 && windowSeconds > 0.0)
        tempo = std::round (divisionSeconds (division, 1.0) / windowSeconds * 1000.0) / 1000.0;
}

float PortControls::value (ParameterIndex index) const
{
    return raw[(std::size_t) index];
}

void PortControls::touch (ParameterIndex index, bool grabbed) const
{
    // Either the feature or its function may be missing; gestures then send nothing, but the
    // writes still go out.
    if (touchFeature != nullptr && touchFeature->touch != nullptr)
        touchFeature->touch (touchFeature->handle, layout.controls[(std::size_t) index], grabbed);
}

void PortControls::beginGesture (ParameterIndex index)
{
    touch (index, true);
}

void PortControls::endGesture (ParameterIndex index)
{
    touch (index, false);
}

// Counts and switches reach the port as whole numbers, as hosts show those
// ports. The host does not echo what the UI writes, so the panel shows at
// once what the plug-in will make of it.
void PortControls::writeValue (ParameterIndex index, float rawValue)
{
    // For counts and switches, the trip to raw units and back rounds the value the way the plug-in
    // will read it.
    float port = rawToPort (index, limited (index, rawValue));
    if (kParameters[(std::size_t) index].kind != ParameterKind::continuous)
        port = rawToPort (index, portToRaw (index, port));

    // Stored from the port value rather than the input, so the panel shows exactly what was sent.
    raw[(std::size_t) index] = portToRaw (index, port);
    write (controller, layout.controls[(std::size_t) index], sizeof (float), 0, &port);
}

void PortControls::setValue (ParameterIndex index, float rawValue)
{
    writeValue (index, rawValue);
}

void PortControls::setAll (const ParameterValues& values)
{
    // Every touch begins before any write and ends after all of them, so a recording host sees one
    // pass that covers every parameter.
    for (int i = 0; i < kParameterCount; ++i)
        beginGesture ((ParameterIndex) i);
    for (int i = 0; i < kParameterCount; ++i)
        writeValue ((ParameterIndex) i, values[(std::size_t) i]);
    for (int i = 0; i < kParameterCount; ++i)
        endGesture ((ParameterIndex) i);
}

int PortControls::syncDivision() const
{
    // The division only counts while SYNC is on; otherwise the result is -1, the free window.
    return switchIsOn (raw[kSyncIndex]) ? division : -1;
}

double PortControls::syncTempo() const
{
    return tempo;
}

int PortControls::uiScale() const
{
    return scale;
}

void PortControls::setUiScale (int newScale)
{
    // Stored here at once; the plug-in's own value comes back only later, through the uiScale
    // output port.
    scale = clampUiScale (newScale);
    sendScale (scale);
}

// patch:Set { patch:property quorin:uiScale ; patch:value <scale> } into the
// plug-in's event input.
void PortControls::sendScale (int newScale)
{
    if (map == nullptr)
        return;

    // The buffer is aligned for atoms because the forge writes the atom header and body straight
    // into it.
    alignas (LV2_Atom) std::uint8_t buffer[128];
    lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));

    LV2_Atom_Forge_Frame frame;
    // Object id 0 makes a blank object whose type is patch:Set.
    auto* message = reinterpret_cast<LV2_Atom*> (lv2_atom_forge_object (&forge, &frame, 0, urids.patchSet));
    lv2_atom_forge_key (&forge, urids.property);
    lv2_atom_forge_urid (&forge, urids.scaleKey);
    lv2_atom_forge_key (&forge, urids.value);
    lv2_atom_forge_int (&forge, newScale);
    lv2_atom_forge_pop (&forge, &frame);

    // atom:eventTransfer has the host deliver the whole atom, header included, to the event input
    // port.
    write (controller, layout.events, lv2_atom_total_size (message), urids.eventTransfer, message);
}
} // namespace quorin::lv2ui
