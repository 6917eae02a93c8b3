/*
 * Every kPollMs (250 ms), builds a line from the tempo reading and the processor's SYNC division.
 * It reports the line only when it differs from the last one.
 */
#include "TempoStatus.h"

#include "PluginProcessor.h"

namespace quorin
{
TempoStatus::TempoStatus (const AppTempo& tempoToWatch, std::function<QuorinProcessor*()> currentProcessor,
                          const Reporter& reporterToUse)
    : tempo (tempoToWatch), processor (std::move (currentProcessor)), reporter (reporterToUse)
{
    startTimer (kPollMs);
}

void TempoStatus::timerCallback()
{
    const auto reading = tempo.current();
    auto line = "tempo " + juce::String (reading.bpm, 2) + " BPM (" + reading.from + ")";

    if (auto* p = processor())
    {
        const auto division = p->syncDivisionIndex.load();
        // A negative division index means SYNC is off; any other value indexes kDivLabels.
        line << ", SYNC " << (division >= 0 ? juce::String ("division ") + quorin::kDivLabels[(size_t) division] : juce::String ("off"));
    }

    if (line != lastLine)
        reporter.status (line);
    lastLine = line;
}
} // namespace quorin
