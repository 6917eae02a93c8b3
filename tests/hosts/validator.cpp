// quorin_validator: loads QUORIN's LV2 build (through our own lilv host) and its
// VST3 build (through JUCE's hosting) the way a host does and checks what a
// user of a host meets: parameters, audio against the processor linked
// directly (quorin_render), automation, bypass, tail, state, presets and editor.
//
//   quorin_validator --lv2 QUORIN.lv2 --vst3 QUORIN.vst3 --render quorin_render
//                    [--checks parameters,processing,formats,tempo,automation,bypass,state,tail,
//                             editor,standalone,metadata,presets,earlier]
//                    [--standalone-settings FILE] [--settings-out FILE --expect-out FILE]
//
// The first failing check prints what failed and the validator exits 1.

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "NativeLv2.h"
#include "ProcessorRun.h"
#include "ScratchFolder.h"
#include "ExpectedParameters.h"
#include "FixedPlayHead.h"
#include "presets/FactoryPresets.h"
#include "state/StateReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

using namespace quorin;

namespace
{
//==============================================================================
// What a host must see, in this order.
using quorin::ExpectedParameter;
using quorin::kExpectedParameters;
using quorin::kNumParameters;

// Every check that loops over sample rates runs once at each of these four rates, from 44.1 kHz up
// to 192 kHz, and creates a new reference and a new input for each one.
const double kSampleRates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
// Five patterns hold a single block size that repeats, and the last mixes sizes. It includes 1, 2
// and 513 so that blocks smaller and larger than the usual power-of-two sizes are both exercised.
// blockPatternName reports this mixed pattern as "changing".
const std::vector<std::vector<int>> kBlockPatterns { { 1 }, { 7 }, { 64 }, { 512 }, { 4096 },
                                                     { 1, 300, 7, 4096, 64, 513, 2, 1024 } };
// Its sample count depends on the rate: 35280 samples at 44.1 kHz, 38400 at 48 kHz, 76800 at 96
// kHz and 153600 at 192 kHz, after std::lround in makeNoise.
constexpr double kProcessingSeconds = 0.8;   // past the first reversed window at CLOCK 0.8
// This is the block size passed to quorin_render as --blocks and the one runInstance uses. The
// tempo check also hosts with { 512 } so that block boundaries match the reference's.
constexpr int kReferenceBlock = 512;

// Loudest the wet path can get: every repeat tap at the recorder's largest slot
// value, times the engine's output gain, plus the dry signal, at +6 dB; with a
// quarter on top for filter overshoot.
constexpr double kLargestSlot = 394.0 / 512.0;
// The arithmetic is (10 × 0.76953125 × 1.35 + 1) × 1.995 × 1.25 ≈ 28.4. checkBounded fails a run
// as soon as any sample's magnitude goes past this value.
constexpr double kOutputBound = (10 * kLargestSlot * 1.35 + 1.0) * 1.995 * 1.25;

// waitForEditorSize accepts only this exact size, so an editor that opens at any other size fails
// the editor check.
constexpr int kEditorWidth = 528, kEditorHeight = 288;
constexpr int kEditorCycles = 20;
// This limits how far resident memory may grow from the reading taken after the third editor cycle
// to the end of the last cycle.
constexpr double kEditorGrowthLimitMb = 4.0;

using Values = std::map<juce::String, float>;   // parameter ID -> value in its own units

//==============================================================================
struct Options
{
    // An empty juce::File means the option was not given. parse requires lv2, vst3 and render.
    // checkStandalone reads standaloneSettings and writes to settingsOut only when that is set.
    juce::File lv2, vst3, render, standaloneSettings, settingsOut, expectOut;
    // "standalone" is not in the default list because it needs --standalone-settings. Without that
    // option it would fail at once, so it runs only when named in --checks.
    juce::StringArray checks { "parameters", "processing", "formats", "tempo", "automation", "bypass", "state", "tail", "editor",
                               "metadata", "presets", "earlier" };
};

// A folder for the reference runs' files, removed with everything in it.
struct WorkFolder : ScratchFolder
{
    // The name given to ScratchFolder is the folder's label. Every reference run writes its input,
    // output and state files under this folder.
    WorkFolder() : ScratchFolder ("quorin-validator") {}
};

// Every check receives the same Context. After main fills plugins, the LV2 is at index 0 and the
// VST3 at index 1. checkAcrossFormats, checkAutomation and checkStandalone (through
// plugins.back()) depend on that order.
struct Context
{
    Options options;
    PluginHost host;
    std::vector<PluginUnderTest> plugins;
    WorkFolder workFolder;

    // This returns a path inside the scratch folder. The name alone decides the file, so a second
    // run that uses the same name overwrites the first run's file.
    juce::File work (const juce::String& name) const { return workFolder.folder.getChildFile (name); }
};

// The two-space indent sets these notes apart from main's "check", "PASS" and "FAIL" lines.
void note (const juce::String& text) { std::cout << "  " << text << std::endl; }

// Each message names only the plug-in's format, which is enough because exactly one plug-in of
// each format is loaded.
juce::String describe (const PluginUnderTest& plugin) { return formatName (plugin.format); }

//==============================================================================
// Blobs and parameter values.

juce::MemoryBlock stateBlob (const Values& values, int uiScale = 1)
{
    // The blob holds one PARAM per expected parameter, in kExpectedParameters order. IDs in values
    // that are not expected are dropped, so the blob always holds the same set of IDs.
    juce::XmlElement params ("PARAMS");
    for (const auto& expected : kExpectedParameters)
    {
        auto* param = params.createNewChildElement ("PARAM");
        param->setAttribute ("id", expected.id);
        const auto found = values.find (expected.id);
        // An ID missing from values takes the parameter's default, so stateBlob ({}) gives a blob
        // with every default.
        param->setAttribute ("value", found != values.end() ? found->second : expected.defaultValue);
    }
    // The scale defaults to 1. The state, preset and earlier-session checks pass 2 or 3, so they
    // can tell whether the plug-in keeps or changes it.
    params.setAttribute ("ui_scale", uiScale);
    return xmlBlob (params);
}

// This returns nullopt only when blobXml cannot read the blob. A readable blob that has no PARAM
// children gives an empty map.
std::optional<Values> blobValues (const juce::MemoryBlock& blob)
{
    const auto xml = blobXml (blob);
    if (xml == nullptr)
        return std::nullopt;

    Values values;
    // Every PARAM is read, not only the expected ones. If an ID appears twice, the last one wins.
    // Compared with a map built by stateBlob, any extra or missing ID therefore counts as a
    // difference.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    return values;
}

// std::map keeps the IDs sorted, so two maps with the same values always print the same text.
juce::String showValues (const Values& values)
{
    juce::StringArray parts;
    for (const auto& [id, value] : values)
        parts.add (id + "=" + juce::String (value));
    return parts.joinIntoString (" ");
}

// Values on the parameters' steps, as a host's session holds them.
Values randomValues (juce::Random& random)
{
    Values values;
    for (const auto& expected : kExpectedParameters)
    {
        // As an example, minimum 0, maximum 1 and step 0.25 give steps = 4. nextInt (5) then picks
        // 0 to 4, which gives one of 0, 0.25, 0.5, 0.75 and 1, including both ends.
        const int steps = juce::roundToInt ((expected.maximum - expected.minimum) / expected.step);
        values[expected.id] = expected.minimum + (float) random.nextInt (steps + 1) * expected.step;
    }
    return values;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) { return a == b; }

juce::String blobText (const juce::MemoryBlock& blob)
{
    const auto xml = blobXml (blob);
    return xml == nullptr ? juce::String ("(unreadable blob)") : xml->toString (juce::XmlElement::TextFormat().singleLine());
}

//==============================================================================
// Audio.

Audio makeNoise (double sampleRate, double seconds, juce::int64 seed)
{
    // A fixed seed gives the reference and each hosted run the same input, and a rerun the same
    // samples. This lets differences be compared exactly.
    juce::Random random (seed);
    Audio audio;
    audio.sampleRate = sampleRate;
    // Both channels get independent uniform noise in [-0.5, 0.5), built from nextFloat's [0, 1).
    audio.samples.setSize (2, (int) std::lround (sampleRate * seconds));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.samples.getNumSamples(); ++i)
            audio.samples.setSample (ch, i, random.nextFloat() - 0.5f);
    return audio;
}

