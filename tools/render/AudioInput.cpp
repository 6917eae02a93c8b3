#include "AudioInput.h"

#include "DescriptorStreams.h"
#include "RenderOptions.h"
#include "WavHeader.h"
#include "files/SafeWrite.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace quorin
{
namespace
{
constexpr std::int64_t kMaxFramesPerByte = 4096;   // far beyond any codec's compression of real audio

// What an uncompressed file's chunks say, walked before the framework reads
// them: it reads some chunks whole into memory at the size they declare.
struct ChunkWalk
{
    std::optional<std::int64_t> audioEnd;   // where the audio data's chunk says it ends
    juce::String damage;                    // a chunk that claims more than the file holds
};

// An AIFF comment or marker with no text: its numbers and an empty text.
constexpr std::int64_t kSmallestAiffEntry = 8;

juce::String chunkName (const char (&id)[4])
{
    juce::String name;
    for (const char c : id)
        name += c >= ' ' && c <= '~' ? juce::String::charToString (c) : juce::String ("?");
    return name;
}

// RIFF (WAV) and AIFF chunks; nothing for other files.
ChunkWalk walkChunks (juce::InputStream& in)
{
    ChunkWalk walk;
    char magic[4] {};
    in.read (magic, 4);
    const bool riff = std::memcmp (magic, "RIFF", 4) == 0;
    const bool aiff = std::memcmp (magic, "FORM", 4) == 0;
    if (! riff && ! aiff)
        return walk;

    const auto fileSize = in.getTotalLength();
    in.setPosition (12);
    while (! in.isExhausted())
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            break;
        const auto size = (std::int64_t) (std::uint32_t) (riff ? in.readInt() : in.readIntBigEndian());
        const auto start = in.getPosition();
        const auto name = chunkName (id);
        if (aiff && (name == "COMT" || name == "MARK"))
        {
            // The framework reads as many entries as the count says, from
            // the stream, past the chunk's end and the file's: up to 65535
            // of them, each kept as text, from a chunk of a few bytes.
            const auto held = std::min<std::int64_t> (size, fileSize - start) - 2;
            const auto count = (std::int64_t) (std::uint16_t) in.readShortBigEndian();
            if (count > 0 && count * kSmallestAiffEntry > held)
            {
                walk.damage = "the file is damaged: its '" + name + "' chunk claims " + juce::String (count)
                              + (name == "COMT" ? " comments" : " markers") + " in " + juce::String (std::max<std::int64_t> (0, held + 2))
                              + " bytes";
                break;
            }
        }
        if (std::memcmp (id, riff ? "data" : "SSND", 4) == 0)
        {
            walk.audioEnd = start + size;
            // The framework stops at a WAV's audio; an AIFF's chunks may follow it.
            if (riff || start + size > fileSize)
                break;
        }
        else if (start + size > fileSize)
        {
            if (walk.audioEnd)
                break;   // what trails the audio is never read as audio: no cause to refuse the file
            walk.damage = "the file is damaged: its '" + name + "' chunk claims " + juce::String (size) + " bytes, beyond the file's end";
            break;
        }
        in.setPosition (start + size + (size & 1));
    }
    // Without one the framework reads the header's length of audio from the header's own bytes.
    if (! walk.audioEnd && walk.damage.isEmpty())
        walk.damage = "the file is damaged: it holds no audio (no 'data' or 'SSND' chunk)";
    return walk;
}

// Whether an Ogg stream ends with its last page whole and marked as the
// last: vorbisfile takes the length of a cut stream from its last whole page,
// so a cut file would otherwise render without a word.
bool oggEndsWhole (juce::InputStream& in)
{
    constexpr std::int64_t kLargestPage = 27 + 255 + 255 * 255;
    constexpr unsigned char kLastPageFlag = 0x04;
    const auto size = in.getTotalLength();
    const auto start = std::max<std::int64_t> (0, size - kLargestPage);
    juce::MemoryBlock tail ((size_t) (size - start));
    in.setPosition (start);
    if (in.read (tail.getData(), (int) tail.getSize()) != (int) tail.getSize())
        return false;

    const auto* bytes = static_cast<const unsigned char*> (tail.getData());
    const auto n = (std::int64_t) tail.getSize();
    for (auto p = n - 4; p >= 0; --p)
    {
        if (std::memcmp (bytes + p, "OggS", 4) != 0)
            continue;
        if (p + 27 > n)
            return false;
        const int segments = bytes[p + 26];
        if (p + 27 + segments > n)
            return false;
        std::int64_t end = p + 27 + segments;
        for (int i = 0; i < segments; ++i)
            end += bytes[p + 27 + i];
        return end == n && (bytes[p + 5] & kLastPageFlag) != 0;
    }
    return false;
}

juce::String secondsText (std::int64_t frames, double rate)
{
    return juce::String ((double) frames / rate, 2) + " s";
}

//==============================================================================
// Standard input's spool.

// Sizes from here up are a streaming writer's "length unknown" (0xFFFFFFFF,
// or that rounded down to whole frames), not a promise the stream broke.
constexpr std::uint32_t kPlaceholderSizes = 0x80000000u;

// A streamed WAV's placeholder sizes set to what arrived; false if a write failed.
bool settleStreamedWavSizes (int fd, std::int64_t size)
{
    constexpr std::int64_t kLargestHeader = 1 << 16;   // chunks before the audio's beyond this are not a stream's
    unsigned char header[kLargestHeader];
    const auto got = ::pread (fd, header, (size_t) std::min (size, kLargestHeader), 0);
    const auto dataSize = got > 0 ? wavDataSizeOffset (header, (size_t) got) : std::nullopt;
    if (! dataSize || *dataSize + 4 > (size_t) got)
        return true;

    const auto declared = readLittleEndian32 (header + *dataSize);
    const auto start = (std::int64_t) *dataSize + 4;
    const bool placeholder = declared == 0 || (declared >= kPlaceholderSizes && start + declared > size);
    if (! placeholder)
        return true;
    const auto cap = [] (std::int64_t bytes) { return (std::uint32_t) std::min<std::int64_t> (bytes, kUnknownWavSize); };
    unsigned char field[4];
    writeLittleEndian32 (field, cap (size - start));
    bool ok = ::pwrite (fd, field, 4, (off_t) *dataSize) == 4;
    writeLittleEndian32 (field, cap (size - 8));
    return ok && ::pwrite (fd, field, 4, (off_t) kRiffSizeOffset) == 4;
}

juce::String spoolFolder()
{
    const char* folder = std::getenv ("TMPDIR");
    return folder != nullptr && *folder != 0 ? juce::String (folder) : juce::String ("/tmp");
}

// An unnamed file in the folder: gone when closed, whatever ends the program.
int unnamedFile (const juce::String& folder)
{
    const int fd = ::open (folder.toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    // A file system without O_TMPFILE: a named one, unlinked at once.
    auto name = (folder + "/.quorin-render-stdin-XXXXXX").toStdString();
    const int named = ::mkostemp (name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink (name.c_str());
    return named;
}

enum class Copied { all, cancelled, failed };

// Standard input into the spool, with why it failed in `problem`. A stream
// that keeps the program waiting is looked at every 100 ms for a request to stop.
Copied copyAll (int from, int to, std::int64_t& copied, const std::atomic<bool>& cancelled, std::string& problem)
{
    constexpr int kPollMilliseconds = 100;
    std::vector<char> buffer (1 << 16);
    for (;;)
    {
        if (cancelled.load())
            return Copied::cancelled;
        pollfd waiting { from, POLLIN, 0 };
        const int ready = ::poll (&waiting, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
        {
            problem = std::strerror (errno);
            return Copied::failed;
        }
        if (ready <= 0)
            continue;   // nothing yet, or a signal, perhaps the one that stops it
        const auto got = ::read (from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            problem = std::strerror (errno);
            return Copied::failed;
        }
        if (got == 0)
            return Copied::all;
        if (! writeFully (to, buffer.data(), (size_t) got, copied, ENOSPC, problem))
            return Copied::failed;
        copied += got;
    }
}

std::unique_ptr<juce::AudioFormatReader> readerFor (int fd, const juce::File& file, juce::String& error);
} // namespace

int spoolStandardInput (juce::String& error, const std::atomic<bool>& cancelled)
{
    const auto folder = spoolFolder();
    const int fd = unnamedFile (folder);
    if (fd < 0)
    {
        error = "standard input: cannot keep the stream in " + folder + " (" + juce::String (std::strerror (errno))
                + "); set TMPDIR to a folder that can be written";
        return -1;
    }
    std::int64_t size = 0;
    std::string problem;
    const auto copied = copyAll (STDIN_FILENO, fd, size, cancelled, problem);
    if (copied != Copied::all)
    {
        ::close (fd);
        if (copied == Copied::cancelled)
            error = "standard input: interrupted";
        else
            error = "standard input: cannot keep the stream in " + folder + " (" + juce::String (problem) + ")"
                    + (problem == std::strerror (ENOSPC) ? "; set TMPDIR to a folder with room" : "");
        return -1;
    }
    if (size == 0)
    {
        ::close (fd);
        error = "standard input: nothing arrived (an empty stream)";
        return -1;
    }
    if (! settleStreamedWavSizes (fd, size))
    {
        ::close (fd);
        error = "standard input: cannot settle the stream's length in " + folder + " (" + juce::String (std::strerror (errno)) + ")";
        return -1;
    }
    return fd;
}

std::unique_ptr<juce::AudioFormatReader> openAudioInput (const juce::File& file, juce::String& error, int spool)
{
    if (isStandardInput (file))
    {
        const int fd = spool >= 0 ? ::fcntl (spool, F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0)
        {
            error = "standard input: its stream was not kept";
            return nullptr;
        }
        return readerFor (fd, file, error);
    }

    const auto path = file.getFullPathName().toStdString();
    const auto kind = nodeKind (path);
    if (kind == NodeKind::none)
    {
        error = describe (file) + ": no such file";
        return nullptr;
    }
    if (kind == NodeKind::folder)
    {
        error = describe (file) + ": is a folder, not an audio file";
        return nullptr;
    }

    // Opened once, as a regular file only: a FIFO would block here for ever.
    std::string problem;
    const int fd = openRegularFile (path, problem);
    if (fd < 0)
    {
        error = describe (file) + ": " + (problem == std::strerror (EACCES) ? juce::String ("cannot be read (permission denied)")
                                                                             : juce::String (problem));
        return nullptr;
    }
    return readerFor (fd, file, error);
}

namespace
{
// The reader of an opened input, which it owns from here; its chunks walked
// and its header's numbers bounded first.
std::unique_ptr<juce::AudioFormatReader> readerFor (int fd, const juce::File& file, juce::String& error)
{
    DescriptorInputStream headers (::dup (fd));
    const auto walk = walkChunks (headers);
    if (walk.damage.isNotEmpty())
    {
        ::close (fd);
        error = describe (file) + ": " + walk.damage;
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<DescriptorInputStream> (fd)));
    if (reader == nullptr)
    {
        error = describe (file) + ": not an audio file quorin-render can read (WAV, AIFF, FLAC or Ogg Vorbis)";
        return nullptr;
    }

    // The header's numbers are bounded before anything is sized by them.
    // Channel counts are 16-bit fields, which the framework's readers widen
    // with their sign: 65535 arrives as 0xFFFFFFFF.
    const auto declaredChannels = reader->numChannels > 0xFFFF ? reader->numChannels & 0xFFFF : reader->numChannels;
    const auto rate = reader->sampleRate;
    if (declaredChannels < 1 || declaredChannels > (unsigned) kMaxInputChannels)
    {
        error = describe (file) + ": " + juce::String (declaredChannels) + " channels; quorin-render reads files of 1 to "
                + juce::String (kMaxInputChannels) + " channels";
        return nullptr;
    }
    if (! (rate >= kMinInputRate && rate <= kMaxInputRate))
    {
        const auto rateText = std::isfinite (rate) && rate == std::floor (rate) && std::abs (rate) < 1e15
                                  ? juce::String ((juce::int64) rate) : juce::String (rate);
        error = describe (file) + ": a sample rate of " + rateText + " Hz; quorin-render reads "
                + juce::String ((int) kMinInputRate) + " to " + juce::String ((int) kMaxInputRate) + " Hz";
        return nullptr;
    }
    // The framework's AIFF reader copies through a buffer of a few kilobytes
    // a whole number of frames at a time: a frame larger than it (62992-bit
    // samples) is never read and the read never ends. No real file has
    // samples of more than 64 bits.
    if (reader->bitsPerSample < 1 || reader->bitsPerSample > kMaxInputBits)
    {
        const auto declaredBits = reader->bitsPerSample > 0xFFFF ? reader->bitsPerSample & 0xFFFF : reader->bitsPerSample;   // as channels
        error = describe (file) + ": the file is damaged: it declares " + juce::String (declaredBits)
                + "-bit samples; quorin-render reads samples of up to " + juce::String (kMaxInputBits) + " bits";
        return nullptr;
    }
    // The framework sizes a WAV or AIFF frame as channels x bits / 8: samples
    // that are not whole bytes are misread, and under 8 bits a frame can come
    // to no bytes at all, which its AIFF reader then divides by.
    const auto format = reader->getFormatName();
    if ((format.containsIgnoreCase ("wav") || format.containsIgnoreCase ("aiff")) && reader->bitsPerSample % 8 != 0)
    {
        error = describe (file) + ": " + juce::String (reader->bitsPerSample) + "-bit samples; quorin-render reads WAV and AIFF "
                "samples of 8, 16, 24 or 32 bits (or 64-bit floats)";
        return nullptr;
    }
    const auto channels = (int) declaredChannels;
    if (reader->lengthInSamples < 0)
    {
        error = describe (file) + ": the file is damaged: it declares a negative length";
        return nullptr;
    }

    if (walk.audioEnd && *walk.audioEnd > headers.getTotalLength())
    {
        const auto size = headers.getTotalLength();
        const auto frameBytes = (std::int64_t) channels * (reader->bitsPerSample / 8);
        const auto held = frameBytes > 0 ? (size - (*walk.audioEnd - reader->lengthInSamples * frameBytes)) / frameBytes : 0;
        error = describe (file) + ": the file is cut short: its header promises " + secondsText (reader->lengthInSamples, rate)
                + " of audio, it holds " + secondsText (juce::jmax<std::int64_t> (0, held), rate);
        return nullptr;
    }
    // A frame count no file of this size could hold (a compressed one
    // included, at far better than any codec's ratio) is no length at all.
    if (reader->lengthInSamples > headers.getTotalLength() * kMaxFramesPerByte)
    {
        error = describe (file) + ": the file is damaged: it declares " + juce::String (reader->lengthInSamples)
                + " frames in " + juce::String (headers.getTotalLength()) + " bytes";
        return nullptr;
    }
    if (reader->getFormatName().containsIgnoreCase ("ogg") && ! oggEndsWhole (headers))
    {
        error = describe (file) + ": the file is cut short: its Ogg stream stops without its last page, after "
                + secondsText (reader->lengthInSamples, rate);
        return nullptr;
    }
    return reader;
}
} // namespace
} // namespace quorin
