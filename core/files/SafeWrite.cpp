/*
 * Reads and replaces files only when the path names a regular file, refusing FIFOs, devices,
 * sockets and folders with a phrase the caller puts after the file's name. Reading goes through
 * openRegularFile, which checks the kind before opening and again on the open descriptor. Writing
 * runs SafeWrite::begin, then write any number of times, then commit: begin follows links to the
 * real target and creates a uniquely named temporary file beside it, and commit flushes it,
 * re-checks the target and renames or links it into place. Any failure, or destruction before
 * commit, ends in discard, which removes the temporary file and leaves the target untouched.
 */
#include "files/SafeWrite.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin
{
namespace
{
constexpr mode_t kNewFileMode = 0666;   // narrowed by the user's umask, as for any new file
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int kMaxLinks = 40;           // as the kernel's own limit on a path's links
constexpr int kTemporaryAttempts = 100;
constexpr std::size_t kLongestName = NAME_MAX;

// A temporary file's name is longer than its target's: for a target whose
// name is near the limit, the middle goes, so its start and its ending
// (".part", the stale-file pattern) stay.
std::string withinNameLimit (const std::string& name)
{
    if (name.size() <= kLongestName)
        return name;
    const auto head = kLongestName / 2;
    return name.substr (0, head) + name.substr (name.size() - (kLongestName - head));
}

std::string systemReason (int error)
{
    return std::strerror (error);
}

// stat follows links, so a symbolic link never reaches here; it reports the kind of what it names.
NodeKind kindOf (mode_t mode) noexcept
{
    if (S_ISREG (mode))  return NodeKind::regular;
    if (S_ISDIR (mode))  return NodeKind::folder;
    if (S_ISFIFO (mode)) return NodeKind::fifo;
    if (S_ISCHR (mode))  return NodeKind::characterDevice;
    if (S_ISBLK (mode))  return NodeKind::blockDevice;
    if (S_ISSOCK (mode)) return NodeKind::socket;
    return NodeKind::other;
}

// "name" gives ".", "/name" gives "/", and "a/b/c" gives "a/b".
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Loops over partial writes and retries a write interrupted by a signal; a write of zero bytes
// would otherwise loop forever, so it is reported as a full device.
std::string writeAll (int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    for (std::size_t done = 0; done < size;)
    {
        const auto written = ::write (fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return systemReason (errno);
        if (written == 0)
            return systemReason (ENOSPC);
        done += (std::size_t) written;
    }
    return {};
}
} // namespace

// A missing path, or one stat cannot read, is none, so a write may go on and create it.
NodeKind nodeKind (const std::string& path) noexcept
{
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
        return NodeKind::none;
    return kindOf (info.st_mode);
}

std::string notRegularReason (NodeKind kind)
{
    switch (kind)
    {
        // None gives no reason so a missing target is not refused here; a read of it then fails at
        // open with the system's reason.
        case NodeKind::none:
        case NodeKind::regular:         return {};
        case NodeKind::folder:          return "it is a folder, not a regular file";
        case NodeKind::fifo:            return "it is a FIFO, not a regular file";
        case NodeKind::characterDevice: return "it is a character device, not a regular file";
        case NodeKind::blockDevice:     return "it is a block device, not a regular file";
        case NodeKind::socket:          return "it is a socket, not a regular file";
        case NodeKind::other:           break;
    }
    return "it is not a regular file";
}

int openRegularFile (const std::string& path, std::string& problem)
{
    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device can do things of its own.
    problem = notRegularReason (nodeKind (path));
    if (! problem.empty())
        return -1;

    // Non-blocking, should the path have become a FIFO since.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        problem = systemReason (errno);
        return -1;
    }

    // The kind is checked again on the descriptor itself, because the path may have been swapped
    // between the stat above and the open.
    struct stat info {};
    if (::fstat (fd, &info) != 0)
        problem = systemReason (errno);
    else
        problem = notRegularReason (kindOf (info.st_mode));

    // Clears O_NONBLOCK so the caller gets ordinary blocking reads, as the header promises.
    if (problem.empty() && ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = systemReason (errno);

    if (! problem.empty())
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

std::string readRegularFile (const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    std::string problem;
    const int fd = openRegularFile (path, problem);
    if (fd < 0)
        return problem;

    // The size check is only a quick early refusal; the loop also counts bytes because the file
    // can grow while it is read.
    const auto tooLarge = "it is larger than " + std::to_string (maxBytes) + " bytes";
    struct stat info {};
    if (::fstat (fd, &info) == 0 && (std::size_t) info.st_size > maxBytes)
        problem = tooLarge;

    char chunk[65536];
    while (problem.empty())
    {
        const auto got = ::read (fd, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            problem = systemReason (errno);
        else if (got == 0)
            break;
        else if (bytes.size() + (std::size_t) got > maxBytes)
            problem = tooLarge;
        else
            bytes.append (chunk, (std::size_t) got);
    }

    ::close (fd);
    // On any problem the caller gets no partial contents, only the reason.
    if (! problem.empty())
        bytes.clear();
    return problem;
}

std::string followLinks (const std::string& path)
{
    auto current = path;
    // Stops after kMaxLinks hops, so a loop of links ends with whatever path it reached. A
    // relative link is resolved against the folder of the link that holds it: "dir/a" pointing to
    // "b" becomes "dir/b".
    for (int i = 0; i < kMaxLinks; ++i)
    {
        struct stat info {};
        if (::lstat (current.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return current;

        char link[PATH_MAX];
        const auto length = ::readlink (current.c_str(), link, sizeof (link) - 1);
        if (length < 0)
            return current;

        const std::string named (link, (std::size_t) length);
        current = named.front() == '/' ? named : folderOf (current) + "/" + named;
    }
    return current;
}

std::string SafeWrite::defaultTemporaryName (const std::string& fileName, int)
{
    // One engine per thread, seeded once. The attempt number is ignored, so each retry still gets
    // a fresh random name.
    static thread_local std::mt19937_64 random { std::random_device {}() };
    char hex[17];
    std::snprintf (hex, sizeof (hex), "%016llx", (unsigned long long) random());
    return "." + fileName + ".saving-" + hex;
}

SafeWrite::~SafeWrite()
{
    discard();
}

std::string SafeWrite::begin (const std::string& path, const TemporaryName& temporaryName)
{
    // Drops any earlier temporary file, so one object can be begun again.
    discard();
    target = followLinks (path);

    struct stat existing {};
    const bool exists = ::stat (target.c_str(), &existing) == 0;
    if (exists && ! S_ISREG (existing.st_mode))
        return notRegularReason (kindOf (existing.st_mode));

    // rename() would replace a file the user made read-only; respect that instead.
    if (exists && (::access (target.c_str(), W_OK) != 0 || (existing.st_mode & kAnyWriteBit) == 0))
        return "the file is read-only";

    // Beside the target, so the rename stays on one file system.
    const auto folder = folderOf (target);
    const auto name = fileNameOf (target);
    int error = EEXIST;
    // Only a name clash leads to another attempt; any other error ends the loop at once, and its
    // errno is reported.
    for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt)
    {
        temporary = folder + "/" + withinNameLimit (temporaryName (name, attempt));
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0)
    {
        temporary.clear();
        return systemReason (error);
    }

    // The temporary file takes the old file's permission bits, setuid, setgid and sticky included,
    // so the renamed file keeps them; a new file keeps 0666 narrowed by the umask.
    if (exists && ::fchmod (fd, existing.st_mode & 07777) != 0)
    {
        error = errno;
        discard();
        return systemReason (error);
    }
    return {};
}

std::string SafeWrite::write (const void* data, std::size_t size)
{
    if (fd < 0)
        return systemReason (EBADF);
    return writeAll (fd, data, size);
}

std::string SafeWrite::commit (bool replaceExisting)
{
    if (fd < 0)
        return systemReason (EBADF);

    std::string problem;
    if (::fsync (fd) != 0)
        problem = systemReason (errno);
    if (::close (fd) != 0 && problem.empty())
        problem = systemReason (errno);
    // The descriptor is marked closed before anything else, so the discard below cannot close it a
    // second time.
    fd = -1;

    // The target may have been swapped for something else while writing.
    if (problem.empty())
        problem = notRegularReason (nodeKind (target));

    if (problem.empty())
    {
        // Without replaceExisting, link() refuses an existing target in the
        // same step that puts the file there.
        if (replaceExisting ? ::rename (temporary.c_str(), target.c_str()) != 0
                            : ::link (temporary.c_str(), target.c_str()) != 0)
            problem = errno == EEXIST && ! replaceExisting ? std::string (kExistsReason) : systemReason (errno);
        else if (replaceExisting)
            temporary.clear();   // renamed: nothing left to remove
    }

    // After link() the temporary name is still a second link to the new file, and unlinking it
    // here leaves only the target. After a failure it removes the temporary file.
    discard();
    return problem;
}

void SafeWrite::discard() noexcept
{
    // Idempotent: a second call finds fd at -1 and no temporary path, and does nothing.
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! temporary.empty())
        ::unlink (temporary.c_str());
    temporary.clear();
}

// Stops at the first problem; the SafeWrite's destructor then removes the temporary file.
std::string writeFileSafely (const std::string& target, const std::string& bytes, const SafeWrite::TemporaryName& temporaryName)
{
    SafeWrite file;
    auto problem = file.begin (target, temporaryName);
    if (problem.empty())
        problem = file.write (bytes.data(), bytes.size());
    if (problem.empty())
        problem = file.commit();
    return problem;
}
} // namespace quorin
