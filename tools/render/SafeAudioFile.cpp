#include "SafeAudioFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorin
{
namespace
{
constexpr int kFlacQuality = 5;   // libFLAC's default compression level

// A file stream that remembers why a write failed: JUCE's writers go on
// after a failed write, so the failure is read back here before the rename.
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> stream, std::shared_ptr<juce::Result> error)
        : out (std::move (stream)), firstError (std::move (error)) {}

    ~CheckedFileStream() override { flush(); }

    void flush() override
    {
        out->flush();
        check (true);
    }
    juce::int64 getPosition() override { return out->getPosition(); }
    bool setPosition (juce::int64 position) override { return check (out->setPosition (position)); }
    bool write (const void* data, size_t numBytes) override { return check (out->write (data, numBytes)); }

private:
    bool check (bool ok)
    {
        const auto status = out->getStatus();
        if (ok && status.wasOk())
            return true;
        // A write cut short without an error is one that ran into a full disk or a size limit.
        if (firstError->wasOk())
            *firstError = status.failed() ? status : juce::Result::fail (std::strerror (ENOSPC));
        return false;
    }

    std::unique_ptr<juce::FileOutputStream> out;
    std::shared_ptr<juce::Result> firstError;
};

std::unique_ptr<juce::AudioFormat> makeFormat (OutputFormat format)
{
    if (format == OutputFormat::flac)
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

juce::String describeWriteError (const juce::Result& error)
{
    for (const int full : { EFBIG, ENOSPC, EDQUOT })
        if (error.getErrorMessage() == std::strerror (full))
            return "the disk is full (or a file size limit was reached)";
    return error.getErrorMessage();
}
} // namespace

juce::String SafeAudioFile::failure (const juce::String& what) const
{
    return "cannot write " + target.getFullPathName() + ": " + what;
}

juce::String SafeAudioFile::open (const juce::File& file, const OutputSpec& spec)
{
    target = file;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return failure ("the folder " + folder.getFullPathName() + " does not exist");

    // Hidden, beside the target, so the rename stays on one file system.
    temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", {}, false);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (stream->failedToOpen())
    {
        const auto why = stream->getStatus().getErrorMessage();
        stream.reset();
        temporary = juce::File();
        return failure ("the folder " + folder.getFullPathName() + " cannot be written (" + why + ")");
    }

    writeError = std::make_shared<juce::Result> (juce::Result::ok());
    auto checked = std::make_unique<CheckedFileStream> (std::move (stream), writeError);
    const auto format = makeFormat (spec.format);
    writer.reset (format->createWriterFor (checked.get(), spec.sampleRate, (unsigned int) spec.channels,
                                           spec.bitsPerSample, {}, spec.format == OutputFormat::flac ? kFlacQuality : 0));
    if (writer == nullptr)
    {
        checked.reset();
        discard();
        return failure (format->getFormatName() + " cannot hold " + juce::String (spec.channels) + " channels of "
                        + juce::String (spec.bitsPerSample) + "-bit samples at " + juce::String (spec.sampleRate) + " Hz");
    }
    checked.release();   // the writer owns it now
    return {};
}

SafeAudioFile::~SafeAudioFile()
{
    discard();
}

void SafeAudioFile::discard()
{
    writer.reset();
    if (temporary != juce::File())
        temporary.deleteFile();
    temporary = juce::File();
}

bool SafeAudioFile::write (const juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (audio, startSample, numSamples) && writeError->wasOk();
}

juce::String SafeAudioFile::commit (bool replace)
{
    writer.reset();   // writes the header and flushes
    if (writeError->failed())
    {
        discard();
        return failure (describeWriteError (*writeError));
    }

    const auto from = temporary.getFullPathName().toRawUTF8();
    const auto to = target.getFullPathName().toRawUTF8();
    // Without `replace`, link() refuses an existing target in the same step
    // that puts the file there.
    const bool moved = replace ? ::rename (from, to) == 0 : ::link (from, to) == 0;
    if (! moved)
    {
        const int error = errno;
        discard();
        return error == EEXIST ? failure ("it exists (use --force to overwrite it)") : failure (std::strerror (error));
    }
    if (! replace)
        temporary.deleteFile();
    temporary = juce::File();
    return {};
}
} // namespace quorin
