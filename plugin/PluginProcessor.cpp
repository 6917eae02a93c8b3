#include "PluginProcessor.h"
#include "Editor.h"
#include "StateBlob.h"

#include <cmath>

namespace
{
constexpr const char* kStateType   = "PARAMS";
constexpr const char* kParamType   = "PARAM";
constexpr const char* kUiScaleAttr = "ui_scale";
constexpr int kMinUiScale = 1;
constexpr int kMaxUiScale = 4;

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

juce::NormalisableRange<float> unitRange()
{
    return { 0.0f, 1.0f, 0.001f, 1.0f, false };
}

// A "value" that reads as NaN or infinity would pass the parameter's range
// limiting unchanged and poison the smoothers; such a value counts as unusable.
void replaceNonFiniteValues (juce::ValueTree& tree)
{
    static const juce::Identifier valueId ("value");

    for (auto child : tree)
        if (child.hasProperty (valueId) && ! std::isfinite ((double) child.getProperty (valueId)))
            child.setProperty (valueId, 0.0, nullptr);
}
// The framework's reader parses whatever part of a cut-off blob is there, and
// its lenient XML parser can make an element of that; a blob shorter than the
// text length it declares is unreadable as a whole.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return {};

    const auto available = (std::size_t) sizeInBytes;
    if (const auto length = quorin::StateBlob::declaredTextLength (data, available))
        if (*length > available - quorin::StateBlob::kHeaderBytes)
            return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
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
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { kMixId }, "Mix", unitRange(), 0.5f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { kClockId }, "Clock", unitRange(), 0.5f),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { kSpeedId }, "Speed (semitones)", -12, 12, 0),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { kVolumeId }, "Volume", unitRange(), 0.87f),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { kRepeatsId }, "Repeats", 1, 10, 1),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { kSyncId }, "Sync", false),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { kBypassId }, "Bypass", false));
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
    const auto window = chooseWindow (clock, syncOn, syncOn ? currentTempo() : kFallbackBpm);
    syncDivisionIndex.store (window.division);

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

    xml->setAttribute (kUiScaleAttr, uiScale);
    copyXmlToBinary (*xml, destData);
}

void QuorinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    replaceNonFiniteValues (tree);
    parameterState.replaceState (tree);

    for (const auto& child : parameterState.copyState())
    {
        if (! child.hasType (kParamType))
            continue;

        auto* parameter = parameterState.getParameter (child.getProperty ("id").toString());

        if (parameter == nullptr)
            continue;

        const auto value = (float) child.getProperty ("value", 0.0f);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    uiScale = juce::jlimit (kMinUiScale, kMaxUiScale, xml->getIntAttribute (kUiScaleAttr, uiScale));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorinProcessor();
}
