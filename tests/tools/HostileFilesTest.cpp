// quorin-render against files no one should have to trust: WAV headers that
// declare absurd channel counts, rates, depths and sizes; nodes that are not
// regular files in the place of inputs, outputs and states; NaN bursts; and
// a stop asked for in the middle of a render. Every case ends at once with a
// clear outcome and leaves no temporary file. The sanitizer build runs this
// file too (scripts/test --sanitize), so a header that makes the reader
// overrun, loop or allocate without bound fails there.

#include <gtest/gtest.h>

#include "ProcessorFixture.h"
#include "SpecialFiles.h"
#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorin;

namespace
{
Run render (const Folder& folder, const juce::StringArray& args)
{
    // A case that hangs is stopped and shows as a failure, not a stuck test run.
    return shell (folder, "timeout -s KILL 60 " + quorin::commandLine (QUORIN_RENDER_BIN, args));
}

// A canonical WAV header and data, every field as given.
struct WavHeader
{
    std::uint16_t format = 1;   // 1 integer PCM, 3 float
    std::uint32_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    std::int64_t frames = 4800;                 // of audio actually written
    std::optional<std::uint32_t> declaredData;  // the data chunk's size, if not what is written
    std::optional<std::uint32_t> extraChunk;    // a "LIST" chunk of this declared size and no bytes, before the data
    std::optional<std::uint32_t> byteRate;      // bytes per second, if not what the rest says
    std::int64_t mostBytes = 1 << 24;           // of audio written, so a header declaring a huge file stays small