// This records the first difference found, the number of samples that differ and the largest
// absolute difference. describe() turns these into the text of a check's failure.
struct Comparison
{
    int differing = 0;
    int firstChannel = -1, firstIndex = -1;
    float expected = 0.0f, actual = 0.0f;
    double largest = 0.0;

    juce::String describe() const
    {
        return juce::String (differing) + " samples differ, the first at channel " + juce::String (firstChannel)
             + " sample " + juce::String (firstIndex) + " (" + juce::String (actual, 9) + " instead of "
             + juce::String (expected, 9) + "), largest difference " + juce::String (largest, 9);
    }
};

// The loops follow expected's channel and sample counts, so actual must have at least as many of
// each. Samples count as differing under exact float equality, with no tolerance.
Comparison compare (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    Comparison result;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const auto e = expected.getSample (ch, i), a = actual.getSample (ch, i);
            if (e == a)
                continue;
            // At the first difference the post-increment takes differing from 0 to 1. The
            // assignment then writes 1 again together with that sample's position and values.
            // Later differences only increase the count.
            if (result.differing++ == 0)
                result = { 1, ch, i, e, a, 0.0 };
            // The largest difference is updated after the reset above, so the first differing
            // sample is counted as well.
            result.largest = std::max (result.largest, (double) std::abs (e - a));
        }
    return result;
}

// Empty when every sample is finite and within bound.
juce::String checkBounded (const juce::AudioBuffer<float>& audio, double bound, double& peak)
{
    // The first sample that is not finite, or that goes past the bound, ends the scan. peak then
    // covers only the samples scanned before it, and the caller uses peak only on success.
    peak = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto x = audio.getSample (ch, i);
            if (! std::isfinite (x))
                return "sample " + juce::String (i) + " of channel " + juce::String (ch) + " is not finite";
            if (std::abs (x) > bound)
                return "sample " + juce::String (i) + " of channel " + juce::String (ch) + " is " + juce::String (x)
                     + ", beyond " + juce::String (bound);
            peak = std::max (peak, (double) std::abs (x));
        }
    return {};
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return compare (a, b).largest;
}

//==============================================================================
// Running the plug-ins and the reference.

using BeforeBlock = std::function<void (juce::AudioPluginInstance&, int blockIndex)>;

std::unique_ptr<juce::AudioPluginInstance> load (Context& context, const PluginUnderTest& plugin, double sampleRate,
                                                 int blockSize, juce::String& error)
{
    // Success is judged by error staying empty here, so callers must pass in an empty string. A
    // plug-in that loads but refuses stereo is dropped, and only its error text is kept.
    auto instance = context.host.create (plugin, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        error = describe (plugin) + " did not load: " + error;
        return nullptr;
    }

    const auto stereo = juce::AudioChannelSet::stereo();
    // The layout asked for is stereo in and stereo out. Every buffer in this file has two
    // channels: the noise, the silence and the reference's output.
    if (! instance->setBusesLayout ({ { stereo }, { stereo } }))
        error = describe (plugin) + " refused the stereo layout";
    // An instance that loaded but refused the layout is destroyed here and does not reach the
    // caller.
    return error.isEmpty() ? std::move (instance) : nullptr;
}

// Loads the plug-in at 48 kHz with blocks of 512 and prepares it, as a host
// does before it shows parameters, an editor or a session.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Context& context, const PluginUnderTest& plugin, juce::String& error)
{
    // The rate and block size are fixed, so the parameter, editor, metadata, preset and session
    // checks all see the plug-in set up the same way.
    auto instance = load (context, plugin, 48000.0, 512, error);
    if (instance != nullptr)
        instance->prepareToPlay (48000.0, 512);
    return instance;
}

// Restores blob, prepares and runs input through the plug-in in blocks of the given sizes.
juce::String runHosted (Context& context, const PluginUnderTest& plugin, const Audio& input, const juce::MemoryBlock& blob,
                        const std::vector<int>& blockSizes, juce::AudioBuffer<float>& output, const BeforeBlock& beforeBlock = {},
                        juce::AudioPlayHead* transport = nullptr)
{
    // The largest block in the pattern becomes the maximum block size passed to load and to
    // prepareToPlay. For example, the mixed pattern gives 4096, so no block is bigger than the
    // plug-in was prepared for.
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::String error;
    auto instance = load (context, plugin, input.sampleRate, largest, error);
    if (instance == nullptr)
        return error;
    // The state is restored before prepareToPlay, which matches the order runReference's comment
    // relies on for the VST3.
    if (! importBlob (plugin.format, *instance, blob))
        return describe (plugin) + ": the host state holds no plug-in blob";

    // nullptr leaves the plug-in without a play head. Only checkTempo passes a transport.
    instance->setPlayHead (transport);
    instance->prepareToPlay (input.sampleRate, largest);
    // The output starts as a copy of the input and is processed in place. A plug-in that passes
    // audio through unchanged therefore leaves output equal to input.samples, which is what
    // checkBypass tests.
    output.makeCopyOf (input.samples);
    processInBlocks (*instance, output, blockSizes, [&] (int blockIndex)
    {
        if (beforeBlock)
            beforeBlock (*instance, blockIndex);
    });

    // The instance is released and then destroyed when the function returns, so each call starts
    // from a new instance.
    instance->releaseResources();
    return {};
}

// Both formats see a restored state before they start: a VST3 host restores it
// before the plug-in is prepared, and the LV2 starts from the values its ports
// hold at its first block.
juce::String runReference (Context& context, const Audio& input, const juce::MemoryBlock& blob,
                           juce::AudioBuffer<float>& output, double bpm = 0.0)
{
    // The rate is rounded into the file names, so "in-48000.wav", for example, is reused by every
    // run at 48 kHz. Each run rewrites its own input and state before it starts the renderer.
    const auto tag = juce::String (juce::roundToInt (input.sampleRate));
    const auto inFile = context.work ("in-" + tag + ".wav"), outFile = context.work ("ref-" + tag + ".wav"),
               stateFile = context.work ("ref-" + tag + ".state");

    // The renderer reads its input and the state blob only from these files, so a failed write
    // ends the check before the renderer starts.
    if (! writeWav (inFile, input.samples, input.sampleRate) || ! stateFile.replaceWithData (blob.getData(), blob.getSize()))
        return "cannot write the reference's input to " + context.workFolder.folder.getFullPathName();

    juce::ChildProcess render;
    juce::StringArray command { context.options.render.getFullPathName(), inFile.getFullPathName(), outFile.getFullPathName(),
                                "--state", stateFile.getFullPathName(), "--blocks", juce::String (kReferenceBlock) };
    // A bpm of 0 or less leaves out --bpm, which gives a render without a tempo. checkTempo uses
    // this for its unsynced reference.
    if (bpm > 0.0)
        command.addArray ({ "--bpm", juce::String (bpm) });
    if (! render.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "cannot start " + command[0];
    // The call reads all output until the renderer ends, so the exit code checked next is final.
    // The same text becomes the failure message.
    const auto messages = render.readAllProcessOutput();
    if (render.getExitCode() != 0)
        return "quorin_render failed: " + messages;

    const auto rendered = readWav (outFile);
    // An output of a different length fails here. The comparisons that follow loop over the
    // reference's size and would otherwise read past the end of a shorter buffer.
    if (! rendered || rendered->samples.getNumSamples() != input.samples.getNumSamples())
        return "quorin_render wrote no usable " + outFile.getFullPathName();
    output = rendered->samples;
    return {};
}

juce::String hostParameterId (juce::AudioProcessorParameter& param)
{
    // Only parameters exposed as HostedAudioProcessorParameter carry a host ID. Any other
    // parameter gets an empty ID.
    const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&param);
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}

