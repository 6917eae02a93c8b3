// quorin-render as a user runs it: the built program on real files, its
// output against the processor run directly on the same samples.

#include <gtest/gtest.h>

#include "PanelGeometry.h"
#include "ProcessorFixture.h"
#include "FixedPlayHead.h"
#include "ToolRun.h"
#include "rules/Controls.h"
#include "rules/Window.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin;

namespace
{
// Every file the tests write is at this rate, and the direct processor run is prepared at it, so
// the rendered output and the expected buffer have the same frame count. For example, makeAudio
// turns 1.5 s into 72000 frames.
constexpr double kRate = 48000.0;
// processed() splits audio into blocks of this size, so the direct run sees the same block
// boundaries as the renderer. The bit-for-bit comparisons depend on that.
constexpr int kHostBlock = 512;   // quorin-render calls processBlock as a host with 512-sample buffers
// The tempo the direct run's play head reports. Cases without --bpm are expected to match it, and
// the settings table treats 1/4 as 0.5 s at this tempo.
constexpr double kCliBpm = 120.0;

//==============================================================================
// Files and runs.

juce::String commandLine (const juce::StringArray& args)
{
    // Every run below goes through this wrapper, so each one names the same built binary.
    return quorin::commandLine (QUORIN_RENDER_BIN, args);
}

// Runs quorin-render in the folder, after `prefix` (e.g. a ulimit).
Run render (const Folder& folder, const juce::StringArray& args, const juce::String& prefix = {})
{
    // The prefix is joined with a space, so an empty prefix only leaves a leading space for the
    // shell to skip. The full-disk case passes "ulimit -f 400 &&", so the limit applies inside
    // that one shell run.
    return shell (folder, prefix + " " + commandLine (args));
}

// Each channel gets its own seed (seed, seed+1, ...), so stereo channels differ and a swapped
// channel would show. The frame count is truncated, so 0.3 s gives 14400 frames.
juce::AudioBuffer<float> makeAudio (int channels, double seconds, unsigned seed = 1)
{
    const int frames = (int) (seconds * kRate);
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto signal = makeSignal (frames, kRate, seed + (unsigned) ch);
        audio.copyFrom (ch, 0, signal.data(), frames, 0.8f);
    }
    return audio;
}

// Each kind fixes both the container and the depth the writer is asked for. For Ogg the depth is
// passed on, but its quality index matters instead.
enum class Kind { wav16, wav24, wav32f, aiff24, flac24, ogg };

// The three WAV kinds leave the switch and fall through to the WAV format below it. Their depth
// comes from bitsFor.
std::unique_ptr<juce::AudioFormat> formatFor (Kind kind)
{
    switch (kind)
    {
        case Kind::aiff24: return std::make_unique<juce::AiffAudioFormat>();
        case Kind::flac24: return std::make_unique<juce::FlacAudioFormat>();
        case Kind::ogg:    return std::make_unique<juce::OggVorbisAudioFormat>();
        case Kind::wav16: case Kind::wav24: case Kind::wav32f: break;
    }
    return std::make_unique<juce::WavAudioFormat>();
}

// Kept in step with formatFor, so a file's name agrees with the container actually written into
// it.
juce::String extensionFor (Kind kind)
{
    switch (kind)
    {
        case Kind::aiff24: return ".aiff";
        case Kind::flac24: return ".flac";
        case Kind::ogg:    return ".ogg";
        case Kind::wav16: case Kind::wav24: case Kind::wav32f: break;
    }
    return ".wav";
}

// With the WAV writer, 32 bits means float samples. The equality test checks this as isFloat ==
// (outputBits == 32).
int bitsFor (Kind kind)
{
    switch (kind)
    {
        case Kind::wav16: case Kind::ogg: return 16;
        case Kind::wav32f: return 32;
        case Kind::wav24: case Kind::aiff24: case Kind::flac24: break;
    }
    return 24;
}

// The file is deleted first because a JUCE file output stream opened on an existing file starts
// writing at its end. Without this, old bytes would stay in front of the new file.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, Kind kind)
{
    file.deleteFile();
    const auto format = formatFor (kind);
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr) << file.getFullPathName();
    // The quality index is used only for Ogg Vorbis. Every other format gets 0 and ignores it.
    constexpr int kOggQuality = 4;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), kRate, (unsigned) audio.getNumChannels(),
                                                                              bitsFor (kind), {}, kind == Kind::ogg ? kOggQuality : 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    // The writer owns the stream once it has been created. The release happens only after the null
    // check, so a failed create still frees the stream through the unique_ptr.
    stream.release();
    // The writer's destructor, at the end of this function, finishes the file's header. A reader
    // opened before then would see incomplete sizes.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Zero rate and bits, with an empty buffer, mark a file that no registered format could open.
struct Decoded
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

// An unreadable file returns the empty Decoded rather than failing here. Comparisons then fail on
// shape or sample count, with a message.
Decoded readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Decoded decoded;
    if (reader == nullptr)
        return decoded;
    decoded.rate = reader->sampleRate;
    decoded.bits = (int) reader->bitsPerSample;
    decoded.isFloat = reader->usesFloatingPointData;
    decoded.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The two trailing flags fill the left and right channels from the reader's first two. Buffers
    // with more channels are filled channel by channel as the reader holds them.
    reader->read (&decoded.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return decoded;
}

// Samples as a file of that depth holds them: each rounded to the nearest
// step of the depth, as quorin-render writes them, and read back.
juce::AudioBuffer<float> quantised (const juce::AudioBuffer<float>& audio, int bits, const Folder& folder)
{
    // A 32-bit output is float, which stores each sample as it is, so there is nothing to round.
    if (bits == 32)
        return audio;
    // Integer samples are passed to the writer left-aligned in 32 bits. For example, 16 bits gives
    // a shift of 16, and each value is multiplied by 65536.
    const int shift = 32 - bits;
    // Full scale maps to INT_MAX scaled down. For 16 bits this is 2147483647 / 65536, about
    // 32767.99998, so 1.0 rounds to 32768 before clamping.
    const double steps = (double) std::numeric_limits<int>::max() / (double) (1LL << shift);
    // For 16 bits the limits are 32767 and -32768. Clamping to them keeps a sample of 1.0 from
    // wrapping to the negative end.
    const long long highest = (1LL << (bits - 1)) - 1, lowest = -(1LL << (bits - 1));
    std::vector<std::vector<int>> data ((size_t) audio.getNumChannels(), std::vector<int> ((size_t) audio.getNumSamples()));
    std::vector<const int*> pointers;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
            data[(size_t) ch][(size_t) i] = (int) (juce::jlimit (lowest, highest, std::llround ((double) audio.getSample (ch, i) * steps)) * (1LL << shift));
        pointers.push_back (data[(size_t) ch].data());
    }
    // The writer reads channel pointers up to a null entry, so the list ends with one.
    pointers.push_back (nullptr);

    // The helper reuses one scratch file in the folder. It is deleted first because the output
    // stream would otherwise append.
    const auto file = folder["quantised.wav"];
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), kRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    stream.release();
    writer->write (pointers.data(), audio.getNumSamples());
    // Resetting the writer finishes the WAV header before the file is read back.
    writer.reset();
    // Reading back through the same reader used for the output makes the integer-to-float
    // conversion identical on both sides of the comparison.
    return readAudio (file).samples;
}

