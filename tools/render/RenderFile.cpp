#include "RenderFile.h"

#include "AudioInput.h"
#include "RenderPlot.h"
#include "SafeAudioFile.h"
#include "files/SafeWrite.h"
#include "rules/Controls.h"
#include "rules/Window.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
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
// twin of the processor fed silence, in chunks, so a render stops at once
// when asked to. Nothing when it was asked to.
std::optional<float> noiseFloor (const RenderOptions& options, double sampleRate, const std::atomic<bool>& cancelled)
{
    juce::String problem;
    OfflineProcessor twin (2, sampleRate, offlineOptions (options), problem);
    const auto frames = (std::int64_t) (kNoiseProbeSeconds * sampleRate);
    const auto settled = frames / 2;   // the loudest sample of the second half
    juce::AudioBuffer<float> silence (2, kChunk);
    float loudest = 0.0f;
    for (std::int64_t done = 0; done < frames; done += kChunk)
    {
        if (cancelled.load())
            return std::nullopt;
        const int length = (int) std::min<std::int64_t> (kChunk, frames - done);
        juce::AudioBuffer<float> view (silence.getArrayOfWritePointers(), 2, length);
        view.clear();
        twin.process (view, { kRenderBlock });
        const auto from = (int) juce::jlimit<std::int64_t> (0, length, settled - done);
        if (from < length)
            loudest = std::max (loudest, view.getMagnitude (from, length - from));
    }
    return loudest;
}

// Samples that are not finite (NaN or infinity) become silence; returns how many.
std::int64_t silenceNonFinite (juce::AudioBuffer<float>& audio, int length)
{
    std::int64_t count = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* samples = audio.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++count;
            }
    }
    return count;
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
    // `gain` scales the output, after the effect (--normalize-peak).
    FileRender (const FileJob& j, const RenderOptions& o, RenderProgress& p, float outputGain = 1.0f)
        : job (j), options (o), progress (p), gain (outputGain) {}

    FileResult run()
    {
        reader = openAudioInput (job.input, result.error, job.inputSpool);
        if (reader == nullptr)
            return result;

        rate = reader->sampleRate;
        channels = (int) reader->numChannels;
        juce::String problem;
        processor = std::make_unique<OfflineProcessor> (channels, rate, offlineOptions (options), problem);
        if (problem.isNotEmpty())
            return fail (problem);
        if (channels > processor->channels())
            result.notes.add (nameOf (job.input) + ": " + juce::String (channels) + " channels; the first two are processed, "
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
        if (nonFinite > 0)
            result.notes.add (nameOf (job.input) + ": " + juce::String (nonFinite) + " input "
                              + (nonFinite == 1 ? "sample was" : "samples were") + " not finite (NaN or infinity); rendered as silence");

        if (output != nullptr && (problem = output->commit (options.force)).isNotEmpty())
            return fail (problem);
        if (plot != nullptr && (problem = writePlot()).isNotEmpty())
            return fail (problem);

        finishProgress();
        result.outputSeconds = (double) written / rate;
        result.volumeDecibels = volumeToDecibels (processor->processor().rawValue (kVolumeIndex));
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

    // Writes and draws what is sure to be output, and measures its level.
    bool emit (const juce::AudioBuffer<float>& rendered, int start, int length)
    {
        if (length <= 0)
            return true;
        const auto& audio = gain == 1.0f ? rendered : scaled (rendered, start, length);
        if (&audio != &rendered)
            start = 0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            const auto* samples = audio.getReadPointer (ch, start);
            for (int i = 0; i < length; ++i)
            {
                const float magnitude = std::abs (samples[i]);
                result.peak = std::max (result.peak, magnitude);
                result.clippedSamples += magnitude >= 1.0f ? 1 : 0;
            }
        }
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
            nonFinite += silenceNonFinite (view, length);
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
        float floor = 0.0f;
        if (untilQuiet)
        {
            const auto heard = noiseFloor (options, rate, progress.cancelled);
            if (! heard)
            {
                cancelled();   // the probe stopped for it: says so
                return false;
            }
            floor = *heard;
        }
        const float threshold = std::max ((float) juce::Decibels::decibelsToGain (kQuietDecibels), kNoiseMargin * floor);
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

    const juce::AudioBuffer<float>& scaled (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        gained.setSize (audio.getNumChannels(), length, false, false, true);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            gained.copyFrom (ch, 0, audio.getReadPointer (ch, start), length, gain);
        return gained;
    }

    juce::String writePlot()
    {
        juce::MemoryOutputStream png;
        {
            // The framework's fonts and glyph caches are shared by every thread and
            // not safe to use from two at once: batch jobs draw their plots in turn.
            static std::mutex drawing;
            const std::lock_guard<std::mutex> lock (drawing);
            const auto image = plot->draw (nameOf (job.input), reader->lengthInSamples, written);
            juce::PNGImageFormat format;
            if (! format.writeImageToStream (image, png))
                return "cannot draw the plot " + describe (job.plot);
        }
        const auto problem = writeFileSafely (job.plot.getFullPathName().toStdString(),
                                              std::string (static_cast<const char*> (png.getData()), png.getDataSize()));
        if (! problem.empty())
            return "cannot write the plot " + describe (job.plot) + ": " + juce::String (problem);
        return {};
    }

    const FileJob& job;
    const RenderOptions& options;
    RenderProgress& progress;
    const float gain;
    FileResult result;
    juce::AudioBuffer<float> gained;   // the output scaled by gain

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<OfflineProcessor> processor;
    std::unique_ptr<SafeAudioFile> output;
    std::unique_ptr<RenderPlot> plot;
    double rate = 0.0;
    int channels = 0;
    std::int64_t estimated = 0, processed = 0, written = 0;
    std::int64_t nonFinite = 0;   // input samples that were NaN or infinite
};
} // namespace

