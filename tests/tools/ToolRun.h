#pragma once

// Running a built program as a user does, in a folder of its own: its exit
// status (-1 when a signal ended it), its output and its errors kept apart.

#include "ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

namespace quorin
{
struct Folder : ScratchFolder
{
    Folder() : ScratchFolder ("quorin-tool-test") {}
    const juce::File& dir = folder;

    // Leftovers of a write: temporary files are hidden ones ending in ".part".
    juce::StringArray partFiles() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*.part", juce::File::findFiles, juce::File::FollowSymlinks::no))
            found.add (entry.getFile().getFullPathName());
        return found;
    }
};

struct Run
{
    int exitCode = -1;
    juce::String out, err;
};

inline juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

// Runs a shell command line in the folder; its output and errors kept apart.
inline Run shell (const Folder& folder, const juce::String& commandLine)
{
    const auto outFile = folder.dir.getSiblingFile (folder.dir.getFileName() + ".out");
    const auto errFile = folder.dir.getSiblingFile (folder.dir.getFileName() + ".err");
    const auto command = "cd " + quoted (folder.dir.getFullPathName()) + " && " + commandLine + " >" + quoted (outFile.getFullPathName())
                         + " 2>" + quoted (errFile.getFullPathName());

    Run run;
    const int status = std::system (("bash -c " + quoted (command)).toRawUTF8());
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

// A program and its arguments as one shell command line.
inline juce::String commandLine (const juce::String& program, const juce::StringArray& args)
{
    auto line = quoted (program);
    for (const auto& arg : args)
        line << " " << quoted (arg);
    return line;
}
} // namespace quorin
