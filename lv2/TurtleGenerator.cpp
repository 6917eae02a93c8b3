// quorin_lv2_turtle: writes the LV2 bundle's Turtle from the parameter table
// and the factory preset files, so the ports, their ranges, units and
// defaults, and the presets never differ from what the processor and the app
// use.
//
//   quorin_lv2_turtle --bundle DIR --presets DIR --version X.Y.Z [--ui BINARY]
//
// Writes DIR/manifest.ttl, DIR/quorin.ttl and DIR/presets.ttl. --ui adds the
// X11 UI (in BINARY, beside the plug-in's) to the manifest and the plug-in.
// Exits 1 naming the file when a preset cannot be read or a file cannot be
// written, 2 on a usage error.

#include "Lv2Ports.h"

#include "presets/FactoryPresets.h"
#include "rules/Controls.h"
#include "rules/PortValues.h"
#include "rules/ValueTexts.h"
#include "rules/Window.h"
#include "state/StateReader.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace quorin;
using namespace quorin::lv2;

namespace
{
// Holds the command-line values that main collects. An empty uiBinary means no UI: the manifest
// then declares none, and the plug-in gets no ui:ui link.
struct Options
{
    std::string bundle, presets, version, uiBinary;
};

// Each of the three files starts with this same block. Any prefixed name used in any of them, such
// as pg:, pset: or units:, needs a declaration here, or the file will not parse.
const char* const kPrefixes = R"(@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .
@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix time:  <http://lv2plug.in/ns/ext/time#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .

)";

// A Turtle decimal: always with a point, enough digits to give the float back.
std::string number (double value)
{
    // "%.9g" needs at most about 16 characters, even with a sign and an exponent, so 32 leaves
    // room.
    char text[32];
    // Nine significant digits are enough to get any float back exactly. For example, 0.1f prints
    // as "0.100000001", not "0.1".
    std::snprintf (text, sizeof text, "%.9g", value);
    std::string result = text;
    // A whole number like 1 prints as "1", which Turtle reads as an integer, so ".0" is added to
    // give "1.0". A result such as "1e-10" already has an exponent, so Turtle reads it as a double
    // and it is left alone.
    if (result.find_first_of (".e") == std::string::npos)
        result += ".0";
    return result;
}

