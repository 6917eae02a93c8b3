#include "Readouts.h"

#include "PanelGeometry.h"
#include "PluginProcessor.h"
#include "engine/ReverseEngine.h"

#include <cmath>

namespace quorin
{
namespace
{
// A clock rate from here up is shown in whole kHz, below with one decimal.
constexpr double kWholeKiloHertzFrom = 9950.0;

juce::String signedInteger (long n)
{
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

juce::String divisionLabel (float clock, int division)
{
    const auto& labels = QuorinProcessor::kDivLabels;
    const int d = division >= 0 ? division : (int) std::lround (8.0 * (double) clock);
    return labels[juce::jlimit (0, labels.size() - 1, d)];
}

juce::String clockRateText (float clock)
{
    const double rate = (double) ReverseEngine::kWindowSlots / ReverseEngine::bufferSeconds (clock);

    if (rate >= kWholeKiloHertzFrom)
        return juce::String (std::lround (rate / 1000.0)) + "K";

    return juce::String (rate / 1000.0, 1) + "K";
}
} // namespace

juce::String readoutText (int knob, float value, bool syncOn, int division)
{
    switch (knob)
    {
        case kMixKnob:
            return juce::String (std::lround (value * 100.0f)) + "%";

        case kClockKnob:
            return syncOn ? divisionLabel (value, division) : clockRateText (value);

        case kSpeedKnob:
            return signedInteger (std::lround (value * 24.0f) - 12);

        case kVolumeKnob:
            if (value < QuorinProcessor::kMuteBelowVolume)
                return "OFF";
            return signedInteger (std::lround (QuorinProcessor::volumeToDecibels (value)));

        default:
            return {};
    }
}
} // namespace quorin
