#include "StateFiles.h"

#include "PluginProcessor.h"
#include "state/StateReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin
{
namespace
{
// A state file is a blob; anything longer than a readable one is not read at all.
constexpr juce::int64 kMaxStateFileBytes = (juce::int64) kMaxStateBlobBytes;

constexpr int kNewFileMode = 0666;   // narrowed by the user's umask, as for any new file

juce::Result loadFailure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Cannot load " + file.getFullPathName() + ": " + reason + ".");
}

juce::Result saveFailure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("Cannot save " + file.getFullPathName() + ": " + reason + ".");
}

juce::String osReason (int error)
{
    return juce::String (std::strerror (error));
}

// Writes the bytes to a new file, flushed to the disk. Returns 0 or the
// error number of the step that failed; a file it could not finish is removed.
int writeNewFile (const juce::String& path, const juce::MemoryBlock& bytes, int mode)
{
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return errno;

    int error = 0;
    if (mode >= 0 && ::fchmod (fd, (mode_t) mode) != 0)
        error = errno;

    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t written = 0; error == 0 && written < bytes.getSize();)
    {
        const auto n = ::write (fd, data + written, bytes.getSize() - written);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            written += (size_t) n;
    }

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error != 0)
        ::unlink (path.toRawUTF8());
    return error;
}

// The permission bits of an existing file, so a save keeps them; -1 for none.
int existingMode (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return (int) (info.st_mode & 07777);
}
} // namespace

juce::Result readStateFile (const juce::File& file, StateValues& values)
{
    if (file.isDirectory())
        return loadFailure (file, "it is a folder, not a state file");
    if (! file.existsAsFile())
        return loadFailure (file, "there is no such file");

    const auto size = file.getSize();
    if (size > kMaxStateFileBytes)
        return loadFailure (file, "the file is too large to be a QUORIN state (" + juce::String (size) + " bytes)");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return loadFailure (file, "the file cannot be read (" + in.getStatus().getErrorMessage() + ")");

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) kMaxStateFileBytes + 1);

    if (bytes.isEmpty())
        return loadFailure (file, "the file is empty");
    if ((juce::int64) bytes.getSize() > kMaxStateFileBytes)
        return loadFailure (file, "the file is too large to be a QUORIN state");

    auto read = readStateBlob (bytes.getData(), bytes.getSize());
    if (! read)
        return loadFailure (file, read.problem);
    values = *read.values;
    return juce::Result::ok();
}

juce::Result loadStateFile (QuorinProcessor& processor, const juce::File& file)
{
    StateValues values;
    const auto read = readStateFile (file, values);
    if (read.wasOk())
        processor.restoreState (values);
    return read;
}

juce::Result writeStateFile (const juce::File& file, const juce::MemoryBlock& blob)
{
    // Saving through a link replaces what it points to, not the link.
    const auto target = file.isSymbolicLink() ? file.getLinkedTarget() : file;

    if (target.isDirectory())
        return saveFailure (file, "it is a folder");

    if (blob.isEmpty())
        return saveFailure (file, "the state could not be put together");

    const auto temporary = target.getParentDirectory().getChildFile (
        "." + target.getFileName() + ".saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

    if (const int error = writeNewFile (temporary.getFullPathName(), blob, existingMode (target)))
        return saveFailure (file, osReason (error));

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int error = errno;
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return saveFailure (file, osReason (error));
    }
    return juce::Result::ok();
}
juce::Result saveStateFile (QuorinProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return writeStateFile (file, blob);
}
} // namespace quorin