// LV2 names a control by its port symbol, the ID; the VST3 wrapper by a hash of its ID.
bool standsFor (Format format, const juce::String& hostId, const char* id)
{
    if (format == Format::lv2)
        return hostId == id;
    // This is a 31-bit mask of juce::String's hashCode of the ID. The top bit is masked on both
    // sides, so whether the host gives the number signed or unsigned does not change the result.
    const auto hash = (juce::uint32) juce::String (id).hashCode() & 0x7fffffffu;
    // A host ID that contains anything but digits is never matched. This also keeps
    // getLargeIntValue from parsing text such as "-1" or "mix".
    return hostId.containsOnly ("0123456789") && ((juce::uint32) hostId.getLargeIntValue() & 0x7fffffffu) == hash;
}

// The plug-in's own parameters as the host shows them, in the order of
// kExpectedParameters (nullptr where the host shows none). The bypass switch
// each format gives the host (LV2's "enabled" port, the VST3 wrapper's
// bypass) is not one of them.
std::vector<juce::AudioProcessorParameter*> ownParameters (Format format, juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> own;
    for (const auto& expected : kExpectedParameters)
    {
        // The slot stays nullptr unless a parameter matches, which lets checkParameterList report
        // a missing parameter by name.
        own.push_back (nullptr);
        // All parameters are scanned for each expected ID, and the last match wins. The host's
        // bypass is skipped even when its ID would match.
        for (auto* param : instance.getParameters())
            if (param != instance.getBypassParameter() && standsFor (format, hostParameterId (*param), expected.id))
                own.back() = param;
    }
    return own;
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// One block carries queued parameter changes to the plug-in, and the plug-in's
// own changes (after a restored state) back to the host.
void processSilence (juce::AudioPluginInstance& instance)
{
    // The block has two channels of 64 samples of silence. It has no audio to speak of; it exists
    // so that queued parameter changes and the plug-in's own updates are carried across.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
    // Ten milliseconds of the message loop let updates posted to the message thread reach the host
    // before the caller reads the values.
    runMessageLoop (10);
}

// Sets every parameter through the host (normalised values) and lets one block carry them in.
void setThroughHost (Format format, juce::AudioPluginInstance& instance, const Values& values)
{
    // Every one of the seven parameters must be shown, and values must hold each expected ID
    // (values.at throws otherwise). checkParameters runs the list check before the range check for
    // this reason.
    const auto params = ownParameters (format, instance);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& expected = kExpectedParameters[i];
        // The value in the parameter's own units becomes the host's 0..1 value through the
        // expected parameter's normalise.
        params[(size_t) i]->setValueNotifyingHost (expected.normalise (values.at (expected.id)));
    }

    processSilence (instance);
}

//==============================================================================
// Checks. Each returns what failed, or nothing.

juce::String checkParameterList (const PluginUnderTest& plugin, juce::AudioPluginInstance& instance)
{
    // This prints every parameter the host shows, the bypass included, with its index, ID, name,
    // default and range ends, so a failure that follows can be read against the list.
    for (auto* param : instance.getParameters())
        note (describe (plugin) + " #" + juce::String (param->getParameterIndex()) + " id " + hostParameterId (*param)
              + " \"" + param->getName (64) + "\" default " + param->getText (param->getDefaultValue(), 32) + ", range "
              + param->getText (0.0f, 32) + " .. " + param->getText (1.0f, 32)
              + (param == instance.getBypassParameter() ? "  (the format's own bypass, added by the wrapper)" : ""));

    const auto params = ownParameters (plugin.format, instance);
    int previousIndex = -1;
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* param = params[(size_t) i];
        const auto& expected = kExpectedParameters[i];
        if (param == nullptr)
            return describe (plugin) + " shows no parameter \"" + expected.id + "\"";
        // The LV2's controls carry the panel's names; the VST3's the processor's.
        const auto expectedName = plugin.format == Format::lv2 ? juce::String (expected.id).toUpperCase() : juce::String (expected.name);
        // Names are compared on their first 64 characters, the same length getName is asked for in
        // the listing above.
        if (param->getName (64) != expectedName)
            return describe (plugin) + " names \"" + expected.id + "\" \"" + param->getName (64) + "\", not \"" + expectedName + "\"";
        // Defaults are compared as normalised values with a tolerance of 1e-4, which allows for
        // the float rounding between the two formats.
        if (std::abs (param->getDefaultValue() - expected.normalise (expected.defaultValue)) > 1.0e-4f)
            return describe (plugin) + " parameter \"" + expected.name + "\" defaults to " + juce::String (param->getDefaultValue())
                 + " (normalised), not " + juce::String (expected.normalise (expected.defaultValue));

        // VST3 hosts ask the plug-in for its texts; LV2 hosts format the numbers themselves.
        const auto defaultText = juce::String::fromUTF8 (expected.defaultText);
        // Only the VST3 is held to the default's text. The LV2 host formats numbers on its own, so
        // its texts are not compared.
        if (plugin.format == Format::vst3 && param->getText (param->getDefaultValue(), 128) != defaultText)
            return describe (plugin) + " shows \"" + expected.name + "\" at its default as \"" + param->getText (param->getDefaultValue(), 128)
                 + "\", not \"" + defaultText + "\"";

        // Indices must rise strictly in kExpectedParameters order. Gaps are allowed, for example
        // where a host puts its bypass between parameters, but reordering is not.
        if (param->getParameterIndex() <= previousIndex)
            return describe (plugin) + " lists \"" + expected.name + "\" out of order (at " + juce::String (param->getParameterIndex()) + ")";
        previousIndex = param->getParameterIndex();
    }
    note (describe (plugin) + ": the seven parameters with their names and defaults, in order"
          + (plugin.format == Format::vst3 ? juce::String (", their texts with units") : juce::String (" (the host formats LV2 values itself)")));
    return {};
}

// Every parameter at the host's 0 and 1 must land on its range's ends in the plug-in's state.
juce::String checkParameterRanges (const PluginUnderTest& plugin, juce::AudioPluginInstance& instance)
{
    // The first pass sets every parameter to host 0 and the second to host 1. The values are read
    // back from the plug-in's own exported state, not from the host's parameters.
    for (const auto end : { 0.0f, 1.0f })
    {
        Values ends;
        for (const auto& expected : kExpectedParameters)
            ends[expected.id] = end == 0.0f ? expected.minimum : expected.maximum;
        setThroughHost (plugin.format, instance, ends);

        const auto blob = exportBlob (plugin.format, instance);
        const auto values = blob ? blobValues (*blob) : std::nullopt;
        if (! values)
            return describe (plugin) + " gave no readable state";
        // The map comparison is exact, so each end has to reach the state blob as the very minimum
        // or maximum float.
        if (*values != ends)
            return describe (plugin) + " with every parameter at " + juce::String (end) + " holds " + showValues (*values)
                 + ", expected " + showValues (ends);
    }
    note (describe (plugin) + ": host values 0 and 1 reach each range's ends");
    return {};
}

