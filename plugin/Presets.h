#pragma once

#include "PanelControls.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Presets: the factory presets compiled into the program and the user's own,
// all of them ordinary state files. Loading, saving and deleting report what
// went wrong in words for the user, naming the preset and its file.
namespace quorin
{
struct Preset
{
    juce::String name;
    juce::String description;          // factory presets: one line on what it does
    juce::File file;                   // user presets: where it lives
    const void* data = nullptr;        // factory presets: the embedded state file
    int size = 0;

    bool isFactory() const noexcept { return data != nullptr; }
};

class PresetLibrary
{
public:
    // User presets live in this folder; by default the one shared by the app
    // and the plug-ins.
    explicit PresetLibrary (juce::File userFolder = defaultUserFolder());

    // $XDG_DATA_HOME/QUORIN/presets, or ~/.local/share/QUORIN/presets when
    // XDG_DATA_HOME is unset, empty or not an absolute path.
    static juce::File defaultUserFolder();
    static juce::File userFolderFor (const juce::String& xdgDataHome, const juce::File& home);

    static inline const juce::String kFileSuffix = ".preset";

    const juce::File& userFolder() const noexcept { return folder; }

    static std::vector<Preset> factoryPresets();
    // The user's presets, by name; a folder that does not exist holds none.
    std::vector<Preset> userPresets() const;
    std::optional<Preset> findUserPreset (const juce::String& name) const;

    // Sets every parameter from the preset as one change for the host
    // (PanelControls::setAll); a parameter the preset does not name takes its
    // default, and the panel's scale stays. A preset that cannot be read
    // changes nothing.
    static juce::Result load (const Preset&, PanelControls&);

    // The values a preset sets (the defaults for those it does not name);
    // nothing when it cannot be read.
    static std::optional<ParameterValues> valuesOf (const Preset&);

    // The first of these presets whose values the controls hold now, each
    // within half a step of its parameter: the preset the menus tick and the
    // app's title names.
    static std::optional<Preset> presetHolding (const ParameterValues&, const std::vector<Preset>&);

    // The factory presets, then the user's.
    std::vector<Preset> allPresets() const;

    // Writes the controls' values and scale, as a state file, as the user
    // preset of this name, replacing one of the same name; a failed write
    // leaves the old file as it was.
    juce::Result save (const juce::String& name, const PanelControls&) const;

    static juce::Result remove (const Preset&);

    // The file name a preset of this name gets: the name without the
    // characters file names cannot hold; empty when nothing is left.
    static juce::String fileNameFor (const juce::String& name);

private:
    juce::File folder;
};
} // namespace quorin
