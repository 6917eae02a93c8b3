/*
 * Turns control values into the texts the panel shows: the short readout drawn inside a knob, and
 * the tooltip text, which goes through the same value-to-text rules hosts use. Tooltip knob
 * positions arrive as 0..1 and are mapped onto the parameter's raw range before formatting. SYNC's
 * tooltip also picks a window from the CLOCK position and the tempo and names that window's
 * division.
 */
#include "Readouts.h"

#include "PanelGeometry.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"
#include "rules/Window.h"
#include "rules/ValueTexts.h"

#include <cmath>

namespace quorin
{
namespace
{
juce::String utf8 (const std::string& text)
{
    // The value texts are UTF-8 std::strings, so decoding them as UTF-8 keeps any non-ASCII
    // characters intact.
    return juce::String::fromUTF8 (text.c_str());
}

// A knob's raw value from its 0..1 position (SPEED: semitones).
float rawKnobValue (int knob, float position) noexcept
{
    const auto& spec = kParameters[(size_t) knob];
    // A straight linear map with no clamping. For SPEED's -12..12 range, position 0.75 gives -12 +
    // 0.75 * 24 = 6.
    return spec.minimum + position * (spec.maximum - spec.minimum);
}

// A control's name and its value as hosts show it: "VOLUME +0.0 dB".
juce::String hostReading (const char* name, ParameterIndex index, float raw, const TextContext& context = {})
{
    // Only CLOCK passes a real context; every other control gets the default TextContext.
    return juce::String (name) + " " + utf8 (valueToText (parameterId (index), raw, context));
}

// Whole numbers without a point, others with one decimal: "120", "92.5".
juce::String tempoText (double bpm)
{
    // Rounding to tenths first means 119.96 becomes 120.0 and shows as "120", while 92.54 shows as
    // "92.5".
    const double tenths = std::round (bpm * 10.0) / 10.0;
    return tenths == std::round (tenths) ? juce::String ((long) tenths) : juce::String (tenths, 1);
}

juce::String syncTooltip (const PanelState& live, double tempo)
{
    // With SYNC off, the host's own reading is the whole tooltip.
    const auto reading = hostReading ("SYNC", kSyncIndex, live.sync ? 1.0f : 0.0f);
    if (! live.sync)
        return reading;

    const auto window = chooseWindow (live.knobs[kClockKnob], true, tempo);
    // A negative division means no division was chosen, so the tempo is added to the host reading.
    if (window.division < 0)
        return reading + " at " + tempoText (tempo) + " BPM";

    return "SYNC " + juce::String (kDivLabels[(size_t) window.division]) + " at " + tempoText (tempo) + " BPM";
}
} // namespace

juce::String readoutText (int knob, float value, bool syncOn, int division)
{
    switch (knob)
    {
        case kMixKnob:
            // For example, 0.5 gives "50%".
            return juce::String (std::lround (value * 100.0f)) + "%";

        case kClockKnob:
            // With sync on, the readout is the division label; with sync off, it is the clock
            // rate.
            return syncOn ? juce::String (divisionLabel (value, division)) : juce::String (clockRateText (value));

        case kSpeedKnob:
            return utf8 (signedInteger (semitonesAtKnobPosition (value)));

        case kVolumeKnob:
            // Values below the mute point read "OFF" rather than a dB figure.
            if (value < kMuteBelowVolume)
                return "OFF";
            return utf8 (signedInteger (std::lround (volumeToDecibels (value))));

        default:
            return {};
    }
}

// The values read as the hosts' texts have them, with the control's name.
juce::String tooltipText (int control, const PanelState& live, double tempo)
{
    switch (control)
    {
        case kMixKnob:
            return hostReading ("MIX", kMixIndex, rawKnobValue (kMixKnob, live.knobs[kMixKnob]));

        case kClockKnob:
            return hostReading ("CLOCK", kClockIndex, rawKnobValue (kClockKnob, live.knobs[kClockKnob]), { live.sync, tempo })
                 + " window";

        case kSpeedKnob:
            return hostReading ("SPEED", kSpeedIndex, rawKnobValue (kSpeedKnob, live.knobs[kSpeedKnob]));

        case kVolumeKnob:
            return hostReading ("VOLUME", kVolumeIndex, rawKnobValue (kVolumeKnob, live.knobs[kVolumeKnob]));

        case kRepeatsControl:
            // REPEATS is passed as its count, not as a knob position.
            return hostReading ("REPEATS", kRepeatsIndex, (float) live.repeats);

        case kSyncControl:
            return syncTooltip (live, tempo);

        case kBypassControl:
            return hostReading ("BYPASS", kBypassIndex, live.bypass ? 1.0f : 0.0f);

        default:
            return {};
    }
}
} // namespace quorin
