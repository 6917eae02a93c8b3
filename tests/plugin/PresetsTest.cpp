/*
 * Tests the preset library through the processor. It covers the factory list (named, described,
 * distinct, each shipped file embedded) and how each factory preset sounds and peaks against the
 * default. It also covers finding the preset the controls hold, loading as one host gesture that
 * keeps the UI scale, and saving, listing, replacing and deleting user presets. Further tests
 * check the messages for failed saves and unreadable files, and where the user folder lives.
 * stateOf gives the processor's state blob, which the tests compare to tell states apart.
 */
#include <gtest/gtest.h>

#include "PresetAudition.h"
#include "ProcessorFixture.h"
#include "ScratchFolder.h"
#include "Presets.h"

#include <set>

using namespace quorin;

namespace
{
// The blob getStateInformation writes, compared byte for byte to tell processor states apart.
juce::MemoryBlock stateOf (QuorinProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

struct TempFolder : ScratchFolder
{
    TempFolder() : ScratchFolder ("quorin-presets") {}
};

// Records what a host hears, in order: gesture begins ("b"), value changes ("v")
// and gesture ends ("e"), with the parameter's index.
struct HostEar : juce::AudioProcessorListener
{
    // Kept in arrival order, which the gesture test relies on.
    std::vector<std::pair<char, int>> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.emplace_back ('v', index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.emplace_back ('b', index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.emplace_back ('e', index); }
};
} // namespace

TEST (Presets, FactoryPresetsAreNamedDescribedAndDistinct)
{
    const auto presets = PresetLibrary::factoryPresets();
    EXPECT_GE (presets.size(), 12u);

    std::set<juce::String> names;
    std::set<juce::String> states;
    for (const auto& preset : presets)
    {
        EXPECT_TRUE (preset.name.isNotEmpty());
        EXPECT_TRUE (preset.description.isNotEmpty()) << preset.name;
        names.insert (preset.name);

        QuorinProcessor processor;
        ASSERT_TRUE (loadPreset (preset, processor).wasOk()) << preset.name;
        // Base64 turns each state blob into a string a std::set can hold. Duplicates collapse, so
        // equal sizes below mean no two names and no two states coincide.
        states.insert (stateOf (processor).toBase64Encoding());
    }
    EXPECT_EQ (names.size(), presets.size());
    EXPECT_EQ (states.size(), presets.size()) << "two factory presets set the same values";
}

// The list the build embeds the factory presets from names every preset file
// in resources/presets: a file left out would never ship.
TEST (Presets, EveryFactoryFileIsBuiltIn)
{
    // Only the top level of the folder is searched, for files ending in the preset suffix.
    const auto folder = juce::File (QUORIN_SOURCE_DIR).getChildFile ("resources/presets");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + PresetLibrary::kFileSuffix);
    ASSERT_FALSE (files.isEmpty());

    std::set<juce::String> embedded;
    for (const auto& preset : PresetLibrary::factoryPresets())
        embedded.insert (juce::String::toHexString (preset.data, preset.size));

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Each file must match exactly one embedded preset, and the size check below requires as
        // many embedded presets as files.
        EXPECT_EQ (embedded.count (juce::String::toHexString (bytes.getData(), (int) bytes.getSize())), 1u) << file.getFileName();
    }
    EXPECT_EQ ((size_t) files.size(), PresetLibrary::factoryPresets().size());
}

