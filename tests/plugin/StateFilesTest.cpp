/*
 * Tests saveStateFile and loadStateFile, which write a processor's getStateInformation blob to a
 * file and read such a file back into a processor. Each test works in a fresh scratch folder and
 * compares whole folder listings, so a leftover temporary file shows up as an extra name. Failures
 * are checked by their full message, "Cannot load|save <path>: <reason>.". A failed load must
 * leave the processor's blob exactly as before. A failed save must leave existing files and
 * special nodes as they were.
 */
#include <gtest/gtest.h>

#include "HostileStates.h"
#include "ProcessorFixture.h"
#include "ScratchFolder.h"
#include "SpecialFiles.h"
#include "StateFiles.h"

#include <filesystem>
#include <functional>

using namespace quorin;

namespace
{
// A fresh folder for one test, removed afterwards.
struct StateFilesFolder : ScratchFolder
{
    StateFilesFolder() : ScratchFolder ("quorin-state-files") {}

    // Everything in it, hidden files too.
    juce::StringArray names() const
    {
        juce::StringArray found;
        // Lists recursively with paths relative to the folder, so a nested entry shows as
        // "folder/inside". The case-sensitive sort lets listings be compared as whole
        // StringArrays.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            found.add (entry.getFile().getRelativePathFrom (folder));
        found.sort (false);
        return found;
    }
};

// Two processors in the same state give equal blobs, so these tests use the blob as the
// whole-state comparison, UI scale included.
juce::MemoryBlock blobOf (QuorinProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// Sets three parameters and the UI scale to fixed values, so a load that changed anything would
// show in the blob.
void moveSome (QuorinProcessor& p)
{
    setParam (p, "mix", 0.7f);
    setParam (p, "speed", 5);
    setParam (p, "repeats", 4);
    p.setUiScale (2);
}
} // namespace

TEST (StateFiles, SavedFilesAreTheBlobAndLoadBack)
{
    StateFilesFolder scratch;
    const auto file = scratch.folder.getChildFile ("mine.state");
    // The file already exists with other contents, so the save has to replace it rather than
    // create it.
    ASSERT_TRUE (file.replaceWithText ("an older file"));

    QuorinProcessor source;
    moveSome (source);
    ASSERT_TRUE (saveStateFile (source, file).wasOk());

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The file holds exactly the blob, with nothing added before or after it.
    EXPECT_EQ (written, blobOf (source));
    EXPECT_EQ (scratch.names(), juce::StringArray ("mine.state")) << "no temporary file is left behind";

    QuorinProcessor loaded;
    ASSERT_TRUE (loadStateFile (loaded, file).wasOk());
    // A fresh processor that loads the file ends with the same blob as the source, so parameters
    // and scale both make the trip.
    EXPECT_EQ (blobOf (loaded), blobOf (source));
}

TEST (StateFiles, AFileThatCannotBeLoadedIsNamedWithWhatIsWrongAndChangesNothing)
{
    StateFilesFolder scratch;

    QuorinProcessor saved;
    moveSome (saved);
    const auto blob = blobOf (saved);

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* reason;
    };

