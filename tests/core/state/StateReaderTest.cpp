/*
 * Checks readStateBlob on bytes wrapped as the framework wraps a state, readSettingsText on
 * settings file text, and decodeFrameworkBase64 on encoded blobs. blob builds the wrapping, and
 * read hands its bytes to readStateBlob with their exact size. The tests cover values limited to
 * their ranges, absent values left empty, later duplicates winning, the exact problem text for
 * each kind of damage, the number forms accepted, a nesting limit, and refusal of any base64 that
 * is not in the exact form.
 */
#include <gtest/gtest.h>

#include "HostileStates.h"
#include "state/Base64.h"
#include "state/SettingsReader.h"
#include "state/StateBlob.h"
#include "state/StateReader.h"

#include <string>

namespace
{
// The framework's wrapping: magic, text length, text, terminating zero.
std::string blob (const std::string& text)
{
    std::string bytes;
    // Each 32-bit field is written lowest byte first: a text length of 9 becomes the bytes 9, 0,
    // 0, 0.
    auto put = [&] (std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes += char ((v >> (8 * i)) & 0xFF); };
    put (quorin::StateBlob::kMagic);
    put ((std::uint32_t) text.size());
    // The length counts the text only; the zero after it is extra.
    return bytes + text + '\0';
}

quorin::StateReadResult read (const std::string& bytes)
{
    return quorin::readStateBlob (bytes.data(), bytes.size());
}
} // namespace

TEST (StateReader, ReadsValuesLimitedToTheirRangesAndLeavesMissingOnesEmpty)
{
    // Besides the limits checked below, speed -30 is held at -12, and a PARAM with an unknown id
    // or with no id is passed over without failing the read.
    const auto result = read (blob (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS ui_scale="3">)"
                                    R"(<PARAM id="speed" value="-30"/><PARAM id="mix" value="0.25"/><PARAM id="repeats"/>)"
                                    R"(<PARAM id="volume" value="1e9999999999"/><PARAM id="feedback" value="1"/><PARAM value="1"/>)"
                                    R"(<PARAM id="clock" value="0.2"/><PARAM id="clock" value="0.7"/></PARAMS>)"));
    ASSERT_TRUE (result) << result.problem;
    const auto& p = result.values->parameters;
    EXPECT_EQ (p[quorin::kSpeedIndex], -12.0f);
    EXPECT_EQ (p[quorin::kMixIndex], 0.25f);
    EXPECT_EQ (p[quorin::kRepeatsIndex], 1.0f) << "no value reads as 0, limited to the range";
    EXPECT_EQ (p[quorin::kVolumeIndex], 1.0f) << "a number beyond a double's range is limited like any other";
    EXPECT_EQ (p[quorin::kClockIndex], 0.7f) << "the last entry wins";
    // Parameters the state does not name stay empty rather than being set to their defaults.
    EXPECT_FALSE (p[quorin::kSyncIndex].has_value());
    EXPECT_FALSE (p[quorin::kBypassIndex].has_value());
    EXPECT_EQ (result.values->uiScale, 3);
}

TEST (StateReader, SaysWhyAStateCannotBeRead)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* problem;
    };

    // whole is 18 bytes: 8 of header, 9 of text and the zero. Cutting 4 bytes leaves less text
    // than the header declares.
    const auto whole = blob ("<PARAMS/>");
    // Byte positions count from 0, so the 0xC0 after '<' is byte 1. The too-large text is 11 bytes
    // of opening, 65536 of x and 3 of closing, 65550 in all.
    const Case cases[] = {
        { "no bytes", "", "the state is empty" },
        { "only a header", blob (""), "the state is empty" },
        { "text of a state without the header", "<PARAMS/>", "not a QUORIN state" },
        { "blob cut off", whole.substr (0, whole.size() - 4), "the state is damaged (cut off)" },
        { "element never closed", blob ("<PARAMS>"), "the state is damaged (cut off: it ends inside <PARAMS>)" },
        { "another element", blob ("<PARAMS><VALUE/></PARAMS>"), "not a QUORIN state (unknown entry <VALUE>)" },
        { "another attribute", blob (R"(<PARAMS base64:a="-1.x"/>)"), "not a QUORIN state (unknown setting base64:a)" },
        { "text", blob ("<PARAMS>a</PARAMS>"), "not a QUORIN state (it holds text)" },
        { "too large", blob ("<PARAMS x=\"" + std::string (quorin::kMaxStateTextBytes, 'x') + "\"/>"),
          "the state is too large (65550 bytes, more than the 65536 allowed)" },
        { "invalid UTF-8", blob ("<\xC0\xB2"), "the state is damaged (not valid UTF-8 at byte 1)" },
        { "any XML", blob ("<html/>"), "not a QUORIN state (its root is <html>, not <PARAMS>)" },
        { "another plug-in's state", blob (R"(<PARAMETERS><PARAM id="mix" value="1"/></PARAMETERS>)"),
          "not a QUORIN state (its root is <PARAMETERS>, not <PARAMS>)" },
        { "a value that is no number", blob (R"(<PARAMS><PARAM id="mix" value="loud"/></PARAMS>)"),
          "the state is damaged (the value of mix \"loud\" is not a number)" },
        { "a scale that is no number", blob (R"(<PARAMS ui_scale="big"/>)"), "the state is damaged (ui_scale \"big\" is not a number)" },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.bytes);
        // Each case must fail and must give exactly the problem text listed.
        EXPECT_FALSE (result) << c.what;
        EXPECT_EQ (result.problem, c.problem) << c.what;
    }
}

