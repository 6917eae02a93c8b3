#include "AppTempo.h"

namespace quorin
{
namespace
{
constexpr const char* kFixedName = "fixed";
constexpr const char* kJackName = "jack";
} // namespace

AppTempo::Reading AppTempo::current() const noexcept
{
    if (source.load() == TempoSourceKind::jackTransport)
        if (const auto published = jack.transportBpm(); published && TempoLimits::accepts (*published))
            return { *published, true };

    return { fixedBpm.load(), false };
}

juce::Optional<juce::AudioPlayHead::PositionInfo> AppTempo::getPosition() const
{
    PositionInfo info;
    info.setBpm (current().bpm);
    return info;
}

juce::String AppTempo::sourceName (TempoSourceKind kind)
{
    return kind == TempoSourceKind::jackTransport ? kJackName : kFixedName;
}

juce::String AppTempo::loadFrom (const juce::PropertySet& settings)
{
    juce::StringArray problems;

    if (settings.containsKey (kSourceKey))
    {
        const auto name = settings.getValue (kSourceKey);
        if (name == kJackName)
            source = TempoSourceKind::jackTransport;
        else if (name == kFixedName)
            source = TempoSourceKind::fixed;
        else
            problems.add ("tempoSource '" + name + "' is neither fixed nor jack; using fixed");
    }

    if (settings.containsKey (kBpmKey))
    {
        const auto text = settings.getValue (kBpmKey).trim();
        if (const auto bpm = TempoLimits::parse (text))
            fixedBpm = *bpm;
        else
            problems.add ("tempoBpm '" + text + "' is not a tempo from 1 to 999 BPM; using "
                          + juce::String (fixedBpm.load()));
    }

    return problems.joinIntoString ("; ");
}

void AppTempo::storeIn (juce::PropertySet& settings) const
{
    settings.setValue (kSourceKey, sourceName (source));
    settings.setValue (kBpmKey, fixedBpm.load());
}
} // namespace quorin
