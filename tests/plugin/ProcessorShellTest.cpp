/*
 * Checks what a host sees of QuorinProcessor before any audio runs: each parameter's id, name,
 * range, step, default value and default text against the kExpectedParameters table, the fixed
 * answers and starting fields, the tail length for four repeats/sync settings, and which bus
 * layouts checkBusesLayoutSupported accepts. Each test builds its own processor. The tail and
 * layout tests reuse one processor for all their cases, so each tail case sets both parameters the
 * tail depends on.
 */
#include <gtest/gtest.h>

#include "ExpectedParameters.h"
#include "ProcessorFixture.h"

using namespace quorin;

TEST (ProcessorShell, ParametersAsAHostSeesThem)
{
    QuorinProcessor p;
    const auto& params = p.getParameters();
    // The loop pairs the processor's parameters with kExpectedParameters by index, so the counts
    // must match before it runs; pairing by index also pins the order in which a host lists them.
    ASSERT_EQ (params.size(), kNumParameters);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = kExpectedParameters[i];
        SCOPED_TRACE (expected.id);
        // A parameter that is not a RangedAudioParameter makes the ASSERT below end the whole
        // test, because the range checks after it need one.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected.id);
        // getName takes a maximum length, here 100 characters, so a longer name would be compared
        // cut short.
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getVersionHint(), 0);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // getDefaultValue is normalised to 0..1, so convertFrom0to1 maps it back into start..end
        // before comparing it with the plain default; the next line checks that the live value
        // starts there too.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (rawParam (p, expected.id), expected.defaultValue);
        // getText also takes the normalised default, with 128 as its length limit; the expected
        // text is decoded with fromUTF8 so that non-ASCII characters compare correctly.
        EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 128), juce::String::fromUTF8 (expected.defaultText));
    }
}

TEST (ProcessorShell, FixedAnswersAndInitialFields)
{
    QuorinProcessor p;
    EXPECT_EQ (p.getName(), "QUORIN");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getUiScale(), 1);
    // syncDivisionIndex is atomic and is read with load(); it starts at -1 on a newly built
    // processor.
    EXPECT_EQ (p.syncDivisionIndex.load(), -1);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorShell, TailLengthFollowsRepeatsAndSync)
{
    struct Case { float repeats; bool sync; double seconds; };
    // Each case sets both repeats and sync, so no case depends on the one before it. From the
    // numbers, 1 repeat gives 7.2 s free and 12.0 s synced, and 10 repeats give 28.8 s free and
    // 48.0 s synced, so in both modes ten repeats give four times the one-repeat tail.
    const Case cases[] = { { 1, false, 7.2 }, { 10, true, 48.0 }, { 1, true, 12.0 }, { 10, false, 28.8 } };

    QuorinProcessor p;
    for (const auto& c : cases)
    {
        setParam (p, "repeats", c.repeats);
        setParam (p, "sync", c.sync ? 1.0f : 0.0f);
        EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), c.seconds) << c.repeats << " repeats, sync " << c.sync;
    }
}

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool inPresent, outPresent, accepted; };
    const Case cases[] = {
        { Set::mono(),             Set::mono(),             true,  true,  true  },
        { Set::stereo(),           Set::stereo(),           true,  true,  true  },
        { Set::mono(),             Set::stereo(),           true,  true,  false },
        { Set::stereo(),           Set::mono(),             true,  true,  false },
        { Set::create5point1(),    Set::create5point1(),    true,  true,  false },
        { Set::quadraphonic(),     Set::quadraphonic(),     true,  true,  false },
        { Set::disabled(),         Set::disabled(),         true,  true,  false },
        { Set::stereo(),           Set::disabled(),         true,  true,  false },
        { Set::stereo(),           Set::stereo(),           false, true,  false },
        { Set::stereo(),           Set::stereo(),           true,  false, false },
    };

    QuorinProcessor p;
    for (const auto& c : cases)
    {
        // A default BusesLayout has no buses, so a case with inPresent or outPresent false leaves
        // that side empty. That layout must be refused, just like mismatched, disabled or
        // multichannel sets.
        juce::AudioProcessor::BusesLayout layout;
        if (c.inPresent)  layout.inputBuses.add (c.in);
        if (c.outPresent) layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << " in " << c.inPresent << " out " << c.outPresent;
    }
}
