#include "RenderFile.h"

#include "RenderPlot.h"
#include "SafeAudioFile.h"
#include "rules/Controls.h"
#include "rules/Window.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <mutex>

namespace quorin
{
namespace
{
constexpr int kChunkBlocks = 16;                       // blocks read, processed and written at a time
constexpr int kChunk = kChunkBlocks * kRenderBlock;    // a whole number of blocks keeps the cut into blocks
constexpr double kQuietDecibels = -90.0;               // a tail below this has died away
constexpr double kNoiseProbeSeconds = 0.5;
constexpr float kNoiseMargin = 2.0f;                   // +6 dB over the loudest noise sample heard
constexpr double kQuietWindows = 2.0;                  // windows of quiet that end a tail
constexpr int kDefaultBits = 24;
constexpr double kDecoderReadAheadSeconds = 2.0;       // more than a FLAC or Vorbis decoder reads ahead

juce::String describe (const juce::File& file) { return file.getFullPathName(); }

//==============================================================================
// Reading.

// Where an uncompressed file's header says its audio ends, for WAV (RIFF) and
// AIFF; JUCE's readers fill what is missing with silence, so a cut-off file
// would otherwise render without a word.
std::optional<std::int64_t> declaredAudioEnd (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return std::nullopt;

    char magic[4] {};
    in.read (magic, 4);
    const bool riff = std::memcmp (magic, "RIFF", 4) == 0;
    const bool aiff = std::memcmp (magic, "FORM", 4) == 0;
    if (! riff && ! aiff)
        return std::nullopt;

    in.setPosition (12);
    while (! in.isExhausted())
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            return std::nullopt;
        const auto size = (std::int64_t) (std::uint32_t) (riff ? in.readInt() : in.readIntBigEndian());
        const auto start = in.getPosition();
        if (std::memcmp (id, riff ? "data" : "SSND", 4) == 0)
            return start + size;
        in.setPosition (start + size + (size & 1));
    }
    return std::nullopt;
}

std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = describe (file) + ": no such file";
        return nullptr;
    }
    if (file.isDirectory())
    {
        error = describe (file) + ": is a folder, not an audio file";
        return nullptr;
    }
    if (! file.hasReadAccess())
    {
        error = describe (file) + ": cannot be read (permission denied)";
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
    {
        error = describe (file) + ": not an audio file quorin-render can read (WAV, AIFF, FLAC or Ogg Vorbis)";
        return nullptr;
    }

    if (const auto end = declaredAudioEnd (file); end && *end > file.getSize())
    {
        const auto frameBytes = (std::int64_t) reader->numChannels * (reader->bitsPerSample / 8);
        const auto held = frameBytes > 0 ? (file.getSize() - (*end - reader->lengthInSamples * frameBytes)) / frameBytes : 0;
        error = describe (file) + ": the file is cut short: its header promises "
                + juce::String (reader->lengthInSamples / reader->sampleRate, 2) + " s of audio, it holds "
                + juce::String (juce::jmax<std::int64_t> (0, held) / reader->sampleRate, 2) + " s";
        return nullptr;
    }
    return reader;
}

//==============================================================================
// The output's sample format.

int resolvedBits (SampleDepth depth, OutputFormat format, const juce::AudioFormatReader& reader, bool lossyInput)
{
    switch (depth)
    {
        case SampleDepth::int16:   return 16;
        case SampleDepth::int24:   return 24;
        case SampleDepth::float32: return 32;
        case SampleDepth::automatic: break;
    }
    if (lossyInput)
        return kDefaultBits;
    if (reader.usesFloatingPointData)
        return format == OutputFormat::wav && reader.bitsPerSample == 32 ? 32 : kDefaultBits;
    return reader.bitsPerSample == 16 || reader.bitsPerSample == 24 ? (int) reader.bitsPerSample : kDefaultBits;
}

OfflineOptions offlineOptions (const RenderOptions& options)
{
    OfflineOptions offline;
    offline.setup = options.setup;
    offline.bpm = options.bpm;
    offline.largestBlock = kRenderBlock;
    return offline;
}

//==============================================================================
// The tail.

// How loud the effect is with nothing coming in: its noise floor, heard on a
// twin of the processor fed silence.
float noiseFloor (const RenderOptions& options, double sampleRate)
{
    juce::String problem;
    OfflineProcessor twin (2, sampleRate, offlineOptions (options), problem);
    const int frames = (int) (kNoiseProbeSeconds * sampleRate);
    juce::AudioBuffer<float> silence (2, frames);
    silence.clear();
    twin.process (silence, { kRenderBlock });
    return silence.getMagnitude (frames / 2, frames - frames / 2);
}

