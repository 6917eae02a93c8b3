/*
 * Builds the hostile inputs that the tests feed to the processor and to the settings reader.
 * wrapStateText frames any text the way state text is stored. hostileStates builds each blob in
 * one of three ways: through wrapStateText, through paramsWith, or from raw hex. It pairs each
 * blob with what a read must leave behind. hostileSettingsFiles returns raw settings-file texts,
 * unframed and with no expected outcome. Both lists are built anew on each call, so a test that
 * edits an entry changes only its own copy.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// State blobs that once hung, crashed or quietly corrupted the processor, and
// others built to probe the same places. The unit tests run every one through
// the processor; the fuzz targets start from them. Plain C++, so any target
// can include it.
namespace quorin
{
// Aggregate initialisation fills these fields in order. An entry given only three values therefore
// leaves changed empty and uiScale unset.
struct HostileState
{
    const char* what;
    std::string bytes;   // the blob as a host hands it over
    bool readable;       // an unreadable blob must change nothing

    // For a readable blob: the values it sets. Every parameter it does not
    // name takes its default; uiScale is unchanged unless given.
    std::vector<std::pair<const char*, float>> changed = {};
    // The scale expected after the read, given as an entry's fifth value. For example, it is 4 for
    // a ui_scale of "inf" or of twenty nines, and 2 for "\t2 ".
    std::optional<int> uiScale = std::nullopt;
};

// The framework's wrapping of a state's text: magic, length, text, a zero.
inline std::string wrapStateText (const std::string& text)
{
    constexpr std::uint32_t kMagic = 0x21324356;
    std::string bytes;
    // Writes each 32-bit word low byte first, so a text of 9 bytes gets the length bytes 09 00 00
    // 00.
    const auto put = [&bytes] (std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char ((value >> shift) & 0xFF);
    };
    put (kMagic);
    // The length counts only the text, not the zero appended after it, so "<html/>" is framed with
    // 7.
    put ((std::uint32_t) text.size());
    return bytes + text + '\0';
}

// Joins count copies of piece, and a count of zero or less gives an empty string. For example,
// 100000 copies of "<a>" make 300000 bytes.
inline std::string repeatedText (const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

inline std::vector<HostileState> hostileStates()
{
    // Turns hex text into bytes two digits at a time. A trailing odd digit is dropped, and
    // std::stoi throws if a pair holds no hex digit.
    const auto bytesFromHex = [] (const std::string& hex)
    {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += (char) std::stoi (hex.substr (i, 2), nullptr, 16);
        return bytes;
    };
    const auto repeated = repeatedText;
    // rootAttributes goes straight after "<PARAMS", so each caller starts it with a space, as in "
    // ui_scale=\"big\"".
    const auto paramsWith = [] (const std::string& inside, const std::string& rootAttributes = {})
    {
        return wrapStateText ("<PARAMS" + rootAttributes + ">" + inside + "</PARAMS>");
    };

    // An entry marked false expects the read to change nothing. An entry marked true lists the
    // values expected afterwards, and these put out-of-range or infinite numbers on a bound.
    // Repeats of 12.0 and of 400 nines both expect 10, speed -1e300 expects -12, and NaN expects
    // 0. Of two speed entries, the later one, -5, is the one expected.
    return {
        { "0xFF bytes in an end tag (heap over-read)", bytesFromHex ("56433221160000003c613e3c2fffffffffffffffffffffffffffffffff3e00"), false },
        { "character reference cut off at the end", wrapStateText ("<a>&#x"), false },
        { "processing instruction inside the root (endless loop)",
          bytesFromHex ("56433221170000003c504152414d533e3c3f783f3e613c2f504152414d533e00"), false },
        { "base64 attribute of negative size (abort)", wrapStateText (R"(<PARAMS base64:a="-1.x"/>)"), false },
        { "base64 attribute of a huge size", wrapStateText (R"(<PARAMS base64:a="2000000000.x"/>)"), false },
        { "100000 nested elements (stack overflow)", paramsWith (repeated ("<a>", 100000) + repeated ("</a>", 100000)), false },
        { "5000 nested elements, within the size limit", paramsWith (repeated ("<a>", 5000) + repeated ("</a>", 5000)), false },
        { "overlong UTF-8 tag", bytesFromHex ("56433221030000003cc0b200"), false },
        { "UTF-8 sequence cut at the end", wrapStateText ("<PARAMS><PARAM id=\"mix\" value=\"\xE2\x82"), false },
        { "0xFF bytes in a value", paramsWith ("<PARAM id=\"mix\" value=\"" + std::string (64, '\xFF') + "\"/>"), false },
        { "doctype with entities",
          wrapStateText (R"(<!DOCTYPE PARAMS [<!ENTITY v "0.9"><!ENTITY w "&v;&v;&v;&v;">]><PARAMS><PARAM id="mix" value="&w;"/></PARAMS>)"), false },
        { "1 MB attribute", paramsWith ({}, " ui_scale=\"" + std::string (1 << 20, '1') + "\""), false },
        { "200000 PARAM entries", paramsWith (repeated (R"(<PARAM id="mix" value="0.3"/>)", 200000)), false },
        { "text length beyond the bytes", bytesFromHex ("5643322100100000") + "<PARAMS/>", false },
        { "value that overflows number parsing", paramsWith (R"(<PARAM id="volume" value="1e9999999999"/>)"), true, { { "volume", 1.0f } } },
        { "values beyond a float: 1e309, inf and 400 nines (once read as 0)",
          paramsWith (R"(<PARAM id="volume" value="1e309"/><PARAM id="mix" value="-inf"/><PARAM id="repeats" value=")"
                      + std::string (400, '9') + "\"/>", R"( ui_scale="inf")"),
          true, { { "volume", 1.0f }, { "mix", 0.0f }, { "repeats", 10.0f } }, 4 },
        { "numbers with space around them (once read as 0)",
          paramsWith ("<PARAM id=\"mix\" value=\" 0.25\"/><PARAM id=\"speed\" value=\"-5\n\"/>", " ui_scale=\"\t2 \""),
          true, { { "mix", 0.25f }, { "speed", -5.0f } }, 2 },
        { "another plug-in's root (once read as a reset)", wrapStateText (R"(<PARAMETERS><PARAM id="mix" value="0.3"/></PARAMETERS>)"), false },
        { "any XML at all", wrapStateText ("<html/>"), false },
        { "nan, as the framework saves a parameter a host set to NaN", paramsWith (R"(<PARAM id="mix" value="nan"/><PARAM id="volume" value="-nan"/>)"),
          true, { { "mix", 0.0f }, { "volume", 0.0f } } },
        { "huge numbers", paramsWith (R"(<PARAM id="repeats" value="99999999999999999999999999999"/><PARAM id="speed" value="-1e300"/>)",
                                      R"( ui_scale="99999999999999999999")"),
          true, { { "repeats", 10.0f }, { "speed", -12.0f } }, 4 },
        { "numbers that are not numbers", paramsWith (R"(<PARAM id="speed" value="12abc"/><PARAM id="clock" value="0x1p-2"/>)"), false },
        { "a scale that is not a number", paramsWith ({}, R"( ui_scale="big")"), false },
        { "duplicate ids and values out of range",
          paramsWith (R"(<PARAM id="repeats" value="12.0"/><PARAM id="speed" value="3"/><PARAM id="speed" value="-5"/>)"),
          true, { { "repeats", 10.0f }, { "speed", -5.0f } } },
        { "a thousand entries within the size limit",
          paramsWith (repeated (R"(<PARAM id="repeats" value="12.0"/>)", 1000) + R"(<PARAM id="mix" value="0.3"/>)"),
          true, { { "repeats", 10.0f }, { "mix", 0.3f } } },
    };
}
// Settings files that hung or crashed the app at start, or that the
// framework's own reader cannot cope with. None of them may be handed to it.
struct HostileSettingsFile
{
    const char* what;
    std::string text;
};

inline std::vector<HostileSettingsFile> hostileSettingsFiles()
{
    // Places one extra VALUE element in an otherwise ordinary settings document, after a
    // shouldMuteInput entry, so each probe sits among normal content.
    const auto withValue = [] (const std::string& value)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n  "
               + value + "\n</PROPERTIES>\n";
    };

    // The "closing tag missing" text cuts withValue("") just before "</PROPERTIES>", which that
    // text always contains. The 9000 spaces inside the XML declaration push PROPERTIES past the
    // first 8192 bytes.
    return {
        { "processing instruction inside the root (endless loop)", "<PROPERTIES><?x?>a</PROPERTIES>" },
        { "0xFF bytes in filterState (crash)", withValue ("<VALUE name=\"filterState\" val=\"" + std::string (256, '\xFF') + "\"/>") },
        { "100000 nested elements in filterState (stack overflow)",
          withValue ("<VALUE name=\"filterState\">" + repeatedText ("<a>", 100000) + repeatedText ("</a>", 100000) + "</VALUE>") },
        { "an element after text in a value (null pointer in the framework's writer)",
          withValue ("<VALUE name=\"audioSetup\"><DEVICESETUP>x<MIDIINPUT><A/></MIDIINPUT></DEVICESETUP></VALUE>") },
        { "closing tag missing", withValue ("").substr (0, withValue ("").find ("</PROPERTIES>")) },
        { "character reference cut off at the end", "<PROPERTIES><VALUE name=\"lastStateFile\" val=\"&#x" },
        { "doctype with entities", "<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]><PROPERTIES><VALUE name=\"a\" val=\"&e;\"/></PROPERTIES>" },
        { "overlong UTF-8 in a name", withValue ("<VALUE name=\"\xC0\xB2\" val=\"1\"/>") },
        { "not a settings file", "<PARAMS ui_scale=\"2\"/>" },
        { "empty", "" },
        { "settings element beyond the framework's first 8 KiB (it reads the file as empty)",
          "<?xml version=\"1.0\"" + std::string (9000, ' ') + "?><PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>" },
        { "more than a megabyte", withValue ("<VALUE name=\"a\" val=\"" + std::string (1 << 20, 'a') + "\"/>") },
    };
}
} // namespace quorin
