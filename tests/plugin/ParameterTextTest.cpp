#include <gtest/gtest.h>

#include "ProcessorFixture.h"
#include "FixedPlayHead.h"
#include "rules/ValueTexts.h"

using namespace quorin;

namespace
{
juce::RangedAudioParameter& parameter (QuorinProcessor& p, const char* id)
{
    return *p.parameterState.getParameter (id);
}

juce::String hostText (QuorinProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    return param.getText (param.convertTo0to1 (value), 128);
}

float typed (QuorinProcessor& p, const char* id, const juce::String& text)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getValueForText (text));
}
} // namespace

// What a host shows and reads back goes through the value texts for every kind
// of parameter (float, int and switch); stored values stay as they were.
TEST (ParameterText, HostsSeeAndTypeValuesWithUnits)
{
    QuorinProcessor p;
    struct Case { const char* id; float value; const char* text; const char* typedText; float typedValue; };
    const Case cases[] {
        { "mix", 0.5f, "50 %", "30 %", 0.3f },
        { "clock", 0.5f, "5.6K \xC2\xB7 1.3371 s", "1.2 s", 0.533f },
        { "speed", 3.0f, "+3 st", "+5 st", 5.0f },
        { "volume", 0.0f, "\xE2\x88\x92inf dB", "-6 dB", 0.739f },
        { "repeats", 4.0f, "4", "7", 7.0f },
        { "sync", 1.0f, "on", "off", 0.0f },
        { "bypass", 0.0f, "off", "on", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (hostText (p, c.id, c.value), juce::String::fromUTF8 (c.text));
        EXPECT_NEAR (typed (p, c.id, c.typedText), c.typedValue, 1.0e-6f);
    }

    // Text that reads as no value leaves the parameter where it is.
    setParam (p, "mix", 0.25f);
    EXPECT_FLOAT_EQ (typed (p, "mix", "loud"), 0.25f);
    // A host that shortens texts gets the start of the text.
    EXPECT_EQ (parameter (p, "volume").getText (1.0f, 4), "+6.0");
}

// With SYNC on, CLOCK's text is the division at the tempo the host last played.
TEST (ParameterText, ClockReadsTheDivisionAtTheHostTempo)
{
    auto p = makePrepared();
    EXPECT_EQ (hostText (*p, "clock", 0.5f), juce::String::fromUTF8 ("5.6K \xC2\xB7 1.3371 s"));

    setParam (*p, "sync", 1.0f);
    EXPECT_EQ (hostText (*p, "clock", 0.5f), juce::String::fromUTF8 ("1/8 \xC2\xB7 0.2500 s"));   // no tempo heard yet: 120 BPM

    FixedPlayHead transport;
    transport.bpm = 60.0;
    p->setPlayHead (&transport);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    p->setPlayHead (nullptr);

    EXPECT_EQ (hostText (*p, "clock", 0.5f), juce::String::fromUTF8 ("1/8 \xC2\xB7 0.5000 s"));
    EXPECT_NEAR (typed (*p, "clock", "1/4"), 0.25f, 1.0e-6f);
}
