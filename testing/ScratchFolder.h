#pragma once

// A fresh folder in the temporary directory for one test or one run, removed
// with everything in it afterwards. mkdtemp picks the name and creates it in
// one step, so test processes that ctest runs side by side never share one
// (choosing a "nonexistent" name first and creating it later races).

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace quorin
{
struct ScratchFolder
{
    explicit ScratchFolder (const char* prefix = "quorin")
    {
        auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/" + prefix + "-XXXXXX").toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
        jassert (folder.isDirectory());
    }

    ~ScratchFolder()
    {
        // Tests make files read-only to provoke write failures; deleting needs them writable again.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setReadOnly (false);
        folder.setReadOnly (false);
        folder.deleteRecursively();
    }

    juce::File operator[] (const juce::String& name) const { return folder.getChildFile (name); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File folder;
};
} // namespace quorin
