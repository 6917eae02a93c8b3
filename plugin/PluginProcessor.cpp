/*
 * Hosts the QUORIN audio processor: it builds one parameter per entry of the shared parameter
 * table, runs the audio block on their raw values, and saves and restores state. Each parameter
 * gets text callbacks that go through the shared value-text rules, with SYNC's state and the last
 * synced tempo as context. processBlock reads all raw values, asks the host for a tempo only while
 * SYNC is on, and publishes the division index the block returns for the editor's poll. State is
 * saved as a blob of raw values plus the UI scale. It is restored through a reader that can fail;
 * restoring sets each parameter, falling back to its default, and then replaces the tree.
 */
#include "PluginProcessor.h"
#include "ProcessorEditor.h"
#include "StateWriter.h"
#include "rules/Controls.h"
#include "state/StateFormat.h"
#include "state/StateReader.h"

#include <functional>

namespace
{
// What hosts show for a value, and read back from typed text, as the value
// texts have it. Text that reads as no value leaves the parameter where it is.
struct ParameterTexts
{
    // The length limit given to toText comes from the host.
    std::function<juce::String (float value, int maximumLength)> toText;
    std::function<float (const juce::String&)> fromText;
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const quorin::ParameterSpec& spec, const ParameterTexts& texts)
{
    const juce::ParameterID id { spec.id };
    const auto& toText = texts.toText;
    const auto& fromText = texts.fromText;

    // integer and toggle return from inside the switch; continuous breaks out and builds the float
    // parameter below.
    switch (spec.kind)
    {
        case quorin::ParameterKind::integer:
            // The int reaches toText as a float, and parsed text is rounded, so "3.6" sets 4.
            return std::make_unique<juce::AudioParameterInt> (id, spec.name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue,
                                                              juce::AudioParameterIntAttributes()
                                                                  .withStringFromValueFunction ([toText] (int v, int n) { return toText ((float) v, n); })
                                                                  .withValueFromStringFunction ([fromText] (const juce::String& t) { return juce::roundToInt (fromText (t)); }));
        case quorin::ParameterKind::toggle:
            // The default counts as on above 0.5, and parsed text above 0.5 turns the switch on.
            return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f,
                                                               juce::AudioParameterBoolAttributes()
                                                                   .withStringFromValueFunction ([toText] (bool v, int n) { return toText (v ? 1.0f : 0.0f, n); })
                                                                   .withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t) > 0.5f; }));
        case quorin::ParameterKind::continuous:
            break;
    }
    // spec.step is the NormalisableRange interval, so values snap to multiples of it from the
    // minimum.
    return std::make_unique<juce::AudioParameterFloat> (id, spec.name, juce::NormalisableRange<float> { spec.minimum, spec.maximum, spec.step },
                                                        spec.defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withStringFromValueFunction (toText)
                                                            .withValueFromStringFunction (fromText));
}
} // namespace

// The parameter layout is built during parameterState's construction; its lambdas capture this and
// use it only later.
QuorinProcessor::QuorinProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, quorin::stateFormat::kRootTag, createParameterLayout())
{
    // Caches one raw pointer per parameter, in ParameterIndex order.
    for (int i = 0; i < quorin::kParameterCount; ++i)
        raw[(size_t) i] = parameterState.getRawParameterValue (quorin::parameterId ((quorin::ParameterIndex) i));
}

QuorinProcessor::~QuorinProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuorinProcessor::createParameterLayout()
{
    // The texts are asked for only once the processor is built.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : quorin::kParameters)
    {
        // The id is copied into a std::string so each lambda owns its own copy.
        const std::string id = spec.id;
        ParameterTexts texts;
        texts.toText = [this, id] (float value, int maximumLength)
        {
            const auto text = juce::String::fromUTF8 (quorin::valueToText (id, value, textContext()).c_str());
            // A limit of 0 or less means the full text is returned; otherwise the text is cut, so
            // "+0.0 dB" with a limit of 4 becomes "+0.0".
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };
        texts.fromText = [this, id] (const juce::String& text)
        {
            const auto value = quorin::textToValue (id, text.toStdString(), textContext());
            // The current raw value is looked up by id on each call.
            return value ? *value : parameterState.getRawParameterValue (id)->load();
        };
        layout.add (makeParameter (spec, texts));
    }
    return layout;
}

