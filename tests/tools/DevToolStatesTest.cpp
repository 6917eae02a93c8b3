// The developer tools (quorin_state_tool, quorin_render, quorin_jack_compare)
// on the states and settings files they are handed: well-formed ones give the
// very blobs and XML the framework's parser gave, so the references stay bit
// for bit; damaged or hostile ones are refused, named, and change nothing.

#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "HostileStates.h"
#include "PluginProcessor.h"
#include "ToolRun.h"

#include <functional>
#include <map>

using namespace quorin;

namespace
{
// The blob JUCE's own copyXmlToBinary makes of the element; the tool's stored state must match it
// byte for byte.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// The state blob a settings file the state tool wrote holds (the test's own
// file, so the framework's parser may read it).
juce::MemoryBlock storedBlob (const juce::File& settings)
{
    juce::MemoryBlock blob;
    if (const auto xml = juce::parseXML (settings))
        if (const auto* entry = xml->getChildByAttribute ("name", "filterState"))
            blob.fromBase64Encoding (entry->getStringAttribute ("val"));
    return blob;
}

// stdout and stderr are joined so that a failing assertion shows everything the tool printed.
juce::String stateTool (const Folder& folder, const juce::StringArray& args, int& exitCode)
{
    const auto run = shell (folder, commandLine (QUORIN_STATE_TOOL_BIN, args));
    exitCode = run.exitCode;
    return run.out + run.err;
}

TEST (DevToolStates, WellFormedStatesGiveWhatTheFrameworksParserGave)
{
    // Each text is first parsed by juce::parseXML for the expected element; the ASSERT_NE stops
    // any case whose text that parser refuses.
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "as the tests write one", "<PARAMS ui_scale=\"2\">\n  <PARAM id=\"mix\" value=\"0.25\"/><PARAM id=\"clock\" value=\"0.75\"/>\n"
                                    "  <PARAM id=\"speed\" value=\"-5.0\"/><PARAM id=\"repeats\" value=\"7.0\"/>\n</PARAMS>\n" },
        { "declaration, comment, references", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n"
                                              "<PARAMS><PARAM value=\"0&#46;5\" id=\"a&amp;b&lt;&quot;\"/></PARAMS>" },
        { "an empty root", "<PARAMS/>" },
    };
    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        const auto expected = juce::parseXML (text);
        ASSERT_NE (expected, nullptr);
        const auto blob = blobOf (*expected);

        // Stored from its XML or from a state file, the blob is the one the
        // framework made of it, and it shows as the framework prints it.
        Folder folder;
        folder["state.xml"].replaceWithText (text);
        folder["state.blob"].replaceWithData (blob.getData(), blob.getSize());
        // Both input forms must yield the same stored blob; the second put goes onto the settings
        // file the first one wrote.
        for (const auto* state : { "state.xml", "state.blob" })
        {
            int exitCode = -1;
            const auto said = stateTool (folder, { "put", "s.settings", state }, exitCode);
            ASSERT_EQ (exitCode, 0) << said;
            EXPECT_TRUE (storedBlob (folder["s.settings"]) == blob) << state;

            const auto shown = stateTool (folder, { "show", "s.settings" }, exitCode);
            EXPECT_EQ (exitCode, 0);
            // The text shown must equal toString of the parsed element, the framework's own
            // formatting, not the original input text.
            EXPECT_EQ (shown, expected->toString());
        }
    }
}

//==============================================================================
// The built tools on hostile files: a message naming the file and an exit
// status, never a crash or a hang, and no file changed.

std::string settingsHolding (const std::string& blob)
{
    // Same shape that storedBlob reads: a VALUE named filterState whose val attribute is the
    // base64 of the raw bytes.
    return "<PROPERTIES><VALUE name=\"filterState\" val=\""
           + juce::MemoryBlock (blob.data(), blob.size()).toBase64Encoding().toStdString() + "\"/></PROPERTIES>";
}

