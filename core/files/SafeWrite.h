#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Every file QUORIN reads from or writes to a path a user gave goes through
// here, so one policy holds for state files, presets, the settings file and
// rendered audio:
//  - only regular files are read or replaced: a FIFO, a device, a socket or a
//    folder (or a link to one) is refused with a reason before anything
//    blocks on it or renames it;
//  - a file is replaced through a temporary file beside it, flushed to the
//    disk and renamed over it, so the target is either the old file or the
//    whole new one; the old file's permission bits are kept; a read-only
//    target is refused, even for root, whom the permission check lets write
//    anything; a symbolic link is followed, and the file it names replaced.
// Reasons are phrases for the caller to put after the file's name: "it is a
// FIFO, not a regular file", "No space left on device".
namespace quorin
{
// What a path names, links followed.
enum class NodeKind
{
    none,
    regular,
    folder,
    fifo,
    characterDevice,
    blockDevice,
    socket,
    other
};

NodeKind nodeKind (const std::string& path) noexcept;

// "it is a FIFO, not a regular file" for anything but a regular file or none.
std::string notRegularReason (NodeKind);

// Reads a whole regular file of at most maxBytes. A FIFO is opened without
// waiting for a writer and refused. Returns the reason it could not, or "".
std::string readRegularFile (const std::string& path, std::size_t maxBytes, std::string& bytes);

// Opens a regular file for reading, never blocking on what is not one. The
// descriptor (close-on-exec, blocking reads) is the caller's; -1 on failure,
// with the reason in `problem`.
int openRegularFile (const std::string& path, std::string& problem);

// The file a path names once every symbolic link on its last part is
// followed; the path itself when it is no link. A link to a missing file
// gives the missing file's path, so a write creates it.
std::string followLinks (const std::string& path);

// Replaces a file, or creates it, as above. Stream the bytes with write();
// commit() puts the file in place; anything else (a failure, destruction
// before commit) removes the temporary file and leaves the target alone.
class SafeWrite
{
public:
    // Names the temporary file in the target's folder from the target's file
    // name and an attempt number (0, 1, ... while a name is taken).
    using TemporaryName = std::function<std::string (const std::string& fileName, int attempt)>;

    // ".<name>.saving-<random>"
    static std::string defaultTemporaryName (const std::string& fileName, int attempt);

    SafeWrite() = default;
    ~SafeWrite();
    SafeWrite (const SafeWrite&) = delete;
    SafeWrite& operator= (const SafeWrite&) = delete;

    // Checks the target and creates the temporary file. The reason, or "".
    std::string begin (const std::string& target, const TemporaryName& = defaultTemporaryName);

    std::string write (const void* data, std::size_t size);

    // Flushes the file to the disk and renames it over the target; with
    // replaceExisting false an existing target is kept and the reason is
    // kExistsReason. The reason, or "".
    std::string commit (bool replaceExisting = true);

    // Removes the temporary file, if any.
    void discard() noexcept;

    int descriptor() const noexcept { return fd; }
    const std::string& temporaryPath() const noexcept { return temporary; }
    const std::string& targetPath() const noexcept { return target; }   // links followed

    static constexpr const char* kExistsReason = "it exists";

private:
    std::string target, temporary;
    int fd = -1;
};

// The whole of a small file at once: begin, write, commit.
std::string writeFileSafely (const std::string& target, const std::string& bytes,
                             const SafeWrite::TemporaryName& = SafeWrite::defaultTemporaryName);
} // namespace quorin
