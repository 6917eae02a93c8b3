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

    using Ring = float[Slots::kBufferSlots];
    Ring& ring() const { return engine.recorder.ring; }

    double writePos() const { return engine.recorder.writePos; }
    void setWritePos (double position) const
    {
        engine.recorder.moveTo (position);
        engine.forgetComingCall();
    }

    double gain (int tap) const { return engine.taps.gain[tap]; }
    void setGain (int tap, double value) const
    {
        engine.taps.gain[tap] = value;
        engine.taps.settledActiveTaps = Taps::kGainsMoving;
    }
    double tapLowPassState (int tap) const { return engine.taps.lowPassState[tap]; }

    std::uint32_t generator() const { return engine.output.generator; }
    double drift() const { return engine.output.drift; }
    double toneState() const { return engine.output.toneState; }
    double lastSectionState() const { return engine.lowPass.sections[3].s2; }
    double sampleRate() const { return engine.sampleRate; }

    ReverseEngine& engine;
};

} // namespace quorin
