// quorin_jack_compare: lines a recording of QUORIN running live (on JACK, in the
// app or in an LV2 host) up with the processor linked directly, and reports how
// close they are.
//
//   quorin_jack_compare SIGNAL.wav RECORDING.wav STATE-BLOB [--tolerance T]
//
// Before the signal arrives the processor's input is silence, so its output is
// the engine's noise floor, which depends only on how many samples it has run
// since prepareToPlay. Matching the recording's first samples against the
// processor's output for silence gives that count at the recording's start; the
// first sample where the recording leaves the silent output is where the signal
// came in. The offline run then starts with that much silence before the signal
// and must give the recording from there on.
//
// Prints the alignment and the largest difference; exits 1 when the recording
// does not line up or differs by more than the tolerance (default 0: exact).

#include "AudioFiles.h"
#include "PluginProcessor.h"

#include <iostream>

namespace
{
constexpr double kLongestStartSeconds = 30.0;   // app start to recording start, at most
constexpr int kPrefixToMatch = 64;

struct Alignment
{
    int recordingStartsAt = 0;   // engine samples before the recording's first sample
    int signalEntersAt = 0;      // recording index of the signal's first sample
};

juce::AudioBuffer<float> runProcessor (const juce::MemoryBlock& state, double sampleRate, int preRoll,
                                       const juce::AudioBuffer<float>& signal)
{
    QuorinProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    constexpr int kBlock = 512;
    processor.setRateAndBufferSizeDetails (sampleRate, kBlock);
    processor.prepareToPlay (sampleRate, kBlock);

    juce::AudioBuffer<float> output (2, preRoll + signal.getNumSamples());
    output.clear();
    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, preRoll, signal, juce::jmin (ch, signal.getNumChannels() - 1), 0, signal.getNumSamples());

    juce::MidiBuffer midi;
    quorintools::forEachBlock (output.getNumSamples(), { kBlock }, [&] (int start, int length)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (block, midi);
    });
    return output;
}

bool samplesMatch (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart,
                   int length, float tolerance)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            if (std::abs (a.getSample (ch, aStart + i) - b.getSample (ch, bStart + i)) > tolerance)
                return false;
    return true;
}

bool isSilent (const juce::AudioBuffer<float>& audio, int length)
{
    return audio.getMagnitude (0, juce::jmin (length, audio.getNumSamples())) == 0.0f;
}

std::optional<Alignment> align (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& silentRun,
                                float tolerance, juce::String& problem)
{
    Alignment alignment;
    const int searchable = silentRun.getNumSamples() - recording.getNumSamples();

    // A silent output (MIX 0 has no noise floor) lines up anywhere.
    if (! isSilent (silentRun, silentRun.getNumSamples()))
    {
        int start = 0;
        while (start < searchable && ! samplesMatch (silentRun, start, recording, 0, kPrefixToMatch, tolerance))
            ++start;
        if (start >= searchable)
        {
            problem = "the recording's first samples are nowhere in the processor's output for silence";
            return std::nullopt;
        }
        alignment.recordingStartsAt = start;
    }

    int enters = 0;
    while (enters < recording.getNumSamples()
           && samplesMatch (silentRun, alignment.recordingStartsAt + enters, recording, enters, 1, tolerance))
        ++enters;
    if (enters >= recording.getNumSamples())
    {
        problem = "the signal never reached the recording";
        return std::nullopt;
    }
    alignment.signalEntersAt = enters;
    return alignment;
}

int usage (const juce::String& problem)
{
    std::cerr << "quorin_jack_compare: " << problem << "\n"
              << "usage: quorin_jack_compare SIGNAL.wav RECORDING.wav STATE-BLOB [--tolerance T]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() != 3 && ! (args.size() == 5 && args[3] == "--tolerance"))
        return usage ("wrong arguments");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto signal = quorintools::readWav (cwd.getChildFile (args[0]));
    const auto recording = quorintools::readWav (cwd.getChildFile (args[1]));
    juce::MemoryBlock state;
    if (! signal || ! recording || recording->samples.getNumChannels() != 2 || ! cwd.getChildFile (args[2]).loadFileAsData (state))
        return usage ("cannot read the signal, the stereo recording or the state");
    if (signal->sampleRate != recording->sampleRate)
        return usage ("the signal and the recording have different sample rates");

    const float tolerance = args.size() == 5 ? args[4].getFloatValue() : 0.0f;
    const double rate = recording->sampleRate;
    const juce::AudioBuffer<float> nothing (2, 0);
    const int silentLength = (int) (kLongestStartSeconds * rate) + recording->samples.getNumSamples();
    juce::AudioBuffer<float> silence (2, silentLength);
    silence.clear();
    const auto silentRun = runProcessor (state, rate, 0, silence);

    juce::String problem;
    const auto alignment = align (recording->samples, silentRun, tolerance, problem);
    if (! alignment)
    {
        std::cout << "FAIL: " << problem << std::endl;
        return 1;
    }

    const int preRoll = alignment->recordingStartsAt + alignment->signalEntersAt;
    const auto offline = runProcessor (state, rate, preRoll, signal->samples);
    const int overlap = juce::jmin (signal->samples.getNumSamples(), recording->samples.getNumSamples() - alignment->signalEntersAt);

    double largest = 0.0, largestDry = 0.0;
    const auto volume = [&]
    {
        QuorinProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        return std::pair { processor.parameterState.getRawParameterValue ("volume")->load(),
                           processor.parameterState.getRawParameterValue ("mix")->load() };
    }();
    const double gain = QuorinProcessor::volumeToGain (volume.first);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < overlap; ++i)
        {
            const float recorded = recording->samples.getSample (ch, alignment->signalEntersAt + i);
            largest = std::max (largest, (double) std::abs (recorded - offline.getSample (ch, preRoll + i)));
            const float dry = signal->samples.getSample (juce::jmin (ch, signal->samples.getNumChannels() - 1), i);
            largestDry = std::max (largestDry, std::abs ((double) recorded - (double) dry * gain));
        }

    std::cout << "alignment: the engine had run " << alignment->recordingStartsAt << " samples when the recording began; "
              << "the signal entered at recording sample " << alignment->signalEntersAt << ", so the offline run starts with "
              << preRoll << " samples (" << juce::String (preRoll / rate, 3) << " s) of silence\n"
              << "compared " << overlap << " samples per channel: largest difference to the processor linked directly "
              << juce::String (largest, 9) << "\n";
    if (volume.second == 0.0f)
        std::cout << "MIX 0: largest difference to the input times the gain (" << juce::String (gain, 6) << ") "
                  << juce::String (largestDry, 9) << "\n";

    if (largest > tolerance || (volume.second == 0.0f && largestDry > tolerance + 1.0e-6))
    {
        std::cout << "FAIL: the recording differs by more than " << tolerance << std::endl;
        return 1;
    }
    return 0;
}