quorin::TextContext QuorinProcessor::textContext() const
{
    // SYNC counts as off while its raw pointer is unset. The tempo is the last one processBlock
    // stored.
    return { raw[quorin::kSyncIndex] != nullptr && quorin::switchIsOn (rawValue (quorin::kSyncIndex)), syncTempo.load() };
}

//==============================================================================
const juce::String QuorinProcessor::getName() const { return "QUORIN"; }

double QuorinProcessor::getTailLengthSeconds() const
{
    // The tail length follows the current REPEATS count and SYNC state.
    return quorin::tailSeconds (quorin::repeatCount (rawValue (quorin::kRepeatsIndex)), quorin::switchIsOn (rawValue (quorin::kSyncIndex)));
}

bool QuorinProcessor::acceptsMidi() const  { return false; }
bool QuorinProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuorinProcessor::createEditor() { return new QuorinEditor (*this); }
bool QuorinProcessor::hasEditor() const { return true; }

int QuorinProcessor::getNumPrograms() { return 1; }
int QuorinProcessor::getCurrentProgram() { return 0; }
void QuorinProcessor::setCurrentProgram (int) {}
const juce::String QuorinProcessor::getProgramName (int) { return {}; }
void QuorinProcessor::changeProgramName (int, const juce::String&) {}

bool QuorinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in  = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Input and output must match, and only mono or stereo are accepted.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

//==============================================================================
double QuorinProcessor::currentTempo() const
{
    // If the play head, the position or the bpm is missing, or the bpm is at or below the usable
    // minimum, the fallback tempo is used.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > quorin::kMinUsableBpm)
                    return *bpm;

    return quorin::kFallbackBpm;
}

void QuorinProcessor::prepareToPlay (double sampleRate, int)
{
    // The block is prepared with the current CLOCK and MIX values.
    block.prepare (sampleRate, rawValue (quorin::kClockIndex), rawValue (quorin::kMixIndex));
}

void QuorinProcessor::releaseResources() {}

void QuorinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    using namespace quorin;
    // One snapshot of every raw value per block, so all controls come from the same moment.
    const BlockControls controls { rawValue (kMixIndex), rawValue (kClockIndex), rawValue (kSpeedIndex), rawValue (kVolumeIndex),
                                   rawValue (kRepeatsIndex), rawValue (kSyncIndex), rawValue (kBypassIndex) };
    const bool syncOn = quorin::switchIsOn (controls.sync);
    const double bpm = syncOn ? currentTempo() : quorin::kFallbackBpm;
    // syncTempo changes only while SYNC is on, so the texts keep the last synced tempo while it is
    // off.
    if (syncOn)
        syncTempo.store (bpm);
    // The division index the block returns is published atomically for the editor's timer.
    syncDivisionIndex.store (block.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                                            controls, bpm, getSampleRate()));
}

//==============================================================================
quorin::ParameterValues QuorinProcessor::rawValues() const noexcept
{
    quorin::ParameterValues values {};
    for (int i = 0; i < quorin::kParameterCount; ++i)
        values[(size_t) i] = rawValue ((quorin::ParameterIndex) i);
    return values;
}

void QuorinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The blob holds every raw value, in index order, plus the UI scale.
    destData = quorin::stateBlob (rawValues(), getUiScale());
}

void QuorinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Hosts have no use for the reason: an unreadable blob simply changes nothing.
    restoreState (data, (size_t) juce::jmax (0, sizeInBytes));
}

juce::Result QuorinProcessor::restoreState (const void* data, size_t size)
{
    const auto read = quorin::readStateBlob (data, size);

    // The reader's problem text is passed on for callers that want the reason.
    if (! read)
        return juce::Result::fail (read.problem);

    restoreState (*read.values);
    return juce::Result::ok();
}

void QuorinProcessor::restoreState (const quorin::StateValues& values)
{
    for (size_t i = 0; i < quorin::kParameters.size(); ++i)
    {
        const auto& spec = quorin::kParameters[i];
        auto* parameter = parameterState.getParameter (spec.id);
        // A value missing from the blob falls back to the parameter's default, and convertTo0to1
        // turns it into the normalised value the host is told.
        const auto value = values.parameters[i].value_or (spec.defaultValue);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Nothing from the blob but the values it set goes into the tree, so the
    // next save is clean whatever the blob held.
    parameterState.replaceState (quorin::stateTree (rawValues()));

    // The UI scale changes only when the blob carried one.
    if (values.uiScale)
        setUiScale (*values.uiScale);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plugin wrapper calls this to create each processor instance.
    return new QuorinProcessor();
}
