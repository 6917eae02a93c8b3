#include "SafeAudioFile.h"

#include "DescriptorStreams.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorin
{
namespace
{
constexpr int kFlacQuality = 5;   // libFLAC's default compression level

std::unique_ptr<juce::AudioFormat> makeFormat (OutputFormat format)
{
    if (format == OutputFormat::flac)
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

juce::String describeWriteError (const std::string& error)
{
    if (error == std::strerror (EPIPE))
        return "the program reading it stopped before the end";
    for (const int full : { EFBIG, ENOSPC, EDQUOT })
        if (error == std::strerror (full))
            return "the disk is full (or a file size limit was reached)";
    return juce::String (error);
}

// ".<name>.part", then ".<name>.part2" and on while a name is taken.
std::string partName (const std::string& fileName, int attempt)
{
    return "." + fileName + ".part" + (attempt > 0 ? std::to_string (attempt + 1) : std::string());
}
} // namespace

juce::String SafeAudioFile::failure (const juce::String& what) const
{
    return "cannot write " + describe (target) + ": " + what;
}

juce::String SafeAudioFile::open (const juce::File& output, const OutputSpec& spec)
{
    target = output;
    writeError = std::make_shared<std::string>();
    if (isStandardOutput (target))
    {
        streamed = true;
        auto stream = std::make_unique<StreamedWavOutputStream> (STDOUT_FILENO, writeError);
        auto* header = stream.get();
        if (auto problem = openWriter (std::move (stream), spec); problem.isNotEmpty())
            return problem;
        return header->sendHeader() ? juce::String() : failure (describeWriteError (*writeError));
    }

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return failure ("the folder " + folder.getFullPathName() + " does not exist");

    // Hidden, beside the target, so the rename stays on one file system.
    if (const auto problem = file.begin (target.getFullPathName().toStdString(), partName); ! problem.empty())
    {
        if (problem.find ("regular file") != std::string::npos || problem.find ("read-only") != std::string::npos)
            return failure (juce::String (problem));
        return failure ("the folder " + folder.getFullPathName() + " cannot be written (" + juce::String (problem) + ")");
    }

    return openWriter (std::make_unique<DescriptorOutputStream> (file.descriptor(), writeError), spec);
}

juce::String SafeAudioFile::openWriter (std::unique_ptr<juce::OutputStream> stream, const OutputSpec& spec)
{
    const auto format = makeFormat (spec.format);
    writer.reset (format->createWriterFor (stream.get(), spec.sampleRate, (unsigned int) spec.channels,
                                           spec.bitsPerSample, {}, spec.format == OutputFormat::flac ? kFlacQuality : 0));
    if (writer == nullptr)
    {
        stream.reset();
        discard();
        return failure (format->getFormatName() + " cannot hold " + juce::String (spec.channels) + " channels of "
                        + juce::String (spec.bitsPerSample) + "-bit samples at " + juce::String (spec.sampleRate) + " Hz");
    }
    stream.release();   // the writer owns it now
    bitsPerSample = spec.bitsPerSample;
    return {};
}

SafeAudioFile::~SafeAudioFile()
{
    discard();
}

void SafeAudioFile::discard()
{
    writer.reset();
    file.discard();
}

// Integer samples go to the writer already rounded to the file's depth. The
// framework reads an integer sample v as v / (2^(B-1) - 1) in 32-bit terms
// and writes a float x as round(x * (2^31 - 1)), which its 16- and 24-bit
// writers then cut to their depth; a sample read from a file could come back
// one step lower. Rounded here to the nearest step of the depth, every sample
// that passes through (BYPASS, the channels past the second) is written back
// as it was read, bit for bit.
static void toDepth (const float* source, int* destination, int numSamples, int bits)
{
    const int shift = 32 - bits;
    const double steps = (double) std::numeric_limits<int>::max() / (double) (1LL << shift);
    const long long highest = (1LL << (bits - 1)) - 1, lowest = -(1LL << (bits - 1));
    for (int i = 0; i < numSamples; ++i)
    {
        const long long step = std::llround (juce::jlimit (-2.0, 2.0, (double) source[i]) * steps);
        destination[i] = (int) (juce::jlimit (lowest, highest, step) * (1LL << shift));
    }
}

bool SafeAudioFile::write (const juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    if (writer->isFloatingPoint())
        return writer->writeFromAudioSampleBuffer (audio, startSample, numSamples) && writeError->empty();

    const int channels = audio.getNumChannels();
    integers.resize ((size_t) (channels * numSamples));
    std::vector<const int*> pointers ((size_t) channels + 1, nullptr);   // the writer reads up to a null
    for (int ch = 0; ch < channels; ++ch)
    {
        toDepth (audio.getReadPointer (ch, startSample), integers.data() + ch * numSamples, numSamples, bitsPerSample);
        pointers[(size_t) ch] = integers.data() + ch * numSamples;
    }
    return writer->write (pointers.data(), numSamples) && writeError->empty();
}

juce::String SafeAudioFile::commit (bool replace)
{
    writer.reset();   // writes the header
    if (! writeError->empty())
    {
        discard();
        return failure (describeWriteError (*writeError));
    }

    if (streamed)
        return {};
    const auto problem = file.commit (replace);
    if (problem == SafeWrite::kExistsReason)
        return failure ("it exists (use --force to overwrite it)");
    if (! problem.empty())
        return failure (describeWriteError (problem));
    return {};
}
} // namespace quorin