// Each factory preset, heard on a plucked phrase: clearly unlike the default,
// and with a tail no longer than the one hosts are told of.
TEST (Presets, FactoryPresetsSoundUnlikeTheDefault)
{
    juce::String error;
    // A null preset renders the default settings, the reference every factory preset is heard
    // against.
    const auto reference = renderPreset (nullptr, error);

    for (const auto& preset : PresetLibrary::factoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        const auto output = renderPreset (&preset, error);
        ASSERT_TRUE (error.isEmpty()) << error;

        const auto heard = hear (output, reference);
        // At least −12 dB of difference from the default, and a phrase level above −40 dB.
        EXPECT_GT (heard.differenceDb, -12.0) << "too close to the default";
        EXPECT_GT (heard.phraseRmsDb, -40.0) << "nearly silent";
        QuorinProcessor loaded;
        ASSERT_TRUE (loadPreset (preset, loaded).wasOk());
        // The limit is read from a processor holding the preset, so it is the tail a host would be
        // told for these values.
        EXPECT_LE (heard.tailSeconds, loaded.getTailLengthSeconds()) << "the tail outlasts what hosts are told";
    }
}

// A phrase and a drum loop that peak at -6 dBFS, the usual mixing headroom,
// stay below -1 dBFS through every factory preset: none of them turns a
// normal level into clipping, whatever the repeats pile up.
TEST (Presets, FactoryPresetsLeaveHeadroom)
{
    const std::pair<const char*, juce::AudioBuffer<float>> inputs[] { { "plucked phrase", pluckedPhrase() }, { "drum loop", drumLoop() } };
    for (const auto& [name, input] : inputs)
    {
        // The input's own peak is first checked against kInputPeakDb, so a failure below points at
        // the preset rather than at the test signal.
        ASSERT_NEAR (decibels (input.getMagnitude (0, input.getNumSamples())), Audition::kInputPeakDb, 0.01) << name;
        for (const auto& preset : PresetLibrary::factoryPresets())
        {
            juce::String error;
            const auto output = renderPreset (&preset, error, input);
            ASSERT_TRUE (error.isEmpty()) << error;
            const double peakDb = decibels (output.getMagnitude (0, output.getNumSamples()));
            EXPECT_LT (peakDb, Audition::kMostPeakDb) << preset.name << " on the " << name << " peaks at " << peakDb << " dBFS";
        }
    }
}

// The preset the menus tick and the app's title names: the one whose values
// the controls hold, within half a step; none once a control moves off it.
TEST (Presets, ThePresetHeldIsFoundUntilAControlMoves)
{
    const auto presets = PresetLibrary::factoryPresets();
    for (const auto& preset : presets)
    {
        QuorinProcessor processor;
        ASSERT_TRUE (loadPreset (preset, processor).wasOk());
        ProcessorControls controls (processor);
        const auto held = PresetLibrary::presetHolding (currentValues (controls), presets);
        ASSERT_TRUE (held.has_value()) << preset.name;
        EXPECT_EQ (held->name, preset.name);

        auto moved = currentValues (controls);
        // Mix moves by 0.01 toward the middle so it stays in range: 0.9 becomes 0.89 and 0.2
        // becomes 0.21. That move must exceed the half-step tolerance.
        moved[kMixIndex] += moved[kMixIndex] < 0.5f ? 0.01f : -0.01f;
        EXPECT_FALSE (PresetLibrary::presetHolding (moved, presets).has_value()) << preset.name;
    }
    QuorinProcessor defaults;
    // The default values must match no factory preset.
    EXPECT_FALSE (PresetLibrary::presetHolding (currentValues (ProcessorControls (defaults)), presets).has_value());
}

TEST (Presets, LoadingIsOneHostStepAndKeepsThePanelScale)
{
    QuorinProcessor processor;
    // A scale other than the default, to show that loading leaves it alone.
    processor.setUiScale (3);
    HostEar ear;
    processor.addListener (&ear);

    const auto preset = PresetLibrary::factoryPresets().front();
    ASSERT_TRUE (loadPreset (preset, processor).wasOk());
    processor.removeListener (&ear);

    EXPECT_EQ (processor.getUiScale(), 3);

    const int count = (int) processor.getParameters().size();
    // At least one begin and one end for each parameter.
    ASSERT_GE ((int) ear.events.size(), 2 * count);
    std::set<int> begun, ended;
    bool valueSeen = false;
    // The required order: every gesture begins before any value changes, and no value changes once
    // any gesture has ended.
    for (const auto& [kind, index] : ear.events)
    {
        if (kind == 'b')
        {
            EXPECT_FALSE (valueSeen) << "a gesture began after a value had changed";
            begun.insert (index);
        }
        else if (kind == 'v')
        {
            EXPECT_EQ ((int) begun.size(), count) << "a value changed before every gesture had begun";
            EXPECT_TRUE (ended.empty()) << "a value changed after a gesture had ended";
            valueSeen = true;
        }
        else
        {
            ended.insert (index);
        }
    }
    EXPECT_TRUE (valueSeen);
    // Every parameter's gesture must also end.
    EXPECT_EQ ((int) ended.size(), count);
}

