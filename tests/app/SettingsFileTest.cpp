// The settings file as the app keeps it: whatever it saves reads again at the
// next start, and a settings path that is no regular file is neither read,
// moved aside nor replaced.

#include "CommandLine.h"
#include "SettingsStore.h"
#include "StateFileActions.h"

#include "ProcessorFixture.h"
#include "ScratchFolder.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorin
{
namespace
{
// The bytes as they are, as the app's main() hands its arguments over.
juce::String rawString (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

juce::File fileOfBytes (const std::string& path)
{
    return juce::File (rawString (path));
}

StateFileActions actionsOn (juce::PropertySet& settings, QuorinProcessor& processor, juce::StringArray& told)
{
    return StateFileActions (settings, [&processor] { return &processor; },
                             [&told] (const juce::String&, const juce::String& message) { told.add (message); });
}

// Names that hold every byte a UTF-8 file name can: each ASCII byte alone and
// all of them together, and every byte above 0x7F that UTF-8 has (each
// continuation byte, each lead byte) in valid sequences. Bytes that are no
// UTF-8 never reach the settings: the command line refuses them (see below).
std::vector<std::string> namesWithEveryByte()
{
    std::vector<std::string> names;
    std::string ascii;
    for (int byte = 1; byte < 0x80; ++byte)
        if (byte != '/')
        {
            names.push_back ("a" + std::string (1, (char) byte) + "b.state");
            ascii += (char) byte;
        }
    names.push_back (ascii);

    std::string continuations, leads;
    for (int byte = 0x80; byte < 0xC0; ++byte)
        continuations += std::string ("\xC2") + (char) byte;
    for (int lead = 0xC3; lead <= 0xDF; ++lead)
        leads += std::string (1, (char) lead) + "\x80";
    leads += "\xE0\xA0\x80";
    for (int lead = 0xE1; lead <= 0xEF; ++lead)
        leads += std::string (1, (char) lead) + "\x80\x80";
    leads += "\xF0\x90\x80\x80";
    for (int lead = 0xF1; lead <= 0xF4; ++lead)
        leads += std::string (1, (char) lead) + "\x80\x80\x80";
    names.push_back (continuations);
    names.push_back (leads);
    return names;
}
} // namespace

// A state file whose name holds any byte a UTF-8 name can (control
// characters included): saved, remembered, and after a fresh start the
// settings file reads whole and names that very file, which loads.
TEST (SettingsFile, AStateFileOfAnyNameIsRememberedAcrossAStart)
{
    ScratchFolder scratch ("quorin-settings-bytes");
    const auto settingsFile = scratch["QUORIN.settings"];
    const auto folder = scratch.folder.getFullPathName().toStdString();

    for (const auto& name : namesWithEveryByte())
    {
        const auto path = folder + "/" + name;
        SCOPED_TRACE (juce::String::toHexString (name.data(), (int) name.size()));

        QuorinProcessor saved;
        setParam (saved, "mix", 0.25f);
        juce::StringArray told;
        {
            SettingsStore settings (settingsFile);
            ASSERT_TRUE (settings.load().wasOk());
            juce::StringArray leftOut;
            settings.onValueLeftOut = [&leftOut] (const juce::String& m) { leftOut.add (m); };
            ASSERT_TRUE (actionsOn (settings, saved, told).saveTo (fileOfBytes (path)).wasOk()) << told.joinIntoString ("\n");
            ASSERT_TRUE (settings.save().wasOk());
            EXPECT_TRUE (leftOut.isEmpty()) << leftOut.joinIntoString ("\n");
        }

        SettingsStore restarted (settingsFile);
        const auto loaded = restarted.load();
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        QuorinProcessor again;
        auto actions = actionsOn (restarted, again, told);
        EXPECT_EQ (actions.lastFile().getFullPathName().toStdString(), path);
        EXPECT_TRUE (actions.loadFrom (actions.lastFile()).wasOk()) << told.joinIntoString ("\n");
        EXPECT_EQ (rawParam (again, "mix"), 0.25f);
        ::unlink (path.c_str());
    }
}

// A byte that is no UTF-8 (alone, or 0xC0, 0xC1, 0xF5 to 0xFF anywhere) in a
// file name, or any argument, is refused by the command line before the
// framework's text handling sees it: it would write past the text it sized.
TEST (SettingsFile, ArgumentsThatAreNoUtf8AreRefusedAtOnce)
{
    for (int byte = 0x80; byte < 0x100; ++byte)
    {
        const auto name = "/tmp/a" + std::string (1, (char) byte) + "b.state";
        for (const auto* flag : { "--state", "--settings" })
        {
            const auto parsed = CommandLine::parse ({ flag, rawString (name) });
            EXPECT_EQ (parsed.action, CommandLine::Action::error) << byte;
            EXPECT_EQ (parsed.error, "the argument '/tmp/a?b.state' is not valid UTF-8: QUORIN takes file names and values in UTF-8 "
                                     "only (rename the file)") << byte;
        }
    }
}

// Any other value the file cannot hold is left out, said, and the rest reads.
TEST (SettingsFile, TextTheFileCannotHoldIsLeftOutAndSaid)
{
    ScratchFolder scratch ("quorin-settings-text");
    const auto settingsFile = scratch["QUORIN.settings"];
    {
        SettingsStore settings (settingsFile);
        juce::StringArray leftOut;
        settings.onValueLeftOut = [&leftOut] (const juce::String& m) { leftOut.add (m); };
        settings.setValue ("windowX", 12);
        settings.setValue ("odd", "a\x01" "b");
        ASSERT_TRUE (settings.save().wasOk());
        EXPECT_EQ (leftOut, juce::StringArray ("the setting \"odd\" holds text a settings file cannot hold (a control character or bytes "
                                               "that are not UTF-8); it is not saved in " + settingsFile.getFullPathName()));
    }
    SettingsStore restarted (settingsFile);
    ASSERT_TRUE (restarted.load().wasOk());
    EXPECT_EQ (restarted.getIntValue ("windowX"), 12);
    EXPECT_FALSE (restarted.containsKey ("odd"));
}

// A FIFO, a device, a socket or a folder (or a link to one) as the settings
// file: the start goes on with fresh settings and says so, nothing blocks,
// and the node is neither moved aside nor replaced by a save.
TEST (SettingsFile, ASettingsPathThatIsNoRegularFileIsLeftAlone)
{
    PlainScratchFolder scratch;
    SpecialFiles special (scratch.path);

    for (const auto& node : special.nodes())
    {
        SCOPED_TRACE (node.what);
        const auto kind = juce::String (node.what.substr (node.what.rfind ("a ")));
        const juce::File file (node.path);
        SettingsStore settings (file);

        const auto loaded = settings.load();
        EXPECT_EQ (loaded.getErrorMessage(), "the settings file " + file.getFullPathName() + " cannot be used: it is " + kind
                                                 + ", not a regular file; QUORIN starts with fresh settings and will not save them");
        settings.setValue ("windowX", 3);
        EXPECT_TRUE (settings.save().failed());
        EXPECT_TRUE (special.untouched (node));
    }
    const auto left = std::distance (std::filesystem::directory_iterator (scratch.path), std::filesystem::directory_iterator());
    EXPECT_EQ ((size_t) left, special.nodes().size()) << "nothing moved aside, no temporary file";
}
} // namespace quorin
