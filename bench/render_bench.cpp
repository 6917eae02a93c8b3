// quorin-render's cost: one file against the bare processBlock calls it makes,
// and a batch on one thread against two.

#include "BenchCommon.h"

#include "ProcessorFixture.h"
#include "RenderBatch.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kChannels = 2;
// Ten seconds at 48 kHz is 480000 frames per channel, so Render/file and Render/bare_processBlock
// each count 2 x 480000 = 960000 channel-samples an iteration.
constexpr double kFileSeconds = 10.0;
constexpr double kBatchFileSeconds = 5.0;
// The batch is 4 files of 5 s each, 240000 frames apiece.
constexpr int kBatchFiles = 4;
constexpr int kBitsPerSample = 24;

// One signal is made and copied into every channel, so both channels of a file carry the same
// samples.
juce::AudioBuffer<float> benchSignal (double seconds)
{
    const int frames = (int) (seconds * kSampleRate);
    const auto signal = quorin::makeSignal (frames, kSampleRate);
    juce::AudioBuffer<float> audio (kChannels, frames);
    for (int ch = 0; ch < kChannels; ++ch)
        audio.copyFrom (ch, 0, signal.data(), frames);
    return audio;
}

// The input files, written once into a folder that goes at exit.
struct BenchFiles
{
    // The folder is a temporary-directory child whose name does not exist yet, so a folder left by
    // an earlier run is not reused.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorin-render-bench", {}, false);
    juce::File single;
    juce::StringArray batch;

    BenchFiles()
    {
        folder.createDirectory();
        single = write ("single.wav", kFileSeconds);
        for (int i = 0; i < kBatchFiles; ++i)
            batch.add (write ("batch" + juce::String (i) + ".wav", kBatchFileSeconds).getFullPathName());
    }
    // Removes everything under the folder, including the out and batch output folders that the
    // benchmarks create.
    ~BenchFiles() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, double seconds) const
    {
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        // The writer takes over the released stream and is destroyed at the end of write, which
        // completes the file before the benchmarks read it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), kSampleRate,
                                                                              kChannels, kBitsPerSample, {}, 0));
        const auto audio = benchSignal (seconds);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }
};

const BenchFiles& benchFiles()
{
    // The files are written once, on first use by whichever render benchmark runs first, and
    // deleted when statics are destroyed at exit.
    static const BenchFiles files;
    return files;
}

quorin::RenderOptions optionsFor (const juce::StringArray& inputs, const juce::String& outDir, int jobs)
{
    auto args = inputs;
    // The inputs come first and the flags follow, as on a command line, and parseRenderOptions
    // turns them into options.
    args.addArray ({ "--out-dir", outDir, "--no-tail", "--force", "--quiet", "--jobs", juce::String (jobs) });
    juce::String problem;
    return *quorin::parseRenderOptions (args, problem);
}

// What the render calls on the processor, with the audio already in memory:
// a freshly prepared processor over the file's samples, as each render starts
// one (its controls glide to their targets at first, which costs more).
void bareProcessBlock (benchmark::State& state)
{
    const auto source = benchSignal (kFileSeconds);
    juce::AudioBuffer<float> audio (kChannels, source.getNumSamples());
    for (auto _ : state)
    {
        // Copying the source back in and preparing a new processor are left out of the timing, so
        // only the block calls count.
        state.PauseTiming();
        audio.makeCopyOf (source, true);
        auto processor = quorin::makePrepared (kSampleRate, kChannels, quorin::kRenderBlock);
        state.ResumeTiming();
        quorin::processInBlocks (*processor, audio, { quorin::kRenderBlock });
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    quorin::countItems (state, kChannels * source.getNumSamples());
}

// One 24-bit stereo WAV file read, processed and written as 24-bit WAV.
void renderOneFile (benchmark::State& state)
{
    const auto& files = benchFiles();
    const auto options = optionsFor ({ files.single.getFullPathName() }, files.folder.getChildFile ("out").getFullPathName(), 1);
    // The output directory is created before the loop, and every iteration renders to the same
    // output path.
    files.folder.getChildFile ("out").createDirectory();
    const quorin::FileJob job { files.single, files.folder.getChildFile ("out/single.wav"), {} };
    for (auto _ : state)
    {
        quorin::RenderProgress progress;
        const auto result = quorin::renderFile (job, options, progress);
        // A failed render marks the benchmark as errored with the render's message, instead of
        // reporting a time for work that did not finish.
        if (result.error.isNotEmpty())
            state.SkipWithError (result.error.toRawUTF8());
    }
    quorin::countItems (state, kChannels * (int) (kFileSeconds * kSampleRate));
}

// A batch of files on `jobs` threads, in wall-clock time.
void renderBatch (benchmark::State& state)
{
    const auto& files = benchFiles();
    const int jobs = (int) state.range (0);
    // Each jobs value gets its own folder, batch1 or batch2, so the two runs never write into the
    // same files.
    const auto outDir = files.folder.getChildFile ("batch" + juce::String (jobs));
    outDir.createDirectory();
    const auto options = optionsFor (files.batch, outDir.getFullPathName(), jobs);
    for (auto _ : state)
    {
        quorin::RenderProgress progress;
        quorin::RenderBatch batch (options, progress);
        batch.run (jobs, nullptr, [&] (const quorin::Outcome& outcome)
        {
            if (outcome.result.error.isNotEmpty())
                state.SkipWithError (outcome.result.error.toRawUTF8());
        });
    }
    // 2 channels x 4 files x 240000 frames gives 1920000 channel-samples for each batch iteration.
    quorin::countItems (state, kChannels * kBatchFiles * (int) (kBatchFileSeconds * kSampleRate));
}

// The lambda runs during static initialisation, so the benchmarks are registered and the
// comparisons listed before the benchmark runner starts.
const bool registered = []
{
    benchmark::RegisterBenchmark ("Render/bare_processBlock", bareProcessBlock)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Render/file", renderOneFile)->Unit (benchmark::kMillisecond);
    // Wall-clock time is used because, with two threads, CPU time would add up the work of both
    // threads and hide any speed-up.
    for (const int jobs : { 1, 2 })
        benchmark::RegisterBenchmark ("Render/batch", renderBatch)->Arg (jobs)->ArgName ("jobs")->UseRealTime()->Unit (benchmark::kMillisecond);

    quorin::comparisons().push_back ({ "Render/file, a stereo 48 kHz 24-bit WAV, per channel-sample", "Render/file",
                                       "Render/bare_processBlock", "", 1.2, 0.0, "", kChannels * kSampleRate, 100.0 });
    // The name follows from how the batch benchmark is registered: Render/batch, then ArgName
    // gives jobs:2, then UseRealTime adds the real_time suffix.
    quorin::comparisons().push_back ({ "Render/batch of 4 files on 2 threads, per channel-sample (wall clock)", "Render/batch/jobs:2/real_time",
                                       "", "Render/batch/jobs:1/real_time", 0.0, 1.7, "", 0.0, 0.0 });
    return true;
}();
} // namespace