juce::String checkParameters (Context& context)
{
    for (const auto& plugin : context.plugins)
    {
        juce::String error;
        auto instance = loadPrepared (context, plugin, error);
        if (instance == nullptr)
            return error;

        // Both checks share one instance. The list check runs first, so the range check's
        // setThroughHost never meets a missing parameter.
        for (auto check : { checkParameterList, checkParameterRanges })
            if (const auto failure = check (plugin, *instance); failure.isNotEmpty())
                return failure;
    }
    return {};
}

juce::String blockPatternName (const std::vector<int>& pattern)
{
    // The mixed pattern is called "changing". A single-size pattern is called by its size, for
    // example "64".
    if (pattern.size() > 1)
        return "changing";
    return juce::String (pattern.front());
}

juce::String describeRun (const PluginUnderTest& plugin, double rate, const std::vector<int>& pattern)
{
    return describe (plugin) + " at " + juce::String (rate) + " Hz, blocks " + blockPatternName (pattern);
}

// Every rate and block pattern, against the processor linked directly.
juce::String checkProcessing (Context& context)
{
    // BYPASS, SYNC and any parameter not named here keep their defaults. These values are chosen
    // so the wet path changes the input, which the 0.05 test below requires.
    const auto blob = stateBlob ({ { "mix", 0.7f }, { "clock", 0.8f }, { "speed", -5.0f }, { "volume", 0.8f }, { "repeats", 4.0f } });

    for (const auto rate : kSampleRates)
    {
        // Seed 5 gives every format at this rate the same noise.
        const auto input = makeNoise (rate, kProcessingSeconds, 5);

        for (const auto& plugin : context.plugins)
        {
            juce::AudioBuffer<float> reference;
            // The reference is rendered again for each format, so each comparison uses a render
            // made just before it at the same rate.
            if (const auto error = runReference (context, input, blob, reference); error.isNotEmpty())
                return error;

            // The comparison only means something if the wet path is heard.
            const auto wetEffect = largestDifference (input.samples, reference);
            // If the processor barely changes the noise, an exact match would prove little, so the
            // check stops when the largest change is under 0.05.
            if (wetEffect < 0.05)
                return "at " + juce::String (rate) + " Hz the reference output is the input (largest change " + juce::String (wetEffect) + ")";

            juce::StringArray blocksDone;
            for (const auto& pattern : kBlockPatterns)
            {
                juce::AudioBuffer<float> output;
                if (const auto error = runHosted (context, plugin, input, blob, pattern, output); error.isNotEmpty())
                    return error;

                double peak = 0.0;
                // The output is checked against the bound before it is compared, so audio that
                // runs away is reported as such and not as a mere difference.
                if (const auto error = checkBounded (output, kOutputBound, peak); error.isNotEmpty())
                    return describeRun (plugin, rate, pattern) + ": " + error;

                const auto comparison = compare (reference, output);
                // Every pattern must match the reference sample for sample. For example, blocks of
                // 1 and blocks of 4096 must both give exactly the reference's output.
                if (comparison.differing > 0)
                    return describeRun (plugin, rate, pattern) + " differs from the processor linked directly: " + comparison.describe();
                blocksDone.add (blockPatternName (pattern));
            }
            note (juce::String (rate) + " Hz " + describe (plugin) + ": equal sample for sample to the processor with blocks "
                  + blocksDone.joinIntoString (", ") + " (the wet path changes the input by up to " + juce::String (wetEffect, 3) + ")");
        }
    }
    return {};
}

// The formats against each other, with the session's CLOCK and MIX at the values
// the processor starts from, so it does not matter when the state arrives.
juce::String checkAcrossFormats (Context& context)
{
    // CLOCK and MIX are left at their defaults, and only SPEED, VOLUME and REPEATS change. The two
    // formats therefore agree whether the state lands before or after the first block.
    const auto blob = stateBlob ({ { "speed", 7.0f }, { "volume", 0.9f }, { "repeats", 3.0f } });

    for (const auto rate : kSampleRates)
    {
        const auto input = makeNoise (rate, kProcessingSeconds, 11);
        std::vector<juce::AudioBuffer<float>> outputs;
        for (const auto& plugin : context.plugins)
        {
            outputs.emplace_back();
            // Both formats run the same mixed pattern, which puts block boundaries at the same
            // sample positions in both.
            if (const auto error = runHosted (context, plugin, input, blob, { 1, 300, 7, 4096, 64 }, outputs.back()); error.isNotEmpty())
                return error;
        }

        // outputs[0] comes from the LV2 and outputs[1] from the VST3, following main's load order,
        // which the message below repeats.
        const auto comparison = compare (outputs[0], outputs[1]);
        if (comparison.differing > 0)
            return "at " + juce::String (rate) + " Hz VST3 differs from LV2: " + comparison.describe();
        note (juce::String (rate) + " Hz: LV2 and VST3 equal sample for sample with changing blocks");
    }
    return {};
}

// With SYNC on, the window follows the tempo of the host's transport.
juce::String checkTempo (Context& context)
{
    // 90 BPM is the tempo given to both the renderer and the fixed play head.
    constexpr double rate = 48000.0, hostBpm = 90.0;
    const auto blob = stateBlob ({ { "sync", 1.0f }, { "repeats", 3.0f } });
    const auto input = makeNoise (rate, 1.5, 13);
    FixedPlayHead transport;
    transport.bpm = hostBpm;

    for (const auto& plugin : context.plugins)
    {
        juce::AudioBuffer<float> reference, unsynced, output;
        // Two references are made: one rendered at the host's tempo and one with no tempo (bpm 0).
        // Comparing them shows whether SYNC changes anything at all.
        for (const auto& [buffer, bpm] : { std::pair { &reference, hostBpm }, std::pair { &unsynced, 0.0 } })
            if (const auto error = runReference (context, input, blob, *buffer, bpm); error.isNotEmpty())
                return error;
        // Unless the two references differ by at least 0.01, matching the tempo reference would
        // not show that the tempo was followed, so the check stops here.
        if (largestDifference (reference, unsynced) < 0.01)
            return "the processor sounds the same at 90 BPM as without a tempo";

        // Only the hosted run gets the transport. Its blocks of 512 match kReferenceBlock, so
        // tempo changes land on the same block boundaries as in the reference.
        if (const auto error = runHosted (context, plugin, input, blob, { 512 }, output, {}, &transport); error.isNotEmpty())
            return error;
        const auto comparison = compare (reference, output);
        if (comparison.differing > 0)
            return describe (plugin) + " with SYNC on and the host at 90 BPM differs from the processor at 90 BPM: " + comparison.describe();
        note (describe (plugin) + ": SYNC follows the host's 90 BPM sample for sample (without a tempo it would differ by up to "
              + juce::String (largestDifference (reference, unsynced), 3) + ")");
    }
    return {};
}

