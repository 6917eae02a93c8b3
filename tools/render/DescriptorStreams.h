#pragma once

// The framework's streams on a file descriptor that the safe-file policy
// (files/SafeWrite.h) has opened: the renderer reads and writes only what it
// checked, never a path opened a second time.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin
{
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
        const auto* bytes = static_cast<const char*> (data);
        for (size_t done = 0; done < numBytes;)
        {
            const auto n = ::pwrite (fd, bytes + done, numBytes - done, (off_t) (position + (juce::int64) done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // A write cut short without an error is one that ran into a full disk or a size limit.
                if (firstError->empty())
                    *firstError = std::strerror (n < 0 ? errno : ENOSPC);
                return false;
            }
            done += (size_t) n;
        }
        position += (juce::int64) numBytes;
        return true;
    }

private:
    int fd;
    juce::int64 position = 0;
    std::shared_ptr<std::string> firstError;
};
} // namespace quorin
