#include "PortControls.h"

#include "Lv2Ports.h"
#include "rules/PortValues.h"
#include "rules/Window.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace quorin;
using quorin::lv2ui::PortControls;

namespace
{
// A host as the UI sees it: it maps URIs, records every port write and
// every touch, in order.
struct FakeHost
{
    struct Write
    {
        std::uint32_t port, protocol;
        std::vector<std::uint8_t> bytes;

        float value() const
        {
            float v;
            std::memcpy (&v, bytes.data(), sizeof v);
            return v;
        }
    };

    std::map<std::string, LV2_URID> uris;
    std::vector<Write> writes;
    std::vector<std::string> log;   // "touch 5", "write 5", "release 5"

    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& known = static_cast<FakeHost*> (h)->uris;
        return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
    } };
    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed)
    {
        static_cast<FakeHost*> (h)->log.push_back ((grabbed ? "touch " : "release ") + std::to_string (port));
    } };

    static void write (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* data)
    {
        auto& host = *static_cast<FakeHost*> (const_cast<void*> (c));
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        host.writes.push_back ({ port, protocol, { bytes, bytes + size } });
        host.log.push_back ("write " + std::to_string (port));
    }

    LV2_URID urid (const char* uri) { return map.map (this, uri); }
};

lv2ui::PortLayout layout()
{
    lv2ui::PortLayout ports;
    for (int i = 0; i < kParameterCount; ++i)
        ports.controls[(std::size_t) i] = lv2::controlPort (i);
    ports.windowSeconds = lv2::kWindowSecondsPort;
    ports.division = lv2::kDivisionPort;
    ports.uiScale = lv2::kUiScalePort;
    ports.events = lv2::kTimePort;
    return ports;
}

struct Rig
{
    FakeHost host;
    PortControls controls;

    explicit Rig (bool withTouch = true, bool withMap = true)
        : controls (layout(), FakeHost::write, &host, withTouch ? &host.touch : nullptr, withMap ? &host.map : nullptr) {}

    void report (std::uint32_t port, float value) { controls.portEvent (port, sizeof value, 0, &value); }
};

std::string portName (int parameter) { return std::to_string (lv2::controlPort (parameter)); }
} // namespace

// What the host reports, in port units, is what the panel reads, as raw
// values; what the panel sets reaches the port in port units, on the
// parameter's step. Every control, at its ends, its default and between.
TEST (LV2UiPorts, PortValuesReadAndWriteAsRawValues)
{
    struct Case
    {
        ParameterIndex parameter;
        float raw;
    };
    const Case cases[] {
        { kMixIndex, 0.0f }, { kMixIndex, 0.5f }, { kMixIndex, 0.123f }, { kMixIndex, 1.0f },
        { kClockIndex, 0.0f }, { kClockIndex, 0.731f }, { kClockIndex, 1.0f },
        { kSpeedIndex, -12.0f }, { kSpeedIndex, 3.0f }, { kSpeedIndex, 12.0f },
        { kVolumeIndex, 0.0f }, { kVolumeIndex, 0.02f }, { kVolumeIndex, 0.87f }, { kVolumeIndex, 1.0f },
        { kRepeatsIndex, 1.0f }, { kRepeatsIndex, 4.0f }, { kRepeatsIndex, 10.0f },
        { kSyncIndex, 0.0f }, { kSyncIndex, 1.0f }, { kBypassIndex, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (kParameters[(std::size_t) c.parameter].id) + " " + std::to_string (c.raw));
        Rig rig;
        rig.report (lv2::controlPort (c.parameter), rawToPort (c.parameter, c.raw));
        EXPECT_FLOAT_EQ (rig.controls.value (c.parameter), c.raw);

        Rig writer;
        writer.controls.setValue (c.parameter, c.raw);
        ASSERT_EQ (writer.host.writes.size(), 1u);
        EXPECT_EQ (writer.host.writes[0].port, lv2::controlPort (c.parameter));
        EXPECT_EQ (writer.host.writes[0].protocol, 0u);
        EXPECT_FLOAT_EQ (writer.host.writes[0].value(), rawToPort (c.parameter, c.raw));
        EXPECT_FLOAT_EQ (writer.controls.value (c.parameter), c.raw);   // shown at once: hosts do not echo
    }
}