juce::String levelReport (const FileResult& result)
{
    // A suggestion that brings the peak to -1 dBFS, short of clipping after
    // a lossy encoder or the next stage's rounding.
    constexpr double kSuggestedPeakDecibels = -1.0;
    const double peakDecibels = juce::Decibels::gainToDecibels ((double) result.peak, -200.0);
    const auto decibels = [] (double value)
    {
        const auto tenths = std::round (value * 10.0) / 10.0;
        return (tenths > 0.0 ? "+" : "") + juce::String (tenths == 0.0 ? 0.0 : tenths, 1);   // never "-0.0"
    };
    auto text = result.peak > 0.0f ? "peak " + decibels (peakDecibels) + " dBFS" : juce::String ("silent");
    if (result.clippedSamples > 0)
    {
        const double suggested = std::floor ((result.volumeDecibels - (peakDecibels - kSuggestedPeakDecibels)) * 10.0) / 10.0;
        text << ", " << juce::String (result.clippedSamples) << (result.clippedSamples == 1 ? " sample" : " samples")
             << " clipped (try --volume " << decibels (std::max (suggested, kMinDecibels)) << "dB)";
    }
    return text;
}

namespace
{
// --normalize-peak: the file rendered once unheard to find its peak, then
// again scaled to it. The effect is the same both times (a fresh processor on
// the same input), so the second peak is the one asked for.
FileResult renderNormalized (const FileJob& job, const RenderOptions& options, RenderProgress& progress)
{
    const auto measured = FileRender ({ job.input, {}, {}, job.inputSpool }, options, progress).run();
    if (measured.error.isNotEmpty())
        return measured;
    if (measured.peak <= 0.0f)
    {
        auto result = FileRender (job, options, progress).run();
        result.notes.add (nameOf (job.input) + ": the output is silent; nothing to normalize");
        return result;
    }
    const auto target = (float) juce::Decibels::decibelsToGain (*options.normalizePeak);
    auto gain = target / measured.peak;
    // Full scale asked for is the step below it: a sample at 1.0 is one the
    // integer formats cut.
    while (measured.peak * gain >= 1.0f)
        gain = std::nextafter (gain, 0.0f);
    auto result = FileRender (job, options, progress, gain).run();
    if (result.error.isEmpty())
        result.notes.add (nameOf (job.input) + ": normalized to a peak of " + juce::String (*options.normalizePeak, 1) + " dBFS ("
                          + (gain >= 1.0f ? "+" : "") + juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dB)");
    return result;
}
} // namespace

FileResult renderFile (const FileJob& job, const RenderOptions& options, RenderProgress& progress)
{
    auto result = options.normalizePeak ? renderNormalized (job, options, progress) : FileRender (job, options, progress).run();
    ++progress.filesDone;
    return result;
}
} // namespace quorin
