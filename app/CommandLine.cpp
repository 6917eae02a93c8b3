/*
 * Turns the program's arguments into a CommandLine: an action plus options, or an error message.
 * Each long option is a row in a table holding its name, its argument kind and a lambda that
 * checks the value and stores it. parse() checks every argument for valid UTF-8 first, then walks
 * the words, finds each row, collects the value by its kind and calls the lambda. It returns at
 * the first problem. The TempoLimits parsing and the help text are defined here too.
 */
#include "CommandLine.h"

#include "files/SafeWrite.h"
#include "state/SettingsText.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace quorin
{
namespace
{
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 384000.0;
constexpr int kMinBufferSize = 16;
constexpr int kMaxBufferSize = 8192;
// The 63 leaves room for the terminator in JACK's 64-byte client name field.
constexpr int kMaxJackNameLength = 63;   // JACK's client names hold 64 bytes with the terminator

enum class Argument
{
    none,
    required,
    // Unlike required, an optional flag with no value found is applied with an empty string.
    optional   // --flag=VALUE, or a following word that is not a flag
};

struct Flag
{
    const char* name;
    Argument argument;
    // Stores the value; returns an error, or an empty string when it is good.
    std::function<juce::String (CommandLine&, const juce::String&)> apply;
};

// The trimmed text must be wholly consumed by strtod, so "12abc" and "" are refused, and so are
// infinities and NaN.
std::optional<double> strictNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String badValue (const char* flag, const juce::String& value, const juce::String& why)
{
    return juce::String ("invalid value '") + value + "' for --" + flag + ": " + why;
}

juce::File fileArgument (const juce::String& path)
{
    // Relative paths resolve against the current directory; absolute ones are taken as they are.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

const std::vector<Flag>& flags()
{
    // Built once on first use; each lambda returns an empty string on success.
    static const std::vector<Flag> table {
        { "headless", Argument::none, [] (CommandLine& c, const juce::String&) {
              c.options.headless = true; return juce::String(); } },
        { "list-devices", Argument::none, [] (CommandLine& c, const juce::String&) {
              c.action = CommandLine::Action::listDevices; return juce::String(); } },
        { "audio-type", Argument::required, [] (CommandLine& c, const juce::String& v) {
              // Matched case-insensitively and stored in canonical case, e.g. "jack" becomes
              // "JACK".
              for (auto* type : { "ALSA", "JACK" })
                  if (v.equalsIgnoreCase (type))
                  {
                      c.options.audioType = juce::String (type);
                      return juce::String();
                  }
              return badValue ("audio-type", v, "expected ALSA or JACK"); } },
        { "device", Argument::required, [] (CommandLine& c, const juce::String& v) {
              if (v.trim().isEmpty())
                  return badValue ("device", v, "expected a device name (see --list-devices)");
              c.options.device = v; return juce::String(); } },
        { "rate", Argument::required, [] (CommandLine& c, const juce::String& v) {
              const auto rate = strictNumber (v);
              if (! rate || *rate < kMinSampleRate || *rate > kMaxSampleRate)
                  return badValue ("rate", v, "expected a sample rate in Hz from 8000 to 384000");
              c.options.sampleRate = *rate; return juce::String(); } },
        { "buffer", Argument::required, [] (CommandLine& c, const juce::String& v) {
              const auto size = strictNumber (v);
              // Must be whole and in range, e.g. "256" passes, while "256.5" and "8" are refused.
              if (! size || *size != std::floor (*size) || *size < kMinBufferSize || *size > kMaxBufferSize)
                  return badValue ("buffer", v, "expected a whole number of samples from 16 to 8192");
              c.options.bufferSize = (int) *size; return juce::String(); } },
        { "state", Argument::required, [] (CommandLine& c, const juce::String& v) {
              const auto file = fileArgument (v);
              // Looked at, not opened: a FIFO would block the start.
              const auto kind = nodeKind (file.getFullPathName().toStdString());
              if (kind == NodeKind::folder)
                  return badValue ("state", v, "it is a folder, not a state file");
              if (kind == NodeKind::none)
                  return badValue ("state", v, "no such file");
              if (kind != NodeKind::regular)
                  return badValue ("state", v, juce::String (notRegularReason (kind)));
              c.options.stateFile = file; return juce::String(); } },
        { "settings", Argument::required, [] (CommandLine& c, const juce::String& v) {
              const auto file = fileArgument (v);
              const auto kind = nodeKind (file.getFullPathName().toStdString());
              // A name that does not exist yet is accepted; only a folder, an empty value or a
              // non-regular node is refused.
              if (v.trim().isEmpty() || kind == NodeKind::folder)
                  return badValue ("settings", v, "expected a file name, not a folder");
              if (kind != NodeKind::none && kind != NodeKind::regular)
                  return badValue ("settings", v, juce::String (notRegularReason (kind)));
              c.options.settingsFile = file; return juce::String(); } },
        { "bpm", Argument::required, [] (CommandLine& c, const juce::String& v) {
              const auto bpm = TempoLimits::parse (v);
              if (! bpm)
                  return badValue ("bpm", v, TempoLimits::refusal());
              c.options.bpm = *bpm; return juce::String(); } },
        { "tempo-source", Argument::required, [] (CommandLine& c, const juce::String& v) {
              // Matched case-sensitively, unlike --audio-type.
              if (v == "fixed")
                  c.options.tempoSource = TempoSourceKind::fixed;
              else if (v == "jack")
                  c.options.tempoSource = TempoSourceKind::jackTransport;
              else if (v == "midi")
                  c.options.tempoSource = TempoSourceKind::midiClock;
              else
                  return badValue ("tempo-source", v, "expected fixed, jack or midi");
              return juce::String(); } },
        { "input-muted", Argument::none, [] (CommandLine& c, const juce::String&) {
              c.options.inputMuted = true; return juce::String(); } },
        { "input-live", Argument::none, [] (CommandLine& c, const juce::String&) {
              c.options.inputMuted = false; return juce::String(); } },
        { "jack-name", Argument::required, [] (CommandLine& c, const juce::String& v) {
              if (v.isEmpty() || v.length() > kMaxJackNameLength || v.containsChar (':'))
                  return badValue ("jack-name", v, "expected 1 to 63 characters without ':'");
              c.options.jackName = v; return juce::String(); } },
        { "connect-inputs", Argument::optional, [] (CommandLine& c, const juce::String& v) {
              // An empty value means the physical ports, in AudioDeviceKeeper's Wiring.
              c.options.connectInputs = v; return juce::String(); } },
        { "connect-outputs", Argument::optional, [] (CommandLine& c, const juce::String& v) {
              c.options.connectOutputs = v; return juce::String(); } },
        { "connect-midi", Argument::optional, [] (CommandLine& c, const juce::String& v) {
              c.options.connectMidi = v; return juce::String(); } },
        { "midi-input", Argument::required, [] (CommandLine& c, const juce::String& v) {
              if (v.trim().isEmpty())
                  return badValue ("midi-input", v, "expected an ALSA MIDI input's name (see --list-devices) or all");
              c.options.midiInput = v.trim(); return juce::String(); } },
        { "midi-map", Argument::required, [] (CommandLine& c, const juce::String& v) {
              const auto file = fileArgument (v);
              const auto kind = nodeKind (file.getFullPathName().toStdString());
              if (kind == NodeKind::folder)
                  return badValue ("midi-map", v, "it is a folder, not a MIDI map");
              if (kind == NodeKind::none)
                  return badValue ("midi-map", v, "no such file");
              if (kind != NodeKind::regular)
                  return badValue ("midi-map", v, juce::String (notRegularReason (kind)));
              c.options.midiMap = file; return juce::String(); } },
        { "help", Argument::none, [] (CommandLine& c, const juce::String&) {
              c.action = CommandLine::Action::help; return juce::String(); } },
        { "version", Argument::none, [] (CommandLine& c, const juce::String&) {
              c.action = CommandLine::Action::version; return juce::String(); } },
    };
    return table;
}

const Flag* findFlag (const juce::String& name)
{
    // An exact, case-sensitive match against the table names.
    for (auto& flag : flags())
        if (name == flag.name)
            return &flag;
    return nullptr;
}

CommandLine failure (juce::String message)
{
    CommandLine result;
    result.action = CommandLine::Action::error;
    result.error = std::move (message);
    return result;
}
} // namespace

std::optional<double> TempoLimits::parse (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto bpm = strictNumber (trimmed);
    // The character check refuses what strtod alone would accept, e.g. "+90", "1e2" or " -5";
    // accepts then checks the range.
    if (! bpm || ! trimmed.containsOnly ("0123456789.") || ! accepts (*bpm))
        return std::nullopt;
    return bpm;
}

juce::String TempoLimits::refusal()
{
    return "the tempo must be a number from 1 to 999 BPM";
}

CommandLine CommandLine::parse (const juce::StringArray& arguments)
{
    CommandLine result;
    // Records that help or version was asked for, since a later flag may overwrite action.
    bool helpOrVersion = false;

    // The arguments come byte for byte; the framework's text handling cannot
    // take bytes that are not UTF-8 (it writes past the text it sized), so
    // such an argument goes no further than this.
    for (const auto& argument : arguments)
        if (const auto bytes = argument.toStdString(); ! isValidUtf8 (bytes))
            return failure ("the argument '" + juce::String (printableUtf8 (bytes))
                            + "' is not valid UTF-8: QUORIN takes file names and values in UTF-8 only (rename the file)");

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];

        // "-h" is the only short form; every other word must be a long option.
        if (word == "-h")
        {
            result.action = Action::help;
            helpOrVersion = true;
            continue;
        }

        // Bare words, single-dash words other than "-h", and "--" itself end the parse with an
        // error.
        if (! word.startsWith ("--") || word == "--")
            return failure (word == "--" ? "no arguments are expected after '--'"
                                         : "unexpected argument '" + word + "'");

        const auto body = word.substring (2);
        // "--rate=48000" splits at the first '=' into the name "rate" and the value "48000".
        const auto hasInlineValue = body.containsChar ('=');
        const auto name = hasInlineValue ? body.upToFirstOccurrenceOf ("=", false, false) : body;
        const auto* flag = findFlag (name);

        if (flag == nullptr)
            return failure ("unknown option '--" + name + "'");

        juce::String value;

        switch (flag->argument)
        {
            case Argument::none:
                if (hasInlineValue)
                    return failure ("option '--" + name + "' takes no value");
                break;

            case Argument::required:
                if (hasInlineValue)
                    value = body.fromFirstOccurrenceOf ("=", false, false);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
                else
                    return failure ("option '--" + name + "' needs a value");
                break;

            case Argument::optional:
                if (hasInlineValue)
                    value = body.fromFirstOccurrenceOf ("=", false, false);
                else if (i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("-"))
                    value = arguments[++i];
                break;
        }

        // The first problem ends the parse; later words are not looked at.
        if (auto problem = flag->apply (result, value); problem.isNotEmpty())
            return failure (problem);

        helpOrVersion = helpOrVersion || result.action == Action::help || result.action == Action::version;
    }

    // --help wins over --version, as the first thing a lost user needs.
    if (helpOrVersion && result.action != Action::help)
        for (auto& word : arguments)
            if (word == "-h" || word == "--help")
                result.action = Action::help;

    return result;
}

