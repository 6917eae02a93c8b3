#pragma once

// The framework's streams on a file descriptor that the safe-file policy
// (files/SafeWrite.h) has opened: the renderer reads and writes only what it
// checked, never a path opened a second time.

#include "WavHeader.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin
{
// Writes all the bytes, at `offset` or, when it is negative, at the
// descriptor's own position (a pipe's), and keeps why the first failed write
// failed. A write that makes no headway without an error ran into `stalled`
// (a full disk, a size limit; a reader gone).
inline bool writeFully (int fd, const void* data, size_t numBytes, juce::int64 offset, int stalled, std::string& firstError)
{
    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < numBytes;)
    {
        const auto n = offset < 0 ? ::write (fd, bytes + done, numBytes - done)
                                  : ::pwrite (fd, bytes + done, numBytes - done, (off_t) (offset + (juce::int64) done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (firstError.empty())
                firstError = std::strerror (n < 0 ? errno : stalled);
            return false;
        }
        done += (size_t) n;
    }
    return true;
}

// Reads a regular file through its descriptor, which it owns, at its own
// position (pread), so two streams on one file never disturb each other.
class DescriptorInputStream : public juce::InputStream
{
public:
    explicit DescriptorInputStream (int descriptor) : fd (descriptor)
    {
        struct stat info {};
        if (::fstat (fd, &info) == 0)
            length = (juce::int64) info.st_size;
    }

    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        for (;;)
        {
            const auto got = ::pread (fd, destination, (size_t) juce::jmax (0, maxBytes), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 0;
            position += got;
            return (int) got;
        }
    }

private:
    int fd;
    juce::int64 length = 0, position = 0;
};

// Writes through a descriptor someone else owns (a SafeWrite's temporary
// file) and keeps why the first write failed in firstError, which outlives
// the stream: the framework's writers own their stream and go on after a
// failed write, so the failure is read back before the rename.
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int descriptor, std::shared_ptr<std::string> error)
        : fd (descriptor), firstError (std::move (error)) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (! writeFully (fd, data, numBytes, position, ENOSPC, *firstError))
            return false;
        position += (juce::int64) numBytes;
        return true;
    }

private:
    int fd;
    juce::int64 position = 0;
    std::shared_ptr<std::string> firstError;
};

// WAV on a pipe (standard output), which cannot go back to fill in the
// header's sizes once the length is known. The header the writer makes
// first is held until sendHeader(), which sends it with the sizes streaming
// readers take as "to the end of the stream" (0xFFFFFFFF, as sox and ffmpeg
// read and write them); the header the writer rewrites at its end, after
// seeking back, is dropped.
class StreamedWavOutputStream : public juce::OutputStream
{
public:
    StreamedWavOutputStream (int descriptor, std::shared_ptr<std::string> error)
        : fd (descriptor), firstError (std::move (error)) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition != position)
            ended = true;   // the writer going back for its final header
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (ended)
            return true;
        position += (juce::int64) numBytes;
        if (! headerSent)
        {
            header.append (data, numBytes);
            return true;
        }
        return send (data, numBytes);
    }

    // Sends the held header with its sizes marked unknown.
    bool sendHeader()
    {
        headerSent = true;
        auto* bytes = static_cast<unsigned char*> (header.getData());
        if (const auto dataSize = wavDataSizeOffset (bytes, header.getSize()))
        {
            writeLittleEndian32 (bytes + kRiffSizeOffset, kUnknownWavSize);
            writeLittleEndian32 (bytes + *dataSize, kUnknownWavSize);
        }
        return send (bytes, header.getSize());
    }

private:
    bool send (const void* data, size_t numBytes) { return writeFully (fd, data, numBytes, -1, EPIPE, *firstError); }

    int fd;
    juce::int64 position = 0;
    std::shared_ptr<std::string> firstError;
    juce::MemoryBlock header;
    bool headerSent = false, ended = false;
};
} // namespace quorin
