#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace quorin
{
// A play head that reports what it is told: no position at all, a position
// without a tempo, or a position with a given tempo (a host's transport). The
// offline run plays a fixed tempo through it; the tests play hosts with it.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }
};
} // namespace quorin