std::string quoted (const std::string& text)
{
    // Only the double quote and the backslash get escaped. For example, the text a"b becomes
    // "a\"b".
    std::string result = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

std::string uri (const std::string& text) { return "<" + text + ">"; }

// The same licence goes on both the doap:Project and the plug-in subject.
const char* const kLicence = "http://opensource.org/licenses/GPL-3.0";

std::string upperCase (std::string text)
{
    // This changes ASCII letters only. It turns a parameter id like "clock" into the port name
    // "CLOCK".
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');
    return text;
}

std::string presetUri (const FactoryPreset& preset)
{
    std::string stem = preset.file;
    // The stem is everything before the first '.'. For example, "a.b.c" gives "a". A name with no
    // '.' is kept whole, because find returns npos and substr then takes the full string.
    // manifestTurtle and presetsTurtle both build preset URIs here, so the two files always name
    // the same subjects.
    stem = stem.substr (0, stem.find ('.'));
    return std::string (kPluginUri) + "#preset-" + stem;
}

//==============================================================================
// The ports.

std::string scalePoint (const std::string& label, double value)
{
    // Each scale point is a blank node that ends in " ;\n". pluginTurtle relies on that ending
    // when it trims the last property of a port.
    return "\t\tlv2:scalePoint [\n\t\t\trdfs:label " + quoted (label) + " ;\n\t\t\trdf:value " + number (value) + "\n\t\t] ;\n";
}

const char* unitUri (PortUnit unit)
{
    // A unit with no LV2 counterpart returns nullptr. controlPortTurtle then writes no units:unit
    // line.
    switch (unit)
    {
        case PortUnit::percent:   return "units:pc";
        case PortUnit::decibels:  return "units:db";
        case PortUnit::semitones: return "units:semitone12TET";
        case PortUnit::none:      break;
    }
    return nullptr;
}

// What the generic controls of a host show beside a control: its scale points.
// GStreamer turns a control whose scale points are all whole numbers into a
// choice among them alone, so VOLUME has none: its lower end is the mute point.
std::string controlScalePoints (int index)
{
    std::string points;
    switch (index)
    {
        // The labels come from valueToText, the same text routine used for "clock" values. So the
        // host's labels read like the values the plug-in shows.
        case kClockIndex:
            // The free window's reading at the ends and in the middle; with SYNC
            // on, CLOCK picks a division instead (the division port says which).
            for (const float clock : { 0.0f, 0.5f, 1.0f })
                points += scalePoint (valueToText ("clock", clock), clock);
            break;
        case kSyncIndex:
        case kBypassIndex:
            points += scalePoint ("off", 0.0) + scalePoint ("on", 1.0);
            break;
        default:
            break;
    }
    return points;
}

std::string controlPortTurtle (int index)
{
    // The parameter index chooses the spec and the range. The LV2 port number written below comes
    // from controlPort instead, so the two numbers need not match.
    const auto& spec = kParameters[(std::size_t) index];
    const auto range = portRange (index);
    std::ostringstream port;
    port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << controlPort (index) << " ;\n"
         << "\t\tlv2:symbol " << quoted (spec.id) << " ;\n"
         << "\t\tlv2:name " << quoted (upperCase (spec.id)) << " ;\n"
         << "\t\tlv2:default " << number (range.defaultValue) << " ;\n"
         << "\t\tlv2:minimum " << number (range.minimum) << " ;\n"
         << "\t\tlv2:maximum " << number (range.maximum) << " ;\n";
    // The unit line is written only when unitUri finds a URI.
    if (const auto* unit = unitUri (portUnit (index)))
        port << "\t\tunits:unit " << unit << " ;\n";
    // ParameterKind::integer and ParameterKind::toggle are distinct values of one kind, so a port
    // gets at most one of these two properties.
    if (spec.kind == ParameterKind::integer)
        port << "\t\tlv2:portProperty lv2:integer ;\n";
    if (spec.kind == ParameterKind::toggle)
        port << "\t\tlv2:portProperty lv2:toggled ;\n";
    port << controlScalePoints (index);
    if (index == kVolumeIndex)
    {
        // The "%.2f" text of a port value fits easily in 16 characters.
        char muteBelow[16];
        // The mute threshold passes through rawToPort, so the comment quotes the same value the
        // port itself reports.
        std::snprintf (muteBelow, sizeof muteBelow, "%.2f", (double) rawToPort (kVolumeIndex, kMuteBelowVolume));
        port << "\t\trdfs:comment \"The output level; at the lower end, and below " << muteBelow << " dB, the output is muted.\" ;\n";
    }
    if (index == kClockIndex)
        port << "\t\trdfs:comment \"Free: the recording clock, from the longest window (0) to the shortest (1). "
                "With SYNC on: the note division, from the longest that fits (0) to the shortest (1).\" ;\n";
    return port.str();
}

std::string audioPortTurtle (unsigned index, bool input, bool left)
{
    const std::string side = left ? "left" : "right";
    const std::string direction = input ? "in" : "out";
    std::ostringstream port;
    // This function only builds the port's text; the lv2:index values come from kInputLeft and the
    // other audio constants passed in. The pg:group URIs "#in" and "#out" must match the group
    // subjects that pluginTurtle writes.
    port << "\t\ta lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
         << "\t\tlv2:index " << index << " ;\n"
         << "\t\tlv2:symbol \"" << direction << "_" << (left ? "1" : "2") << "\" ;\n"
         << "\t\tlv2:name \"" << (input ? "In " : "Out ") << (left ? "L" : "R") << "\" ;\n"
         << "\t\tpg:group <" << kPluginUri << "#" << (input ? "in" : "out") << "> ;\n"
         << "\t\tlv2:designation pg:" << side << " ;\n";
    return port.str();
}

std::string divisionOutputTurtle()
{
    // Value 0 means free, and division label i is given value i + 1. With kNumDivisions set to 4,
    // the points run from 0 to 4, and lv2:maximum below is 4.0.
    std::string points = scalePoint ("free", 0.0);
    for (int i = 0; i < kNumDivisions; ++i)
        points += scalePoint (kDivLabels[(std::size_t) i], i + 1);
    return "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
           "\t\tlv2:index " + std::to_string (kDivisionPort) + " ;\n"
           "\t\tlv2:symbol \"division\" ;\n"
           "\t\tlv2:name \"Division\" ;\n"
           "\t\trdfs:comment \"The note division CLOCK picks while SYNC is on; free while it is off.\" ;\n"
           "\t\tlv2:default 0.0 ;\n"
           "\t\tlv2:minimum 0.0 ;\n"
           "\t\tlv2:maximum " + number (kNumDivisions) + " ;\n"
           "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n" + points;
}

std::string windowOutputTurtle()
{
    // The default is the window that CLOCK's default value gives, worked out by the same
    // bufferSeconds routine.
    return "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
           "\t\tlv2:index " + std::to_string (kWindowSecondsPort) + " ;\n"
           "\t\tlv2:symbol \"window\" ;\n"
           "\t\tlv2:name \"Window\" ;\n"
           "\t\trdfs:comment \"The length of the window CLOCK (and SYNC at the host's tempo) gives.\" ;\n"
           "\t\tlv2:default " + number (bufferSeconds (kParameters[kClockIndex].defaultValue)) + " ;\n"
           "\t\tlv2:minimum " + number (kMinSyncedSeconds) + " ;\n"
           "\t\tlv2:maximum " + number (kMaxSyncedSeconds) + " ;\n"
           "\t\tunits:unit units:s ;\n";
}

// The host's bypass. Its value is "enabled", 1 processing, so it cannot be
// the BYPASS control itself; the plug-in treats either switch as bypass. It is
// an integer (as lv2:enabled's range is), not a toggle: GStreamer starts every
// toggle off, which would bypass the plug-in there.
std::string enabledPortTurtle()
{
    // It is optional to connect, and generic UIs are told not to show it. The default of 1 keeps
    // the plug-in processing when a host leaves the port at its default.
    return "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
           "\t\tlv2:index " + std::to_string (kEnabledPort) + " ;\n"
           "\t\tlv2:symbol \"enabled\" ;\n"
           "\t\tlv2:name \"Enabled\" ;\n"
           "\t\tlv2:designation lv2:enabled ;\n"
           "\t\tlv2:default 1.0 ;\n"
           "\t\tlv2:minimum 0.0 ;\n"
           "\t\tlv2:maximum 1.0 ;\n"
           "\t\tlv2:portProperty lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n";
}

std::string uiScalePortTurtle()
{
    // This output lets a UI read the panel scale. The manifest asks the host to send it to the UI
    // through ui:portNotification.
    return "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
           "\t\tlv2:index " + std::to_string (kUiScalePort) + " ;\n"
           "\t\tlv2:symbol \"ui_scale\" ;\n"
           "\t\tlv2:name \"Panel scale\" ;\n"
           "\t\tlv2:default 1.0 ;\n"
           "\t\tlv2:minimum 1.0 ;\n"
           "\t\tlv2:maximum 4.0 ;\n"
           "\t\tlv2:portProperty lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n";
}

std::string timePortTurtle()
{
    // This atom input carries the host's time:Position, from which tempo sync takes its tempo,
    // along with patch:Message events. A host need not connect it.
    return "\t\ta lv2:InputPort , atom:AtomPort ;\n"
           "\t\tlv2:index " + std::to_string (kTimePort) + " ;\n"
           "\t\tlv2:symbol \"time\" ;\n"
           "\t\tlv2:name \"Host tempo\" ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports time:Position , patch:Message ;\n"
           "\t\tlv2:portProperty lv2:connectionOptional ;\n";
}

std::string pluginTurtle (const Options& options)
{
    // The order of the ports in this list only sets their order in the file; each port's lv2:index
    // comes from its own constant.
    std::vector<std::string> ports { audioPortTurtle (kInputLeft, true, true), audioPortTurtle (kInputRight, true, false),
                                     audioPortTurtle (kOutputLeft, false, true), audioPortTurtle (kOutputRight, false, false) };
    for (int i = 0; i < kParameterCount; ++i)
        ports.push_back (controlPortTurtle (i));
    ports.push_back (windowOutputTurtle());
    ports.push_back (divisionOutputTurtle());
    ports.push_back (enabledPortTurtle());
    ports.push_back (timePortTurtle());
    ports.push_back (uiScalePortTurtle());

    // LV2 versions have no major number: 0.2.3 is minor 2, micro 3.
    int major = 0, minor = 0, micro = 0;
    // sscanf stops at the first part that does not match and leaves the rest at 0. For example,
    // "1.4" gives major 1, which is not used, minor 4 and micro 0.
    std::sscanf (options.version.c_str(), "%d.%d.%d", &major, &minor, &micro);

    std::ostringstream ttl;
    ttl << kPrefixes;
    struct Group
    {
        const char *symbol, *name, *kind;
    };
    // These are the two stereo groups that the audio ports' pg:group and the plug-in's
    // pg:mainInput and pg:mainOutput point to.
    for (const auto& group : { Group { "in", "Input", "pg:InputGroup" }, Group { "out", "Output", "pg:OutputGroup" } })
        ttl << uri (std::string (kPluginUri) + "#" + group.symbol) << "\n"
            << "\ta pg:StereoGroup , " << group.kind << " ;\n"
            << "\tlv2:name \"" << group.name << "\" ;\n"
            << "\tlv2:symbol \"" << group.symbol << "\" .\n\n";

    // The project (its homepage and maintainer) is a subject of its own, as
    // DOAP has it; hosts find the author through lv2:project.
    ttl << uri (kHomepage) << "\n"
        << "\ta doap:Project ;\n"
        << "\tdoap:name \"QUORIN\" ;\n"
        << "\tdoap:homepage " << uri (kHomepage) << " ;\n"
        << "\tdoap:license " << uri (kLicence) << " ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"QUORIN\" ;\n\t\tfoaf:homepage " << uri (kHomepage) << "\n\t] .\n\n";

    ttl << uri (kPluginUri) << "\n"
        << "\ta lv2:Plugin , lv2:DelayPlugin ;\n"
        << "\tlv2:project " << uri (kHomepage) << " ;\n"
        << "\tdoap:name \"QUORIN\" ;\n"
        << "\trdfs:comment \"Stereo reverse delay: a clocked sampler plays a window of the input back reversed, "
           "with up to ten repeats, a speed of -12 to +12 semitones and tempo sync.\" ;\n"
        << "\tdoap:license " << uri (kLicence) << " ;\n"
        << "\tlv2:minorVersion " << minor << " ;\n"
        << "\tlv2:microVersion " << micro << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tpg:mainInput " << uri (std::string (kPluginUri) + "#in") << " ;\n"
        << "\tpg:mainOutput " << uri (std::string (kPluginUri) + "#out") << " ;\n";
    // The ui:ui link is written only with --ui, the same condition manifestTurtle uses when it
    // declares the UI.
    if (! options.uiBinary.empty())
        ttl << "\tui:ui " << uri (kUiUri) << " ;\n";
    ttl << "\tlv2:port [\n";
    // Each port's text is a list of properties that ends in " ;\n". The last one is trimmed so the
    // blank node closes cleanly. Blank nodes are joined with "] , [", and the last ends the
    // statement with "] .".
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        auto port = ports[i];
        // This replace depends on every port function ending its text with " ;\n". A port that
        // ended any other way would lose real characters here.
        port.replace (port.size() - 3, 3, "\n");   // the last property ends without " ;"
        ttl << port << (i + 1 < ports.size() ? "\t] , [\n" : "\t] .\n");
    }
    return ttl.str();
}

