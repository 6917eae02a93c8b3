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
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> stream, std::shared_ptr<std::atomic<int>> error)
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
        if (! ok || out->getStatus().failed())
        {
            int expected = 0;
            firstError->compare_exchange_strong (expected, errno != 0 ? errno : EIO);
            return false;
        }
        return true;
    }

    std::unique_ptr<juce::FileOutputStream> out;
    std::shared_ptr<std::atomic<int>> firstError;
};

std::unique_ptr<juce::AudioFormat> makeFormat (OutputFormat format)
{
    if (format == OutputFormat::flac)
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

juce::String describeErrno (int error)
{
    if (error == EFBIG || error == ENOSPC || error == EDQUOT)
        return "the disk is full (or a file size limit was reached)";
    return std::strerror (error);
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

    writeError = std::make_shared<std::atomic<int>> (0);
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
    return writer->writeFromAudioSampleBuffer (audio, startSample, numSamples) && writeError->load() == 0;
}

juce::String SafeAudioFile::commit (bool replace)
{
    writer.reset();   // writes the header and flushes
    if (const int error = writeError->load(); error != 0)
    {
        discard();
        return failure (describeErrno (error));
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
