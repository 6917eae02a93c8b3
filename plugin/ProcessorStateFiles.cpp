// The state files of a processor: kept apart from the reading and writing in
// StateFiles.cpp, which the LV2 UI compiles without any processor.
#include "StateFiles.h"

#include "PluginProcessor.h"
#include "state/StateReader.h"

namespace quorin
{
juce::Result loadStateFile (QuorinProcessor& processor, const juce::File& file)
{
    StateValues values;
    const auto read = readStateFile (file, values);
    if (read.wasOk())
        processor.restoreState (values);
    return read;
}

juce::Result saveStateFile (QuorinProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return writeStateFile (file, blob);
}
} // namespace quorin
