#include "Readouts.h"

#include "PanelGeometry.h"
#include "rules/Controls.h"
#include "rules/Window.h"
#include "rules/ValueTexts.h"

#include <cmath>

namespace quorin
{
namespace
{
juce::String signedInteger (long n)
{
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

juce::String onOff (bool on)
{
    return on ? "on" : "off";
}

// Whole numbers without a point, others with one decimal: "120", "92.5".
juce::String tempoText (double bpm)
{
    const double tenths = std::round (bpm * 10.0) / 10.0;
    return tenths == std::round (tenths) ? juce::String ((long) tenths) : juce::String (tenths, 1);
}

// One decimal and a sign, with zero counted as positive: "+0.0", "-6.5".
juce::String signedOneDecimal (double x)
{
    const double tenths = std::round (x * 10.0) / 10.0;
    return (tenths >= 0.0 ? "+" : "-") + juce::String (std::abs (tenths), 1);
}

juce::String clockTooltip (const PanelState& live, double tempo)
{
    const float clock = live.knobs[kClockKnob];
    const auto window = quorin::chooseWindow (clock, live.sync, tempo);
    const auto value = live.sync && window.division >= 0 ? juce::String (kDivLabels[(size_t) window.division])
                                                         : readoutText (kClockKnob, clock, false, -1);
    return "CLOCK " + value + " " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + " "
           + juce::String (window.seconds, 2) + " s window";
}

juce::String syncTooltip (const PanelState& live, double tempo)
{
    if (! live.sync)
        return "SYNC off";

    const auto window = quorin::chooseWindow (live.knobs[kClockKnob], true, tempo);
    if (window.division < 0)
        return "SYNC on at " + tempoText (tempo) + " BPM";

    return "SYNC " + juce::String (kDivLabels[(size_t) window.division]) + " at " + tempoText (tempo) + " BPM";
}
} // namespace

juce::String readoutText (int knob, float value, bool syncOn, int division)
{
    switch (knob)
    {
        case kMixKnob:
            return juce::String (std::lround (value * 100.0f)) + "%";

        case kClockKnob:
            return syncOn ? juce::String (divisionLabel (value, division)) : juce::String (clockRateText (value));

        case kSpeedKnob:
            return signedInteger (semitonesAtKnobPosition (value));

        case kVolumeKnob:
            if (value < quorin::kMuteBelowVolume)
                return "OFF";
            return signedInteger (std::lround (quorin::volumeToDecibels (value)));

        default:
            return {};
    }
}

juce::String tooltipText (int control, const PanelState& live, double tempo)
{
    switch (control)
    {
        case kMixKnob:
            return "MIX " + juce::String (live.knobs[kMixKnob] * 100.0, 1) + " %";

        case kClockKnob:
            return clockTooltip (live, tempo);

        case kSpeedKnob:
            return "SPEED " + readoutText (kSpeedKnob, live.knobs[kSpeedKnob], false, -1) + " st";

        case kVolumeKnob:
        {
            const float volume = live.knobs[kVolumeKnob];
            if (volume < quorin::kMuteBelowVolume)
                return "VOLUME -inf dB";
            return "VOLUME " + signedOneDecimal (quorin::volumeToDecibels (volume)) + " dB";
        }

        case kRepeatsControl:
            return "REPEATS " + juce::String (live.repeats);

        case kSyncControl:
            return syncTooltip (live, tempo);

        case kBypassControl:
            return "BYPASS " + onOff (live.bypass);

        default:
            return {};
    }
}
} // namespace quorin