juce::String checkAutomation (Context& context)
{
    constexpr double rate = 48000.0;
    const auto input = makeNoise (rate, 2.0, 9);
    std::vector<int> blockSizes;
    // Seed 17 fixes the sequence of block sizes, so both formats and every rerun cut the audio in
    // the same way.
    juce::Random sizes (17);
    // The list holds 64 block sizes, each from 1 to 700 samples.
    for (int i = 0; i < 64; ++i)
        blockSizes.push_back (1 + sizes.nextInt (700));

    std::vector<juce::AudioBuffer<float>> outputs;
    for (const auto& plugin : context.plugins)
    {
        // The generator is re-seeded with 23 for each format, so both formats get the same random
        // normalised values on every block.
        juce::Random random (23);
        juce::AudioBuffer<float> output;
        const auto error = runHosted (context, plugin, input, stateBlob ({}), blockSizes, output,
                                      [&random, &plugin] (juce::AudioPluginInstance& instance, int)
                                      {
                                          // Each of the seven parameters gets a random value in
                                          // [0, 1) before every block, through the host's
                                          // setValueNotifyingHost.
                                          for (auto* param : ownParameters (plugin.format, instance))
                                              param->setValueNotifyingHost (random.nextFloat());
                                      });
        if (error.isNotEmpty())
            return error;

        double peak = 0.0;
        if (const auto failure = checkBounded (output, kOutputBound, peak); failure.isNotEmpty())
            return describe (plugin) + " under random automation: " + failure;
        note (describe (plugin) + ": every parameter moved on every block for 2 s, output finite, peak " + juce::String (peak, 3)
              + " (bound " + juce::String (kOutputBound, 1) + ")");
        outputs.push_back (output);
    }
    // Both wrappers apply a block's parameter changes at its start, so the formats agree here too.
    const auto comparison = compare (outputs[0], outputs[1]);
    // Under random automation the outputs only have to agree with each other, since the renderer
    // has no way to play the same automation.
    if (comparison.differing > 0)
        return "under the same automation VST3 differs from LV2: " + comparison.describe();
    note ("LV2 and VST3 equal sample for sample under the same automation");
    return {};
}

juce::String checkBypass (Context& context)
{
    const auto input = makeNoise (48000.0, 0.5, 31);
    // MIX 1, six repeats and VOLUME 0.3 would all change the input clearly, so an exact
    // pass-through shows that BYPASS alone stopped them.
    const auto blob = stateBlob ({ { "bypass", 1.0f }, { "mix", 1.0f }, { "repeats", 6.0f }, { "volume", 0.3f } });

    for (const auto& plugin : context.plugins)
    {
        juce::AudioBuffer<float> output;
        if (const auto error = runHosted (context, plugin, input, blob, { 64, 7, 1000 }, output); error.isNotEmpty())
            return error;
        const auto comparison = compare (input.samples, output);
        if (comparison.differing > 0)
            return describe (plugin) + " with BYPASS on changes the input: " + comparison.describe();
        note (describe (plugin) + ": BYPASS on passes the input unchanged, with MIX 1 and VOLUME 0.3 set");
    }

    // The LV2 host's own bypass (the lv2:enabled port) is the same switch: with
    // BYPASS off, the host's switch alone passes the input through.
    const auto active = stateBlob ({ { "mix", 1.0f }, { "repeats", 6.0f }, { "volume", 0.3f } });
    // Only the LV2 is run here. In this host the bypass parameter stands for the lv2:enabled port.
    for (const auto& plugin : context.plugins)
    {
        if (plugin.format != Format::lv2)
            continue;
        juce::AudioBuffer<float> output;
        // Before every block the host's bypass is set to 1, which is lv2:enabled at 0. BYPASS
        // stays off in the state.
        const auto error = runHosted (context, plugin, input, active, { 64, 7, 1000 }, output,
                                      [] (juce::AudioPluginInstance& instance, int) { instance.getBypassParameter()->setValue (1.0f); });
        if (error.isNotEmpty())
            return error;
        const auto comparison = compare (input.samples, output);
        if (comparison.differing > 0)
            return describe (plugin) + " with the host's bypass on changes the input: " + comparison.describe();
        note (describe (plugin) + ": the host's bypass (lv2:enabled at 0) passes the input unchanged as BYPASS does");
    }
    return {};
}

// A session saved with the earlier, framework-built LV2: its controls were no
// ports, and its state was the processor's blob as Base64 text.
juce::String earlierBuildSession (const juce::MemoryBlock& blob)
{
    const juce::String uri = "https://quorin.dev/plugins/quorin";
    // The session is a Turtle document: one pset:Preset applied to the plug-in's URI, whose state
    // holds the whole blob as Base64 under the URI's ":StateString" key.
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
           "<urn:quorin:earlier-session>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n"
           "\tstate:state [\n\t\t<" + uri + ":StateString> \"" + blob.toBase64Encoding() + "\"\n\t] .\n";
}

// Runs input through an instance whose state the caller has set.
juce::AudioBuffer<float> runInstance (juce::AudioPluginInstance& instance, const Audio& input, const BeforeBlock& beforeBlock = {})
{
    juce::AudioBuffer<float> output;
    // The instance is prepared at the caller's rate with blocks of kReferenceBlock, so its output
    // lines up with runReference's blocks of 512.
    instance.prepareToPlay (input.sampleRate, kReferenceBlock);
    output.makeCopyOf (input.samples);
    processInBlocks (instance, output, { kReferenceBlock }, [&] (int blockIndex)
    {
        if (beforeBlock)
            beforeBlock (instance, blockIndex);
    });
    instance.releaseResources();
    return output;
}

// An earlier build's session sounds as it did; saving it again keeps that;
// a control the host then moves takes over.
juce::String checkEarlierSessions (Context& context)
{
    // These values set the reference's sound. BYPASS, SYNC and any others keep their defaults.
    Values old { { "mix", 0.3f }, { "clock", 0.7f }, { "speed", -5.0f }, { "volume", 0.6f }, { "repeats", 5.0f } };
    // A scale of 2, not the default 1, goes into the earlier session's blob.
    const auto blob = stateBlob (old, 2);
    const auto input = makeNoise (48000.0, kProcessingSeconds, 41);
    juce::AudioBuffer<float> reference, moved;
    auto movedValues = old;
    // The third and fourth instances must end up with these values: the old ones with MIX at 1.
    movedValues["mix"] = 1.0f;
    // Both references use the same input and scale, and differ only in MIX. The third instance's
    // saved state must match the second reference.
    for (const auto& [values, buffer] : { std::pair { &old, &reference }, std::pair { &movedValues, &moved } })
        if (const auto error = runReference (context, input, stateBlob (*values, 2), *buffer); error.isNotEmpty())
            return error;

    for (const auto& plugin : context.plugins)
    {
        if (plugin.format != Format::lv2)
            continue;

        juce::String error;
        // Each stage gets a new instance, so nothing carries over from one stage to the next
        // except the bytes of the state.
        auto first = load (context, plugin, input.sampleRate, kReferenceBlock, error);
        if (first == nullptr)
            return error;
        const auto session = earlierBuildSession (blob);
        // The Turtle text is given to the plug-in's setStateInformation as raw UTF-8 bytes, as a
        // host would restore the earlier session.
        first->setStateInformation (session.toRawUTF8(), (int) session.getNumBytesAsUTF8());
        auto comparison = compare (reference, runInstance (*first, input));
        if (comparison.differing > 0)
            return describe (plugin) + " restoring an earlier build's session does not sound as the processor with its values: " + comparison.describe();

        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        // The second instance restores only what the first saved. Matching the reference shows
        // that the earlier values outlived one save.
        auto second = load (context, plugin, input.sampleRate, kReferenceBlock, error);
        if (second == nullptr)
            return error;
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        comparison = compare (reference, runInstance (*second, input));
        if (comparison.differing > 0)
            return describe (plugin) + " lost an earlier build's values when the session was saved again: " + comparison.describe();

        auto third = load (context, plugin, input.sampleRate, kReferenceBlock, error);
        if (third == nullptr)
            return error;
        third->setStateInformation (session.toRawUTF8(), (int) session.getNumBytesAsUTF8());
        // The third instance restores the earlier session again and then moves
        // kExpectedParameters' first parameter to 1. movedValues takes that parameter to be MIX.
        runInstance (*third, input, [&plugin] (juce::AudioPluginInstance& instance, int blockIndex)
        {
            // Block 0 runs with the restored values. The move comes from block 1 on, after the
            // restored state has settled.
            if (blockIndex > 0)
                ownParameters (plugin.format, instance)[0]->setValue (1.0f);
        });
        // This state is saved after the host's move. The fourth instance must sound like MIX 1,
        // not like the earlier session's 0.3.
        third->getStateInformation (saved);
        auto fourth = load (context, plugin, input.sampleRate, kReferenceBlock, error);
        if (fourth == nullptr)
            return error;
        fourth->setStateInformation (saved.getData(), (int) saved.getSize());
        comparison = compare (moved, runInstance (*fourth, input));
        if (comparison.differing > 0)
            return describe (plugin) + " kept an earlier build's MIX after the host moved it: " + comparison.describe();
        note (describe (plugin) + ": an earlier build's session sounds as its values, keeps them when saved again, "
              "and a control the host moves takes over");
    }
    return {};
}

