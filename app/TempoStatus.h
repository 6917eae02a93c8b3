#pragma once

#include "AppTempo.h"
#include "Reporter.h"

#include <juce_events/juce_events.h>

#include <functional>

class QuorinProcessor;

namespace quorin
{
// Headless, a status line whenever the tempo SYNC follows or the division it
// picks changes: "tempo 90 BPM (JACK transport), SYNC division 1/8".
class TempoStatus : private juce::Timer
{
public:
    TempoStatus (const AppTempo&, std::function<QuorinProcessor*()> currentProcessor, const Reporter&);

    static constexpr int kPollMs = 250;

private:
    void timerCallback() override;

    const AppTempo& tempo;
    std::function<QuorinProcessor*()> processor;
    const Reporter& reporter;
    juce::String lastLine;
};
} // namespace quorin
