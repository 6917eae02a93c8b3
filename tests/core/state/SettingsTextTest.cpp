#include <gtest/gtest.h>

#include "state/SettingsText.h"

#include <string>

TEST (SettingsText, TellsWhatTheSettingsFileCanHold)
{
    for (const char* held : { "", "/home/me/a b.state", "tab\there", "lines\r\n", "Caf\xC3\xA9", "\xF0\x9F\x8E\xB8", "\xEF\xBF\xBD" })
        EXPECT_TRUE (quorin::settingsCanHold (held)) << held;
    for (const char* refused : { "a\x01" "b", "\x1F", "c\xFF" "d", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xEF\xBF\xBE",
                                 "\xEF\xBF\xBF", "\x80" })
        EXPECT_FALSE (quorin::settingsCanHold (refused)) << refused;
}

// Every byte a file name can hold, alone and all together: stored in a form
// the settings file holds, and read back byte for byte. A path the file can
// hold is kept as it is, so settings files of earlier versions read the same.
TEST (SettingsText, EveryPathReadsBackByteForByte)
{
    std::string allBytes;
    for (int byte = 1; byte < 256; ++byte)
    {
        if (byte == '/')
            continue;
        allBytes += (char) byte;
        const auto path = "/home/me/a" + std::string (1, (char) byte) + "b.state";
        const auto stored = quorin::storedPath (path);
        EXPECT_TRUE (quorin::settingsCanHold (stored)) << byte;
        EXPECT_EQ (quorin::pathFromStored (stored), path) << byte;
        if (quorin::settingsCanHold (path))
        {
            EXPECT_EQ (stored, path) << byte;
        }
    }

    const auto path = "/tmp/" + allBytes;
    const auto stored = quorin::storedPath (path);
    EXPECT_TRUE (quorin::settingsCanHold (stored));
    EXPECT_EQ (quorin::pathFromStored (stored), path);

    EXPECT_EQ (quorin::storedPath ("/home/a\x01" "b"), "file:///home/a%01b");
    EXPECT_EQ (quorin::pathFromStored ("/plain/path.state"), "/plain/path.state");
    EXPECT_EQ (quorin::pathFromStored (quorin::storedPath ("file://x")), "file://x") << "a path that looks like a URI";
    EXPECT_EQ (quorin::pathFromStored ("file:///a%2"), "/a%2") << "a cut escape stays as it is";
}