juce::String checkTail (Context& context)
{
    // Each case sets REPEATS and SYNC and gives the tail the VST3 must report in seconds.
    struct Case { float repeats; float sync; double seconds; };
    const Case cases[] { { 1, 0, 7.2 }, { 10, 1, 48.0 }, { 1, 1, 12.0 }, { 5, 0, 16.8 } };
    constexpr double rate = 48000.0;

    for (const auto& plugin : context.plugins)
    {
        // The LV2 is skipped with a note, so a run of this check covers only the VST3.
        if (plugin.format == Format::lv2)
        {
            note ("LV2: the format has no tail length for a host to read; not checked");
            continue;
        }

        for (const auto& c : cases)
        {
            juce::String error;
            auto instance = load (context, plugin, rate, 512, error);
            if (instance == nullptr)
                return error;
            // The state is restored before prepareToPlay, and the tail is read after it, so the
            // reported length already reflects these REPEATS and SYNC values.
            importBlob (plugin.format, *instance, stateBlob ({ { "repeats", c.repeats }, { "sync", c.sync } }));
            instance->prepareToPlay (rate, 512);
            const auto tail = instance->getTailLengthSeconds();
            // The tolerance is one sample period at 48 kHz, about 20.8 microseconds. For example,
            // 7.2 s passes only when the reported tail is within that of 7.2.
            if (std::abs (tail - c.seconds) > 1.0 / rate)
                return describe (plugin) + " reports a tail of " + juce::String (tail) + " s with REPEATS " + juce::String (c.repeats)
                     + " and SYNC " + juce::String (c.sync) + ", expected " + juce::String (c.seconds) + " s";
            note (describe (plugin) + ": REPEATS " + juce::String ((int) c.repeats) + (c.sync > 0.5f ? ", SYNC on" : ", SYNC off")
                  + " -> tail " + juce::String (tail) + " s");
        }
    }
    return {};
}

// A blob the processor wrote must come back byte for byte wherever it is
// restored; one written by hand comes back with its values snapped to the
// parameters' steps.
enum class Expect { sameBytes, sameValues };

bool valuesClose (const Values& a, const Values& b)
{
    // The key sets must match exactly. Values may differ by up to 1e-5, which allows for a float
    // written out and read back by another format.
    if (a.size() != b.size())
        return false;
    for (const auto& [id, value] : a)
        if (b.count (id) == 0 || std::abs (b.at (id) - value) > 1.0e-5f)
            return false;
    return true;
}

juce::String expectBlobRoundTrip (Context& context, const PluginUnderTest& plugin, const juce::MemoryBlock& blob,
                                  const juce::String& origin, Expect expect = Expect::sameBytes)
{
    juce::String error;
    auto instance = load (context, plugin, 48000.0, 512, error);
    if (instance == nullptr)
        return error;
    // The import's result is not checked here. A blob that did not land shows up as a difference
    // in the export below.
    importBlob (plugin.format, *instance, blob);
    instance->prepareToPlay (48000.0, 512);
    // One silent block carries the restored values out to the host's parameters before they are
    // read.
    processSilence (*instance);

    // The blob given must be readable: it is dereferenced without a check. Its values are also the
    // values expected on the host's parameters below.
    const auto values = *blobValues (blob);
    const auto restored = exportBlob (plugin.format, *instance);
    // With sameBytes the export must equal the blob byte for byte. With sameValues only the values
    // are compared, so a hand-written file's formatting may differ.
    const bool same = restored && (expect == Expect::sameBytes ? sameBytes (*restored, blob)
                                                               : valuesClose (blobValues (*restored).value_or (Values {}), values));
    if (! same)
        return describe (plugin) + " restored the state from " + origin + " as " + (restored ? blobText (*restored) : juce::String ("nothing"))
             + ", expected " + blobText (blob);

    // A second check: the host's parameters must show the restored values too, normalised, within
    // 1e-4.
    const auto params = ownParameters (plugin.format, *instance);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& expected = kExpectedParameters[i];
        const auto hostValue = params[(size_t) i]->getValue();
        if (std::abs (hostValue - expected.normalise (values.at (expected.id))) > 1.0e-4f)
            return describe (plugin) + " shows \"" + expected.name + "\" at " + juce::String (hostValue) + " after restoring the state from "
                 + origin + ", expected " + juce::String (expected.normalise (values.at (expected.id)));
    }
    note (describe (plugin) + " restores the state from " + origin + (expect == Expect::sameBytes ? " byte for byte: " : ": ")
          + showValues (values));
    return {};
}

// A state made through the host's parameters, as a user's session would hold it.
std::optional<juce::MemoryBlock> sessionBlob (Context& context, const PluginUnderTest& plugin, juce::int64 seed,
                                              juce::MemoryBlock* hostState, juce::String& error)
{
    // The session starts from a newly prepared instance, so only the random values below and the
    // plug-in's defaults end up in it.
    auto instance = loadPrepared (context, plugin, error);
    if (instance == nullptr)
        return std::nullopt;
    juce::Random random (seed);
    // The values are random but on each parameter's steps, and they are set through the host, as a
    // user moving controls would set them.
    setThroughHost (plugin.format, *instance, randomValues (random));
    // The host's whole state is captured only when asked for. checkState wants it; checkStandalone
    // passes nullptr.
    if (hostState != nullptr)
        instance->getStateInformation (*hostState);
    auto blob = exportBlob (plugin.format, *instance);
    if (! blob)
        error = describe (plugin) + " gave no plug-in state";
    return blob;
}

juce::String checkState (Context& context)
{
    juce::String error;
    std::vector<juce::MemoryBlock> sessions;

    // Within a format: the host's whole state, restored into a new instance.
    for (const auto& plugin : context.plugins)
    {
        juce::MemoryBlock hostState;
        // The seed is 100 for the first format and 101 for the second, so the two sessions hold
        // different values.
        const auto blob = sessionBlob (context, plugin, 100 + (int) sessions.size(), &hostState, error);
        if (! blob)
            return error;

        auto restored = load (context, plugin, 48000.0, 512, error);
        if (restored == nullptr)
            return error;
        // The new instance gets the host's entire state. Its exported blob must then equal the
        // first instance's blob exactly.
        restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
        const auto again = exportBlob (plugin.format, *restored);
        if (! again || ! sameBytes (*again, *blob))
            return describe (plugin) + " session state did not survive a round trip: " + blobText (*blob) + " came back as "
                 + (again ? blobText (*again) : juce::String ("nothing"));
        note (describe (plugin) + " session round trip: " + blobText (*blob));
        // sessions gets one entry per plug-in, in the same order as context.plugins, which the
        // cross-format loop below indexes by from.
        sessions.push_back (*blob);
    }

    // Between formats, and from a state file written by hand in the processor's blob format.
    for (size_t from = 0; from < context.plugins.size(); ++from)
        for (const auto& to : context.plugins)
            if (to.format != context.plugins[from].format)
                if (const auto failure = expectBlobRoundTrip (context, to, sessions[from], describe (context.plugins[from]) + "'s session");
                    failure.isNotEmpty())
                    return failure;

    // Every parameter is named here with a scale of 2, as a file written by hand would have it.
    // Values are checked with Expect::sameValues because its bytes can differ from the plug-in's
    // own.
    const auto handWritten = stateBlob ({ { "mix", 0.25f }, { "clock", 0.75f }, { "speed", -5.0f }, { "volume", 0.5f },
                                          { "repeats", 7.0f }, { "sync", 1.0f }, { "bypass", 0.0f } }, 2);
    for (const auto& plugin : context.plugins)
        if (const auto failure = expectBlobRoundTrip (context, plugin, handWritten, "a state file written by hand", Expect::sameValues); failure.isNotEmpty())
            return failure;
    return {};
}