// Numbers as they reach the reader: what the framework writes, what a hand
// edit leaves, and values beyond any range, each limited to the parameter's range.
TEST (StateReader, ReadsNumbersWithSpaceAndLimitsAnyLargeValue)
{
    struct Case
    {
        const char* text;
        std::optional<float> volume;   // empty: the state cannot be read
    };

    // 400 nines is far beyond a double's range and must still read as the upper end.
    const std::string nines (400, '9');
    // Surrounding whitespace is accepted, overflow and infinities go to the nearer end, and
    // underflow and NaN go to 0. Empty text, hex floats, trailing characters, two numbers and a
    // cut-off word are refused.
    const Case cases[] = {
        { "0.5", 0.5f }, { " 0.5", 0.5f }, { "0.5\n", 0.5f }, { "\t0.25 ", 0.25f }, { "-0.0", 0.0f },
        { "1e308", 1.0f }, { "1e309", 1.0f }, { "-1e309", 0.0f }, { "inf", 1.0f }, { "-inf", 0.0f }, { "+Infinity", 1.0f },
        { nines.c_str(), 1.0f }, { "1e-400", 0.0f }, { "nan", 0.0f }, { " -NaN", 0.0f },
        { "", std::nullopt }, { " ", std::nullopt }, { "0x1p-2", std::nullopt },
        { "12abc", std::nullopt }, { "0.5 0.5", std::nullopt }, { "infinit", std::nullopt }, { "loud", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = read (blob (std::string (R"(<PARAMS><PARAM id="volume" value=")") + c.text + R"("/></PARAMS>)"));
        ASSERT_EQ ((bool) result, c.volume.has_value()) << '"' << c.text << "\": " << result.problem;
        if (c.volume)
            EXPECT_EQ (result.values->parameters[quorin::kVolumeIndex], *c.volume) << '"' << c.text << '"';
    }

    const auto scale = read (blob (R"(<PARAMS ui_scale=" inf "/>)"));
    ASSERT_TRUE (scale) << scale.problem;
    // A ui_scale of infinity with spaces around it is held at kMaxUiScale.
    EXPECT_EQ (scale.values->uiScale, quorin::kMaxUiScale);
}

TEST (StateReader, IgnoresWhatFollowsTheDeclaredTextOrAZero)
{
    // Bytes after the declared text are left unread.
    EXPECT_TRUE (read (blob ("<PARAMS/>") + "trailer of a host"));
    // The length-taking constructor keeps the embedded zero and the junk, so the declared text is
    // 14 bytes; the reader stops at the zero.
    EXPECT_TRUE (read (blob (std::string ("<PARAMS/>\0junk", 14))));
}

TEST (SettingsReader, ReadsEveryValueAndWritesNestedElementsOnOneLine)
{
    // A value with a nested element has no val. Its element is kept as one line without the file's
    // indentation and with its entities left as written, while &quot; in a val attribute becomes a
    // quote.
    const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                             "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n"
                             "  <VALUE name=\"audioSetup\">\n"
                             "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Caf&#233; &amp; &lt;2&gt;\">\n"
                             "      <MIDIINPUT name=\"x\"/>\n"
                             "    </DEVICESETUP>\n"
                             "  </VALUE>\n"
                             "  <VALUE name=\"lastStateFile\" val=\"/home/me/a b&quot;.state\"/>\n"
                             "  <VALUE val=\"no name: passed over\"/>\n"
                             "  <OTHER name=\"ignored\"/>\n"
                             "  <VALUE name=\"windowX\" val=\"1\"/>\n"
                             "  <VALUE name=\"windowX\" val=\"2\"/>\n"
                             "</PROPERTIES>\n";

    const auto result = quorin::readSettingsText (file.data(), file.size());
    ASSERT_TRUE (result) << result.problem;

    const std::map<std::string, std::string> expected {
        { "shouldMuteInput", "1" },
        { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Caf&#233; &amp; &lt;2&gt;\"><MIDIINPUT name=\"x\"/></DEVICESETUP>" },
        { "lastStateFile", "/home/me/a b\".state" },
        { "windowX", "2" },
    };
    // The VALUE with no name and the OTHER element are absent, and the later windowX replaces the
    // earlier one.
    EXPECT_EQ (*result.values, expected);
}

TEST (SettingsReader, SaysWhatIsWrongWithAFile)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* problem;
    };

    // Byte offsets count from 0: the processing instruction starts right after the 12-byte
    // <PROPERTIES>, the 0xFF comes after 43 bytes of opening, and the name expected at byte 39
    // follows the first '<' at byte 38.
    const Case cases[] = {
        { "empty", "", "it is empty" },
        { "another root", "<PARAMS/>", "it is not a settings file (its root element is <PARAMS>)" },
        { "closing tag missing", "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>", "it is cut off (it ends inside <PROPERTIES>)" },
        { "processing instruction", "<PROPERTIES><?x?>a</PROPERTIES>", "it is damaged (a processing instruction at byte 12)" },
        { "0xFF in filterState", "<PROPERTIES><VALUE name=\"filterState\" val=\"\xFF\xFF\"/></PROPERTIES>",
          "it is damaged (not valid UTF-8 at byte 43)" },
        { "an element after text, which the framework's one-line writer cannot write",
          "<PROPERTIES><VALUE name=\"a\"><X>t<Y><Z/></Y></X></VALUE></PROPERTIES>", "it is damaged (the value a holds <Y> after text)" },
        { "nesting inside a value",
          "<PROPERTIES><VALUE name=\"filterState\">" + std::string (20, '<') + "</VALUE></PROPERTIES>", "it is damaged (a name expected at byte 39)" },
    };

    for (const auto& c : cases)
    {
        const auto result = quorin::readSettingsText (c.text.data(), c.text.size());
        EXPECT_FALSE (result) << c.what;
        EXPECT_EQ (result.problem, c.problem) << c.what;
    }

    std::string deep = "<PROPERTIES><VALUE name=\"filterState\">";
    // 100000 open elements must be stopped at the depth limit of 16, with that problem text.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const auto result = quorin::readSettingsText (deep.data(), deep.size());
    EXPECT_EQ (result.problem, "it is damaged (elements nested more than 16 deep)");
}

TEST (SettingsReader, RefusesEveryHostileSettingsFile)
{
    for (const auto& c : quorin::hostileSettingsFiles())
    {
        // Each hostile file must be refused, with some problem text.
        const auto result = quorin::readSettingsText (c.text.data(), c.text.size());
        EXPECT_FALSE (result) << c.what;
        EXPECT_FALSE (result.problem.empty()) << c.what;
    }
}

TEST (FrameworkBase64, RefusesAnythingButTheExactForm)
{
    constexpr std::size_t kMax = 1000;
    // The framework's form is a byte count, a dot and the encoded characters, and the count must
    // match the characters.
    EXPECT_EQ (quorin::decodeFrameworkBase64 ("3.QQET", kMax), std::optional<std::string> ("QTP"));
    // A count of zero with no characters gives an empty value, not a failure.
    EXPECT_EQ (quorin::decodeFrameworkBase64 ("0.", kMax), std::optional<std::string> (""));

    // Refused forms: a missing or signed count, leading space, counts beyond kMax or any integer,
    // too few or too many characters, and characters such as '=', '/' and a space inside.
    const char* const refused[] = {
        "", "QQET", ".QQET", "-1.x", "+3.QQET", "2000000000.x", "99999999999999999999999.QQET", "1001.",
        "3.QQE", "3.QQETT", "3.QQ=T", "3.QQ/T", "3.QQ T", " 3.QQET",
    };
    for (const auto* text : refused)
        EXPECT_EQ (quorin::decodeFrameworkBase64 (text, kMax), std::nullopt) << '"' << text << '"';
}