TEST (Presets, UserPresetsAreSavedListedLoadedAndDeleted)
{
    TempFolder temp;
    // The library points two levels into the scratch folder, at a folder that does not exist yet.
    const PresetLibrary library (temp.folder.getChildFile ("QUORIN").getChildFile ("presets"));
    EXPECT_TRUE (library.userPresets().empty()) << "a folder not made yet holds no presets";

    QuorinProcessor processor;
    setParam (processor, "mix", 0.3f);
    setParam (processor, "speed", -5.0f);
    setParam (processor, "repeats", 7.0f);
    // The scale goes into the state snapshot below but, as checked later, is not restored by
    // loading a preset.
    processor.setUiScale (2);
    const auto saved = stateOf (processor);
    // The name is trimmed to "Night Swell" for both the listing and the file name.
    ASSERT_TRUE (savePreset (library, "  Night Swell ", processor).wasOk());
    setParam (processor, "mix", 0.9f);
    ASSERT_TRUE (savePreset (library, "Another/One", processor).wasOk());   // no folder separator in a file name

    const auto listed = library.userPresets();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "AnotherOne");
    EXPECT_EQ (listed[1].name, "Night Swell");
    // The file sits in the user folder under the trimmed name plus the .preset suffix.
    EXPECT_EQ (listed[1].file, library.userFolder().getChildFile ("Night Swell.preset"));

    // Loaded into a processor with other values and another scale: the values
    // come back, the scale stays.
    QuorinProcessor other;
    other.setUiScale (1);
    ASSERT_TRUE (loadPreset (listed[1], other).wasOk());
    EXPECT_FLOAT_EQ (rawParam (other, "mix"), 0.3f);
    EXPECT_FLOAT_EQ (rawParam (other, "speed"), -5.0f);
    EXPECT_FLOAT_EQ (rawParam (other, "repeats"), 7.0f);
    EXPECT_EQ (other.getUiScale(), 1);
    // With the scale set back to 2 the whole state matches the snapshot, so the preset restored
    // everything but the scale.
    other.setUiScale (2);
    EXPECT_EQ (stateOf (other), saved);

    // Saving under a name that exists replaces that preset.
    ASSERT_TRUE (library.findUserPreset ("Night Swell").has_value());
    // The processor now holds mix 0.9, which the reloaded preset must show.
    ASSERT_TRUE (savePreset (library, "Night Swell", processor).wasOk());
    EXPECT_EQ (library.userPresets().size(), 2u);
    ASSERT_TRUE (loadPreset (*library.findUserPreset ("Night Swell"), other).wasOk());
    EXPECT_FLOAT_EQ (rawParam (other, "mix"), 0.9f);

    // Removal goes by the listed entry's file. Removing a factory preset must fail.
    ASSERT_TRUE (PresetLibrary::remove (listed[1]).wasOk());
    ASSERT_EQ (library.userPresets().size(), 1u);
    EXPECT_EQ (library.userPresets()[0].name, "AnotherOne");
    EXPECT_FALSE (PresetLibrary::remove (PresetLibrary::factoryPresets().front()).wasOk());
}

