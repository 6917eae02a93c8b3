// quorin_render: runs a WAV file through the QUORIN processor linked directly,
// the reference the hosted plug-ins and the JACK recordings are compared with.
//
//   quorin_render IN.wav OUT.wav [--blocks 64[,7,...]] [--state BLOB] [--set ID=VALUE]... [--pre-roll N]
//
// --blocks    block sizes, used in turn (default 512)
// --state     a state blob (a state file), or its XML, restored before playback starts
// --set       a parameter in its own units (mix=0.3, speed=-5, repeats=4, sync=1)
// --bpm       the tempo a host's transport reports (default: no transport, as in the app)
// --pre-roll  N samples of silence processed before the input and dropped, as when
//             a host started playback N samples before the signal arrived
// --state-after-prepare
//             restore the state after prepareToPlay instead of before, as JUCE's LV2
//             wrapper does: it prepares the processor when the host instantiates it
//
// Otherwise parameters and state are applied before prepareToPlay, as a host restores a session.

#include "AudioFiles.h"
#include "PluginProcessor.h"
#include "ProcessorRun.h"
#include "TestPlayHead.h"

#include <iostream>

namespace
{
struct Options
{
    juce::File input, output, state;
    std::vector<int> blockSizes { 512 };
    std::vector<std::pair<juce::String, float>> settings;
    int preRoll = 0;
    double bpm = 0.0;
    bool stateAfterPrepare = false;
};

int usage (const juce::String& problem)
{
    std::cerr << "quorin_render: " << problem << "\n"
              << "usage: quorin_render IN.wav OUT.wav [--blocks N[,N...]] [--state BLOB] [--set ID=VALUE]... [--bpm BPM] [--pre-roll N] [--state-after-prepare]\n";
    return 2;
}

std::optional<Options> parse (const juce::StringArray& args, juce::String& problem)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        if (arg == "--state-after-prepare")
        {
            options.stateAfterPrepare = true;
            continue;
        }

        if (arg.startsWith ("--") && ! hasValue)
        {
            problem = arg + " needs a value";
            return std::nullopt;
        }

        if (arg == "--blocks")
        {
            options.blockSizes = quorin::parseBlockSizes (args[++i]);
            if (options.blockSizes.empty()) { problem = "bad block sizes " + args[i]; return std::nullopt; }
        }
        else if (arg == "--state")
        {
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else if (arg == "--set")
        {
            const auto setting = args[++i];
            if (! setting.containsChar ('=')) { problem = "expected ID=VALUE, got " + setting; return std::nullopt; }
            options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                           setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else if (arg == "--bpm")
        {
            options.bpm = args[++i].getDoubleValue();
            if (options.bpm <= 0.0) { problem = "the tempo must be positive"; return std::nullopt; }
        }
        else if (arg == "--pre-roll")
        {
            options.preRoll = args[++i].getIntValue();
            if (options.preRoll < 0) { problem = "negative pre-roll"; return std::nullopt; }
        }
        else if (arg.startsWith ("--"))
        {
            problem = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (positional.size() != 2)
    {
        problem = "expected an input and an output file";
        return std::nullopt;
    }
    options.input  = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

bool applySettings (QuorinProcessor& processor, const Options& options, juce::String& problem)
{
    if (options.state != juce::File())
    {
        juce::MemoryBlock blob;
        if (! options.state.loadFileAsData (blob))
        {
            problem = "cannot read state " + options.state.getFullPathName();
            return false;
        }
        if (const auto xml = juce::parseXML (blob.toString()))
        {
            blob.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        }
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        if (parameter == nullptr)
        {
            problem = "no parameter " + id;
            return false;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return true;
}

// Processes the buffer in place, after preRoll samples of silence.
void render (QuorinProcessor& processor, juce::AudioBuffer<float>& audio, const Options& options)
{
    juce::AudioBuffer<float> silence (audio.getNumChannels(), options.preRoll);
    silence.clear();
    quorin::processInBlocks (processor, silence, options.blockSizes);
    quorin::processInBlocks (processor, audio, options.blockSizes);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String problem;
    const auto options = parse (juce::StringArray (argv + 1, argc - 1), problem);
    if (! options)
        return usage (problem);

    auto input = quorin::readWav (options->input);
    if (! input)
        return usage ("cannot read " + options->input.getFullPathName() + " as WAV");

    const int channels = input->samples.getNumChannels();
    if (channels > 2)
        return usage ("the processor takes mono or stereo, not " + juce::String (channels) + " channels");

    QuorinProcessor processor;
    if (! options->stateAfterPrepare && ! applySettings (processor, *options, problem))
        return usage (problem);

    const int largestBlock = *std::max_element (options->blockSizes.begin(), options->blockSizes.end());
    quorin::TestPlayHead transport;
    transport.bpm = options->bpm;
    if (options->bpm > 0.0)
        processor.setPlayHead (&transport);

    const auto channelSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (layout))
        return usage ("the processor refused a " + channelSet.getDescription() + " layout");
    processor.setRateAndBufferSizeDetails (input->sampleRate, largestBlock);
    processor.prepareToPlay (input->sampleRate, largestBlock);
    if (options->stateAfterPrepare && ! applySettings (processor, *options, problem))
        return usage (problem);
    render (processor, input->samples, *options);
    processor.releaseResources();

    if (! quorin::writeWav (options->output, input->samples, input->sampleRate))
    {
        std::cerr << "quorin_render: cannot write " << options->output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
