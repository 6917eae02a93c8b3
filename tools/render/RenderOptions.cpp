/*
 * Reads the command line into RenderOptions in a single pass, then checks how the flags combine.
 * Flags with a value consume the next argument. --state, --sync, --bypass and the value settings
 * are appended to options.setup in the order given, so a later one overrides an earlier one. The
 * MIX, CLOCK, SPEED, VOLUME and REPEATS texts are kept pending and read only after the loop,
 * because their reading depends on the final SYNC and --bpm. checkCombination then refuses
 * conflicting choices and fills in the output format. The remaining helpers give names for
 * messages and outputs.
 */
#include "RenderOptions.h"

#include "StateFiles.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"
#include "rules/ValueTexts.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace quorin
{
const char* const kRenderHelp = R"(usage: quorin-render [options] IN -o OUT
       quorin-render [options] IN... --out-dir DIR
       quorin-render [options] - -o -

Runs audio files through QUORIN, the reverse delay, and writes the results.
Reads WAV, AIFF, FLAC and Ogg Vorbis of 1 to 64 channels at 8000 to
768000 Hz; writes WAV or FLAC. Mono and stereo files are processed whole; of
a file with more channels the first two are processed and the others pass
through unchanged. Samples that are not finite (NaN, infinity) are rendered
as silence, and counted in a note. Only regular files are read or written:
a FIFO, a device, a socket or a folder is refused.

In a pipe: - as IN reads a WAV or FLAC stream from standard input (kept in
a temporary file in $TMPDIR while it renders), and -o - writes WAV to
standard output; messages and the progress bar stay on standard error:
  sox in.flac -t wav - | quorin-render - -o - --mix 40% | ffmpeg -i - out.opus

Files:
  -o, --output FILE     the output of a single input (.wav or .flac);
                        - for WAV on standard output
  --out-dir DIR         one output per input in DIR, named after the input
  --format wav|flac     the output format (default: from -o's name, else WAV)
  --bits 16|24|32f      the output's samples (default: the input's depth, else
                        24-bit; 32f is 32-bit float, WAV only)
  --force               overwrite existing outputs (regular files only)
  -j, --jobs N          files rendered at once (default: the number of cores)

Settings (in their own units; they apply in the order given, so a setting
after --state overrides the state's value):
  --state FILE          a state file saved by the app, or a session's blob
  --mix V               dry/wet: 0%..100%, or 0..1 (default 50%)
  --clock V             the window: a length (1.2s, 250ms), the recording
                        clock (5.6K), a note division (1/8; with --sync on,
                        the divisions that fit the tempo), or 0..1
                        (default 5.6K, a 1.3371 s window)
  --speed ST            playback speed in semitones, -12..+12 (default 0)
  --volume V            output volume: -40dB..+6dB or -inf, or 0..1
                        (default +0.0dB, which is 0.87)
  --repeats N           1..10 (default 1)
  --sync on|off         CLOCK picks a note division of the tempo
  --bypass [on|off]     pass the input through unchanged
  --bpm BPM             the tempo SYNC follows (default 120, as in the app)
  Values take the texts hosts show and accept: 30%, 1.2s, 250ms, 5.6K, 1/8,
  -6dB, -inf, +5st. A number without a unit is the control's own 0..1 value
  for MIX, CLOCK and VOLUME (as is a percentage of CLOCK or VOLUME: 50%),
  and semitones or a count for SPEED and REPEATS.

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
  --normalize-peak DB   scale the output so its peak is DB dBFS, -60..0
                        (e.g. -1dB); each file is rendered twice, once to
                        measure it
  -h, --help            print this help and exit

Exit status: 0 every file rendered, 1 one or more failed (the summary lists
them), 2 a usage error (nothing rendered).
)";

namespace
{
// One entry per flag whose value is read through its parameter's display texts rather than parsed
// here.
struct Setting
{
    const char* flag;
    ParameterIndex parameter;
    const char* takes;   // what the flag reads, for a value it cannot read
    const char* unit;    // the display unit a bare number out of 0..1 probably meant; empty: a bare number is in it
};

// The parameters a user sets by value, each limited to its own range.
constexpr Setting kSettings[] {
    { "--mix", kMixIndex, "a percentage (30%) or 0 to 1", "%" },
    { "--clock", kClockIndex, "a window length (1.2s, 250ms), a clock rate (5.6K), a note division (1/8) or 0 to 1", "s" },
    { "--speed", kSpeedIndex, "semitones (-5, +7st)", "" },
    { "--volume", kVolumeIndex, "decibels (-6dB, -inf) or 0 to 1", "dB" },
    { "--repeats", kRepeatsIndex, "a count", "" },
};

// Looks the setting's parameter up in kParameters by its index.
const ParameterSpec& specOf (const Setting& setting) { return kParameters[(size_t) setting.parameter]; }

// Linear search over kSettings; nullptr for any other flag.
const Setting* findSetting (const juce::String& flag)
{
    for (const auto& setting : kSettings)
        if (flag == setting.flag)
            return &setting;
    return nullptr;
}

// Lets the parse loop check that an argument follows before consuming it. --bypass is absent
// because its on/off is optional.
bool takesValue (const juce::String& flag)
{
    static const juce::StringArray kValueFlags { "-o", "--output", "--out-dir", "--plot", "--format", "--bits", "-j", "--jobs",
                                                 "--bpm", "--tail", "--state", "--sync", "--normalize-peak" };
    return kValueFlags.contains (flag) || findSetting (flag) != nullptr;
}

// Only signs, digits, dots and exponents with at least one digit pass. For example, "-6dB", "30%"
// and "-inf" are not numbers, but "1e3" is.
bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    return t.isNotEmpty() && t.containsOnly ("+-0123456789.eE") && t.containsAnyOf ("0123456789");
}

// On/off read through SYNC's own texts. The same reading serves --bypass.
std::optional<float> parseSwitch (const juce::String& text)
{
    const auto value = readTypedValue (kParameters[kSyncIndex].id, text.toStdString());
    return value ? std::optional<float> (value->value) : std::nullopt;
}

// A setting's text read as the hosts read it, except that a number alone is
// the stored 0..1 value of MIX, CLOCK and VOLUME, as scripts have always given
// it; a value outside the range is refused with the range in the unit typed.
std::optional<float> parseValue (const Setting& setting, const juce::String& text, const TextContext& context, juce::String& problem)
{
    const auto& spec = specOf (setting);
    // BareNumber::storedValue makes a bare number the control's 0..1 value for MIX, CLOCK and
    // VOLUME, as the comment above describes.
    const auto value = readTypedValue (spec.id, text.toStdString(), context, BareNumber::storedValue);
    const auto said = juce::String (setting.flag) + " " + text;
    if (! value)
    {
        problem = juce::String (setting.flag) + " takes " + setting.takes + ", not \"" + text + "\"";
        return std::nullopt;
    }
    // Integer parameters refuse fractions, so "--repeats 2.5" is an error rather than being
    // rounded.
    if (spec.kind == ParameterKind::integer && value->value != std::round (value->value))
    {
        problem = juce::String (setting.flag) + " takes a whole number, not " + text;
        return std::nullopt;
    }
    if (! value->inRange)
    {
        problem = said + " is outside " + juce::String (value->range);
        // An empty unit marks flags whose bare number is already in their unit, so no hint is
        // given. For example, "--mix 40" is outside 0..1 and the hint proposes "40%".
        if (*setting.unit != 0 && isNumber (text))
            problem << " (a number alone is the control's 0 to 1 value; with a unit: " << text.trim() << setting.unit << ")";
        return std::nullopt;
    }
    return value->value;
}

// The state a state file holds, as the processor's own blob: read and checked
// the way the app loads a state file.
// Also its SYNC, which says how a --clock given before it reads.
std::optional<juce::MemoryBlock> readState (const juce::File& file, float& sync, juce::String& problem)
{
    // A whole processor loads the file, so the state is checked exactly as the app checks it.
    QuorinProcessor reader;
    if (const auto loaded = loadStateFile (reader, file); loaded.failed())
    {
        problem = loaded.getErrorMessage();
        return std::nullopt;
    }
    juce::MemoryBlock blob;
    // The blob, not the file, goes into setup, so the state is replayed at its place among the
    // other settings.
    reader.getStateInformation (blob);
    // Overwrites the running sync, so the last --state or --sync on the line decides how every
    // pending setting reads.
    sync = reader.parameterState.getRawParameterValue (kParameters[kSyncIndex].id)->load();
    return blob;
}

// Decibels as the volume's texts read them, with or without the unit.
std::optional<double> parsePeak (const juce::String& text)
{
    // Strips a trailing dBFS or dB in any letter case, with or without a space, so "-1dB", "-1
    // dbfs" and "-1" read alike.
    auto number = text.trim();
    if (number.endsWithIgnoreCase ("dbfs"))
        number = number.dropLastCharacters (4).trim();
    else if (number.endsWithIgnoreCase ("db"))
        number = number.dropLastCharacters (2).trim();
    if (! isNumber (number))
        return std::nullopt;
    const auto decibels = number.getDoubleValue();
    // The negated comparison also refuses a value that compares false both ways, not just one
    // outside the bounds.
    if (! (decibels >= kLowestNormalizedPeak && decibels <= kHighestNormalizedPeak))
        return std::nullopt;
    return decibels;
}

std::optional<SampleDepth> parseDepth (const juce::String& text)
{
    if (text == "16") return SampleDepth::int16;
    if (text == "24") return SampleDepth::int24;
    // A bare "32" is also taken as float, since no 32-bit integer depth is offered.
    if (text == "32f" || text == "32") return SampleDepth::float32;
    return std::nullopt;
}

// Serves both --format's bare words and -o's extension, which getFileExtension returns with its
// dot. ".wave" is accepted only as an extension.
std::optional<OutputFormat> formatFromName (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    if (lower == "wav" || lower == ".wav" || lower == ".wave") return OutputFormat::wav;
    if (lower == "flac" || lower == ".flac") return OutputFormat::flac;
    return std::nullopt;
}

int defaultJobs()
{
    // hardware_concurrency may report 0 when the count is unknown; at least one job is kept.
    return (int) std::max (1u, std::thread::hardware_concurrency());
}

// What standard input and output allow: one stream in, named by nothing an
// output could be named after; WAV out, whose header can be sent first.
juce::String checkStandardStreams (const RenderOptions& options)
{
    const auto fromInput = std::count_if (options.inputs.begin(), options.inputs.end(), isStandardInput);
    // An --out-dir output is named after its input, and standard input has no name.
    if (fromInput == 1 && options.outDir != juce::File())
        return "standard input has no name to name an output after: give it -o FILE (or -o -)";
    if (fromInput == 1 && ::isatty (STDIN_FILENO))
        return "standard input (-) is a terminal: pipe audio into quorin-render, e.g. sox in.flac -t wav - | quorin-render - -o out.wav";
    if (! isStandardOutput (options.output))
        return {};
    // Runs before checkCombination fills in the format, so only an explicit --format flac reaches
    // this. An empty optional compares unequal to flac.
    if (options.format == OutputFormat::flac)
        return "-o - streams WAV: FLAC writes its header last, so it needs a file (-o FILE.flac)";
    if (::isatty (STDOUT_FILENO))
        return "-o - writes audio to standard output, which is a terminal here: pipe it into a program "
               "(| ffmpeg -i - out.opus) or give -o FILE";
    return {};
}

// The checks run in order and the first problem found is the one reported. Only when all pass is
// the format resolved.
bool checkCombination (RenderOptions& options, juce::String& problem)
{
    if (options.inputs.isEmpty())
        problem = "no input file given";
    else if (options.inputs.size() > 1 && options.inputs.contains (standardInput()))
        problem = "standard input (-) is read alone: render the other files in a run of their own";
    else if (options.output != juce::File() && options.outDir != juce::File())
        problem = "give either -o or --out-dir, not both";
    else if (options.inputs.size() > 1 && options.output != juce::File())
        problem = "-o names the output of a single input; for " + juce::String (options.inputs.size()) + " inputs use --out-dir DIR";
    else if (! options.plotOnly && options.output == juce::File() && options.outDir == juce::File())
        problem = "no output given: -o FILE for one input, --out-dir DIR for many";
    else if (options.plotOnly && options.plot == juce::File())
        problem = "--plot-only needs --plot FILE.png";
    else if (options.plotOnly && options.normalizePeak)
        problem = "--normalize-peak scales audio, and --plot-only writes none";
    else
        problem = checkStandardStreams (options);
    if (problem.isNotEmpty())
        return false;

    // Standard output has no extension to read, so it streams WAV.
    if (! options.format && isStandardOutput (options.output))
        options.format = OutputFormat::wav;
    // With --out-dir and no --format the format stays empty, and outputFor falls back to WAV.
    if (! options.format && options.output != juce::File())
    {
        options.format = formatFromName (options.output.getFileExtension());
        if (! options.format)
        {
            problem = "cannot tell the format of " + options.output.getFileName() + ": name it .wav or .flac, or give --format";
            return false;
        }
    }
    // Also catches a float depth when FLAC came from the name of -o, not from --format.
    if (options.format == OutputFormat::flac && options.depth == SampleDepth::float32)
    {
        problem = "FLAC holds integer samples: use --bits 16 or 24";
        return false;
    }
    return true;
}
} // namespace