//==============================================================================
// The processor run directly.

using Setup = std::function<void (QuorinProcessor&)>;

// The input followed by `tailFrames` of silence, through a processor set up by
// `setup`; channels past the second pass through.
juce::AudioBuffer<float> processed (const juce::AudioBuffer<float>& input, int tailFrames, const Setup& setup)
{
    QuorinProcessor processor;
    // The setup is applied before the layout and prepare calls, so the parameters are in place
    // before the first block.
    setup (processor);
    FixedPlayHead transport;
    transport.bpm = kCliBpm;
    processor.setPlayHead (&transport);

    // At most two channels are processed. A three-channel input gets a stereo layout, and its
    // third channel never reaches the processor.
    const int channels = std::min (input.getNumChannels(), 2);
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A rejected layout would make the direct run differ from the renderer, so it is flagged here
    // rather than showing up later as a sample mismatch.
    EXPECT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (kRate, kHostBlock);
    processor.prepareToPlay (kRate, kHostBlock);

    // The buffer is cleared, so the tail frames are silence. Channels past the second keep the
    // copied input untouched, which is the pass-through the renderer is expected to give.
    juce::AudioBuffer<float> audio (input.getNumChannels(), input.getNumSamples() + tailFrames);
    audio.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        audio.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    // This buffer refers to the first channels of audio without copying, so processing it writes
    // straight into audio.
    juce::AudioBuffer<float> processedPart (audio.getArrayOfWritePointers(), channels, audio.getNumSamples());
    // Every block given to the processor is kHostBlock long, except possibly the last.
    processInBlocks (processor, processedPart, { kHostBlock });
    return audio;
}

// The first sample where two buffers differ, or an empty text when they are equal.
juce::String difference (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // The shape is checked first so that the sample loop never indexes past either buffer. A
    // message reads, for example, "shape 2x72000 instead of 2x96000".
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return "shape " + juce::String (actual.getNumChannels()) + "x" + juce::String (actual.getNumSamples()) + " instead of "
               + juce::String (expected.getNumChannels()) + "x" + juce::String (expected.getNumSamples());
    // Samples are compared exactly, with no tolerance. The first mismatch is reported with both
    // values to 9 significant digits.
    for (int ch = 0; ch < actual.getNumChannels(); ++ch)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (actual.getSample (ch, i) != expected.getSample (ch, i))
                return "channel " + juce::String (ch) + " sample " + juce::String (i) + ": " + juce::String (actual.getSample (ch, i), 9)
                       + " instead of " + juce::String (expected.getSample (ch, i), 9);
    // An empty text means the buffers are equal, which is what the tests compare against.
    return {};
}

// The blob is the processor's own saved state after setup. It is written as state.bin for the
// state-file case.
juce::MemoryBlock stateWith (const Setup& setup)
{
    QuorinProcessor processor;
    setup (processor);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}
} // namespace

//==============================================================================
// The output is the processor's, bit for bit.

struct EqualityCase
{
    const char* name;
    Kind input;
    int channels;
    // These flags are appended after the input, output and tail arguments that every case shares.
    std::vector<const char*> args;
    // Applies the same settings directly to the processor that produces the expected buffer.
    Setup setup;
    const char* outputName;
    int outputBits;   // what the output holds
};

TEST (QuorinRender, OutputIsTheProcessorsBitForBit)
{
    const auto none = [] (QuorinProcessor&) {};
    // These raw values are what the second case's unit flags should mean: 30% is a mix of 0.3.
    // They are also the content of state.bin.
    const auto settings = [] (QuorinProcessor& p)
    {
        setParam (p, "mix", 0.3f); setParam (p, "clock", 0.8f); setParam (p, "speed", -5.0f); setParam (p, "repeats", 4.0f);
    };
    const auto synced = [] (QuorinProcessor& p) { setParam (p, "sync", 1.0f); setParam (p, "clock", 0.3f); setParam (p, "volume", 0.2f); };
    // Loads the state's settings, then the flag's mix of 0.9 over its 0.3. The rendered output
    // must show the flag winning.
    const auto stateThenMix = [&] (QuorinProcessor& p) { settings (p); setParam (p, "mix", 0.9f); };

    const std::vector<EqualityCase> cases {
        { "defaults, stereo float WAV", Kind::wav32f, 2, {}, none, "out.wav", 32 },
        { "settings in units, mono 16-bit WAV kept 16-bit", Kind::wav16, 1,
          { "--mix", "30%", "--clock", "0.8", "--speed", "-5", "--repeats", "4" }, settings, "out.wav", 16 },
        { "SYNC, 24-bit AIFF to 24-bit WAV", Kind::aiff24, 2, { "--sync", "on", "--clock", "0.3", "--volume", "0.2" }, synced, "out.wav", 24 },
        { "state file, then a flag over it, FLAC to FLAC", Kind::flac24, 2, { "--state", "state.bin", "--mix", "0.9" }, stateThenMix, "out.flac", 24 },
        { "BYPASS, Ogg Vorbis to 24-bit WAV", Kind::ogg, 2, { "--bypass" }, [] (QuorinProcessor& p) { setParam (p, "bypass", 1.0f); }, "out.wav", 24 },
        { "three channels: two processed, one passed through", Kind::wav32f, 3, { "--repeats", "4", "--bits", "16" },
          [] (QuorinProcessor& p) { setParam (p, "repeats", 4.0f); }, "out.wav", 16 },
    };

    // Adds 24000 frames of silence after the input, both in the render and in the direct run.
    constexpr double kTailSeconds = 0.5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        const auto inputName = "in" + extensionFor (c.input);
        writeAudio (folder[inputName], makeAudio (c.channels, 1.5), c.input);
        // state.bin is written for every case, but only the FLAC case names it. The two calls
        // build blobs from the same setup, so their sizes agree.
        folder["state.bin"].replaceWithData (stateWith (settings).getData(), stateWith (settings).getSize());

        juce::StringArray args { inputName, "-o", c.outputName, "--tail", juce::String (kTailSeconds) };
        for (auto* arg : c.args)
            args.add (arg);
        const auto run = render (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        if (c.channels > 2)
        {
            EXPECT_TRUE (run.out.contains ("3 channels; the first two are processed, 1 more pass through unchanged")) << run.out;
        }

        // The expected buffer starts from the input as the file holds it, after 16-bit rounding or
        // Ogg encoding. Those are the samples the renderer read, not makeAudio's floats.
        const auto input = readAudio (folder[inputName]).samples;
        const auto output = readAudio (folder[c.outputName]);
        EXPECT_EQ (output.bits, c.outputBits);
        EXPECT_EQ (output.isFloat, c.outputBits == 32);
        // The processor's output is then rounded to the output depth, so a 16-bit or 24-bit file
        // can match bit for bit.
        const auto expected = quantised (processed (input, (int) (kTailSeconds * kRate), c.setup), c.outputBits, folder);
        EXPECT_EQ (difference (output.samples, expected), "");
    }
}

