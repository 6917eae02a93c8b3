#include "PluginProcessor.h"
#include "Editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kStateType   = "PARAMS";
constexpr const char* kParamType   = "PARAM";
constexpr const char* kUiScaleAttr = "ui_scale";
constexpr const char* kIdProperty    = "id";
constexpr const char* kValueProperty = "value";

constexpr double kWindowTimeConstant = 1.05;
constexpr double kSpeedTimeConstant  = 0.13;
constexpr double kFastTimeConstant   = 0.015;   // mix and gain
constexpr double kHalfPi = 1.5707963267948966;

// The tail holds the input window plus the repeats, at the longest window
// the controls reach (just above the free range, or the synced maximum).
constexpr double kFreeTailWindow = 2.4;

// One-pole coefficient for a time constant in seconds.
double smoothingCoefficient (double timeConstant, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (timeConstant * sampleRate));
}

void glide (double& value, double target, double coefficient) noexcept
{
    value += (target - value) * coefficient;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const quorin::ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id };

    switch (spec.kind)
    {
        case quorin::ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt> (id, spec.name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue);
        case quorin::ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);
        case quorin::ParameterKind::continuous:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat> (id, spec.name, juce::NormalisableRange<float> { spec.minimum, spec.maximum, spec.step },
                                                        spec.defaultValue);
}
} // namespace

const juce::StringArray QuorinProcessor::kDivLabels { "1/2", "1/4.", "1/4", "1/8.", "1/8", "1/16.", "1/16", "1/32.", "1/32" };
const std::array<double, QuorinProcessor::kNumDivisions> QuorinProcessor::kDivBeats { 2.0, 1.5, 1.0, 0.75, 0.5, 0.375, 0.25, 0.1875, 0.125 };

QuorinProcessor::QuorinProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, kStateType, createParameterLayout())
{
    mixValue     = parameterState.getRawParameterValue (kMixId);
    clockValue   = parameterState.getRawParameterValue (kClockId);
    speedValue   = parameterState.getRawParameterValue (kSpeedId);
    volumeValue  = parameterState.getRawParameterValue (kVolumeId);
    repeatsValue = parameterState.getRawParameterValue (kRepeatsId);
    syncValue    = parameterState.getRawParameterValue (kSyncId);
    bypassValue  = parameterState.getRawParameterValue (kBypassId);
}

QuorinProcessor::~QuorinProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuorinProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : quorin::kParameters)
        layout.add (makeParameter (spec));
    return layout;
}

//==============================================================================
const juce::String QuorinProcessor::getName() const { return "QUORIN"; }

double QuorinProcessor::getTailLengthSeconds() const
{
    const auto repeats = (int) repeatsValue->load();
    const double windowBound = switchIsOn (syncValue->load()) ? kMaxSyncedSeconds : kFreeTailWindow;
    return (repeats + 2) * windowBound;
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
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

//==============================================================================
QuorinProcessor::WindowChoice QuorinProcessor::chooseWindow (float clock, bool syncOn, double bpm)
{
    const double freeSeconds = quorin::ReverseEngine::bufferSeconds (clock);

    if (! syncOn)
        return { freeSeconds, -1 };

    std::array<int, kNumDivisions> admissible {};
    std::array<double, kNumDivisions> lengths {};
    int numAdmissible = 0;

    for (int i = 0; i < kNumDivisions; ++i)
    {
        lengths[(size_t) i] = kDivBeats[(size_t) i] * 60.0 / bpm;

        if (lengths[(size_t) i] >= kMinSyncedSeconds && lengths[(size_t) i] <= kMaxSyncedSeconds)
            admissible[(size_t) numAdmissible++] = i;
    }

    if (numAdmissible == 0)
        return { freeSeconds, -1 };

    const auto k = juce::jlimit (0L, (long) numAdmissible - 1, std::lround ((numAdmissible - 1) * (double) clock));
    const int division = admissible[(size_t) k];
    return { juce::jlimit (kMinSyncedSeconds, kMaxSyncedSeconds, lengths[(size_t) division]), division };
}

double QuorinProcessor::volumeToDecibels (float volume)
{
    return 46.0 * (double) volume - 40.0;
}

double QuorinProcessor::volumeToGain (float volume)
{
    if (volume < kMuteBelowVolume)
        return 0.0;

    return std::pow (10.0, volumeToDecibels (volume) / 20.0);
}

double QuorinProcessor::currentTempo() const
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > 1.0)
                    return *bpm;

    return kFallbackBpm;
}

void QuorinProcessor::prepareToPlay (double sampleRate, int)
{
    for (auto& engine : engines)
        engine.prepare (sampleRate);

    smoothedLogSeconds = std::log (quorin::ReverseEngine::bufferSeconds (clockValue->load()));
    smoothedMix = mixValue->load();
}

void QuorinProcessor::releaseResources() {}

void QuorinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples  = buffer.getNumSamples();

    const float bypass  = bypassValue->load();
    const float clock   = clockValue->load();
    const float mix     = mixValue->load();
    const float repeats = repeatsValue->load();
    const float sync    = syncValue->load();

    const bool syncOn = switchIsOn (sync);
    const double tempo = syncOn ? currentTempo() : kFallbackBpm;
    const auto window = chooseWindow (clock, syncOn, tempo);
    syncDivisionIndex.store (window.division);
    if (syncOn)
        syncTempo.store (tempo);

    const double logTarget   = std::log (window.seconds);
    const double speedTarget = std::pow (2.0, (double) speedValue->load() / 12.0);
    const double gainTarget  = volumeToGain (volumeValue->load());
    const double mixTarget   = mix;

    const double fs = getSampleRate();
    const double cWindow = smoothingCoefficient (kWindowTimeConstant, fs);
    const double cFast   = smoothingCoefficient (kFastTimeConstant, fs);
    const double cSpeed  = smoothingCoefficient (kSpeedTimeConstant, fs);

    if (switchIsOn (bypass))
    {
        smoothedGain = gainTarget;
        return;
    }

    if (numSamples == 0)
        return;

    const int engineChannels = juce::jmin (numChannels, (int) engines.size());
    const int repeatCount = (int) repeats;

    std::array<float*, 2> channelData {};
    for (int ch = 0; ch < engineChannels; ++ch)
        channelData[(size_t) ch] = buffer.getWritePointer (ch);

    for (int s = 0; s < numSamples; ++s)
    {
        glide (smoothedLogSeconds, logTarget, cWindow);
        glide (smoothedSpeedRatio, speedTarget, cSpeed);
        glide (smoothedMix, mixTarget, cFast);
        glide (smoothedGain, gainTarget, cFast);

        // Once a smoother has settled its value stops changing, and so do the
        // window and the blend weights: they are recomputed only on a change.
        if (smoothedLogSeconds != derivedControls.logSeconds)
        {
            derivedControls.logSeconds = smoothedLogSeconds;
            derivedControls.windowSeconds = std::exp (smoothedLogSeconds);
        }
        if (smoothedMix != derivedControls.mix)
        {
            derivedControls.mix = smoothedMix;
            derivedControls.wet = std::sin (kHalfPi * smoothedMix);
            derivedControls.dry = std::cos (kHalfPi * smoothedMix);
        }
        const double windowSeconds = derivedControls.windowSeconds;
        const double wetWeight = derivedControls.wet;
        const double dryWeight = derivedControls.dry;

        for (int ch = 0; ch < engineChannels; ++ch)
        {
            float& sample = channelData[(size_t) ch][s];
            const float dry = sample;
            const float wet = engines[(size_t) ch].process (dry, windowSeconds, smoothedSpeedRatio, repeatCount);
            sample = (float) (((double) wet * wetWeight + (double) dry * dryWeight) * smoothedGain);
        }
    }
}

//==============================================================================
void QuorinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameterState.copyState();
    const auto xml = state.createXml();

    if (xml == nullptr)
        return;

    xml->setAttribute (kUiScaleAttr, getUiScale());
    copyXmlToBinary (*xml, destData);
}

void QuorinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Hosts have no use for the reason: an unreadable blob simply changes nothing.
    restoreState (data, (size_t) juce::jmax (0, sizeInBytes));
}

juce::Result QuorinProcessor::restoreState (const void* data, size_t size)
{
    const auto read = quorin::readStateBlob (data, size);

    if (! read)
        return juce::Result::fail (read.problem);

    applyState (*read.values);
    return juce::Result::ok();
}

void QuorinProcessor::applyState (const quorin::StateValues& values)
{
    for (size_t i = 0; i < quorin::kParameters.size(); ++i)
    {
        const auto& spec = quorin::kParameters[i];
        auto* parameter = parameterState.getParameter (spec.id);
        const auto value = values.parameters[i].value_or (spec.defaultValue);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Nothing from the blob but the values it set goes into the tree, so the
    // next save is clean whatever the blob held.
    parameterState.replaceState (liveStateTree());

    if (values.uiScale)
        setUiScale (*values.uiScale);
}

juce::ValueTree QuorinProcessor::liveStateTree() const
{
    // The parameter store keeps its entries ordered by ID; so does this tree,
    // and a save after a load is byte for byte what the store itself writes.
    auto specs = quorin::kParameters;
    std::sort (specs.begin(), specs.end(), [] (const auto& a, const auto& b) { return std::strcmp (a.id, b.id) < 0; });

    juce::ValueTree tree (kStateType);

    for (const auto& spec : specs)
    {
        juce::ValueTree child (kParamType);
        child.setProperty (kIdProperty, spec.id, nullptr);
        child.setProperty (kValueProperty, (double) parameterState.getRawParameterValue (spec.id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorinProcessor();
}