// Before the host says anything the panel shows the defaults; values beyond
// the range or off the step arrive limited and on the step, either way.
TEST (LV2UiPorts, DefaultsLimitsAndSteps)
{
    Rig rig;
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ (rig.controls.value ((ParameterIndex) i), kParameters[(std::size_t) i].defaultValue);

    rig.report (lv2::controlPort (kSpeedIndex), 40.0f);
    EXPECT_EQ (rig.controls.value (kSpeedIndex), 12.0f);
    rig.report (lv2::controlPort (kRepeatsIndex), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (rig.controls.value (kRepeatsIndex), 1.0f);

    rig.controls.setValue (kSpeedIndex, 2.6f);
    EXPECT_EQ (rig.host.writes.back().value(), 3.0f);
    rig.controls.setValue (kMixIndex, -5.0f);
    EXPECT_EQ (rig.host.writes.back().value(), 0.0f);
    rig.controls.setValue (kRepeatsIndex, 99.0f);
    EXPECT_EQ (rig.host.writes.back().value(), 10.0f);
}

// Anything but a float for a known port changes nothing and is no fault.
TEST (LV2UiPorts, IgnoresWhatIsNotAFloat)
{
    Rig rig;
    const double wide = 0.25;
    rig.controls.portEvent (lv2::controlPort (kMixIndex), sizeof wide, 0, &wide);
    const float v = 0.0f;
    rig.controls.portEvent (lv2::controlPort (kMixIndex), sizeof v, 7, &v);
    rig.controls.portEvent (lv2::controlPort (kMixIndex), sizeof v, 0, nullptr);
    rig.controls.portEvent (999, sizeof v, 0, &v);
    EXPECT_EQ (rig.controls.value (kMixIndex), kParameters[kMixIndex].defaultValue);
}

// A gesture is a touch around the writes when the host offers ui:touch, so it
// records one automation pass; a preset touches all seven controls at once.
TEST (LV2UiPorts, GesturesAreTouches)
{
    Rig rig;
    rig.controls.beginGesture (kClockIndex);
    rig.controls.setValue (kClockIndex, 0.3f);
    rig.controls.setValue (kClockIndex, 0.4f);
    rig.controls.endGesture (kClockIndex);
    const auto clock = portName (kClockIndex);
    EXPECT_EQ (rig.host.log, (std::vector<std::string> { "touch " + clock, "write " + clock, "write " + clock, "release " + clock }));

    Rig preset;
    ParameterValues values { 0.25f, 0.75f, -7.0f, 0.5f, 6.0f, 1.0f, 0.0f };
    preset.controls.setAll (values);
    ASSERT_EQ (preset.host.log.size(), 21u);
    for (int i = 0; i < kParameterCount; ++i)
    {
        EXPECT_EQ (preset.host.log[(std::size_t) i], "touch " + portName (i));
        EXPECT_EQ (preset.host.log[(std::size_t) (7 + i)], "write " + portName (i));
        EXPECT_EQ (preset.host.log[(std::size_t) (14 + i)], "release " + portName (i));
        EXPECT_FLOAT_EQ (preset.controls.value ((ParameterIndex) i), values[(std::size_t) i]);
    }

    // Without ui:touch the writes alone.
    Rig untouched (false);
    untouched.controls.beginGesture (kMixIndex);
    untouched.controls.setValue (kMixIndex, 0.3f);
    untouched.controls.endGesture (kMixIndex);
    EXPECT_EQ (untouched.host.log, (std::vector<std::string> { "write " + portName (kMixIndex) }));
}

// The division and the window the plug-in reports give SYNC's division and
// the tempo it follows, which the plug-in does not report itself.
TEST (LV2UiPorts, DivisionAndTempoFromTheOutputPorts)
{
    struct Case
    {
        float syncRaw, divisionPort, windowSeconds;
        int division;
        double tempo;
    };
    const Case cases[] {
        { 1.0f, 5.0f, 0.25f, 4, 120.0 },                              // 1/8 at 120 BPM
        { 1.0f, 3.0f, (float) divisionSeconds (2, 93.5), 2, 93.5 },   // 1/4 at 93.5 BPM
        { 1.0f, 0.0f, 1.3371f, -1, kFallbackBpm },                    // no division yet
        { 0.0f, 5.0f, 0.25f, -1, 120.0 },                             // SYNC off: no division shown
        { 1.0f, 10.0f, 0.25f, -1, kFallbackBpm },                     // past the last division
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.divisionPort) + " " + std::to_string (c.windowSeconds));
        Rig rig;
        rig.report (lv2::controlPort (kSyncIndex), c.syncRaw);
        rig.report (lv2::kWindowSecondsPort, c.windowSeconds);
        rig.report (lv2::kDivisionPort, c.divisionPort);
        EXPECT_EQ (rig.controls.syncDivision(), c.division);
        EXPECT_DOUBLE_EQ (rig.controls.syncTempo(), c.tempo);
    }
}