// Holds quiet output back until something louder follows it; what is still
// held when the tail ends is dropped, so the output ends at its last sound.
class TailTrimmer
{
public:
    TailTrimmer (int channels, std::int64_t quietFrames, float threshold)
        : held (channels, (int) quietFrames + kChunk), quietLimit (quietFrames), level (threshold) {}

    // Takes a processed chunk; passes on, through emit (buffer, start, length),
    // what is sure to stay. False once the quiet has lasted long enough.
    template <typename Emit>
    bool add (const juce::AudioBuffer<float>& chunk, int numSamples, Emit&& emit)
    {
        const int lastLoud = lastSampleAbove (chunk, numSamples);
        if (lastLoud >= 0)
        {
            emit (held, 0, heldFrames);
            heldFrames = 0;
            emit (chunk, 0, lastLoud + 1);
        }
        for (int ch = 0; ch < held.getNumChannels(); ++ch)
            held.copyFrom (ch, heldFrames, chunk, ch, lastLoud + 1, numSamples - lastLoud - 1);
        heldFrames += numSamples - lastLoud - 1;
        return heldFrames < quietLimit;
    }

private:
    int lastSampleAbove (const juce::AudioBuffer<float>& chunk, int numSamples) const
    {
        int last = -1;
        for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
        {
            const auto* samples = chunk.getReadPointer (ch);
            for (int i = numSamples - 1; i > last; --i)
                if (std::abs (samples[i]) > level)
                {
                    last = i;
                    break;
                }
        }
        return last;
    }

    juce::AudioBuffer<float> held;
    int heldFrames = 0;
    std::int64_t quietLimit;
    float level;
};

std::int64_t framesOf (double seconds, double sampleRate)
{
    return (std::int64_t) std::ceil (seconds * sampleRate);
}

//==============================================================================
class FileRender
{
public:
    FileRender (const FileJob& j, const RenderOptions& o, RenderProgress& p) : job (j), options (o), progress (p) {}

    FileResult run()
    {
        reader = openInput (job.input, result.error);
        if (reader == nullptr)
            return result;

        rate = reader->sampleRate;
        channels = (int) reader->numChannels;
        juce::String problem;
        processor = std::make_unique<OfflineProcessor> (channels, rate, offlineOptions (options), problem);
        if (problem.isNotEmpty())
            return fail (problem);
        if (channels > processor->channels())
            result.notes.add (job.input.getFileName() + ": " + juce::String (channels) + " channels; the first two are processed, "
                              + juce::String (channels - processor->channels()) + " more pass through unchanged");

        const auto tailBound = options.tailSeconds ? framesOf (*options.tailSeconds, rate)
                                                   : framesOf (processor->processor().getTailLengthSeconds(), rate);
        estimated = reader->lengthInSamples + tailBound;
        progress.expectedFrames += estimated;

        if (job.plot != juce::File())
            plot = std::make_unique<RenderPlot> (rate, estimated);
        if (job.output != juce::File() && (problem = openOutput()).isNotEmpty())
            return fail (problem);

        if (! renderInput() || ! renderTail (tailBound))
            return result;

        if (output != nullptr && (problem = output->commit (options.force)).isNotEmpty())
            return fail (problem);
        if (plot != nullptr && (problem = writePlot()).isNotEmpty())
            return fail (problem);

        finishProgress();
        result.outputSeconds = (double) written / rate;
        return result;
    }

private:
    FileResult& fail (const juce::String& problem)
    {
        result.error = problem;
        output.reset();
        finishProgress();
        return result;
    }

    void finishProgress()
    {
        progress.expectedFrames -= estimated - processed;
        estimated = processed;
    }

    juce::String openOutput()
    {
        const auto format = options.format.value_or (OutputFormat::wav);
        const bool lossy = job.input.hasFileExtension ("ogg;oga");
        OutputSpec spec { format, resolvedBits (options.depth, format, *reader, lossy), rate, channels };
        output = std::make_unique<SafeAudioFile>();
        return output->open (job.output, spec);
    }

    bool cancelled()
    {
        if (progress.cancelled.load())
            fail (describe (job.input) + ": interrupted");
        return progress.cancelled.load();
    }

    // Writes and draws what is sure to be output.
    bool emit (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        if (length <= 0)
            return true;
        if (plot != nullptr)
            plot->addOutput (audio, channels, start, length);
        written += length;
        if (output != nullptr && ! output->write (audio, start, length))
        {
            fail (output->commit (false));   // reports the write error and removes the temporary file
            return false;
        }
        return true;
    }

