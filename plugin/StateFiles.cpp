/*
 * Reads and writes state files for the user and turns each failure into a message naming the file.
 * readStateFile rules out folders and missing paths, reads at most one blob's worth of bytes,
 * parses them with readStateBlob, and fills the caller's values only once parsing succeeds.
 * writeStateFile refuses an empty blob and hands the bytes to writeFileSafely.
 */
#include "StateFiles.h"

#include "files/SafeWrite.h"
#include "state/StateReader.h"

namespace quorin
{
namespace
{
// A state file is a blob; anything longer than a readable one is not read at all.
constexpr juce::int64 kMaxStateFileBytes = (juce::int64) kMaxStateBlobBytes;

juce::Result loadFailure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Cannot load " + file.getFullPathName() + ": " + reason + ".");
}

juce::Result saveFailure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Cannot save " + file.getFullPathName() + ": " + reason + ".");
}
} // namespace

juce::Result readStateFile (const juce::File& file, StateValues& values)
{
    const auto path = file.getFullPathName().toStdString();
    // Folders and missing paths get their own messages before any read is tried.
    if (nodeKind (path) == NodeKind::folder)
        return loadFailure (file, "it is a folder, not a state file");
    if (nodeKind (path) == NodeKind::none)
        return loadFailure (file, "there is no such file");

    std::string bytes;
    // A reader problem starting "it is larger" is replaced by one that gives the file's size; any
    // other problem is passed on as the reason.
    if (const auto problem = readRegularFile (path, (std::size_t) kMaxStateFileBytes, bytes); ! problem.empty())
        return loadFailure (file, problem.rfind ("it is larger", 0) == 0
                                      ? "the file is too large to be a QUORIN state (" + juce::String (file.getSize()) + " bytes)"
                                      : juce::String (problem));
    if (bytes.empty())
        return loadFailure (file, "the file is empty");

    auto read = readStateBlob (bytes.data(), bytes.size());
    if (! read)
        return loadFailure (file, read.problem);
    // Values are assigned only after a successful parse, so on any failure the caller's values are
    // left as they were.
    values = *read.values;
    return juce::Result::ok();
}

juce::Result writeStateFile (const juce::File& file, const juce::MemoryBlock& blob)
{
    // An empty blob is refused before anything is written, so an existing file is not replaced by
    // nothing.
    if (blob.isEmpty())
        return saveFailure (file, "the state could not be put together");

    const auto problem = writeFileSafely (file.getFullPathName().toStdString(),
                                          std::string (static_cast<const char*> (blob.getData()), blob.getSize()));
    return problem.empty() ? juce::Result::ok() : saveFailure (file, problem);
}
} // namespace quorin
