#include "AudioInput.h"

#include "DescriptorStreams.h"
#include "files/SafeWrite.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace quorin
{
namespace
{
constexpr std::int64_t kMaxFramesPerByte = 4096;   // far beyond any codec's compression of real audio

juce::String describe (const juce::File& file) { return file.getFullPathName(); }

// What an uncompressed file's chunks say, walked before the framework reads
// them: it reads some chunks whole into memory at the size they declare.
struct ChunkWalk
{
    std::optional<std::int64_t> audioEnd;   // where the audio data's chunk says it ends
    juce::String damage;                    // a chunk that claims more than the file holds
};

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
        if (std::memcmp (id, riff ? "data" : "SSND", 4) == 0)
        {
            walk.audioEnd = start + size;
            break;
        }
        if (start + size > fileSize)
        {
            juce::String name;
            for (const char c : id)
                name += c >= ' ' && c <= '~' ? juce::String::charToString (c) : juce::String ("?");
            walk.damage = "the file is damaged: its '" + name + "' chunk claims " + juce::String (size) + " bytes, beyond the file's end";
            break;
        }
        in.setPosition (start + size + (size & 1));
    }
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
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioInput (const juce::File& file, juce::String& error)
{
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
} // namespace quorin
