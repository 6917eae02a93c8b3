/*
 * Finds, reads, writes and deletes presets, each of them a state file that is either embedded in
 * the program or kept in the user's folder. readPreset chooses between the file and the embedded
 * blob, and presetValues turns what was read into a full set of values, filling in defaults, for
 * load, valuesOf and presetHolding. factoryPresets looks each table entry up in the binary data,
 * and userPresets lists the folder. Failures from load, save and remove become sentences that name
 * the preset and, where there is one, its file.
 */
#include "Presets.h"

#include "QuorinPresetData.h"
#include "StateFiles.h"
#include "StateWriter.h"
#include "state/StateReader.h"
#include "presets/FactoryPresets.h"

#include <cmath>

namespace quorin
{
namespace
{
const juce::String kAppFolder = "QUORIN";
const juce::String kPresetsFolder = "presets";

// Built-in presets have no file of their own; a user preset's file is named
// by the state-file reader's message.
juce::String loadFailure (const Preset& preset, const juce::String& problem)
{
    // For example, a damaged user preset "Pad" gives "The preset "Pad" cannot be loaded. <reader's
    // message> Nothing was changed."; a factory preset adds " (built in)" after its name.
    return "The preset \"" + preset.name + "\"" + (preset.isFactory() ? " (built in)" : "") + " cannot be loaded. " + problem
         + " Nothing was changed.";
}

// What a preset sets: the values it names, the defaults for the others.
ParameterValues presetValues (const StateValues& state)
{
    // Starting from the defaults means a parameter the state leaves out (an empty optional) is
    // reset to its default rather than keeping the controls' current value.
    auto values = defaultValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = state.parameters[i].value_or (values[i]);
    return values;
}

juce::Result readPreset (const Preset& preset, StateValues& values)
{
    if (! preset.isFactory())
        return readStateFile (preset.file, values);

    // The embedded bytes are parsed like a file's contents; values is filled only when the blob
    // can be read, and otherwise its problem text becomes the failure.
    auto read = readStateBlob (preset.data, (size_t) preset.size);
    if (! read)
        return juce::Result::fail (read.problem);
    values = *read.values;
    return juce::Result::ok();
}
} // namespace

PresetLibrary::PresetLibrary (juce::File userFolder) : folder (std::move (userFolder)) {}

juce::File PresetLibrary::userFolderFor (const juce::String& xdgDataHome, const juce::File& home)
{
    const auto dataHome = juce::File::isAbsolutePath (xdgDataHome) ? juce::File (xdgDataHome)
                                                                   : home.getChildFile (".local").getChildFile ("share");
    // For example, "/data" gives /data/QUORIN/presets.
    return dataHome.getChildFile (kAppFolder).getChildFile (kPresetsFolder);
}

juce::File PresetLibrary::defaultUserFolder()
{
    return userFolderFor (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                          juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

std::vector<Preset> PresetLibrary::factoryPresets()
{
    std::vector<Preset> presets;
    for (const auto& entry : kFactoryPresets)
    {
        Preset preset;
        preset.name = entry.name;
        preset.description = entry.description;
        // The embedded file, as juce_add_binary_data names it: "guitar_swell.preset" is "guitar_swell_preset".
        const auto resource = juce::String (entry.file).replaceCharacter ('.', '_');
        // getNamedResource also writes the resource's byte count into preset.size.
        preset.data = QuorinPresetData::getNamedResource (resource.toRawUTF8(), preset.size);
        jassert (preset.data != nullptr);   // every entry names a file in resources/presets
        // In a release build an entry with no resource is dropped, so the list can be shorter than
        // the table.
        if (preset.data != nullptr)
            presets.push_back (preset);
    }
    return presets;
}

std::vector<Preset> PresetLibrary::userPresets() const
{
    std::vector<Preset> presets;
    // A non-recursive search, so files in subfolders are not listed.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + kFileSuffix))
    {
        Preset preset;
        preset.name = file.getFileNameWithoutExtension();
        preset.file = file;
        presets.push_back (preset);
    }
    // A natural sort puts "Pad 2" before "Pad 10".
    std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) { return a.name.compareNatural (b.name) < 0; });
    return presets;
}

std::optional<Preset> PresetLibrary::findUserPreset (const juce::String& name) const
{
    for (auto& preset : userPresets())
        if (preset.name == fileNameFor (name))
            return preset;
    return std::nullopt;
}

juce::Result PresetLibrary::load (const Preset& preset, PanelControls& controls)
{
    StateValues state;
    if (const auto read = readPreset (preset, state); read.failed())
        return juce::Result::fail (loadFailure (preset, read.getErrorMessage()));

    // All values go in one setAll call, so the host records a single change.
    controls.setAll (presetValues (state));
    return juce::Result::ok();
}

std::optional<ParameterValues> PresetLibrary::valuesOf (const Preset& preset)
{
    StateValues state;
    if (readPreset (preset, state).failed())
        return std::nullopt;
    return presetValues (state);
}

std::optional<Preset> PresetLibrary::presetHolding (const ParameterValues& values, const std::vector<Preset>& presets)
{
    const auto same = [&values] (const ParameterValues& preset)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (std::abs (values[i] - preset[i]) > 0.5f * kParameters[i].step)
                return false;
        return true;
    };
    for (const auto& preset : presets)
        if (const auto presetValues = valuesOf (preset); presetValues && same (*presetValues))
            return preset;
    return std::nullopt;
}

std::vector<Preset> PresetLibrary::allPresets() const
{
    auto presets = factoryPresets();
    const auto user = userPresets();
    presets.insert (presets.end(), user.begin(), user.end());
    return presets;
}

juce::String PresetLibrary::fileNameFor (const juce::String& name)
{
    // Trimming after the clean-up removes spaces that the removed characters had separated from
    // the ends.
    return juce::File::createLegalFileName (name.trim()).trim();
}

juce::Result PresetLibrary::save (const juce::String& name, const PanelControls& controls) const
{
    const auto fileName = fileNameFor (name);
    // Also covers a name made only of characters that file names cannot hold.
    if (fileName.isEmpty())
        return juce::Result::fail ("Give the preset a name.");

    // The folder is created on the first save, and only when it is missing.
    if (! folder.isDirectory())
        if (const auto created = folder.createDirectory(); created.failed())
            return juce::Result::fail ("The preset folder " + folder.getFullPathName() + " cannot be made: " + created.getErrorMessage());

    const auto file = folder.getChildFile (fileName + kFileSuffix);
    // The panel's scale is saved with the values, and an existing file of the same name is
    // overwritten; the menu asks first.
    if (const auto saved = writeStateFile (file, stateBlob (currentValues (controls), controls.uiScale())); saved.failed())
        return juce::Result::fail ("The preset \"" + fileName + "\" cannot be saved. " + saved.getErrorMessage());
    return juce::Result::ok();
}

juce::Result PresetLibrary::remove (const Preset& preset)
{
    // A factory preset has no file to delete.
    if (preset.isFactory())
        return juce::Result::fail ("The preset \"" + preset.name + "\" is built in and cannot be deleted.");
    if (! preset.file.deleteFile())
        return juce::Result::fail ("The preset \"" + preset.name + "\" (" + preset.file.getFullPathName() + ") cannot be deleted.");
    return juce::Result::ok();
}
} // namespace quorin