std::map<juce::String, juce::MemoryBlock> contentsOf (const Folder& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    // Recursive and files only, keyed by path relative to the folder, so a new file appears as a
    // new key and changed bytes as an unequal block.
    for (const auto& entry : juce::RangedDirectoryIterator (folder.dir, true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (contents[entry.getFile().getRelativePathFrom (folder.dir)]);
    return contents;
}

struct HostileCase
{
    const char* what;
    // Held in std::string so the contents may carry any byte value, 0xFF included.
    std::map<juce::String, std::string> files;   // name -> bytes
    const char* program;
    juce::StringArray args;
    // Expected status: 1 for the state tool, 2 for the render and compare tools in these cases.
    int exitCode;
    const char* message;
};

TEST (DevToolStates, HostileFilesAreNamedAndRefused)
{
    const std::string nestedValue = R"(<PROPERTIES><VALUE name="a"><X>t<Y><Z/></Y></X></VALUE></PROPERTIES>)";
    const std::string instruction = "<PROPERTIES><?x?>a</PROPERTIES>";
    const auto endlessLoop = wrapStateText ("<PARAMS><?x?>a</PARAMS>");
    const auto heapOverRead = wrapStateText ("<a></" + std::string (16, '\xFF') + ">");
    const auto wav = "in.wav";

    const std::vector<HostileCase> cases {
        { "state tool: text before an element in a value (was SIGSEGV)", { { "s.settings", nestedValue } },
          QUORIN_STATE_TOOL_BIN, { "show", "s.settings" }, 1, "s.settings cannot be read" },
        { "state tool: a processing instruction (was an endless loop)", { { "s.settings", instruction } },
          QUORIN_STATE_TOOL_BIN, { "show", "s.settings" }, 1, "s.settings cannot be read" },
        { "state tool: a hostile blob as filterState", { { "s.settings", settingsHolding (endlessLoop) } },
          QUORIN_STATE_TOOL_BIN, { "show", "s.settings" }, 1, "unreadable state in" },
        { "state tool: put onto a settings file it cannot read",
          { { "s.settings", nestedValue }, { "state.xml", "<PARAMS/>" } },
          QUORIN_STATE_TOOL_BIN, { "put", "s.settings", "state.xml" }, 1, "s.settings cannot be read" },
        { "state tool: put of a state that is not one", { { "state.xml", "<PARAMS><?x?>a</PARAMS>" } },
          QUORIN_STATE_TOOL_BIN, { "put", "s.settings", "state.xml" }, 1, "state.xml cannot be read" },
        { "reference render: hostile state XML", { { "state.xml", "<PARAMS><?x?>a</PARAMS>" } },
          QUORIN_REFERENCE_RENDER_BIN, { wav, "out.wav", "--state", "state.xml" }, 2, "state.xml cannot be read" },
        { "reference render: hostile state blob", { { "state.blob", heapOverRead } },
          QUORIN_REFERENCE_RENDER_BIN, { wav, "out.wav", "--state", "state.blob" }, 2, "state.blob cannot be read" },
        { "JACK compare: a reference cut off in the state XML", { { "state.xml", "<PARAMS>&#x" } },
          QUORIN_JACK_COMPARE_BIN, { wav, wav, "state.xml" }, 2, "state.xml cannot be read" },
    };

    constexpr double kRate = 48000.0;
    // 4800 frames at 48000 Hz is 0.1 s of silent stereo, written for every case because the render
    // and compare tools take it as input.
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folder folder;
        ASSERT_TRUE (writeWav (folder[wav], silence, kRate));
        for (const auto& [name, content] : c.files)
            folder[name].replaceWithData (content.data(), content.size());
        // Taken after the case's own files are written, so only what the tool itself does counts
        // as a change.
        const auto before = contentsOf (folder);

        // timeout exits with 124 when the time runs out, so a hang fails the exit status check
        // instead of stalling the run.
        const auto run = shell (folder, "timeout 20 " + commandLine (c.program, c.args));
        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        // The message must be on stderr; stdout is not searched.
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // Map equality compares every relative path and its bytes, catching both altered and newly
        // created files.
        EXPECT_TRUE (contentsOf (folder) == before) << "a file changed or appeared";
    }
}
} // namespace