    std::string bytes() const
    {
        std::string out;
        const auto u32 = [&out] (std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char ((v >> (8 * i)) & 0xFF); };
        const auto u16 = [&out] (std::uint32_t v) { for (int i = 0; i < 2; ++i) out += char ((v >> (8 * i)) & 0xFF); };
        const auto blockAlign = channels * bits / 8;
        const auto dataBytes = (std::uint32_t) std::min<std::int64_t> (frames * blockAlign, mostBytes);

        out += "RIFF";
        u32 (36 + dataBytes);
        out += "WAVEfmt ";
        u32 (16);
        u16 (format);
        u16 (channels);
        u32 (rate);
        u32 (byteRate.value_or (rate * blockAlign));
        u16 (blockAlign);
        u16 (bits);
        if (extraChunk)
        {
            out += "LIST";
            u32 (*extraChunk);
        }
        out += "data";
        u32 (declaredData.value_or (dataBytes));
        for (std::uint32_t i = 0; i < dataBytes; ++i)
            out += char ((i * 37) & 0x3F);   // quiet noise, whatever the depth
        return out;
    }
};

struct HeaderCase
{
    const char* what;
    WavHeader header;
    const char* refusal;   // nullptr: it renders
};

// The largest resident size of any child process so far, in MiB.
long largestChildMiB()
{
    rusage usage {};
    ::getrusage (RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0,
                                                                                             (unsigned) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}
} // namespace

TEST (HostileFiles, EveryWavHeaderIsRefusedOrRenderedAtOnce)
{
    const auto header = [] (auto change) { WavHeader h; change (h); return h; };
    const std::vector<HeaderCase> cases {
        { "0 channels", header ([] (WavHeader& h) { h.channels = 0; }), "not an audio file quorin-render can read" },
        { "3 channels", header ([] (WavHeader& h) { h.channels = 3; }), nullptr },
        { "64 channels", header ([] (WavHeader& h) { h.channels = 64; }), nullptr },
        { "65 channels", header ([] (WavHeader& h) { h.channels = 65; }), "65 channels; quorin-render reads files of 1 to 64 channels" },
        { "256 channels", header ([] (WavHeader& h) { h.channels = 256; }), "256 channels; quorin-render reads" },
        { "257 channels", header ([] (WavHeader& h) { h.channels = 257; }), "257 channels; quorin-render reads" },
        { "4096 channels", header ([] (WavHeader& h) { h.channels = 4096; h.frames = 4; }), "4096 channels; quorin-render reads" },
        { "65535 channels", header ([] (WavHeader& h) { h.channels = 65535; h.frames = 2; }), "65535 channels; quorin-render reads" },
        { "rate 0", header ([] (WavHeader& h) { h.rate = 0; }), "not an audio file quorin-render can read" },
        { "rate 1", header ([] (WavHeader& h) { h.rate = 1; }), "a sample rate of 1 Hz; quorin-render reads 8000 to 768000 Hz" },
        { "rate 7999", header ([] (WavHeader& h) { h.rate = 7999; }), "a sample rate of 7999 Hz" },
        { "rate 8000", header ([] (WavHeader& h) { h.rate = 8000; }), nullptr },
        { "rate 768000", header ([] (WavHeader& h) { h.rate = 768000; }), nullptr },
        { "rate 768001", header ([] (WavHeader& h) { h.rate = 768001; }), "a sample rate of 768001 Hz" },
        { "rate 2147483647", header ([] (WavHeader& h) { h.rate = 2147483647; }), "a sample rate of 2147483647 Hz" },
        { "audio data beyond the file", header ([] (WavHeader& h) { h.declaredData = 0x7FFFFFF0; }), "the file is cut short" },
        { "a chunk beyond the file", header ([] (WavHeader& h) { h.extraChunk = 0xFFFFFFF0; }),
          "the file is damaged: its 'LIST' chunk claims 4294967280 bytes, beyond the file's end" },
        { "0 bits", header ([] (WavHeader& h) { h.bits = 0; }), "not an audio file quorin-render can read" },
        { "12 bits", header ([] (WavHeader& h) { h.bits = 12; }), "12-bit samples; quorin-render reads WAV and AIFF samples of 8, 16, 24 or 32 bits" },
        { "64-bit integers", header ([] (WavHeader& h) { h.bits = 64; }), "not an audio file quorin-render can read" },
        { "64-bit floats", header ([] (WavHeader& h) { h.bits = 64; h.format = 3; }), "not an audio file quorin-render can read" },
        { "frames of 8000 bytes by the byte rate", header ([] (WavHeader& h) { h.bits = 65; h.byteRate = 48000 * 8000; }),
          "not an audio file quorin-render can read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folder folder;
        writeBytes (folder["in.wav"], c.header.bytes());

        const auto started = std::chrono::steady_clock::now();
        const auto run = render (folder, { "in.wav", "-o", "out.wav", "--no-tail" });
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        if (c.refusal == nullptr)
        {
            EXPECT_EQ (run.exitCode, 0) << run.err;
            EXPECT_TRUE (folder["out.wav"].existsAsFile());
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << run.err;
            EXPECT_TRUE (run.err.contains ("in.wav: " + juce::String (c.refusal))) << run.err;
            EXPECT_FALSE (folder["out.wav"].exists());
        }
        EXPECT_EQ (folder.partFiles().joinIntoString (" "), "");
        EXPECT_LT (seconds, 20.0) << "a few seconds at most, even under the sanitizers";
    }
    EXPECT_LT (largestChildMiB(), 1024) << "no header makes the renderer allocate more than the file justifies";
}

// AIFF headers that kept the framework's reader busy (found by the
// audio_header fuzzer): 62992-bit samples, whose read never ended, and
// comments or markers by the ten thousand from a chunk of a few bytes; and
// the same chunks whole, which render.
TEST (HostileFiles, AiffHeadersThatCouldHangAreRefusedAtOnce)
{
    struct Case
    {
        const char* what;
        std::uint32_t bits;
        std::string chunk;       // one more chunk, before the audio
        const char* refusal;     // nullptr: it renders
        bool afterAudio = false; // the chunk after the audio instead
        bool noAudio = false;    // no SSND chunk at all
    };
    const auto chunk = [] (const char* id, std::string body)
    {
        std::string out (id, 4);
        for (int i = 3; i >= 0; --i)
            out += char ((body.size() >> (8 * i)) & 0xFF);
        return out + body + (body.size() % 2 == 1 ? std::string (1, '\0') : std::string());
    };
    const std::string oneComment ("\0\x01" "\0\0\0\0" "\0\0" "\0\x02" "hi", 12);
    const std::string oneMarker ("\0\x01" "\0\x01" "\0\0\0\0" "\x02" "in" "\0", 10);
    const Case cases[] {
        { "62992-bit samples", 62992, {}, "the file is damaged: it declares 62992-bit samples; quorin-render reads samples of up to 64 bits" },
        // Frames of 1-bit samples came to no bytes, which the reader divided by.
        { "1-bit samples", 1, {}, "1-bit samples; quorin-render reads WAV and AIFF samples of 8, 16, 24 or 32 bits" },
        { "12-bit samples", 12, {}, "12-bit samples; quorin-render reads WAV and AIFF samples of 8, 16, 24 or 32 bits" },
        { "65535 comments in 8 bytes", 16, chunk ("COMT", std::string ("\xFF\xFF\0\0\0\0\0\0", 8)),
          "the file is damaged: its 'COMT' chunk claims 65535 comments in 8 bytes" },
        { "65535 markers in 8 bytes", 16, chunk ("MARK", std::string ("\xFF\xFF\0\0\0\0\0\0", 8)),
          "the file is damaged: its 'MARK' chunk claims 65535 markers in 8 bytes" },
        { "a comment", 16, chunk ("COMT", oneComment), nullptr },
        { "a marker", 16, chunk ("MARK", oneMarker), nullptr },
        // A comment chunk past the audio that claims 20736 bytes, of which the file holds 4.
        { "4608 comments beyond the file's end", 16, std::string ("COMT\0\0\x51\0\x12\0\0\0", 12),
          "the file is damaged: its 'COMT' chunk claims 4608 comments in 4 bytes", true },
        { "a comment after the audio", 16, chunk ("COMT", oneComment), nullptr, true },
        // The header's length was read as audio from the header's own bytes.
        { "no audio chunk", 16, {}, "the file is damaged: it holds no audio (no 'data' or 'SSND' chunk)", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string aiff;
        const auto u32 = [&aiff] (std::uint32_t v) { for (int i = 3; i >= 0; --i) aiff += char ((v >> (8 * i)) & 0xFF); };
        const auto u16 = [&aiff] (std::uint32_t v) { aiff += char ((v >> 8) & 0xFF); aiff += char (v & 0xFF); };
        constexpr std::uint32_t kFrames = 64;
        const std::string audio (kFrames * c.bits / 8, '\x11');
        aiff += "FORM";
        u32 (4 + 26 + (std::uint32_t) c.chunk.size() + 16 + (std::uint32_t) audio.size());
        aiff += "AIFFCOMM";
        u32 (18);
        u16 (1);          // channels
        u32 (kFrames);
        u16 (c.bits);
        aiff += std::string ("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10);   // 48000 Hz, as an 80-bit float
        if (! c.afterAudio)
            aiff += c.chunk;
        if (! c.noAudio)
        {
            aiff += "SSND";
            u32 (8 + (std::uint32_t) audio.size());
            u32 (0);
            u32 (0);
            aiff += audio;
        }
        if (c.afterAudio)
            aiff += c.chunk;

        Folder folder;
        writeBytes (folder["in.aiff"], aiff);
        const auto run = render (folder, { "in.aiff", "-o", "out.wav", "--no-tail" });
        if (c.refusal == nullptr)
        {
            EXPECT_EQ (run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_EQ (run.exitCode, 1) << run.err;
        EXPECT_TRUE (run.err.contains ("in.aiff: " + juce::String (c.refusal))) << run.err;
        EXPECT_FALSE (folder["out.wav"].exists());
    }
}

// A FIFO, a device, a socket, a folder or a link to one, as the input, the
// output (even with --force), the plot or the state: refused at once, by what
// it is, and the node stays as it was.
TEST (HostileFiles, OnlyRegularFilesAreReadOrReplaced)
{
    Folder folder;
    writeBytes (folder["good.wav"], WavHeader().bytes());
    PlainScratchFolder nodesFolder;
    SpecialFiles special (nodesFolder.path);
    if (! special.deviceMade)
        std::cout << "mknod is not permitted here: the character device is left out\n";

    for (const auto& node : special.nodes())
    {
        SCOPED_TRACE (node.what);
        const juce::String path (node.path);
        const auto kind = juce::String (node.what.substr (node.what.rfind ("a ")));
        const auto isFolder = kind == "a folder";

        const auto asInput = render (folder, { path, "-o", "out.wav" });
        EXPECT_EQ (asInput.exitCode, 1) << asInput.err;
        EXPECT_TRUE (asInput.err.contains (isFolder ? path + ": is a folder, not an audio file" : path + ": it is " + kind + ", not a regular file"))
            << asInput.err;

        for (const auto& args : { juce::StringArray { "good.wav", "-o", path, "--format", "wav", "--force" },
                                  juce::StringArray { "good.wav", "--plot", path, "--plot-only", "--force" } })
        {
            const auto asOutput = render (folder, args);
            EXPECT_EQ (asOutput.exitCode, 1) << args[1] << ": " << asOutput.err;
            EXPECT_TRUE (asOutput.err.contains ("cannot write " + path + ": it is " + kind + ", not a regular file")) << args[1] << ": " << asOutput.err;
        }

        const auto asState = render (folder, { "good.wav", "-o", "out.wav", "--state", path });
        EXPECT_EQ (asState.exitCode, 2) << asState.err;
        EXPECT_TRUE (asState.err.contains ("Cannot load " + path + ": "
                                           + (isFolder ? juce::String ("it is a folder, not a state file") : "it is " + kind + ", not a regular file")))
            << asState.err;

        EXPECT_TRUE (special.untouched (node));
        EXPECT_FALSE (folder["out.wav"].exists());
        EXPECT_EQ (folder.partFiles().joinIntoString (" "), "");
    }
}

// A burst of NaN and infinities in a float WAV: counted, said, and rendered
// as silence, so a 16-bit output holds no full-scale clicks.
TEST (HostileFiles, NonFiniteInputIsCountedAndRenderedAsSilence)
{
    Folder folder;
    auto audio = juce::AudioBuffer<float> (2, 48000);
    const auto signal = makeSignal (48000, 48000.0);
    for (int ch = 0; ch < 2; ++ch)
        audio.copyFrom (ch, 0, signal.data(), 48000, 0.5f);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 300; ++i)
        audio.setSample (i % 2, 20000 + i, bad[i % 3]);
    writeFloatWav (folder["burst.wav"], audio);

    for (const auto* bits : { "16", "32f" })
    {
        SCOPED_TRACE (bits);
        const auto run = render (folder, { "burst.wav", "-o", "out.wav", "--bits", bits, "--bypass", "--no-tail", "--force" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("note: burst.wav: 300 input samples were not finite (NaN or infinity); rendered as silence")) << run.out;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder["out.wav"]));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> out (2, (int) reader->lengthInSamples);
        reader->read (&out, 0, out.getNumSamples(), 0, true, true);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ (out.getSample (i % 2, 20000 + i), 0.0f) << "sample " << 20000 + i;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), 0.5f);
    }
}

// SIGINT and SIGTERM stop a render within a second, in the input and in the
// tail, and leave no temporary file.
TEST (HostileFiles, ASignalEndsARenderWithinASecond)
{
    Folder folder;
    // 40 s at 768 kHz, a 123 MB file: the renderer needs seconds for it
    // however fast the engine is, so the signal always finds it working.
    WavHeader longInput;
    longInput.rate = 768000;
    longInput.frames = 768000 * 40;
    longInput.mostBytes = longInput.frames * 4;
    writeBytes (folder["long.wav"], longInput.bytes());

    for (const int sig : { SIGINT, SIGTERM })
        for (const auto* tail : { "0", "3600" })
        {
            SCOPED_TRACE (juce::String (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", tail " + tail);
            const pid_t child = ::fork();
            if (child == 0)
            {
                ::chdir (folder.dir.getFullPathName().toRawUTF8());
                ::execl (QUORIN_RENDER_BIN, QUORIN_RENDER_BIN, "long.wav", "-o", "out.wav", "--force", "--quiet", "--tail", tail, (char*) nullptr);
                ::_exit (127);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            ::kill (child, sig);

            const auto asked = std::chrono::steady_clock::now();
            int status = 0;
            pid_t done = 0;
            while ((done = ::waitpid (child, &status, WNOHANG)) == 0
                   && std::chrono::steady_clock::now() - asked < std::chrono::seconds (10))
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - asked).count();
            if (done == 0)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
            }

            EXPECT_LT (seconds, 1.0);
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status;
            EXPECT_EQ (folder.partFiles().joinIntoString (" "), "");
            EXPECT_FALSE (folder["out.wav"].exists());
        }
}
