#include <gtest/gtest.h>

#include "ProcessorFixture.h"

using namespace quorin;

namespace
{
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    const auto xml = juce::parseXML (xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

juce::MemoryBlock saveState (QuorinProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (QuorinProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

const char* const kIds[] = { "mix", "clock", "speed", "volume", "repeats", "sync", "bypass" };

std::map<std::string, float> rawValues (const QuorinProcessor& p)
{
    std::map<std::string, float> values;
    for (auto* id : kIds)
        values[id] = rawParam (p, id);
    return values;
}
} // namespace

TEST (State, RoundTripRestoresEveryParameterAndScale)
{
    QuorinProcessor source;
    setParam (source, "mix", 0.123f);
    setParam (source, "clock", 0.9876f);   // snaps to the 0.001 step
    setParam (source, "speed", -7);
    setParam (source, "volume", 0.25f);
    setParam (source, "repeats", 6);
    setParam (source, "sync", 1);
    setParam (source, "bypass", 1);
    source.uiScale = 3;

    const auto blob = saveState (source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getIntAttribute ("ui_scale"), 3);
    EXPECT_EQ (xml->getNumChildElements(), 7);

    QuorinProcessor restored;
    restore (restored, blob);
    EXPECT_EQ (rawValues (restored), rawValues (source));
    EXPECT_FLOAT_EQ (rawParam (restored, "clock"), 0.988f);
    EXPECT_EQ (restored.uiScale, 3);

    // Saving again gives the same blob: nothing drifts across save/load cycles.
    EXPECT_EQ (saveState (restored), blob);
}

TEST (State, BlobsAreClampedSkippedOrIgnored)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool readable;                                // unreadable blobs change nothing
        std::map<std::string, float> expectChanged;   // a readable blob sets every other parameter to its default
        int expectScale;                              // the processor starts at scale 2
    };

    juce::MemoryBlock randomBytes (300);
    juce::Random random (42);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) random.nextInt (256);

    auto truncated = blobFromXml (R"(<PARAMS ui_scale="3"><PARAM id="mix" value="0.9"/></PARAMS>)");
    truncated.setSize (truncated.getSize() / 2);

    const Case cases[] = {
        { "empty blob", {}, false, {}, 2 },
        { "random bytes", randomBytes, false, {}, 2 },
        { "truncated blob", truncated, false, {}, 2 },
        { "ui_scale above 4", blobFromXml (R"(<PARAMS ui_scale="7"/>)"), true, {}, 4 },
        { "ui_scale 0", blobFromXml (R"(<PARAMS ui_scale="0"/>)"), true, {}, 1 },
        { "ui_scale negative", blobFromXml (R"(<PARAMS ui_scale="-3"/>)"), true, {}, 1 },
        { "no ui_scale", blobFromXml (R"(<PARAMS><PARAM id="mix" value="0.25"/></PARAMS>)"), true, { { "mix", 0.25f } }, 2 },
        { "repeats above range", blobFromXml (R"(<PARAMS><PARAM id="repeats" value="25"/></PARAMS>)"), true, { { "repeats", 10.0f } }, 2 },
        { "speed below range", blobFromXml (R"(<PARAMS><PARAM id="speed" value="-30"/></PARAMS>)"), true, { { "speed", -12.0f } }, 2 },
        { "repeats without value", blobFromXml (R"(<PARAMS><PARAM id="repeats"/></PARAMS>)"), true, { { "repeats", 1.0f } }, 2 },
        { "unknown id skipped, others applied",
          blobFromXml (R"(<PARAMS><PARAM id="feedback" value="1"/><PARAM id="volume" value="0.5"/><PARAM id="speed" value="3"/></PARAMS>)"),
          true, { { "volume", 0.5f }, { "speed", 3.0f } }, 2 },
        { "other root name",
          blobFromXml (R"(<SOMETHING ui_scale="3"><PARAM id="sync" value="1"/></SOMETHING>)"), true, { { "sync", 1.0f } }, 3 },
        { "value that is not a number", blobFromXml (R"(<PARAMS><PARAM id="clock" value="loud"/></PARAMS>)"), true, { { "clock", 0.0f } }, 2 },
        { "value that reads as NaN", blobFromXml (R"(<PARAMS><PARAM id="mix" value="nan"/></PARAMS>)"), true, { { "mix", 0.0f } }, 2 },
        { "value that reads as infinity", blobFromXml (R"(<PARAMS><PARAM id="volume" value="inf"/></PARAMS>)"), true, { { "volume", 0.0f } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuorinProcessor p;
        setParam (p, "mix", 0.7f);
        setParam (p, "clock", 0.3f);
        setParam (p, "speed", 5);
        setParam (p, "volume", 0.6f);
        setParam (p, "repeats", 4);
        p.uiScale = 2;

        auto expected = c.readable ? rawValues (QuorinProcessor()) : rawValues (p);
        for (const auto& [id, value] : c.expectChanged)
            expected[id] = value;

        restore (p, c.blob);
        const auto actual = rawValues (p);
        for (auto* id : kIds)
        {
            EXPECT_TRUE (std::isfinite (actual.at (id))) << id;
            EXPECT_FLOAT_EQ (actual.at (id), expected.at (id)) << id;
        }
        EXPECT_EQ (p.uiScale, c.expectScale);
    }
}