juce::PropertiesFile openSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    // A negative delay means the file is written only when save() is called. checkStandalone calls
    // it once, after setting filterState.
    options.millisecondsBeforeSaving = -1;
    return juce::PropertiesFile (file, options);
}

// The app's own settings file: its saved state must load in both formats byte for
// byte, and a state from a plug-in goes back into a settings file for the app to load.
juce::String checkStandalone (Context& context)
{
    const auto& settingsFile = context.options.standaloneSettings;
    // The check fails at once without the file. That is why "standalone" is not among the default
    // checks.
    if (! settingsFile.existsAsFile())
        return "the standalone check needs --standalone-settings with the app's settings file";

    juce::MemoryBlock appBlob;
    // filterState holds the app's blob as Base64. A decode that fails, or one that gives nothing,
    // both end the check.
    if (! appBlob.fromBase64Encoding (openSettings (settingsFile).getValue ("filterState")) || appBlob.isEmpty())
        return "no filterState in " + settingsFile.getFullPathName();

    for (const auto& plugin : context.plugins)
        if (const auto failure = expectBlobRoundTrip (context, plugin, appBlob, "the app's settings"); failure.isNotEmpty())
            return failure;

    // Without --settings-out the check ends after the round trip and writes no file.
    if (context.options.settingsOut == juce::File())
        return {};

    juce::String error;
    // The state comes from plugins.back(), which is the VST3 in main's order, with seed 300. It
    // goes through the host's parameters, as a user's session would.
    const auto blob = sessionBlob (context, context.plugins.back(), 300, nullptr, error);
    if (! blob)
        return error;
    auto out = openSettings (context.options.settingsOut);
    out.setValue ("filterState", blob->toBase64Encoding());
    // Next to the settings file, the blob's XML is written to --expect-out, so the values the app
    // loads can be compared with it.
    if (! out.save() || ! context.options.expectOut.replaceWithText (blobXml (*blob)->toString()))
        return "cannot write " + context.options.settingsOut.getFullPathName() + " or " + context.options.expectOut.getFullPathName();
    note (describe (context.plugins.back()) + "'s state written for the app: " + blobText (*blob));
    return {};
}

double residentMegabytes()
{
    // This reads /proc, which is Linux only. The second field of statm is the resident size in
    // pages.
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // Pages are turned into megabytes with the system page size. For example, 25600 resident pages
    // of 4096 bytes give 100 MB.
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

struct EditorWindow : juce::DocumentWindow
{
    // The window has no title-bar buttons, passing 0. It is made visible at once, so the editor is
    // laid out as it would be in a host.
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : DocumentWindow ("QUORIN host check", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        // The window owns the editor and resizes to fit it. Destroying the window deletes the
        // editor, which checkEditor relies on to close it.
        setContentOwned (editor, true);
        setVisible (true);
    }
};

bool waitForEditorSize (const juce::Component& editor)
{
    // The size is polled every 20 ms for up to 2 s, 100 polls, running the message loop between
    // polls so resizes posted later can land.
    for (int waited = 0; waited < 2000; waited += 20)
    {
        if (editor.getWidth() == kEditorWidth && editor.getHeight() == kEditorHeight)
            return true;
        runMessageLoop (20);
    }
    return false;
}

juce::String checkEditor (Context& context)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return "the editor check needs an X display (run it under Xvfb)";

    for (const auto& plugin : context.plugins)
    {
        if (plugin.format == Format::lv2)
        {
            note ("LV2: the bundle has no UI yet; hosts show their generic controls");
            continue;
        }

        juce::String error;
        auto instance = loadPrepared (context, plugin, error);
        if (instance == nullptr)
            return error;

        double settledMb = 0.0;
        for (int cycle = 1; cycle <= kEditorCycles; ++cycle)
        {
            // A new editor is asked for each cycle. On the second and later cycles this works only
            // if the previous one was really deleted.
            auto* editor = instance->createEditorIfNeeded();
            if (editor == nullptr)
                return describe (plugin) + " made no editor (cycle " + juce::String (cycle) + ")";

            // The window takes ownership of the editor right away, so it is deleted on every
            // return that follows.
            auto window = std::make_unique<EditorWindow> (editor);
            if (! waitForEditorSize (*editor))
                return describe (plugin) + " editor is " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight())
                     + ", not " + juce::String (kEditorWidth) + " x " + juce::String (kEditorHeight) + " (cycle " + juce::String (cycle) + ")";
            runMessageLoop (50);
            // Destroying the window deletes the editor. The message loop then runs so the instance
            // can clear its active editor.
            window = nullptr;
            runMessageLoop (30);

            // An instance that still has an active editor after the window is gone fails, since
            // the next cycle would meet a stale editor.
            if (instance->getActiveEditor() != nullptr)
                return describe (plugin) + " still has an editor after it was closed";
            // The memory baseline is taken after the third cycle, so one-time allocations from the
            // first openings do not count against the 17 cycles that follow.
            if (cycle == 3)
                settledMb = residentMegabytes();
        }

        // Growth is measured from cycle 3 to the end of cycle 20. The message below says
        // kEditorCycles - 3 openings for that reason.
        const auto growth = residentMegabytes() - settledMb;
        if (growth > kEditorGrowthLimitMb)
            return describe (plugin) + " grew by " + juce::String (growth, 1) + " MB over " + juce::String (kEditorCycles - 3)
                 + " editor openings (limit " + juce::String (kEditorGrowthLimitMb) + " MB)";
        note (describe (plugin) + ": editor opened " + juce::String (kEditorCycles) + " times at 528 x 288 and closed; memory grew "
              + juce::String (growth, 2) + " MB after the third");
    }
    return {};
}

// What an LV2 host lists: the plug-in under delays, its author, and the factory
// presets by name (our lilv host offers the bundle's presets as programs).
juce::String checkMetadata (Context& context)
{
    // Class and author are compared exactly with what the host found in the bundle's description.
    constexpr auto expectedClass = "Delay Plugin", expectedAuthor = "QUORIN";

    for (const auto& plugin : context.plugins)
    {
        if (plugin.format != Format::lv2)
            continue;

        const auto& description = plugin.description;
        if (description.category != expectedClass)
            return describe (plugin) + " is in the class \"" + description.category + "\", not \"" + expectedClass + "\"";
        if (description.manufacturerName != expectedAuthor)
            return describe (plugin) + " names the author \"" + description.manufacturerName + "\", not \"" + expectedAuthor + "\"";

        juce::String error;
        auto instance = loadPrepared (context, plugin, error);
        if (instance == nullptr)
            return error;
        juce::StringArray listed;
        // The host's program list is collected to compare with the factory presets by name.
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            listed.add (instance->getProgramName (i));
        for (const auto& preset : kFactoryPresets)
            if (! listed.contains (juce::String::fromUTF8 (preset.name)))
                return describe (plugin) + " does not list the factory preset \"" + preset.name + "\" (it lists: "
                     + listed.joinIntoString (", ") + ")";
        // The count must equal the number of factory presets, so extra presets fail even when
        // every factory name is present.
        if (listed.size() != (int) std::size (kFactoryPresets))
            return describe (plugin) + " lists " + juce::String (listed.size()) + " presets, not the " + juce::String ((int) std::size (kFactoryPresets))
                 + " factory presets: " + listed.joinIntoString (", ");
        note (describe (plugin) + ": class \"" + description.category + "\", author \"" + description.manufacturerName + "\", "
              + juce::String (instance->getNumPrograms()) + " presets listed, the factory presets by name");
    }
    return {};
}