    // Each case builds its file under its own name in the scratch folder; the "missing" case's
    // make does nothing, so no file exists.
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, "there is no such file" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "it is a folder, not a state file" },
        { "empty", [] (const juce::File& f) { f.create(); }, "the file is empty" },
        { "random bytes", [] (const juce::File& f)
          {
              // A fixed seed gives the same 300 bytes on every run, so the expected message stays
              // stable.
              juce::MemoryBlock noise (300);
              juce::Random random (7);
              random.fillBitsRandomly (noise.getData(), noise.getSize());
              f.replaceWithData (noise.getData(), noise.getSize());
          }, "not a QUORIN state" },
        { "text", [] (const juce::File& f) { f.replaceWithText ("mix=0.5\n"); }, "not a QUORIN state" },
        { "truncated", [&] (const juce::File& f) { f.replaceWithData (blob.getData(), blob.getSize() / 2); }, "the state is damaged (cut off)" },
        { "hostile", [] (const juce::File& f)
          {
              // The first hostile state is written as raw bytes, and its expected reason points at
              // byte 5.
              const auto bytes = hostileStates().front().bytes;
              f.replaceWithData (bytes.data(), bytes.size());
          }, "the state is damaged (not valid UTF-8 at byte 5)" },
        { "too large", [] (const juce::File& f)
          {
              f.create();
              // resize_file extends the empty file to 100 * 1024 * 1024 = 104857600 bytes, and the
              // message must report that exact size.
              std::filesystem::resize_file (f.getFullPathName().toStdString(), 100 * 1024 * 1024);
          }, "the file is too large to be a QUORIN state (104857600 bytes)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.folder.getChildFile (c.what);
        c.make (file);

        // A new processor per case, moved off its starting values, so a load that changed anything
        // before failing would differ from before.
        QuorinProcessor p;
        moveSome (p);
        const auto before = blobOf (p);

        const auto result = loadStateFile (p, file);
        EXPECT_EQ (result.getErrorMessage(), "Cannot load " + file.getFullPathName() + ": " + c.reason + ".");
        EXPECT_EQ (blobOf (p), before);
    }
}

TEST (StateFiles, AFailedSaveIsNamedWithTheReasonAndLeavesWhatWasThere)
{
    StateFilesFolder scratch;
    const auto plainFile = scratch.folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("kept"));
    const auto folder = scratch.folder.getChildFile ("folder");
    ASSERT_TRUE (folder.getChildFile ("inside").create());

    struct Case
    {
        const char* what;
        juce::File target;
        const char* reason;
    };

    // The first two reasons are the standard system error texts for a missing folder and for a
    // path that runs through a regular file; the third is the code's own wording.
    const Case cases[] = {
        { "folder missing", scratch.folder.getChildFile ("missing/x.state"), "No such file or directory" },
        { "a file where the folder should be", plainFile.getChildFile ("x.state"), "Not a directory" },
        { "target is a folder", folder, "it is a folder, not a regular file" },
    };

    QuorinProcessor p;
    moveSome (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = saveStateFile (p, c.target);
        EXPECT_EQ (result.getErrorMessage(), "Cannot save " + c.target.getFullPathName() + ": " + c.reason + ".");
    }

    // All three saves failed and left the existing plain file as it was. The listing shows no new
    // file and no leftover temporary one.
    EXPECT_EQ (plainFile.loadFileAsString(), "kept");
    EXPECT_EQ (scratch.names(), juce::StringArray ("folder", "folder/inside", "plain")) << "nothing new, no temporary file";
}

// A FIFO, a device, a socket or a folder named as a state file, or a link to
// one: loading and saving refuse it at once, and the node stays as it was.
TEST (StateFiles, OnlyRegularFilesAreLoadedOrReplaced)
{
    quorin::PlainScratchFolder scratch;
    quorin::SpecialFiles special (scratch.path);

    QuorinProcessor p;
    moveSome (p);
    const auto before = blobOf (p);

    for (const auto& node : special.nodes())
    {
        SCOPED_TRACE (node.what);
        const juce::File file (node.path);
        // Folders get their own load message, while the save message calls every kind, folders
        // included, "not a regular file".
        const auto isFolder = node.what.find ("folder") != std::string::npos;
        // The kind is the text from the last "a " to the end, so a description such as "a link to
        // a FIFO" gives "a FIFO" for the message.
        const auto kind = node.what.substr (node.what.rfind ("a "));

        EXPECT_EQ (loadStateFile (p, file).getErrorMessage(),
                   "Cannot load " + file.getFullPathName() + ": "
                       + (isFolder ? juce::String ("it is a folder, not a state file") : "it is " + kind + ", not a regular file") + ".");
        EXPECT_EQ (saveStateFile (p, file).getErrorMessage(),
                   "Cannot save " + file.getFullPathName() + ": it is " + kind + ", not a regular file.");
        // The node itself must be as it was after both the refused load and the refused save.
        EXPECT_TRUE (special.untouched (node));
    }
    // No refused load changed the processor's state.
    EXPECT_EQ (blobOf (p), before);
}
