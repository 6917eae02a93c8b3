/*
 * Writes a settings file with the framework's PropertiesFile and checks that readSettingsText
 * finds the same names and values that the framework reads back. A second test encodes random byte
 * blocks with the framework's base64 and checks that decodeFrameworkBase64 returns the same bytes.
 */
#include <gtest/gtest.h>

#include "state/Base64.h"
#include "state/SettingsReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

// The app lets the framework load a settings file only after this reader has
// accepted it, and may use the values it read; both must agree on them.
TEST (SettingsReader, ReadsAFileTheFrameworkWroteAsTheFrameworkReadsIt)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorin", ".settings", false);

    juce::MemoryBlock blob;
    static const char kBlobBytes[] = "VC2!\x05\0\0\0<A/>";   // the literal's own zero ends the blob
    // Appending sizeof bytes keeps the embedded zeros, where a string length would stop.
    blob.append (kBlobBytes, sizeof (kBlobBytes));

    // The values hold quotes, angle brackets, ampersands, a tab, a newline, non-ASCII letters,
    // nested elements, text after an element and a base64 blob, each of which the file must escape
    // or nest.
    const std::pair<const char*, juce::String> values[] = {
        { "shouldMuteInput", "1" },
        { "windowX", "-12" },
        { "lastStateFile", juce::String (juce::CharPointer_UTF8 ("/home/j\xc3\xbcrgen/a \"b\" <c> & d\ttab\nnew line.state")) },
        { "audioSetup", juce::String (juce::CharPointer_UTF8 ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Caf\xc3\xa9 &amp; Bar\" "
                                                              "audioDeviceRate=\"48000.0\"><MIDIINPUT name=\"x\"/></DEVICESETUP>")) },
        { "text", "<a>hello</a>" },
        { "text after an element", "<a><b>w</b> world</a>" },
        { "filterState", blob.toBase64Encoding() },
    };

    {
        juce::PropertiesFile::Options options;
        // A negative delay turns off the framework's timed saving. save is called directly, and
        // the end of the block closes the writer before the file is read.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile written (file, options);
        for (const auto& [name, value] : values)
            written.setValue (name, value);
        ASSERT_TRUE (written.save());
    }

    juce::MemoryBlock text;
    ASSERT_TRUE (file.loadFileAsData (text));
    const auto result = quorin::readSettingsText (static_cast<const char*> (text.getData()), text.getSize());
    ASSERT_TRUE (result) << result.problem;

    juce::PropertiesFile::Options options;
    juce::PropertiesFile readByFramework (file, options);
    const auto& expected = readByFramework.getAllProperties();

    // Equal counts as well as equal values, so the reader neither drops nor adds entries.
    EXPECT_EQ (result.values->size(), (size_t) expected.size());
    for (const auto& [name, value] : *result.values)
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (value.c_str())), expected[juce::String (name)]) << name;

    file.deleteFile();
}

TEST (FrameworkBase64, DecodesWhatTheFrameworkEncodes)
{
    juce::Random random (3);
    // Sizes 0 to 7 cover the empty block and every remainder of three bytes; 100 and 333 cover
    // longer blocks, all under the limit of 1000.
    const size_t sizes[] = { 0, 1, 2, 3, 4, 5, 6, 7, 100, 333 };
    for (const auto size : sizes)
    {
        juce::MemoryBlock bytes (size);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        const auto decoded = quorin::decodeFrameworkBase64 (bytes.toBase64Encoding().toStdString(), 1000);
        ASSERT_TRUE (decoded.has_value()) << size;
        // Compared as plain bytes: the framework's MemoryBlock comparison hands
        // memcmp a null pointer for an empty block.
        const auto* first = static_cast<const char*> (bytes.getData());
        EXPECT_TRUE (std::equal (decoded->begin(), decoded->end(), first, first + bytes.getSize())) << size;
    }
}