// The scale goes to the plug-in as patch:Set on its event input, and the
// scale port tells what the plug-in keeps.
TEST (LV2UiPorts, ScaleTravelsAsPatchSet)
{
    Rig rig;
    EXPECT_EQ (rig.controls.uiScale(), kDefaultUiScale);
    rig.controls.setUiScale (7);
    EXPECT_EQ (rig.controls.uiScale(), kMaxUiScale);
    ASSERT_EQ (rig.host.writes.size(), 1u);
    const auto& w = rig.host.writes[0];
    EXPECT_EQ (w.port, lv2::kTimePort);
    EXPECT_EQ (w.protocol, rig.host.urid (LV2_ATOM__eventTransfer));

    const auto* atom = reinterpret_cast<const LV2_Atom*> (w.bytes.data());
    ASSERT_EQ (w.bytes.size(), lv2_atom_total_size (atom));
    ASSERT_EQ (atom->type, rig.host.urid (LV2_ATOM__Object));
    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (atom);
    EXPECT_EQ (object->body.otype, rig.host.urid (LV2_PATCH__Set));
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get (object, rig.host.urid (LV2_PATCH__property), &property, rig.host.urid (LV2_PATCH__value), &value, 0);
    ASSERT_NE (property, nullptr);
    ASSERT_NE (value, nullptr);
    ASSERT_EQ (property->type, rig.host.urid (LV2_ATOM__URID));
    EXPECT_EQ (reinterpret_cast<const LV2_Atom_URID*> (property)->body, rig.host.urid (lv2::kUiScaleKey));
    ASSERT_EQ (value->type, rig.host.urid (LV2_ATOM__Int));
    EXPECT_EQ (reinterpret_cast<const LV2_Atom_Int*> (value)->body, kMaxUiScale);

    rig.report (lv2::kUiScalePort, 2.0f);
    EXPECT_EQ (rig.controls.uiScale(), 2);
    rig.report (lv2::kUiScalePort, 0.0f);
    EXPECT_EQ (rig.controls.uiScale(), kMinUiScale);

    // A host that maps no URIs cannot carry it: the panel still changes size.
    Rig unmapped (true, false);
    EXPECT_FALSE (unmapped.controls.canKeepScale());
    unmapped.controls.setUiScale (3);
    EXPECT_EQ (unmapped.controls.uiScale(), 3);
    EXPECT_TRUE (unmapped.host.writes.empty());
}
