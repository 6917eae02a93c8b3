/*
 * Tests how QuorinProcessor saves its state as an XML blob and restores it. The blob has a PARAMS
 * root, one PARAM child per parameter and a ui_scale attribute. Test blobs come from XML text via
 * JUCE's copyXmlToBinary, from wrapStateText, or from the hostileStates table, and are fed in
 * through setStateInformation or restoreState. An unreadable blob changes nothing. A readable one
 * sets each parameter it names, held to that parameter's range, and resets every parameter it
 * omits to its default, whatever came before.
 */
#include <gtest/gtest.h>

#include "HostileStates.h"
#include "ProcessorFixture.h"

using namespace quorin;

namespace
{
// Returns an empty block when the text is not well-formed XML, which the processor must then treat
// as unreadable.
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
    // setStateInformation takes an int size, so the block size is narrowed here; restoreBytes
    // below calls restoreState, which takes the size as it is and returns a Result.
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The seven parameter ids; rawValues reads each one into a map so that whole states compare with a
// single EXPECT_EQ.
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
    source.setUiScale (3);

    const auto blob = saveState (source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    // The blob decodes back to XML: a PARAMS root with ui_scale 3 and seven child elements, one
    // per parameter.
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getIntAttribute ("ui_scale"), 3);
    EXPECT_EQ (xml->getNumChildElements(), 7);

    QuorinProcessor restored;
    restore (restored, blob);
    EXPECT_EQ (rawValues (restored), rawValues (source));
    // 0.9876 is stored as 0.988 in the source, and the same value comes back after the round trip.
    EXPECT_FLOAT_EQ (rawParam (restored, "clock"), 0.988f);
    EXPECT_EQ (restored.getUiScale(), 3);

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

    // Seeded, so the same 300 bytes are tried on every run.
    juce::MemoryBlock randomBytes (300);
    juce::Random random (42);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) random.nextInt (256);

    // Halving the binary form cuts the XML off part way, so the blob is unreadable even though its
    // start is valid.
    auto truncated = blobFromXml (R"(<PARAMS ui_scale="3"><PARAM id="mix" value="0.9"/></PARAMS>)");
    truncated.setSize (truncated.getSize() / 2);

    // From the cases: ui_scale 7 becomes 4, and 0 or -3 become 1. Repeats 25 is held at 10 and
    // speed -30 at -12. A PARAM without a value gives repeats 1. NaN gives mix 0 and infinity
    // gives volume 1. A different root or a non-number value is refused outright. A readable blob
    // without ui_scale keeps the scale at 2.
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
        { "other root name: not a QUORIN state",
          blobFromXml (R"(<SOMETHING ui_scale="3"><PARAM id="sync" value="1"/></SOMETHING>)"), false, {}, 2 },
        { "value that is not a number", blobFromXml (R"(<PARAMS><PARAM id="clock" value="loud"/></PARAMS>)"), false, {}, 2 },
        { "value that reads as NaN", blobFromXml (R"(<PARAMS><PARAM id="mix" value="nan"/></PARAMS>)"), true, { { "mix", 0.0f } }, 2 },
        { "value that reads as infinity", blobFromXml (R"(<PARAMS><PARAM id="volume" value="inf"/></PARAMS>)"), true, { { "volume", 1.0f } }, 2 },
        { "value with space around it", blobFromXml (R"(<PARAMS><PARAM id="volume" value=" 0.5 "/></PARAMS>)"), true, { { "volume", 0.5f } }, 2 },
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
        p.setUiScale (2);

        // For a readable blob the baseline is a fresh processor's defaults; for an unreadable one
        // it is this processor's current values. expectChanged then overrides the ids the blob
        // names.
        auto expected = c.readable ? rawValues (QuorinProcessor()) : rawValues (p);
        for (const auto& [id, value] : c.expectChanged)
            expected[id] = value;

        restore (p, c.blob);
        const auto actual = rawValues (p);
        for (auto* id : kIds)
        {
            // Besides matching, every value must be finite, so no NaN or infinity from a blob
            // reaches a parameter.
            EXPECT_TRUE (std::isfinite (actual.at (id))) << id;
            EXPECT_FLOAT_EQ (actual.at (id), expected.at (id)) << id;
        }
        EXPECT_EQ (p.getUiScale(), c.expectScale);
    }
}

namespace
{
// Moves every parameter off its default and the scale to 2.
void moveEverything (QuorinProcessor& p)
{
    setParam (p, "mix", 0.7f);
    setParam (p, "clock", 0.3f);
    setParam (p, "speed", 5);
    setParam (p, "volume", 0.6f);
    setParam (p, "repeats", 4);
    setParam (p, "sync", 1);
    setParam (p, "bypass", 1);
    p.setUiScale (2);
}

juce::Result restoreBytes (QuorinProcessor& p, const std::string& bytes)
{
    return p.restoreState (bytes.data(), bytes.size());
}

// Returns false at the first NaN or infinite sample in any channel.
bool allFinite (const std::vector<std::vector<float>>& channels)
{
    for (const auto& channel : channels)
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                return false;
    return true;
}
} // namespace