TEST (QuorinRender, ABatchIsTheSameWhateverTheJobs)
{
    Folder folder;
    juce::StringArray inputs;
    for (int i = 0; i < 4; ++i)
    {
        // The four inputs last 0.5, 0.8, 1.1 and 1.4 s with seeds 10 to 13, so jobs finish at
        // different times.
        writeAudio (folder["in" + juce::String (i) + ".wav"], makeAudio (2, 0.5 + 0.3 * i, (unsigned) (10 + i)), Kind::wav24);
        inputs.add ("in" + juce::String (i) + ".wav");
    }

    for (const auto* jobs : { "1", "3" })
    {
        auto args = inputs;
        // Each job count writes into its own folder, jobs1 or jobs3, so the two runs never share
        // an output.
        args.addArray ({ "--out-dir", juce::String ("jobs") + jobs, "--jobs", jobs, "--repeats", "3" });
        const auto run = render (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("rendered 4 of 4 files")) << run.out;
    }
    for (const auto& input : inputs)
    {
        juce::MemoryBlock one, three;
        ASSERT_TRUE (folder["jobs1"].getChildFile (input).loadFileAsData (one));
        ASSERT_TRUE (folder["jobs3"].getChildFile (input).loadFileAsData (three));
        // The whole files are compared byte for byte, headers included, so running in parallel may
        // change neither the samples nor the metadata.
        EXPECT_TRUE (one == three) << input;
    }
}

//==============================================================================
// The tail.

TEST (QuorinRender, AClickRingsOnWithItsRepeatsUntilOnlyTheNoiseFloorIsLeft)
{
    Folder folder;
    // Gives 14400 frames (0.3 s), with the burst near the start so that the repeats have room to
    // fall past the end.
    const int inputFrames = (int) (0.3 * kRate);
    // A 20 ms tone burst: a single-sample click falls between the recorder's slots.
    juce::AudioBuffer<float> click (2, inputFrames);
    click.clear();
    // Samples 2000 to 2959 are 960 samples, which is 20 ms at 48 kHz, of a 440 Hz tone at 0.8.
    for (int i = 2000; i < 2960; ++i)
        for (int ch = 0; ch < 2; ++ch)
            click.setSample (ch, i, 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / kRate));
    writeAudio (folder["click.wav"], click, Kind::wav32f);

    // The direct run uses the same values as the flags "--repeats 3 --clock 1" given to the
    // renderer.
    const auto repeats = [] (QuorinProcessor& p) { setParam (p, "repeats", 3.0f); setParam (p, "clock", 1.0f); };
    QuorinProcessor reference;
    repeats (reference);
    // The window length the rules give for CLOCK 1.0 with SYNC off at the tool's tempo. It sets
    // the least length the repeats must add.
    const double window = quorin::chooseWindow (1.0f, false, kCliBpm).seconds;
    // The processor's reported tail, which is the longest the automatic tail could be. The direct
    // run goes this long so that it can hold any cut.
    const double bound = reference.getTailLengthSeconds();

    const juce::StringArray settings { "--repeats", "3", "--clock", "1" };
    auto args = settings;
    args.addArray ({ "click.wav", "-o", "auto.wav" });
    // Without --tail the renderer picks the tail length itself.
    ASSERT_EQ (render (folder, args).exitCode, 0);
    args = settings;
    args.addArray ({ "click.wav", "-o", "none.wav", "--no-tail" });
    ASSERT_EQ (render (folder, args).exitCode, 0);

    const auto automatic = readAudio (folder["auto.wav"]).samples;
    // Rounded up, so the direct run covers the whole reported tail, even a fraction of a frame.
    auto full = processed (click, (int) std::ceil (bound * kRate), repeats);
    // --no-tail gives exactly the input's 14400 frames.
    EXPECT_EQ (readAudio (folder["none.wav"]).samples.getNumSamples(), inputFrames);

    // The repeats ring on past the input (three repeats, a window apart), and
    // the output is the processor's output cut short.
    ASSERT_GT (automatic.getNumSamples(), inputFrames + (int) (2 * window * kRate));
    // Strictly shorter than the full bound, so the renderer cut the tail rather than always
    // rendering the maximum.
    ASSERT_LT (automatic.getNumSamples(), full.getNumSamples());
    // A view of full's first samples, with no copy, matched in length to the automatic output for
    // the comparison.
    juce::AudioBuffer<float> fullPrefix (full.getArrayOfWritePointers(), 2, automatic.getNumSamples());
    EXPECT_EQ (difference (automatic, fullPrefix), "");

    // What was cut is the effect's hiss alone, and the output ends on a sound above it.
    const float hiss = full.getMagnitude (automatic.getNumSamples(), full.getNumSamples() - automatic.getNumSamples());
    // Everything after the cut stays below -60 dBFS.
    EXPECT_LT (juce::Decibels::gainToDecibels (hiss), -60.0f);
    // The last kept sample is louder than anything cut, so the cut falls where the signal has
    // already dropped to the hiss.
    EXPECT_GT (automatic.getMagnitude (automatic.getNumSamples() - 1, 1), hiss);
}

//==============================================================================
// Errors: a clear message naming the file, the exit status, nothing left
// behind, and the other files of the batch rendered.

// A file of `seconds` of which only the first 1/keptPart of the bytes are left.
void writeCutShort (const juce::File& file, Kind kind, double seconds, int keptPart)
{
    // The length is the file's byte count divided by keptPart, truncated. A cut of 2 keeps about
    // the first half of the samples, with the header whole.
    writeAudio (file, makeAudio (2, seconds), kind);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.replaceWithData (bytes.getData(), bytes.getSize() / (size_t) keptPart);
}

struct ErrorCase
{
    const char* name;
    std::function<void (const Folder&)> prepare;
    juce::StringArray args;
    const char* message;
    const char* failedOutput;   // must not exist afterwards (nullptr: none to check)
    // Shell words put before the command in the same line, such as a ulimit. It is empty for most
    // cases.
    juce::String prefix = {};
};