    // Compressed readers fill what a cut-off file lacks with silence; a file
    // whose last bytes are read long before its header's length is cut short.
    bool endedEarly (std::int64_t framesRead)
    {
        const auto missing = reader->lengthInSamples - framesRead;
        if (reader->input == nullptr || ! reader->input->isExhausted() || missing <= (std::int64_t) (kDecoderReadAheadSeconds * rate))
            return false;
        fail (describe (job.input) + ": the file is cut short: its header promises " + juce::String (reader->lengthInSamples / rate, 2)
              + " s of audio, its data ends near " + juce::String (framesRead / rate, 2) + " s");
        return true;
    }

    bool renderInput()
    {
        juce::AudioBuffer<float> chunk (channels, kChunk);
        for (std::int64_t position = 0; position < reader->lengthInSamples; position += kChunk)
        {
            const int length = (int) std::min<std::int64_t> (kChunk, reader->lengthInSamples - position);
            juce::AudioBuffer<float> view (chunk.getArrayOfWritePointers(), channels, length);
            if (cancelled())
                return false;
            if (! reader->read (&view, 0, length, position, true, true))
            {
                fail (describe (job.input) + ": a read failed at " + juce::String (position / rate, 2) + " s");
                return false;
            }
            if (endedEarly (position + length))
                return false;
            if (plot != nullptr)
                plot->addInput (view, length);
            processor->process (view, { kRenderBlock });
            processed += length;
            progress.doneFrames += length;
            if (! emit (view, 0, length))
                return false;
        }
        return true;
    }

    bool renderTail (std::int64_t tailFrames)
    {
        if (tailFrames <= 0)
            return true;

        const auto& effect = processor->processor();
        const auto window = quorin::chooseWindow (effect.rawValue (quorin::kClockIndex),
                                                  quorin::switchIsOn (effect.rawValue (quorin::kSyncIndex)), options.bpm);
        const bool untilQuiet = ! options.tailSeconds.has_value();
        const float threshold = std::max ((float) juce::Decibels::decibelsToGain (kQuietDecibels),
                                          untilQuiet ? kNoiseMargin * noiseFloor (options, rate) : 0.0f);
        TailTrimmer trimmer (channels, framesOf (kQuietWindows * window.seconds, rate), threshold);

        juce::AudioBuffer<float> chunk (channels, kChunk);
        bool ok = true;
        for (std::int64_t done = 0; done < tailFrames && ok; done += kChunk)
        {
            const int length = (int) std::min<std::int64_t> (kChunk, tailFrames - done);
            juce::AudioBuffer<float> view (chunk.getArrayOfWritePointers(), channels, length);
            view.clear();
            if (cancelled())
                return false;
            processor->process (view, { kRenderBlock });
            processed += length;
            progress.doneFrames += length;

            if (! untilQuiet)
            {
                ok = emit (view, 0, length);
                continue;
            }
            const bool goesOn = trimmer.add (view, length, [&] (const juce::AudioBuffer<float>& audio, int start, int n)
            {
                ok = ok && emit (audio, start, n);
            });
            if (! goesOn)
                break;
        }
        return ok;
    }

    juce::String writePlot()
    {
        juce::MemoryOutputStream png;
        {
            // The framework's fonts and glyph caches are shared by every thread and
            // not safe to use from two at once: batch jobs draw their plots in turn.
            static std::mutex drawing;
            const std::lock_guard<std::mutex> lock (drawing);
            const auto image = plot->draw (job.input.getFileName(), reader->lengthInSamples, written);
            juce::PNGImageFormat format;
            if (! format.writeImageToStream (image, png))
                return "cannot draw the plot " + describe (job.plot);
        }
        if (! job.plot.replaceWithData (png.getData(), png.getDataSize()))
            return "cannot write the plot " + describe (job.plot);
        return {};
    }

    const FileJob& job;
    const RenderOptions& options;
    RenderProgress& progress;
    FileResult result;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<OfflineProcessor> processor;
    std::unique_ptr<SafeAudioFile> output;
    std::unique_ptr<RenderPlot> plot;
    double rate = 0.0;
    int channels = 0;
    std::int64_t estimated = 0, processed = 0, written = 0;
};
} // namespace

FileResult renderFile (const FileJob& job, const RenderOptions& options, RenderProgress& progress)
{
    auto result = FileRender (job, options, progress).run();
    ++progress.filesDone;
    return result;
}
} // namespace quorin