TEST (State, HostileBlobsChangeNothingOrOnlyWhatTheySay)
{
    for (const auto& c : hostileStates())
    {
        SCOPED_TRACE (c.what);
        auto p = makePrepared();
        moveEverything (*p);
        setParam (*p, "bypass", 0);   // so the block below goes through the engines

        auto expected = c.readable ? rawValues (QuorinProcessor()) : rawValues (*p);
        for (const auto& [id, value] : c.changed)
            expected[id] = value;
        // A readable hostile state sets the scale only if it carries one. Otherwise, as with an
        // unreadable state, the scale stays at the 2 that moveEverything set.
        const int expectedScale = c.readable ? c.uiScale.value_or (2) : 2;

        const auto result = restoreBytes (*p, c.bytes);
        EXPECT_EQ (result.wasOk(), c.readable) << result.getErrorMessage();
        EXPECT_EQ (rawValues (*p), expected);
        EXPECT_EQ (p->getUiScale(), expectedScale);

        // Audio run after the restore must come out finite, whatever values the hostile state left
        // behind.
        EXPECT_TRUE (allFinite (runBlocks (*p, makeSignal (4800, 48000.0), 2, 512)));

        // What is saved now is clean: the seven parameters, and it loads again.
        const auto saved = saveState (*p);
        // The save after a hostile restore has exactly seven children, so nothing extra from the
        // hostile input is carried into it.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 7);

        QuorinProcessor reloaded;
        // The clean save loads into a new processor with the same values and the same scale.
        EXPECT_TRUE (reloaded.restoreState (saved.getData(), saved.getSize()).wasOk());
        EXPECT_EQ (rawValues (reloaded), rawValues (*p));
        EXPECT_EQ (reloaded.getUiScale(), expectedScale);
    }
}

TEST (State, APartialStateGivesTheDefaultsForWhatItLacksWhateverCameBefore)
{
    struct Case
    {
        const char* text;
        std::map<std::string, float> changed;
    };

    const Case cases[] = {
        { R"(<PARAMS><PARAM id="mix" value="0.25"/></PARAMS>)", { { "mix", 0.25f } } },
        { R"(<PARAMS/>)", {} },
        { R"(<PARAMS><PARAM id="volume" value="0.5"/><PARAM id="sync" value="1"/></PARAMS>)", { { "volume", 0.5f }, { "sync", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Expected values are the defaults, with only the ids named in the text replaced.
        auto expected = rawValues (QuorinProcessor());
        for (const auto& [id, value] : c.changed)
            expected[id] = value;

        // One processor starts from defaults and one from moved values. Both must end equal, so
        // nothing set before the restore survives it.
        QuorinProcessor fresh, moved;
        moveEverything (moved);
        // wrapStateText builds the bytes that restoreState reads from the XML text.
        ASSERT_TRUE (restoreBytes (fresh, wrapStateText (c.text)).wasOk());
        ASSERT_TRUE (restoreBytes (moved, wrapStateText (c.text)).wasOk());

        EXPECT_EQ (rawValues (fresh), expected);
        EXPECT_EQ (rawValues (moved), expected);
    }
}

// A host that sets a parameter to NaN makes the framework's parameter store
// save "nan" for it (seen in a Release build; on the way its serialiseDouble
// casts the NaN to int, which the sanitizer build stops on, so the blob is
// written out here as the store writes it): such a saved session loads again,
// those values at 0 (then limited to the range), the others as saved.
TEST (State, ASaveAfterAHostSentNaNLoadsAgain)
{
    // mix and volume are saved as "nan"; the others are plain numbers, with speed at 0.0.
    const auto blob = wrapStateText (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS ui_scale="1"><PARAM id="bypass" value="0.0"/>)"
                                     R"(<PARAM id="clock" value="0.5"/><PARAM id="mix" value="nan"/><PARAM id="repeats" value="6.0"/>)"
                                     R"(<PARAM id="speed" value="0.0"/><PARAM id="sync" value="0.0"/><PARAM id="volume" value="nan"/></PARAMS>)");

    QuorinProcessor restored;
    // speed starts at 5, so reading 0 afterwards shows that the saved 0.0 replaced it.
    setParam (restored, "speed", 5);
    ASSERT_TRUE (restored.restoreState (blob.data(), blob.size()).wasOk());
    // EXPECT_EQ rather than EXPECT_FLOAT_EQ, because the NaN values must come out as exactly 0.0f.
    EXPECT_EQ (rawParam (restored, "mix"), 0.0f);
    EXPECT_EQ (rawParam (restored, "volume"), 0.0f);
    EXPECT_EQ (rawParam (restored, "repeats"), 6.0f);
    EXPECT_EQ (rawParam (restored, "speed"), 0.0f);
}