// Standard streams are represented by their /dev paths, so a literal /dev/stdin argument is
// treated like "-".
juce::File standardInput() { return juce::File ("/dev/stdin"); }
juce::File standardOutput() { return juce::File ("/dev/stdout"); }
bool isStandardInput (const juce::File& file) { return file == standardInput(); }
bool isStandardOutput (const juce::File& file) { return file == standardOutput(); }

// The full path, or a phrase for a stream, for use in error messages.
juce::String describe (const juce::File& file)
{
    if (isStandardInput (file))
        return "standard input";
    if (isStandardOutput (file))
        return "standard output";
    return file.getFullPathName();
}

// The short file name for notes and plot titles, with the same phrases for streams.
juce::String nameOf (const juce::File& file)
{
    return isStandardInput (file) || isStandardOutput (file) ? describe (file) : file.getFileName();
}

juce::String extensionOf (OutputFormat format)
{
    // Any format other than FLAC gets ".wav".
    return format == OutputFormat::flac ? ".flac" : ".wav";
}

// Returns nothing, with problem set, at the first error. No partial options are returned.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& problem)
{
    RenderOptions options;
    options.jobs = defaultJobs();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // "-" maps to the given stream; any other argument is a path relative to the working
    // directory.
    const auto fileOrStream = [&cwd] (const juce::String& arg, const juce::File& stream) { return arg == "-" ? stream : cwd.getChildFile (arg); };

    // The settings are read once every flag is known: a CLOCK division or
    // length reads differently with SYNC on, and at the tempo --bpm gives,
    // whichever comes first on the line.
    struct PendingSetting
    {
        // The index in options.setup whose value is filled in once the text has been read.
        std::size_t step;
        const Setting* setting;
        juce::String text;
    };
    std::vector<PendingSetting> pending;
    // Starts at SYNC's default and follows --state and --sync, so the pending texts read with the
    // last SYNC given.
    float sync = kParameters[kSyncIndex].defaultValue;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Sets problem as a side effect when the flag is the last argument.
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
            // Only a recognised on/off is consumed. Anything else, such as an input file, is left
            // for the next iteration, and bypass defaults to on.
            if (value)
                ++i;
            options.setup.push_back ({ {}, kParameters[kBypassIndex].id, value.value_or (1.0f) });
        }
        else if (takesValue (arg) && ! needsValue())
            return std::nullopt;
        else if (arg == "-o" || arg == "--output") options.output = fileOrStream (args[++i], standardOutput());
        else if (arg == "--out-dir") options.outDir = cwd.getChildFile (args[++i]);
        else if (arg == "--plot") options.plot = cwd.getChildFile (args[++i]);
        else if (arg == "--normalize-peak")
        {
            options.normalizePeak = parsePeak (args[++i]);
            if (! options.normalizePeak)
            {
                problem = "--normalize-peak takes decibels from " + juce::String ((int) kLowestNormalizedPeak) + " to "
                          + juce::String ((int) kHighestNormalizedPeak) + " (e.g. -1dB), not \"" + args[i] + "\"";
                return std::nullopt;
            }
        }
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
            // Digits only, so "-2", "+4" and "4x" are refused even where getIntValue would read a
            // number.
            if (! args[i].containsOnly ("0123456789") || options.jobs < 1) { problem = "--jobs takes a count of 1 or more"; return std::nullopt; }
        }
        else if (arg == "--bpm")
        {
            options.bpm = args[++i].getDoubleValue();
            // The tempo must be above 1 and at most 999; 1 itself is refused.
            if (! isNumber (args[i]) || options.bpm <= 1.0 || options.bpm > 999.0) { problem = "--bpm takes a tempo above 1 and up to 999"; return std::nullopt; }
        }
        else if (arg == "--tail")
        {
            const auto text = args[++i];
            // Zero is allowed and means the same as --no-tail.
            if (! isNumber (text) || text.getDoubleValue() < 0.0) { problem = "--tail takes seconds, 0 or more"; return std::nullopt; }
            options.tailSeconds = text.getDoubleValue();
        }
        else if (arg == "--state")
        {
            const auto blob = readState (cwd.getChildFile (args[++i]), sync, problem);
            if (! blob)
                return std::nullopt;
            options.setup.push_back ({ *blob, {}, 0.0f });
        }
        else if (arg == "--sync")
        {
            const auto value = parseSwitch (args[++i]);
            if (! value) { problem = "--sync takes on or off"; return std::nullopt; }
            sync = *value;
            // SYNC is recorded both in setup, where it applies in order, and in sync, where it
            // shapes how the settings read.
            options.setup.push_back ({ {}, kParameters[kSyncIndex].id, *value });
        }
        else if (const auto* setting = findSetting (arg))
        {
            // The step index is taken before the placeholder is pushed, so it points at the
            // placeholder. Holding its slot now keeps the setting's position relative to --state
            // and --sync.
            pending.push_back ({ options.setup.size(), setting, args[++i] });
            options.setup.push_back ({ {}, specOf (*setting).id, 0.0f });
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            problem = "unknown option " + arg + " (see --help)";
            return std::nullopt;
        }
        else
        {
            options.inputs.add (fileOrStream (arg, standardInput()));
        }
    }

    // Built after the loop, so a --bpm or --sync placed after a --clock still shapes how that
    // clock text reads.
    const TextContext context { switchIsOn (sync), options.bpm };
    for (const auto& setting : pending)
    {
        const auto value = parseValue (*setting.setting, setting.text, context, problem);
        if (! value)
            return std::nullopt;
        // Fills the placeholder in place, so the value applies at the position where the flag
        // stood.
        options.setup[setting.step].value = *value;
    }

    // Runs only after every value has been read, so a usage error in a setting is reported before
    // any combination problem.
    if (! checkCombination (options, problem))
        return std::nullopt;
    return options;
}
} // namespace quorin