juce::String CommandLine::usageLine()
{
    return "usage: QUORIN [OPTION]...\n";
}

juce::String CommandLine::helpText()
{
    // A raw string, so the quotes and line breaks print exactly as written.
    return usageLine() + R"(
QUORIN, a stereo reverse delay. With a display it opens its window; without one
(or with --headless) it runs on the audio device alone and reports on stderr.
Flags that set the audio device apply to this run only, unless the device is
then changed in the window.

  -h, --help                   show this help and exit
      --version                print the version and exit
      --headless               no window, even when a display is there
                               (QUORIN --headless)
      --list-devices           list the audio device types and their devices, then exit
      --audio-type ALSA|JACK   the audio device type for this run (--audio-type JACK)
      --device NAME            the audio device for this run (--device hw:1 or --device system)
      --rate HZ                the sample rate for this run (--rate 48000)
      --buffer SAMPLES         the block size for this run (--buffer 256)
      --state FILE             load a saved state at start, as "Load a saved state..." does
                               (--state ~/presets/wash.quorin)
      --settings FILE          keep settings in FILE instead of ~/.config/QUORIN.settings,
                               so several instances can run side by side
                               (--settings ~/.config/quorin-left.settings)
      --bpm BPM                the tempo SYNC follows, 1 to 999, remembered (--bpm 92.5)
      --tempo-source fixed|jack|midi  SYNC follows the fixed BPM, the tempo a JACK
                               timebase master publishes, or incoming MIDI clock (the BPM
                               while there is none); remembered (--tempo-source jack)
      --input-live             pass the audio input through (it is muted on a first
                               start, against a feedback loop); remembered
      --input-muted            mute the audio input; remembered
      --jack-name NAME         the JACK client name (--jack-name quorin-left)
      --connect-inputs[=PATTERN]   connect the inputs to the physical capture ports, or to the
                               output ports matching PATTERN (--connect-inputs 'system:capture_*')
      --connect-outputs[=PATTERN]  connect the outputs to the physical playback ports, or to the
                               input ports matching PATTERN (--connect-outputs 'system:playback_*')
      --connect-midi[=PATTERN]  connect QUORIN's JACK MIDI input to the physical MIDI ports,
                               or to the MIDI output ports matching PATTERN; remembered
                               (--connect-midi 'a2j:*')
      --midi-input NAME|all    open the ALSA MIDI input of that name, or every one;
                               remembered (--midi-input all)
      --midi-map FILE          set the MIDI bindings from a map file, one binding a line:
                               CONTROL cc|note NUMBER [channel N] [MODE] (bypass cc 80 toggle)

Ctrl+C, SIGTERM or SIGHUP saves the settings and quits. Exit status: 0 on success,
1 when the settings could not be saved, 2 for a bad command line or state file.
)";
}
} // namespace quorin
