/*
 * Resolves the tempo the processor's play head reports from the chosen source, and reads and
 * writes that choice and the fixed BPM in a property set. current() is the one place where the
 * source is resolved. getPosition() only forwards its BPM, and loadFrom and storeIn convert
 * between the atomic fields and the setting names defined below. The source, the fixed BPM and the
 * MIDI clock tempo are atomics, so the audio thread can read what the message thread sets.
 */
#include "AppTempo.h"

namespace quorin
{
namespace
{
// Setting values shared by sourceName and loadFrom, so a stored name always reads back as the same
// source.
constexpr const char* kFixedName = "fixed";
constexpr const char* kJackName = "jack";
constexpr const char* kMidiName = "midi";
} // namespace

AppTempo::Reading AppTempo::current() const noexcept
{
    // Loaded once, so both checks below test the same kind even if setSource runs meanwhile.
    const auto kind = source.load();
    // A JACK tempo is used only when one is published and accepted; otherwise control falls to the
    // last return and the reading is labelled plain "fixed", with fromJack false.
    if (kind == TempoSourceKind::jackTransport)
        if (const auto published = jack.transportBpm(); published && TempoLimits::accepts (*published))
            return { *published, true, "JACK transport" };

    if (kind == TempoSourceKind::midiClock)
    {
        // setMidiClockBpm stores 0.0 when the clock stops, and any value accepts refuses gives the
        // fixed BPM with a label saying the clock is missing.
        if (const double clock = midiClockBpm.load(); TempoLimits::accepts (clock))
            return { clock, false, "MIDI clock" };
        return { fixedBpm.load(), false, "fixed, no MIDI clock" };
    }

    return { fixedBpm.load(), false, "fixed" };
}

juce::Optional<juce::AudioPlayHead::PositionInfo> AppTempo::getPosition() const
{
    PositionInfo info;
    // Only the tempo is filled in; every other position field stays unset.
    info.setBpm (current().bpm);
    return info;
}

juce::String AppTempo::sourceName (TempoSourceKind kind)
{
    switch (kind)
    {
        case TempoSourceKind::jackTransport: return kJackName;
        case TempoSourceKind::midiClock: return kMidiName;
        case TempoSourceKind::fixed: break;
    }
    return kFixedName;
}

juce::String AppTempo::loadFrom (const juce::PropertySet& settings)
{
    juce::StringArray problems;

    // A missing key leaves the current value, so an empty property set changes nothing and returns
    // an empty string.
    if (settings.containsKey (kSourceKey))
    {
        const auto name = settings.getValue (kSourceKey);
        // An unknown name is reported and leaves source as it was.
        if (name == kJackName)
            source = TempoSourceKind::jackTransport;
        else if (name == kMidiName)
            source = TempoSourceKind::midiClock;
        else if (name == kFixedName)
            source = TempoSourceKind::fixed;
        else
            problems.add ("tempoSource '" + name + "' is not fixed, jack or midi; using fixed");
    }

    if (settings.containsKey (kBpmKey))
    {
        const auto text = settings.getValue (kBpmKey).trim();
        // parse trims and range-checks the text; on refusal fixedBpm keeps its value, which the
        // message quotes.
        if (const auto bpm = TempoLimits::parse (text))
            fixedBpm = *bpm;
        else
            problems.add ("tempoBpm '" + text + "' is not a tempo from 1 to 999 BPM; using "
                          + juce::String (fixedBpm.load()));
    }

    // Problems are joined with "; ", giving an empty string when every key was good.
    return problems.joinIntoString ("; ");
}

void AppTempo::storeIn (juce::PropertySet& settings) const
{
    settings.setValue (kSourceKey, sourceName (source));
    settings.setValue (kBpmKey, fixedBpm.load());
}
} // namespace quorin