TEST (Presets, SavingThatCannotBeDoneSaysWhy)
{
    TempFolder temp;
    QuorinProcessor processor;

    const PresetLibrary library (temp.folder);
    // " / " leaves nothing once the separator is dropped and the spaces trimmed, so it counts as
    // no name.
    const auto unnamed = savePreset (library, " / ", processor);
    EXPECT_EQ (unnamed.getErrorMessage(), "Give the preset a name.");

    // The folder cannot be made where a file stands in its way.
    ASSERT_TRUE (temp.folder.createDirectory());
    const auto blocker = temp.folder.getChildFile ("QUORIN");
    // A plain file named QUORIN stands where the folder's parent must go, so creating
    // QUORIN/presets fails, and the message must name that path.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const PresetLibrary blocked (blocker.getChildFile ("presets"));
    const auto failed = savePreset (blocked, "Swell", processor);
    ASSERT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains (blocker.getChildFile ("presets").getFullPathName())) << failed.getErrorMessage();
}

// A preset file that cannot be read: a message naming the preset and its
// file, and the processor exactly as it was.
TEST (Presets, BadPresetFileGetsItsMessageAndChangesNothing)
{
    TempFolder temp;
    ASSERT_TRUE (temp.folder.createDirectory());

    QuorinProcessor good;
    setParam (good, "mix", 0.2f);
    juce::MemoryBlock goodState = stateOf (good);
    // The first half of a valid state: the data starts right but ends early.
    juce::MemoryBlock cutOff (goodState.getData(), goodState.getSize() / 2);
    // 100 KiB of zeros, which must be reported as too large.
    juce::MemoryBlock huge (100 * 1024, true);
    juce::MemoryBlock noise (300);
    // A fixed seed makes the 300 noise bytes the same on every run.
    juce::Random random (7);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    struct Case
    {
        const char* name;
        std::optional<juce::MemoryBlock> contents;   // nothing: the file does not exist
        const char* says;
    };
    const Case cases[] {
        { "Missing", std::nullopt, "no such file" },
        { "Empty", juce::MemoryBlock(), "" },
        { "Cut Off", cutOff, "" },
        { "Noise", noise, "" },
        { "Huge", huge, "too large" },
    };

    QuorinProcessor processor;
    setParam (processor, "speed", 4.0f);
    setParam (processor, "sync", 1.0f);
    // Non-default values and scale, so any partial load would show in the state.
    processor.setUiScale (2);
    const auto before = stateOf (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Preset preset;
        preset.name = c.name;
        preset.file = temp.folder.getChildFile (juce::String (c.name) + PresetLibrary::kFileSuffix);
        // Missing has no contents, so its file is never written.
        if (c.contents)
            ASSERT_TRUE (preset.file.replaceWithData (c.contents->getData(), c.contents->getSize()));

        const auto result = loadPreset (preset, processor);
        ASSERT_TRUE (result.failed());
        const auto message = result.getErrorMessage();
        // The message quotes the preset's name and gives the file's full path.
        EXPECT_TRUE (message.contains ("\"" + preset.name + "\"")) << message;
        EXPECT_TRUE (message.contains (preset.file.getFullPathName())) << message;
        EXPECT_TRUE (message.contains (c.says)) << message;
        EXPECT_TRUE (message.endsWith ("Nothing was changed.")) << message;
        // Each failure must leave the state byte for byte as it was.
        EXPECT_EQ (stateOf (processor), before);
    }
}

TEST (Presets, UserFolderFollowsXdgDataHome)
{
    // A fixed home folder makes the expected paths independent of the machine running the test.
    const juce::File home ("/home/player");
    struct Case { const char* xdg; const char* folder; };
    // An absolute XDG_DATA_HOME is used as given. An empty or relative one falls back to
    // .local/share under home, as the XDG base directory rules say.
    const Case cases[] {
        { "/data/player", "/data/player/QUORIN/presets" },
        { "", "/home/player/.local/share/QUORIN/presets" },
        { "relative/share", "/home/player/.local/share/QUORIN/presets" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::userFolderFor (c.xdg, home).getFullPathName(), c.folder) << "XDG_DATA_HOME=" << c.xdg;
}