//==============================================================================
// The manifest and the presets.

std::string manifestTurtle (const Options& options)
{
    std::ostringstream ttl;
    // The manifest names the plug-in's binary and points hosts to quorin.ttl for the full
    // description.
    ttl << kPrefixes
        << uri (kPluginUri) << "\n\ta lv2:Plugin ;\n\tlv2:binary <" << kBinaryName << "> ;\n\trdfs:seeAlso <quorin.ttl> .\n\n";
    // The one place the UI joins the bundle.
    if (! options.uiBinary.empty())
    {
        // It runs from the host's idle calls inside the host's window, and
        // shows the outputs a host may send only when asked for them.
        ttl << uri (kUiUri) << "\n\ta ui:X11UI ;\n\tlv2:binary <" << options.uiBinary << "> ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , urid:map ;\n"
            << "\tlv2:extensionData ui:idleInterface ;\n";
        // These symbols must match the ones that windowOutputTurtle, divisionOutputTurtle and
        // uiScalePortTurtle write. The UI is sent these outputs only when it asks for them.
        for (const char* symbol : { "window", "division", "ui_scale" })
            ttl << "\tui:portNotification [ ui:plugin " << uri (kPluginUri) << " ; lv2:symbol \"" << symbol
                << "\" ; ui:protocol ui:floatProtocol ] ;\n";
        ttl << "\trdfs:seeAlso <quorin.ttl> .\n\n";
    }
    // Each preset is listed with only its type and plug-in here. Its values are in presets.ttl,
    // under the same URI from presetUri.
    for (const auto& preset : kFactoryPresets)
        ttl << uri (presetUri (preset)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (kPluginUri)
            << " ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    return ttl.str();
}

// Any preset that cannot be opened or read stops the whole run, after its path is printed. main
// then writes none of the three files.
std::optional<std::string> presetsTurtle (const Options& options)
{
    std::ostringstream ttl;
    ttl << kPrefixes;
    for (const auto& preset : kFactoryPresets)
    {
        const auto path = options.presets + "/" + preset.file;
        std::ifstream file (path, std::ios::binary);
        if (! file)
        {
            std::cerr << "quorin_lv2_turtle: cannot open the preset " << path << "\n";
            return std::nullopt;
        }
        // The whole file is read as raw bytes and handed to readStateBlob, so the Turtle presets
        // come from the same files as the factory presets.
        const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        const auto read = readStateBlob (bytes.data(), bytes.size());
        if (! read)
        {
            std::cerr << "quorin_lv2_turtle: the preset " << path << " cannot be read: " << read.problem << "\n";
            return std::nullopt;
        }

        ttl << uri (presetUri (preset)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (kPluginUri) << " ;\n"
            << "\trdfs:label " << quoted (preset.name) << " ;\n"
            << "\trdfs:comment " << quoted (preset.description) << " ;\n"
            << "\tlv2:port ";
        for (int i = 0; i < kParameterCount; ++i)
        {
            const auto& spec = kParameters[(std::size_t) i];
            // A parameter the blob does not hold takes its default value. The value is then passed
            // to port form, back to raw, and to port form again below, so what gets written is
            // what rawToPort gives after a round trip through portToRaw.
            const float raw = portToRaw (i, rawToPort (i, read.values->parameters[(std::size_t) i].value_or (spec.defaultValue)));
            // Every parameter is written in every preset, as one blank node per port joined by " ,
            // ". The last one ends the preset's statement.
            ttl << "[\n\t\tlv2:symbol " << quoted (spec.id) << " ;\n\t\tpset:value " << number (rawToPort (i, raw)) << "\n\t]"
                << (i + 1 < kParameterCount ? " , " : " .\n\n");
        }
    }
    return ttl.str();
}

bool writeFile (const std::string& path, const std::string& text)
{
    // Any existing file is truncated, so a shorter text leaves no old tail behind.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the stream. Checking the stream afterwards catches a failure to open, to
    // write or to flush, and the path is then named on stderr.
    file.close();
    if (! file)
    {
        std::cerr << "quorin_lv2_turtle: cannot write " << path << "\n";
        return false;
    }
    return true;
}

int usage (const std::string& problem)
{
    // Each usage error prints the problem and the synopsis, and returns 2 for main to exit with.
    std::cerr << "quorin_lv2_turtle: " << problem << "\n"
              << "usage: quorin_lv2_turtle --bundle DIR --presets DIR --version X.Y.Z [--ui BINARY]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    // Arguments are read as flag and value pairs. A flag that is given twice keeps its last value,
    // and a value is taken as it is, even if it starts with "--".
    for (int i = 1; i < argc; i += 2)
    {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            return usage (flag + " needs a value");
        const std::string value = argv[i + 1];
        if (flag == "--bundle")        options.bundle = value;
        else if (flag == "--presets")  options.presets = value;
        else if (flag == "--version")  options.version = value;
        else if (flag == "--ui")       options.uiBinary = value;
        else                           return usage ("unknown option " + flag);
    }
    if (options.bundle.empty() || options.presets.empty() || options.version.empty())
        return usage ("--bundle, --presets and --version are needed");

    // The presets are read before any file is written, so a bad preset leaves the bundle's files
    // as they were.
    const auto presets = presetsTurtle (options);
    if (! presets)
        return 1;
    // The && stops at the first failed write. For example, if manifest.ttl cannot be written,
    // quorin.ttl and presets.ttl are not touched, and main returns 1.
    const bool written = writeFile (options.bundle + "/manifest.ttl", manifestTurtle (options))
                      && writeFile (options.bundle + "/quorin.ttl", pluginTurtle (options))
                      && writeFile (options.bundle + "/presets.ttl", *presets);
    return written ? 0 : 1;
}
