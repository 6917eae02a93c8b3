#include "RenderOptions.h"

#include "StateFiles.h"
#include "rules/Parameters.h"

#include <thread>

namespace quorin
{
const char* const kRenderHelp = R"(usage: quorin-render [options] IN -o OUT
       quorin-render [options] IN... --out-dir DIR

Runs audio files through QUORIN, the reverse delay, and writes the results.
Reads WAV, AIFF, FLAC and Ogg Vorbis of 1 to 64 channels at 8000 to
768000 Hz; writes WAV or FLAC. Mono and stereo files are processed whole; of
a file with more channels the first two are processed and the others pass
through unchanged. Samples that are not finite (NaN, infinity) are rendered
as silence, and counted in a note. Only regular files are read or written:
a FIFO, a device, a socket or a folder is refused.

Files:
  -o, --output FILE     the output of a single input (.wav or .flac)
  --out-dir DIR         one output per input in DIR, named after the input
  --format wav|flac     the output format (default: from -o's name, else WAV)
  --bits 16|24|32f      the output's samples (default: the input's depth, else
                        24-bit; 32f is 32-bit float, WAV only)
  --force               overwrite existing outputs (regular files only)
  -j, --jobs N          files rendered at once (default: the number of cores)

Settings (in their own units; they apply in the order given, so a setting
after --state overrides the state's value):
  --state FILE          a state file saved by the app, or a session's blob
  --mix V               dry/wet, 0..1 or 0%..100% (default 50%)
  --clock V             window length, 0..1 or 0%..100% (default 50%)
  --speed ST            playback speed in semitones, -12..12 (default 0)
  --volume V            output volume, 0..1 or 0%..100% (default 0.87)
  --repeats N           1..10 (default 1)
  --sync on|off         CLOCK picks a note division of the tempo
  --bypass [on|off]     pass the input through unchanged
  --bpm BPM             the tempo SYNC follows (default 120, as in the app)

Tail:
  --tail SECONDS        render this long past the input's end
  --no-tail             stop at the input's end
                        (default: until the repeats have died away below
                        -90 dBFS, or into the effect's own noise floor where
                        that is louder, and at most the effect's tail length)

Output:
  -q, --quiet           print errors only
  --plot FILE.png       draw the input and output waveforms and the output's
                        spectrogram (several inputs: FILE-<input name>.png)
  --plot-only           draw the plots, write no audio

Exit status: 0 every file rendered, 1 one or more failed (the summary lists
them), 2 a usage error (nothing rendered).
)";

namespace
{
struct Setting
{
    const char* flag;
    ParameterIndex parameter;
    bool acceptsPercent;
};

// The parameters a user sets by value, each limited to its own range.
constexpr Setting kSettings[] {
    { "--mix", kMixIndex, true },     { "--clock", kClockIndex, true },      { "--speed", kSpeedIndex, false },
    { "--volume", kVolumeIndex, true }, { "--repeats", kRepeatsIndex, false },
};

const ParameterSpec& specOf (const Setting& setting) { return kParameters[(size_t) setting.parameter]; }

const Setting* findSetting (const juce::String& flag)
{
    for (const auto& setting : kSettings)
        if (flag == setting.flag)
            return &setting;
    return nullptr;
}

bool takesValue (const juce::String& flag)
{
    static const juce::StringArray kValueFlags { "-o", "--output", "--out-dir", "--plot", "--format", "--bits", "-j", "--jobs",
                                                 "--bpm", "--tail", "--state", "--sync" };
    return kValueFlags.contains (flag) || findSetting (flag) != nullptr;
}

bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    return t.isNotEmpty() && t.containsOnly ("+-0123456789.eE") && t.containsAnyOf ("0123456789");
}

std::optional<float> parseSwitch (const juce::String& text)
{
    const auto t = text.toLowerCase();
    if (t == "on" || t == "1" || t == "true" || t == "yes")
        return 1.0f;
    if (t == "off" || t == "0" || t == "false" || t == "no")
        return 0.0f;
    return std::nullopt;
}

// "30%" or "0.3" -> 0.3; within the parameter's range, else a problem.
std::optional<float> parseValue (const Setting& setting, const juce::String& text, juce::String& problem)
{
    auto number = text.trim();
    double scale = 1.0;
    if (setting.acceptsPercent && number.endsWithChar ('%'))
    {
        number = number.dropLastCharacters (1);
        scale = 0.01;
    }
    if (! isNumber (number))
    {
        problem = juce::String (setting.flag) + " takes a number, not \"" + text + "\"";
        return std::nullopt;
    }

    const auto value = (float) (number.getDoubleValue() * scale);
    const auto& spec = specOf (setting);
    if (spec.kind == ParameterKind::integer && value != std::round (value))
    {
        problem = juce::String (setting.flag) + " takes a whole number, not " + text;
        return std::nullopt;
    }
    if (! (value >= spec.minimum && value <= spec.maximum))
    {
        problem = juce::String (setting.flag) + " " + text + " is outside " + juce::String (spec.minimum) + " to "
                  + juce::String (spec.maximum) + (setting.acceptsPercent ? " (or 0% to 100%)" : "");
        return std::nullopt;
    }
    return value;
}

// The state a state file holds, as the processor's own blob: read and checked
// the way the app loads a state file.
std::optional<juce::MemoryBlock> readState (const juce::File& file, juce::String& problem)
{
    QuorinProcessor reader;
    if (const auto loaded = loadStateFile (reader, file); loaded.failed())
    {
        problem = loaded.getErrorMessage();
        return std::nullopt;
    }
    juce::MemoryBlock blob;
    reader.getStateInformation (blob);
    return blob;
}

std::optional<SampleDepth> parseDepth (const juce::String& text)
{
    if (text == "16") return SampleDepth::int16;
    if (text == "24") return SampleDepth::int24;
    if (text == "32f" || text == "32") return SampleDepth::float32;
    return std::nullopt;
}

std::optional<OutputFormat> formatFromName (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    if (lower == "wav" || lower == ".wav" || lower == ".wave") return OutputFormat::wav;
    if (lower == "flac" || lower == ".flac") return OutputFormat::flac;
    return std::nullopt;
}

int defaultJobs()
{
    return (int) std::max (1u, std::thread::hardware_concurrency());
}

bool checkCombination (RenderOptions& options, juce::String& problem)
{
    if (options.inputs.isEmpty())
        problem = "no input file given";
    else if (options.output != juce::File() && options.outDir != juce::File())
        problem = "give either -o or --out-dir, not both";
    else if (options.inputs.size() > 1 && options.output != juce::File())
        problem = "-o names the output of a single input; for " + juce::String (options.inputs.size()) + " inputs use --out-dir DIR";
    else if (! options.plotOnly && options.output == juce::File() && options.outDir == juce::File())
        problem = "no output given: -o FILE for one input, --out-dir DIR for many";
    else if (options.plotOnly && options.plot == juce::File())
        problem = "--plot-only needs --plot FILE.png";
    if (problem.isNotEmpty())
        return false;

    if (! options.format && options.output != juce::File())
    {
        options.format = formatFromName (options.output.getFileExtension());
        if (! options.format)
        {
            problem = "cannot tell the format of " + options.output.getFileName() + ": name it .wav or .flac, or give --format";
            return false;
        }
    }
    if (options.format == OutputFormat::flac && options.depth == SampleDepth::float32)
    {
        problem = "FLAC holds integer samples: use --bits 16 or 24";
        return false;
    }
    return true;
}
} // namespace

juce::String extensionOf (OutputFormat format)
{
    return format == OutputFormat::flac ? ".flac" : ".wav";
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& problem)
{
    RenderOptions options;
    options.jobs = defaultJobs();
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const auto needsValue = [&]
        {
            if (! hasValue)
                problem = arg + " needs a value";
            return hasValue;
        };

        if (arg == "--force") options.force = true;
        else if (arg == "-q" || arg == "--quiet") options.quiet = true;
        else if (arg == "--plot-only") options.plotOnly = true;
        else if (arg == "--no-tail") options.tailSeconds = 0.0;
        else if (arg == "--bypass")
        {
            // An optional on/off after it.
            auto value = hasValue ? parseSwitch (args[i + 1]) : std::nullopt;
            if (value)
                ++i;
            options.setup.push_back ({ {}, kParameters[kBypassIndex].id, value.value_or (1.0f) });
        }
        else if (takesValue (arg) && ! needsValue())
            return std::nullopt;
        else if (arg == "-o" || arg == "--output") options.output = cwd.getChildFile (args[++i]);
        else if (arg == "--out-dir") options.outDir = cwd.getChildFile (args[++i]);
        else if (arg == "--plot") options.plot = cwd.getChildFile (args[++i]);
        else if (arg == "--format")
        {
            options.format = formatFromName (args[++i]);
            if (! options.format) { problem = "--format takes wav or flac, not \"" + args[i] + "\""; return std::nullopt; }
        }
        else if (arg == "--bits")
        {
            const auto depth = parseDepth (args[++i]);
            if (! depth) { problem = "--bits takes 16, 24 or 32f, not \"" + args[i] + "\""; return std::nullopt; }
            options.depth = *depth;
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            options.jobs = args[++i].getIntValue();
            if (! args[i].containsOnly ("0123456789") || options.jobs < 1) { problem = "--jobs takes a count of 1 or more"; return std::nullopt; }
        }
        else if (arg == "--bpm")
        {
            options.bpm = args[++i].getDoubleValue();
            if (! isNumber (args[i]) || options.bpm <= 1.0 || options.bpm > 999.0) { problem = "--bpm takes a tempo above 1 and up to 999"; return std::nullopt; }
        }
        else if (arg == "--tail")
        {
            const auto text = args[++i];
            if (! isNumber (text) || text.getDoubleValue() < 0.0) { problem = "--tail takes seconds, 0 or more"; return std::nullopt; }
            options.tailSeconds = text.getDoubleValue();
        }
        else if (arg == "--state")
        {
            const auto blob = readState (cwd.getChildFile (args[++i]), problem);
            if (! blob)
                return std::nullopt;
            options.setup.push_back ({ *blob, {}, 0.0f });
        }
        else if (arg == "--sync")
        {
            const auto value = parseSwitch (args[++i]);
            if (! value) { problem = "--sync takes on or off"; return std::nullopt; }
            options.setup.push_back ({ {}, kParameters[kSyncIndex].id, *value });
        }
        else if (const auto* setting = findSetting (arg))
        {
            const auto value = parseValue (*setting, args[++i], problem);
            if (! value)
                return std::nullopt;
            options.setup.push_back ({ {}, specOf (*setting).id, *value });
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            problem = "unknown option " + arg + " (see --help)";
            return std::nullopt;
        }
        else
        {
            options.inputs.add (cwd.getChildFile (arg));
        }
    }

    if (! checkCombination (options, problem))
        return std::nullopt;
    return options;
}
} // namespace quorin