TEST (QuorinRender, ErrorsAreNamedAndLeaveNothingBehind)
{
    // A short, valid 16-bit stereo file. Most cases render it alongside the bad input to show the
    // batch goes on.
    const auto writeGood = [] (const Folder& f) { writeAudio (f["good.wav"], makeAudio (2, 0.3), Kind::wav16); };
    // For root a read-only folder stops nothing, so root uses a directory under /proc, which takes
    // no new files.
    const auto unwritable = ::geteuid() == 0 ? juce::String ("/proc/self") : juce::String ("locked");

    // For the full-disk case: the long file's 24-bit output is 4 s × 48000 × 6 = 1152000 bytes,
    // over 400 blocks whether a block is 512 or 1024 bytes. Good.wav's output is 86400 bytes,
    // which fits either way.
    const std::vector<ErrorCase> cases {
        { "a missing input", writeGood, { "missing.wav", "good.wav", "--out-dir", "out" }, "missing.wav: no such file", "out/missing.wav" },
        { "a text file named .wav",
          [&] (const Folder& f) { writeGood (f); f["text.wav"].replaceWithText ("not audio at all\n"); },
          { "text.wav", "good.wav", "--out-dir", "out" }, "text.wav: not an audio file quorin-render can read", "out/text.wav" },
        { "a truncated WAV",
          [&] (const Folder& f) { writeGood (f); writeCutShort (f["cut.wav"], Kind::wav16, 1.0, 2); },
          { "cut.wav", "good.wav", "--out-dir", "out" }, "cut.wav: the file is cut short", "out/cut.wav" },
        { "a truncated FLAC",
          [&] (const Folder& f) { writeGood (f); writeCutShort (f["cut.flac"], Kind::flac24, 8.0, 3); },
          { "cut.flac", "good.wav", "--out-dir", "out" }, "cut.flac: the file is cut short", "out/cut.wav" },
        { "a truncated Ogg Vorbis (its decoder takes the length from the last whole page)",
          [&] (const Folder& f) { writeGood (f); writeCutShort (f["cut.ogg"], Kind::ogg, 10.0, 3); },
          { "cut.ogg", "good.wav", "--out-dir", "out" }, "cut.ogg: the file is cut short", "out/cut.wav" },
        { "an output in a folder that cannot be written",
          [&] (const Folder& f) { writeGood (f); f["locked"].createDirectory(); f["locked"].setReadOnly (true); },
          { "good.wav", "-o", unwritable + "/good.wav" }, "cannot be written", nullptr },
        { "the output is the input", writeGood, { "good.wav", "-o", "./good.wav", "--force" }, "is the input itself", nullptr },
        { "an existing output without --force",
          [&] (const Folder& f)
          {
              writeGood (f);
              writeAudio (f["other.wav"], makeAudio (1, 0.2), Kind::wav16);
              f["out"].createDirectory();
              // The later check accepts "old" as proof that the renderer left the existing output
              // as it was.
              f["out/good.wav"].replaceWithText ("old");
          },
          { "good.wav", "other.wav", "--out-dir", "out" }, "out/good.wav: it exists (use --force to overwrite it)", nullptr },
        { "a full disk",
          [&] (const Folder& f) { writeGood (f); writeAudio (f["long.wav"], makeAudio (2, 4.0), Kind::wav24); },
          { "long.wav", "good.wav", "--out-dir", "out", "--bits", "24", "--no-tail" }, "out/long.wav: the disk is full", "out/long.wav",
          "ulimit -f 400 &&" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        c.prepare (folder);
        // The case's prefix applies only to this run. prepare ran beforehand, in the test process,
        // without it.
        const auto run = render (folder, c.args, c.prefix);

        EXPECT_EQ (run.exitCode, 1) << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // Every error case is expected to end with a "failed:" summary, besides the message naming
        // the file.
        EXPECT_TRUE (run.err.contains ("failed:")) << run.err;
        // No part files may be left in the folder after any failure.
        EXPECT_EQ (folder.partFiles().joinIntoString (" "), "");
        if (c.failedOutput != nullptr)
        {
            EXPECT_FALSE (folder[c.failedOutput].exists());
        }

        // Only batch cases write out/good.wav. Either it rendered, or it holds the old text that
        // --force was not given to replace.
        if (c.args.contains ("--out-dir"))
        {
            // The rest of the batch rendered; an existing output kept its content.
            EXPECT_TRUE (readAudio (folder["out/good.wav"]).samples.getNumSamples() > 0 || folder["out/good.wav"].loadFileAsString() == "old");
            // Only the existing-output case writes other.wav. It is expected to render even though
            // good.wav was refused.
            if (folder["other.wav"].exists())
            {
                EXPECT_GT (readAudio (folder["out/other.wav"]).samples.getNumSamples(), 0);
            }
        }
    }
}

//==============================================================================
// The settings in the units hosts show.

// Each setting typed as a host shows it renders exactly as its raw 0..1 (or
// semitone, count) form, which scripts have always used; a CLOCK division or
// length reads with the SYNC and tempo given anywhere on the line.
TEST (QuorinRender, SettingsTakeTheHostsUnits)
{
    // Each pair's two forms must render identically. For example, 250ms with SYNC on is 1/8 at 120
    // BPM, which is raw 0.5, and with --bpm 96 a synced 1/4 is raw 0.25.
    const std::vector<std::pair<juce::StringArray, juce::StringArray>> cases {
        { { "--mix", "40%" }, { "--mix", "0.4" } },
        { { "--mix", "40 %" }, { "--mix", "0.4" } },
        { { "--clock", "1.3371s" }, { "--clock", "0.5" } },
        { { "--clock", "1337.1ms" }, { "--clock", "0.5" } },
        { { "--clock", "5.6K" }, { "--clock", "0.498" } },
        { { "--clock", "50%" }, { "--clock", "0.5" } },
        { { "--clock", "1/4" }, { "--clock", "0.867" } },   // 0.5 s at 120 BPM, free
        { { "--clock", "1/8", "--sync", "on" }, { "--sync", "on", "--clock", "0.5" } },
        { { "--clock", "250ms", "--sync", "on" }, { "--sync", "on", "--clock", "0.5" } },
        { { "--clock", "1/4", "--bpm", "96", "--sync", "on" }, { "--sync", "on", "--bpm", "96", "--clock", "0.25" } },
        { { "--volume", "-6dB" }, { "--volume", "0.739" } },
        { { "--volume", "-inf" }, { "--volume", "0" } },
        { { "--volume", "+6 dB" }, { "--volume", "1" } },
        { { "--speed", "+5st" }, { "--speed", "5" } },
        { { "--repeats", "4 repeats" }, { "--repeats", "4" } },
    };

    // One folder and one input serve every case. Each case overwrites units.wav and raw.wav.
    Folder folder;
    writeAudio (folder["in.wav"], makeAudio (2, 0.6), Kind::wav32f);
    const auto renderWith = [&] (const juce::StringArray& settings, const char* output)
    {
        // --force lets later cases replace the outputs of earlier ones. The 0.6 s tail lets the
        // settings' repeats show in the comparison.
        juce::StringArray args { "in.wav", "-o", output, "--tail", "0.6", "--force" };
        args.addArray (settings);
        const auto run = render (folder, args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return readAudio (folder[output]).samples;
    };
    for (const auto& [units, raw] : cases)
    {
        SCOPED_TRACE ((units.joinIntoString (" ") + " as " + raw.joinIntoString (" ")).toStdString());
        EXPECT_EQ (difference (renderWith (units, "units.wav"), renderWith (raw, "raw.wav")), "");
    }
}

// The level is said: the single file's summary gives its peak, and samples
// at or over full scale are counted with a VOLUME that would leave room; a
// batch lists the files that clipped. A quiet file says no more than its peak.
TEST (QuorinRender, ClippingIsSaidWithThePeakAndAVolumeToTry)
{
    Folder folder;
    writeAudio (folder["loud.wav"], makeAudio (2, 0.5), Kind::wav24);   // peaks near 0.8
    auto quiet = makeAudio (2, 0.5);
    // Scaled to a tenth, so with the default settings the output stays well under full scale.
    quiet.applyGain (0.1f);
    writeAudio (folder["quiet.wav"], quiet, Kind::wav24);

    // A mix of 0 with +6 dB of volume pushes a signal peaking near 0.8 past full scale.
    const auto loud = render (folder, { "loud.wav", "-o", "loud-out.wav", "--mix", "0", "--volume", "+6dB", "--no-tail" });
    ASSERT_EQ (loud.exitCode, 0) << loud.err;
    EXPECT_TRUE (loud.out.contains ("samples clipped (try --volume ")) << loud.out;
    EXPECT_TRUE (loud.out.contains ("; peak +")) << loud.out;

    // The suggestion works: rendered at it, the file no longer clips.
    const auto suggested = loud.out.fromFirstOccurrenceOf ("try --volume ", false, false).upToFirstOccurrenceOf (")", false, false);
    // The suggestion is passed back exactly as printed, so it must parse as a --volume value and
    // be enough to stop the clipping.
    const auto again = render (folder, { "loud.wav", "-o", "again.wav", "--mix", "0", "--volume", suggested, "--no-tail" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_FALSE (again.out.contains ("clipped")) << again.out;
    EXPECT_TRUE (again.out.contains ("; peak -")) << again.out;

    const auto calm = render (folder, { "quiet.wav", "-o", "quiet-out.wav", "--no-tail" });
    ASSERT_EQ (calm.exitCode, 0) << calm.err;
    EXPECT_TRUE (calm.out.contains ("; peak -")) << calm.out;
    EXPECT_FALSE (calm.out.contains ("clipped")) << calm.out;

    // In a batch only the loud file is listed. The quiet one peaks at about 0.16 after +6 dB.
    const auto batch = render (folder, { "loud.wav", "quiet.wav", "--out-dir", "out", "--mix", "0", "--volume", "+6dB", "--no-tail" });
    ASSERT_EQ (batch.exitCode, 0) << batch.err;
    EXPECT_TRUE (batch.out.contains ("clipped: loud.wav: peak +")) << batch.out;
    EXPECT_FALSE (batch.out.contains ("clipped: quiet.wav")) << batch.out;
}

// --normalize-peak: the output is the plain render scaled to the peak asked
// for, in any unit spelling; at 0 dBFS the peak stops a step short of full
// scale, so nothing is reported clipped.
TEST (QuorinRender, NormalizePeakScalesTheRenderToThePeakAskedFor)
{
    Folder folder;
    writeAudio (folder["in.wav"], makeAudio (2, 0.5), Kind::wav24);
    // A float output, so the normalized file can be checked against the plain one without
    // rounding.
    const juce::StringArray common { "in.wav", "--bits", "32f", "--repeats", "3", "--tail", "0.5" };
    const auto renderTo = [&] (const char* output, const juce::StringArray& more)
    {
        auto args = common;
        args.addArray ({ "-o", output });
        args.addArray (more);
        const auto run = render (folder, args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return run;
    };
    renderTo ("plain.wav", {});
    const auto plain = readAudio (folder["plain.wav"]).samples;
    const float plainPeak = plain.getMagnitude (0, plain.getNumSamples());
    // A silent plain render would make the gain below a division by zero.
    ASSERT_GT (plainPeak, 0.0f);

    for (const auto* target : { "-1", "-1dB", "-12 dBFS" })
    {
        SCOPED_TRACE (target);
        const auto run = renderTo ("normalized.wav", { "--normalize-peak", target, "--force" });
        // getDoubleValue reads the leading number and ignores the unit, so "-12 dBFS" gives -12.
        const double decibels = juce::String (target).getDoubleValue();
        // The message shows one decimal place, so -1 prints as "-1.0".
        EXPECT_TRUE (run.out.contains ("normalized to a peak of " + juce::String (decibels, 1) + " dBFS")) << run.out;
        const auto normalized = readAudio (folder["normalized.wav"]).samples;
        ASSERT_EQ (normalized.getNumSamples(), plain.getNumSamples());
        // For a target of -1 dB the gain is 0.891 divided by the plain peak, which is the scale
        // every sample should carry.
        const float gain = (float) juce::Decibels::decibelsToGain (decibels) / plainPeak;
        EXPECT_NEAR (juce::Decibels::gainToDecibels (normalized.getMagnitude (0, normalized.getNumSamples())), decibels, 1e-4);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); i += 97)
                ASSERT_FLOAT_EQ (normalized.getSample (ch, i), plain.getSample (ch, i) * gain) << "channel " << ch << " sample " << i;
    }

    // With a 16-bit output, +6 dB and a target of 0 dBFS, normalizing has to bring the peak down
    // to the largest 16-bit value.
    const auto full = render (folder, { "in.wav", "-o", "full.wav", "--bits", "16", "--volume", "+6dB", "--normalize-peak", "0" });
    ASSERT_EQ (full.exitCode, 0) << full.err;
    EXPECT_FALSE (full.out.contains ("clipped")) << full.out;
    EXPECT_TRUE (full.out.contains ("; peak 0.0 dBFS")) << full.out;
    const auto fullPeak = readAudio (folder["full.wav"]).samples;
    // 32767/32768 is the largest positive 16-bit sample read back as a float. A peak there is a
    // step below full scale.
    EXPECT_FLOAT_EQ (fullPeak.getMagnitude (0, fullPeak.getNumSamples()), 32767.0f / 32768.0f);
}

// Integer samples that pass through come out bit for bit: every 16-bit value
// and a sweep of 24-bit values (both ends included), through BYPASS and on a
// third channel, which is never processed.
TEST (QuorinRender, PassThroughIsBitExactAt16And24Bits)
{
    // A file of these integer samples on the last channel, the others a signal.
    const auto writeInts = [] (const juce::File& file, int channels, int bits, const std::vector<int>& values)
    {
        // Deleted first because the output stream appends to an existing file.
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), kRate, (unsigned) channels, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto signal = makeSignal ((int) values.size(), kRate, 5);
        std::vector<std::vector<int>> data ((size_t) channels, std::vector<int> (values.size()));
        for (size_t i = 0; i < values.size(); ++i)
        {
            for (int ch = 0; ch + 1 < channels; ++ch)
                data[(size_t) ch][i] = (int) std::lround (0.5 * signal[i] * (1 << (bits - 1))) * (1 << (32 - bits));
            // Moved to the top of the int as the writer expects. For 16 bits, -32768 × 65536 is
            // exactly the lowest int.
            data[(size_t) channels - 1][i] = values[i] * (1 << (32 - bits));
        }
        std::vector<const int*> pointers;
        for (auto& channel : data)
            pointers.push_back (channel.data());
        pointers.push_back (nullptr);
        ASSERT_TRUE (writer->write (pointers.data(), (int) values.size()));
    };

    std::vector<int> all16;
    // All 65536 values, once each, in rising order.
    for (int v = -32768; v <= 32767; ++v)
        all16.push_back (v);
    std::vector<int> sweep24;
    // Steps of 61 from -8388608 reach just under the top, and the line after it adds 8388607, so
    // both extremes are present.
    for (long long v = -(1 << 23); v < (1 << 23); v += 61)
        sweep24.push_back ((int) v);
    sweep24.push_back ((1 << 23) - 1);

    // values points at the vectors above, so each case uses the large value lists without copying
    // them.
    struct Case { const char* name; int bits; const std::vector<int>* values; int channels; std::vector<const char*> args; };
    const Case cases[] {
        { "BYPASS, every 16-bit value", 16, &all16, 1, { "--bypass" } },
        { "third channel, every 16-bit value", 16, &all16, 3, {} },
        { "BYPASS, 24-bit sweep", 24, &sweep24, 2, { "--bypass" } },
        { "third channel, 24-bit sweep", 24, &sweep24, 3, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        writeInts (folder["in.wav"], c.channels, c.bits, *c.values);
        juce::StringArray args { "in.wav", "-o", "out.wav", "--no-tail" };
        for (auto* arg : c.args)
            args.add (arg);
        const auto run = render (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto in = readAudio (folder["in.wav"]), out = readAudio (folder["out.wav"]);
        ASSERT_EQ (out.bits, c.bits);
        // With no arguments only the last channel is checked, since the first channels go through
        // the processor and are expected to change.
        const int first = c.args.empty() ? c.channels - 1 : 0;   // BYPASS: every channel
        for (int ch = first; ch < c.channels; ++ch)
        {
            int differing = 0;
            for (int i = 0; i < in.samples.getNumSamples(); ++i)
                differing += in.samples.getSample (ch, i) != out.samples.getSample (ch, i) ? 1 : 0;
            // The count of differing samples is reported rather than the first difference, so a
            // failure shows how widespread the damage is.
            EXPECT_EQ (differing, 0) << "channel " << ch << " of " << in.samples.getNumSamples() << " samples";
        }
    }
}

TEST (QuorinRender, UsageErrorsExitWithTwoAndRenderNothing)
{
    const std::vector<std::pair<juce::StringArray, const char*>> cases {
        { {}, "no input file given" },
        { { "in.wav" }, "no output given" },
        { { "in.wav", "--frobnicate" }, "unknown option --frobnicate" },
        { { "in.wav", "-o", "out.wav", "--mix", "150%" }, "--mix 150% is outside 0 % to 100 %" },
        { { "in.wav", "-o", "out.wav", "--mix", "30" }, "--mix 30 is outside 0 to 1 (a number alone is the control's 0 to 1 value; with a unit: 30%)" },
        { { "in.wav", "-o", "out.wav", "--mix", "half" }, "--mix takes a percentage (30%) or 0 to 1, not \"half\"" },
        { { "in.wav", "-o", "out.wav", "--clock", "9s" }, "--clock 9s is outside 0.4160 s to 2.3565 s" },
        { { "in.wav", "-o", "out.wav", "--clock", "100ms" }, "--clock 100ms is outside 416.0 ms to 2356.5 ms" },
        { { "in.wav", "-o", "out.wav", "--clock", "40K" }, "--clock 40K is outside 3.19K to 18.08K" },
        { { "in.wav", "-o", "out.wav", "--clock", "1/16" }, "--clock 1/16 is outside 0.4160 s to 2.3565 s (1/16 is 0.1250 s at 120 BPM)" },
        { { "in.wav", "-o", "out.wav", "--clock", "1/2", "--sync", "on", "--bpm", "20" }, "--clock 1/2 is outside 1/4 to 1/32 at 20 BPM" },
        { { "in.wav", "-o", "out.wav", "--clock", "1.2kg" }, "--clock takes a window length (1.2s, 250ms)" },
        { { "in.wav", "-o", "out.wav", "--volume", "-6" }, "--volume -6 is outside 0 to 1 (a number alone is the control's 0 to 1 value; with a unit: -6dB)" },
        { { "in.wav", "-o", "out.wav", "--volume", "+10dB" }, "--volume +10dB is outside -40 dB to +6 dB, or -inf" },
        { { "in.wav", "-o", "out.wav", "--speed", "-13" }, "--speed -13 is outside -12 st to +12 st" },
        { { "in.wav", "-o", "out.wav", "--repeats", "11" }, "--repeats 11 is outside 1 to 10" },
        { { "in.wav", "-o", "out.wav", "--repeats", "2.5" }, "--repeats takes a whole number" },
        { { "a.wav", "b.wav", "-o", "out.wav" }, "for 2 inputs use --out-dir" },
        { { "in.wav", "-o", "out.flac", "--bits", "32f" }, "FLAC holds integer samples" },
        { { "in.wav", "-o", "out.mp3" }, "cannot tell the format of out.mp3" },
        { { "in.wav", "-o", "out.wav", "--state", "missing.state" }, "missing.state: there is no such file" },
        { { "-", "--out-dir", "out" }, "standard input has no name to name an output after" },
        { { "-", "in.wav", "--out-dir", "out" }, "standard input (-) is read alone" },
        { { "in.wav", "-o", "-", "--format", "flac" }, "-o - streams WAV" },
        { { "in.wav", "-o", "out.wav", "--normalize-peak", "3" }, "--normalize-peak takes decibels from -60 to 0 (e.g. -1dB), not \"3\"" },
        { { "in.wav", "-o", "out.wav", "--normalize-peak", "loud" }, "--normalize-peak takes decibels" },
        { { "in.wav", "--plot", "p.png", "--plot-only", "--normalize-peak", "-1" }, "--normalize-peak scales audio, and --plot-only writes none" },
    };
    for (const auto& [args, message] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        Folder folder;
        // in.wav exists in every case, so each error comes from the arguments and not from a
        // missing input.
        writeAudio (folder["in.wav"], makeAudio (1, 0.1), Kind::wav16);
        const auto run = render (folder, args);
        // Usage errors exit with 2, apart from the exit 1 used for failures while rendering.
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.err.contains (message)) << run.err;
        EXPECT_FALSE (folder["out.wav"].exists());
    }

    // A fresh, empty folder: --help needs no input and must still exit 0.
    Folder folder;
    const auto help = render (folder, { "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.out.contains ("Exit status: 0"));
}

//==============================================================================
// In a pipe: - as the input, -o - as the output.

namespace
{
// Reads a little-endian 32-bit field. The caller must keep offset+4 within the block.
std::uint32_t sizeField (const juce::MemoryBlock& wav, size_t offset)
{
    const auto* bytes = static_cast<const unsigned char*> (wav.getData()) + offset;
    return (std::uint32_t) bytes[0] | (std::uint32_t) bytes[1] << 8 | (std::uint32_t) bytes[2] << 16 | (std::uint32_t) bytes[3] << 24;
}

// Writes the value back little-endian, the byte order sizeField reads.
void setSizeField (juce::MemoryBlock& wav, size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        static_cast<unsigned char*> (wav.getData())[offset + (size_t) i] = (unsigned char) (value >> (8 * i));
}

// Where a WAV's "data" chunk's size is, walked from its first chunk.
size_t dataSizeOffset (const juce::MemoryBlock& wav)
{
    // Starts after "RIFF", its size and "WAVE" at byte 12, and steps over each chunk's 8-byte
    // header, its size and a pad byte when the size is odd. A 16-byte fmt chunk at 12 leads to the
    // next chunk at 36.
    for (size_t chunk = 12; chunk + 8 <= wav.getSize(); chunk += 8 + sizeField (wav, chunk + 4) + (sizeField (wav, chunk + 4) & 1))
        if (std::memcmp (static_cast<const char*> (wav.getData()) + chunk, "data", 4) == 0)
            return chunk + 4;
    // 0 means no data chunk, since no chunk's size field can sit at offset 0.
    return 0;
}

// A shell pipeline in the folder, failing when any of its commands fails.
Run pipeline (const Folder& folder, const juce::String& commands)
{
    // pipefail lets a failing renderer in the middle of the pipe fail the whole line, even when
    // the last command succeeds. The parentheses keep the option inside the subshell.
    return shell (folder, "(set -o pipefail; " + commands + ")");
}

// Gives an empty block when the file cannot be loaded, which the size checks then catch.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

// Standard input read as the file it carries, and standard output the file
// quorin-render would write, but for the sizes a stream cannot know: the same
// bytes otherwise, with everything said on standard error.
TEST (QuorinRender, StandardInputAndOutputCarryTheFileItWouldWrite)
{
    Folder folder;
    writeAudio (folder["in.wav"], makeAudio (2, 0.6), Kind::wav24);
    // Every run below uses the same settings, so the piped output can be compared with file.wav.
    const juce::StringArray settings { "--mix", "40%", "--repeats", "3" };
    const auto withSettings = [&] (juce::StringArray args) { args.addArray (settings); return args; };

    ASSERT_EQ (render (folder, withSettings ({ "in.wav", "-o", "file.wav" })).exitCode, 0);
    const auto file = bytesOf (folder["file.wav"]);
    // The data size offset is taken from the file and reused on the stream. This holds because the
    // stream is first asserted to be the same length.
    const auto dataSize = dataSizeOffset (file);
    ASSERT_GT (dataSize, 0u);

    const auto piped = pipeline (folder, "cat in.wav | " + commandLine (withSettings ({ "-", "-o", "-" })) + " >piped.wav");
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    EXPECT_TRUE (piped.err.contains ("rendered 1 of 1 file")) << piped.err;
    auto stream = bytesOf (folder["piped.wav"]);
    ASSERT_EQ (stream.getSize(), file.getSize());
    // A stream cannot go back to fill in sizes, so both RIFF and data sizes carry the all-ones
    // marker.
    EXPECT_EQ (sizeField (stream, 4), 0xFFFFFFFFu);
    EXPECT_EQ (sizeField (stream, dataSize), 0xFFFFFFFFu);
    // Once the two sizes are copied from the file, any remaining difference lies in the samples or
    // other header bytes.
    setSizeField (stream, 4, sizeField (file, 4));
    setSizeField (stream, dataSize, sizeField (file, dataSize));
    EXPECT_TRUE (stream == file) << "the stream differs from the file beyond its sizes";

    // What streaming writers put in a WAV header's sizes read as the whole
    // stream; a size short of the data, as a file's is, still says the
    // stream was cut.
    const auto input = bytesOf (folder["in.wav"]);
    // Offset of the input's data size field, patched in each case below.
    const auto inputData = dataSizeOffset (input);
    struct Case { const char* name; std::uint32_t riff, data; const char* error; };
    // The first three headers carry sizes that do not match the bytes present and must still be
    // read to the end of the stream. The last claims 4000 bytes more than arrive, which must count
    // as a cut.
    const Case cases[] {
        { "ffmpeg's unknown sizes", 0xFFFFFFFF, 0xFFFFFFFF, nullptr },
        { "sox's unknown sizes", 0x20, 0xFFFFFFFC, nullptr },
        { "a writer that never came back", 0, 0, nullptr },
        { "a stream cut short", sizeField (input, 4) + 4000, sizeField (input, inputData) + 4000, "the file is cut short" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case patches a fresh copy of the input, so the cases do not build on one another.
        auto streamed = input;
        setSizeField (streamed, 4, c.riff);
        setSizeField (streamed, inputData, c.data);
        ASSERT_TRUE (folder["streamed.wav"].replaceWithData (streamed.getData(), streamed.getSize()));
        const auto run = pipeline (folder, "cat streamed.wav | " + commandLine (withSettings ({ "-", "-o", "out.wav", "--force" })));
        if (c.error != nullptr)
        {
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_TRUE (run.err.contains (juce::String ("standard input: ") + c.error)) << run.err;
            continue;
        }
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // A streamed input with odd sizes must render exactly as the plain file did with the same
        // settings.
        EXPECT_EQ (difference (readAudio (folder["out.wav"]).samples, readAudio (folder["file.wav"]).samples), "");
    }
    // Failures are said and fail: nothing on standard input, a reader that
    // goes away, a terminal at either end.
    const auto empty = shell (folder, commandLine ({ "-", "-o", "empty.wav" }) + " </dev/null");
    // An empty standard input is a failure (exit 1), not an empty render.
    EXPECT_EQ (empty.exitCode, 1);
    EXPECT_TRUE (empty.err.contains ("standard input: nothing arrived")) << empty.err;
    EXPECT_FALSE (folder["empty.wav"].exists());

    // TMPDIR names a folder that does not exist. The renderer keeps standard input in a temporary
    // file there, so it cannot start, and it names the folder and the system's reason.
    const auto nowhere = shell (folder, "TMPDIR=" + folder["missing"].getFullPathName() + " " + commandLine ({ "-", "-o", "nowhere.wav" }) + " <in.wav");
    EXPECT_EQ (nowhere.exitCode, 1);
    EXPECT_TRUE (nowhere.err.contains ("standard input: cannot keep the stream in " + folder["missing"].getFullPathName()
                                       + " (No such file or directory); set TMPDIR to a folder that can be written")) << nowhere.err;

    // A stream that keeps it waiting does not keep it from stopping when asked.
    const auto stopped = shell (folder, "timeout --preserve-status -s TERM 1 " + commandLine ({ "-", "-o", "stopped.wav" }) + " < <(sleep 5)");
    // timeout sends TERM after 1 s while `sleep 5` sends nothing. --preserve-status passes on the
    // renderer's own exit status, expected to be 1.
    EXPECT_EQ (stopped.exitCode, 1);
    EXPECT_TRUE (stopped.err.contains ("standard input: interrupted")) << stopped.err;

    // head closes the pipe after 100 bytes. pipefail makes the renderer's exit status of 1 the
    // pipeline's.
    const auto closed = pipeline (folder, commandLine ({ "in.wav", "-o", "-" }) + " | head -c 100 >/dev/null");
    EXPECT_EQ (closed.exitCode, 1);
    EXPECT_TRUE (closed.err.contains ("cannot write standard output: the program reading it stopped before the end")) << closed.err;

    // Without script there is no terminal to give the renderer, so these checks are left out.
    if (std::system ("command -v script >/dev/null") == 0)
    {
        const auto onTerminal = [&] (const juce::StringArray& args)
        {
            // script -c runs the command on a terminal, with /dev/null as its log file. What the
            // renderer shows arrives on script's standard output.
            return shell (folder, "script -qec " + quoted (commandLine (QUORIN_RENDER_BIN, args)) + " /dev/null").out;
        };
        EXPECT_TRUE (onTerminal ({ "-", "-o", "tty.wav" }).contains ("standard input (-) is a terminal"));
        EXPECT_TRUE (onTerminal ({ "in.wav", "-o", "-" }).contains ("-o - writes audio to standard output, which is a terminal here"));
        // Refused before any output was created.
        EXPECT_FALSE (folder["tty.wav"].exists());
    }
}

// FLAC on standard input renders as the file does. (Apart from the test
// above, which the sanitizer run repeats: the framework's FLAC decoder
// shifts negative samples left, which UBSan stops on.)
TEST (QuorinRender, FlacArrivesOnStandardInputToo)
{
    Folder folder;
    writeAudio (folder["in.flac"], makeAudio (2, 0.6), Kind::flac24);
    // The piped and file renders use the same --repeats, so their samples must match.
    const auto piped = pipeline (folder, "cat in.flac | " + commandLine ({ "-", "-o", "piped.wav", "--repeats", "3" }));
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    ASSERT_EQ (render (folder, { "in.flac", "-o", "file.wav", "--repeats", "3" }).exitCode, 0);
    EXPECT_EQ (difference (readAudio (folder["piped.wav"]).samples, readAudio (folder["file.wav"]).samples), "");
}

// The chain users of sox and ffmpeg write, with the real tools.
TEST (QuorinRender, SitsInAPipeBetweenSoxAndFfmpeg)
{
    // Only runs where all three tools are on the PATH.
    if (std::system ("command -v sox >/dev/null && command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "sox and ffmpeg are not installed";
    Folder folder;
    writeAudio (folder["in.flac"], makeAudio (2, 1.0), Kind::flac24);
    // sox decodes the FLAC to a WAV stream and ffmpeg encodes the render to Opus. pipefail fails
    // the line if any of the three fails.
    const auto chain = pipeline (folder, "sox in.flac -t wav - | " + commandLine ({ "-", "-o", "-", "--mix", "40%", "--no-tail" })
                                          + " | ffmpeg -v error -i - out.opus");
    ASSERT_EQ (chain.exitCode, 0) << chain.err;
    EXPECT_TRUE (chain.err.contains ("rendered 1 of 1 file: 1.0 s of audio")) << chain.err;
    const auto probe = shell (folder, "ffprobe -v error -show_entries stream=codec_name,channels:format=duration -of default=nw=1 out.opus");
    EXPECT_TRUE (probe.out.contains ("codec_name=opus")) << probe.out;
    EXPECT_TRUE (probe.out.contains ("channels=2")) << probe.out;
    // Within 0.03 s of the 1.0 s input, which allows for Opus framing at the ends.
    EXPECT_NEAR (probe.out.fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue(), 1.0, 0.03) << probe.out;
}

//==============================================================================
// Progress on a terminal only.

TEST (QuorinRender, TheProgressBarShowsOnATerminalOnly)
{
    // The test needs script to give the renderer a terminal, so it is skipped without it.
    if (std::system ("command -v script >/dev/null") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";

    Folder folder;
    // Five minutes to render, most of them tail, so the bar has time to show
    // how long is left even on a fast machine.
    writeAudio (folder["long.wav"], makeAudio (2, 10.0), Kind::wav16);
    // A 290 s tail on a 10 s input makes the render last long enough for the bar to draw and
    // estimate the time left.
    const auto longRender = [] (const juce::StringArray& more)
    {
        juce::StringArray args { "long.wav", "--tail", "290", "-o" };
        args.addArray (more);
        return args;
    };

    // `script` gives the program a terminal and passes on what it shows.
    const auto onTerminal = shell (folder, "script -qfec " + quoted (commandLine (longRender ({ "tty.wav" }))) + " /dev/null");
    // -f passes on output as it is shown, and -e returns the renderer's exit status. The failure
    // message prints out because script merges the renderer's streams into it.
    EXPECT_EQ (onTerminal.exitCode, 0) << onTerminal.out;
    EXPECT_TRUE (onTerminal.out.contains ("long.wav [#")) << onTerminal.out;
    EXPECT_TRUE (onTerminal.out.contains ("left")) << onTerminal.out;
    EXPECT_TRUE (onTerminal.out.contains ("rendered 1 of 1 file")) << onTerminal.out;

    // Without a terminal nothing goes to standard error, so the bar is not drawn. The summary line
    // still appears on standard output.
    const auto toFile = render (folder, longRender ({ "file.wav" }));
    EXPECT_EQ (toFile.exitCode, 0);
    EXPECT_EQ (toFile.err, "");
    EXPECT_TRUE (toFile.out.contains ("rendered 1 of 1 file"));

    // --quiet drops even the summary, so both streams are empty.
    const auto quiet = render (folder, { "long.wav", "--no-tail", "-o", "quiet.wav", "--quiet" });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.out + quiet.err, "");
}

//==============================================================================
// The plot.

namespace
{
// Rows of the image holding a pixel of the colour, within the left half.
juce::Range<int> rowsOfColour (const juce::Image& image, juce::uint32 argb)
{
    // -1 marks no row found yet. Each row stops at its first matching pixel, since one is enough
    // to count the row.
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth() / 2; ++x)
            if (image.getPixelAt (x, y).getARGB() == argb)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    // The range ends one past the last matching row, so its length counts the rows from first to
    // last.
    return { first, last + 1 };
}
} // namespace

TEST (QuorinRender, ThePlotsWaveformsFollowTheSignal)
{
    Folder folder;
    juce::AudioBuffer<float> silent (2, (int) kRate), loud (2, (int) kRate);
    silent.clear();
    for (int i = 0; i < loud.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            loud.setSample (ch, i, (i / 50) % 2 == 0 ? 1.0f : -1.0f);
    writeAudio (folder["silent.wav"], silent, Kind::wav16);
    writeAudio (folder["loud.wav"], loud, Kind::wav16);

    // With two inputs the plot name gains each input's name, giving plot-silent.png and
    // plot-loud.png. A mix of 0 keeps the output close to the input.
    const auto run = render (folder, { "silent.wav", "loud.wav", "--plot", "plot.png", "--plot-only", "--mix", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // --plot-only: the folder still holds only the two input WAV files.
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 2);   // --plot-only: no audio written

    const auto silentPlot = juce::ImageFileFormat::loadFrom (folder["plot-silent.png"]);
    const auto loudPlot = juce::ImageFileFormat::loadFrom (folder["plot-loud.png"]);
    ASSERT_TRUE (silentPlot.isValid() && loudPlot.isValid());
    EXPECT_EQ (silentPlot.getBounds(), juce::Rectangle<int> (0, 0, 1200, 640));

    // The input in MIX orange, the output in CLOCK peach: a silent signal draws
    // a flat line, a full-scale one its whole row (150 pixels high).
    for (const auto colour : { kOrange, kPeach })
    {
        // Silence draws one row of each colour, and the full-scale wave at least 145 of its
        // 150-pixel row.
        EXPECT_EQ (rowsOfColour (silentPlot, colour).getLength(), 1);
        EXPECT_GE (rowsOfColour (loudPlot, colour).getLength(), 145);
    }
    // The input's waveform lies entirely above the output's in the left half of the image.
    EXPECT_LT (rowsOfColour (loudPlot, kOrange).getEnd(), rowsOfColour (loudPlot, kPeach).getStart());
}
