#pragma once

#include "engine/ReverseEngine.h"

#include <cstdint>

namespace quorin
{

// The engine's inner state, for tests that set up or check what no output
// shows directly: the ring, the write position, the tap gains and the
// states that prepare never clears.
struct ReverseEngineProbe
{
    explicit ReverseEngineProbe (ReverseEngine& e) : engine (e) {}

    Recorder::Ring& ring() const { return engine.channel.ring; }

    double writePos() const { return engine.common.recorder.writePos; }
    void setWritePos (double position) const
    {
        engine.common.recorder.moveTo (position);
        engine.common.forgetComingCall();
    }

    double gain (int tap) const { return engine.common.taps.gain[tap]; }
    void setGain (int tap, double value) const
    {
        engine.common.taps.gain[tap] = value;
        engine.common.taps.settledActiveTaps = Taps::kGainsMoving;
    }
    double tapLowPassState (int tap) const { return engine.channel.taps[(size_t) tap]; }

    std::uint32_t generator() const { return engine.common.output.generator; }
    double drift() const { return engine.common.output.drift; }
    double toneState() const { return engine.channel.output.tone; }
    double lastSectionState() const { return engine.channel.lowPass[3].s2; }
    double sampleRate() const { return engine.common.sampleRate; }

    ReverseEngine& engine;
};

} // namespace quorin
