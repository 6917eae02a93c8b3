#include "SafeAudioFile.h"

#include "DescriptorStreams.h"

#include <cerrno>
#include <cstring>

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
    return "cannot write " + target.getFullPathName() + ": " + what;
}

juce::String SafeAudioFile::open (const juce::File& output, const OutputSpec& spec)
{
    target = output;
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

    writeError = std::make_shared<std::string>();
    auto stream = std::make_unique<DescriptorOutputStream> (file.descriptor(), writeError);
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

bool SafeAudioFile::write (const juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (audio, startSample, numSamples) && writeError->empty();
}

juce::String SafeAudioFile::commit (bool replace)
{
    writer.reset();   // writes the header
    if (! writeError->empty())
    {
        discard();
        return failure (describeWriteError (*writeError));
    }

    const auto problem = file.commit (replace);
    if (problem == SafeWrite::kExistsReason)
        return failure ("it exists (use --force to overwrite it)");
    if (! problem.empty())
        return failure (describeWriteError (problem));
    return {};
}
} // namespace quorin