// Each factory preset, applied as a host applies an LV2 preset, sets the
// values of its file in resources/presets, and leaves the scale alone.
juce::String checkPresets (Context& context)
{
    for (const auto& plugin : context.plugins)
    {
        if (plugin.format != Format::lv2)
            continue;
        for (const auto& preset : kFactoryPresets)
        {
            // The files are read from the folder named by QUORIN_PRESETS_DIR, joined with each
            // preset's file name.
            const auto file = juce::File (QUORIN_PRESETS_DIR).getChildFile (preset.file);
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
                return "cannot read " + file.getFullPathName();
            // The preset's file is parsed with the processor's own reader. Its values are what the
            // applied preset has to produce.
            const auto read = readStateBlob (bytes.getData(), bytes.getSize());
            if (! read)
                return file.getFullPathName() + ": " + read.problem;

            juce::String error;
            auto instance = loadPrepared (context, plugin, error);
            if (instance == nullptr)
                return error;
            // A new instance starts from all defaults with a scale of 3. The scale tells whether
            // applying the preset changed it.
            importBlob (plugin.format, *instance, stateBlob ({}, 3));
            // The preset is chosen by its label, the same name the host lists as a program.
            if (! applyNativeLv2Preset (*instance, juce::String::fromUTF8 (preset.name)))
                return describe (plugin) + " cannot apply the preset \"" + preset.name + "\"";
            // One silent block carries the values the preset put on the ports into the plug-in's
            // state.
            processSilence (*instance);

            // Both reads export the state after the preset. The first takes the values; the
            // second, below, takes ui_scale.
            const auto values = blobValues (*exportBlob (plugin.format, *instance));
            const auto scale = blobXml (*exportBlob (plugin.format, *instance))->getIntAttribute ("ui_scale");
            for (int i = 0; i < kNumParameters; ++i)
            {
                const auto& expected = kExpectedParameters[i];
                // A parameter the file does not set must be at its default, since the instance
                // started from all defaults.
                const auto want = read.values->parameters[(size_t) i].value_or (expected.defaultValue);
                if (std::abs (values->at (expected.id) - want) > 1.0e-5f)
                    return describe (plugin) + " preset \"" + preset.name + "\" sets " + expected.id + " to "
                         + juce::String (values->at (expected.id)) + ", its file says " + juce::String (want);
            }
            // The scale set before the preset, 3, must survive, because applying a preset only
            // sets the ports' values.
            if (scale != 3)
                return describe (plugin) + " preset \"" + preset.name + "\" changed the panel scale to " + juce::String (scale);
        }
        note (describe (plugin) + ": the " + juce::String ((int) std::size (kFactoryPresets))
              + " factory presets set their files' values and leave the scale alone");
    }
    return {};
}

// Each name maps to its check. parse rejects any --checks name missing here, and main runs the
// checks in the order they were given.
const std::map<juce::String, std::function<juce::String (Context&)>> kChecks {
    { "parameters", checkParameters }, { "processing", checkProcessing }, { "formats", checkAcrossFormats },
    { "tempo", checkTempo },           { "automation", checkAutomation },
    { "bypass", checkBypass },         { "state", checkState },           { "tail", checkTail },
    { "editor", checkEditor },         { "standalone", checkStandalone }, { "metadata", checkMetadata },
    { "presets", checkPresets },       { "earlier", checkEarlierSessions },
};

//==============================================================================
int usage (const juce::String& problem)
{
    // The problem comes first, then the usage text, both on standard error.
    std::cerr << "quorin_validator: " << problem << "\n"
              << "usage: quorin_validator --lv2 BUNDLE --vst3 BUNDLE --render quorin_render [--checks a,b,...]\n"
              << "       [--standalone-settings FILE] [--settings-out FILE --expect-out FILE]\n";
    // Exit code 2 marks a usage error, so it is told apart from a failed check, which exits with
    // 1.
    return 2;
}

std::optional<Options> parse (const juce::StringArray& args, juce::String& problem)
{
    Options options;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Each file option points at its member of Options, so a single lookup sets whichever option
    // was given.
    const std::map<juce::String, juce::File Options::*> files {
        { "--lv2", &Options::lv2 }, { "--vst3", &Options::vst3 }, { "--render", &Options::render },
        { "--standalone-settings", &Options::standaloneSettings }, { "--settings-out", &Options::settingsOut },
        { "--expect-out", &Options::expectOut },
    };

    // Arguments come in pairs, an option and its value. An option at the end with no value ends
    // parsing with a problem.
    for (int i = 0; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
        {
            problem = args[i] + " needs a value";
            return std::nullopt;
        }
        // Paths are resolved from the current directory. An absolute path stays as given.
        if (const auto file = files.find (args[i]); file != files.end())
            options.*(file->second) = cwd.getChildFile (args[i + 1]);
        else if (args[i] == "--checks")
            options.checks = juce::StringArray::fromTokens (args[i + 1], ",", {});
        else
        {
            problem = "unknown option " + args[i];
            return std::nullopt;
        }
    }

    // The names are checked only after every option is read, so a bad name is reported even when
    // it comes before another option.
    for (const auto& name : options.checks)
        if (kChecks.count (name) == 0)
        {
            problem = "no check named " + name;
            return std::nullopt;
        }
    // An empty File is how a missing option shows. All three, --lv2, --vst3 and --render, must be
    // given.
    if (options.lv2 == juce::File() || options.vst3 == juce::File() || options.render == juce::File())
    {
        problem = "--lv2, --vst3 and --render are needed";
        return std::nullopt;
    }
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    // The message manager this starts is needed for runMessageLoop, for the editor windows and for
    // JUCE's hosting of the plug-ins.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String problem;
    // argv[0] is skipped, so parse sees only the options and their values.
    auto options = parse (juce::StringArray (argv + 1, argc - 1), problem);
    if (! options)
        return usage (problem);

    Context context;
    context.options = *options;

    // The LV2 is found first and the VST3 second. Checks that index plugins or use plugins.back()
    // depend on this order.
    for (const auto& [format, bundle] : { std::pair { Format::lv2, options->lv2 }, std::pair { Format::vst3, options->vst3 } })
    {
        PluginUnderTest plugin;
        if (const auto error = context.host.find (format, bundle, plugin); error.isNotEmpty())
        {
            std::cout << "FAIL load: " << error << std::endl;
            return 1;
        }
        std::cout << "found " << formatName (format) << ": " << plugin.description.name << " " << plugin.description.version
                  << " (" << plugin.description.fileOrIdentifier << ")" << std::endl;
        // Both plug-ins are found before any check runs, so a bundle that cannot be loaded fails
        // as "load" before the checks start.
        context.plugins.push_back (plugin);
    }

    for (const auto& name : options->checks)
    {
        std::cout << "check " << name << std::endl;
        // The first failing check prints its message and ends the run with exit code 1. Later
        // checks are not run.
        if (const auto failure = kChecks.at (name) (context); failure.isNotEmpty())
        {
            std::cout << "FAIL " << name << ": " << failure << std::endl;
            return 1;
        }
        std::cout << "PASS " << name << std::endl;
    }
    return 0;
}
