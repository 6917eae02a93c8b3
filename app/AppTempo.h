#pragma once

#include "CommandLine.h"
#include "JackLink.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

namespace quorin
{
// The tempo SYNC follows in the app: a fixed BPM, or the tempo a JACK
// timebase master publishes (the fixed BPM while none does). It is the
// processor's play head, so SYNC, the division readout and the tail follow it
// as they follow a host's tempo in a plug-in. Read on the audio thread.
class AppTempo : public juce::AudioPlayHead
{
public:
    explicit AppTempo (const JackLink& jackLink) : jack (jackLink) {}

    static constexpr const char* kSourceKey = "tempoSource";
    static constexpr const char* kBpmKey = "tempoBpm";

    void setFixedBpm (double bpm) noexcept { fixedBpm = bpm; }
    double getFixedBpm() const noexcept { return fixedBpm; }
    void setSource (TempoSourceKind kind) noexcept { source = kind; }
    TempoSourceKind getSource() const noexcept { return source; }

    // The MIDI clock's tempo while one comes (nothing when it stops); set by
    // the MIDI control on the message thread.
    void setMidiClockBpm (std::optional<double> bpm) noexcept { midiClockBpm = bpm.value_or (0.0); }

    // The tempo in use now, and where it came from: "JACK transport", "MIDI
    // clock", "fixed", or "fixed, no MIDI clock" while following a clock that
    // does not come.
    struct Reading
    {
        double bpm;
        bool fromJack;
        const char* from;
    };
    Reading current() const noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

    // Reads the remembered setting; returns what was wrong with it, if anything.
    juce::String loadFrom (const juce::PropertySet& settings);
    void storeIn (juce::PropertySet& settings) const;

    static juce::String sourceName (TempoSourceKind);

private:
    const JackLink& jack;
    std::atomic<double> fixedBpm { TempoLimits::kDefaultBpm };
    std::atomic<TempoSourceKind> source { TempoSourceKind::fixed };
    std::atomic<double> midiClockBpm { 0.0 };
};
} // namespace quorin
