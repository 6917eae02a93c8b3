/*
 * Writes a file by way of a temporary file renamed over it, and reads a regular file up to a size
 * limit, both with POSIX calls and a juce::Result whose message is the bare reason.
 * replaceFileAtomically checks the folder and the target, creates the temporary exclusively,
 * writes and syncs it through writeAll, then renames it over the target. The temporary is unlinked
 * on any failure after it is created. readBoundedFile opens first and then checks the node kind
 * and size on the open descriptor, and it checks the limit again as chunks arrive.
 */
#include "AtomicFile.h"
#include "QuitSignals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin
{
namespace
{
// Message is the strerror text, with the context in parentheses after it when one is given.
juce::Result errnoFailure (int error, const juce::String& context = {})
{
    const juce::String reason (std::strerror (error));
    return juce::Result::fail (context.isEmpty() ? reason : reason + " (" + context + ")");
}

// A folder is created only when nothing is in its place; a file there is a failure rather than
// something to replace.
juce::Result ensureFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    if (folder.exists())
        return juce::Result::fail (folder.getFullPathName() + " is a file, not a folder");

    if (auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());

    return juce::Result::ok();
}

juce::Result writeAll (int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // A short write continues from done, and EINTR retries the same write, so every byte is
        // written or an error returned.
        const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errnoFailure (errno);
        }
        done += (std::size_t) written;
    }

    // The data is synced before the caller renames, so the renamed file holds the whole content,
    // not an empty or partial one.
    if (::fsync (fd) != 0)
        return errnoFailure (errno);

    return juce::Result::ok();
}
} // namespace

juce::Result replaceFileAtomically (const juce::File& target, const juce::File& temporary, const std::string& bytes)
{
    if (auto folder = ensureFolder (target.getParentDirectory()); folder.failed())
        return folder;

    const auto targetPath = target.getFullPathName().toStdString();
    struct stat existing {};
    const bool targetExists = ::stat (targetPath.c_str(), &existing) == 0;

    if (targetExists && ! S_ISREG (existing.st_mode))
        return juce::Result::fail ("it is not a regular file");

    // rename() would replace a file the user made read-only; respect that instead,
    // also for root, whom the permission check lets write anything.
    constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
    // access() covers ordinary users; the mode check catches root, for whom access() reports write
    // permission even with no write bits set.
    if (targetExists && (::access (targetPath.c_str(), W_OK) != 0 || (existing.st_mode & anyWriteBit) == 0))
        return juce::Result::fail ("the file is read-only");

    const QuitSignals::ScopedTemporaryFile guard (temporary);
    const auto temporaryPath = temporary.getFullPathName().toStdString();
    // Keeps the existing permission bits, e.g. a 0600 file stays 0600; a new file asks for 0644,
    // which the process umask still narrows.
    const auto mode = targetExists ? (existing.st_mode & 07777) : 0644;

    // O_EXCL fails if anything already sits at the temporary path instead of writing through it.
    const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return errnoFailure (errno);

    auto result = writeAll (fd, bytes);
    // A close error is reported only when writing succeeded, so the first error is the one
    // returned.
    if (::close (fd) != 0 && result.wasOk())
        result = errnoFailure (errno);

    if (result.wasOk() && ::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
        result = errnoFailure (errno);

    if (result.failed())
        ::unlink (temporaryPath.c_str());

    return result;
}

juce::Result readBoundedFile (const juce::File& file, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    // O_NONBLOCK: a FIFO in the file's place must not block the start.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errnoFailure (errno);

    struct stat info {};
    juce::Result result = juce::Result::ok();

    // Checks run on the opened descriptor, so they describe the very file that is read.
    if (::fstat (fd, &info) != 0)
        result = errnoFailure (errno);
    else if (! S_ISREG (info.st_mode))
        result = juce::Result::fail ("it is not a regular file");
    else if ((std::size_t) info.st_size > maxBytes)
        result = juce::Result::fail ("it is larger than " + juce::String ((juce::int64) maxBytes) + " bytes");

    char chunk[65536];
    while (result.wasOk())
    {
        const auto got = ::read (fd, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            result = errnoFailure (errno);
        else if (got == 0)
            break;
        else if (bytes.size() + (std::size_t) got > maxBytes)
            result = juce::Result::fail ("it is larger than " + juce::String ((juce::int64) maxBytes) + " bytes");
        else
            bytes.append (chunk, (std::size_t) got);
    }

    ::close (fd);
    return result;
}
} // namespace quorin
