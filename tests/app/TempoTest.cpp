// The app's tempo for SYNC: the dialog's BPM field and its refusals, tap
// tempo, the JACK choice, and the play head the processor follows.

#include "AppTempo.h"
#include "TempoDialog.h"

#include "ProcessorFixture.h"
#include "rules/Controls.h"
#include "rules/Window.h"

#include <gtest/gtest.h>

namespace quorin
{
namespace
{
struct TempoRig
{
    JackLink jack;   // never opened: no JACK server, as on a machine using ALSA
    AppTempo tempo { jack };
    int changes = 0;
    TempoDialog dialog { tempo, false, [this] { ++changes; } };
};
} // namespace

TEST (TempoDialog, BpmFieldTakesOneTo999AndRefusesTheRestChangingNothing)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        { "90", true }, { "1", true }, { "999", true }, { "92.5", true }, { " 140 ", true },
        { "0", false }, { "0.99", false }, { "999.01", false }, { "1000", false },
        { "abc", false }, { "", false }, { "1e3", false }, { "-90", false }, { "9..0", false },
    };

    TempoRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const double before = rig.tempo.getFixedBpm();
        const int changesBefore = rig.changes;

        EXPECT_EQ (rig.dialog.applyBpmText (c.text), c.accepted);

        if (c.accepted)
        {
            EXPECT_DOUBLE_EQ (rig.tempo.getFixedBpm(), juce::String (c.text).trim().getDoubleValue());
            EXPECT_EQ (rig.changes, changesBefore + 1);
        }
        else
        {
            EXPECT_DOUBLE_EQ (rig.tempo.getFixedBpm(), before);
            EXPECT_EQ (rig.changes, changesBefore);
            EXPECT_TRUE (rig.dialog.getMessage().contains ("1 to 999 BPM")) << rig.dialog.getMessage();
            EXPECT_EQ (rig.dialog.getBpmText().getDoubleValue(), before);
        }
    }
}

TEST (TempoDialog, TapsSetTheMeanOfTheLastIntervalsAndAPauseStartsAfresh)
{
    TempoRig rig;
    rig.dialog.tapAt (10000.0);
    EXPECT_DOUBLE_EQ (rig.tempo.getFixedBpm(), TempoLimits::kDefaultBpm);   // one tap says nothing yet

    for (double t : { 10500.0, 11000.0, 11500.0 })
        rig.dialog.tapAt (t);
    EXPECT_NEAR (rig.tempo.getFixedBpm(), 120.0, 0.01);

    // Three seconds later: a new tempo from the new taps alone.
    for (double t : { 14500.0, 15166.67, 15833.33 })
        rig.dialog.tapAt (t);
    EXPECT_NEAR (rig.tempo.getFixedBpm(), 90.0, 0.01);
}

TEST (AppTempo, FollowingJackWithoutAServerUsesTheBpmAndTheChoiceIsRemembered)
{
    TempoRig rig;
    rig.dialog.applyBpmText ("96");
    rig.dialog.setFollowJack (true);

    const auto reading = rig.tempo.current();
    EXPECT_DOUBLE_EQ (reading.bpm, 96.0);
    EXPECT_FALSE (reading.fromJack);

    juce::PropertySet settings;
    rig.tempo.storeIn (settings);
    EXPECT_EQ (settings.getValue (AppTempo::kSourceKey), "jack");

    JackLink otherJack;
    AppTempo restored (otherJack);
    EXPECT_EQ (restored.loadFrom (settings), juce::String());
    EXPECT_EQ (restored.getSource(), TempoSourceKind::jackTransport);
    EXPECT_DOUBLE_EQ (restored.getFixedBpm(), 96.0);
}

TEST (AppTempo, SettingsThatAreNoTempoAreSaidAndLeaveTheDefaults)
{
    juce::PropertySet settings;
    settings.setValue (AppTempo::kSourceKey, "smpte");
    settings.setValue (AppTempo::kBpmKey, "1e9");

    JackLink jack;
    AppTempo tempo (jack);
    const auto problem = tempo.loadFrom (settings);
    EXPECT_TRUE (problem.contains ("smpte") && problem.contains ("1e9")) << problem;
    EXPECT_EQ (tempo.getSource(), TempoSourceKind::fixed);
    EXPECT_DOUBLE_EQ (tempo.getFixedBpm(), TempoLimits::kDefaultBpm);
}

// The processor follows the app's play head as it follows a host's tempo. The
// divisions depend on the tempo only where a division leaves the admissible
// window lengths, so the cases sit there.
TEST (AppTempo, SyncPicksTheDivisionOfTheTempoSet)
{
    struct Case
    {
        double bpm;
        float clock;
    };
    for (const auto& c : { Case { 190.0, 1.0f }, Case { 25.0, 0.0f }, Case { 120.0, 1.0f } })
    {
        SCOPED_TRACE (c.bpm);
        JackLink jack;
        AppTempo tempo (jack);
        tempo.setFixedBpm (c.bpm);

        auto processor = makePrepared();
        processor->setPlayHead (&tempo);
        setParam (*processor, quorin::parameterId (quorin::kSyncIndex), 1.0f);
        setParam (*processor, quorin::parameterId (quorin::kClockIndex), c.clock);
        runBlocks (*processor, std::vector<float> (512, 0.0f), 2, 512);

        const auto expected = quorin::chooseWindow (c.clock, true, c.bpm).division;
        EXPECT_EQ (processor->syncDivisionIndex.load(), expected);
        if (c.bpm != quorin::kFallbackBpm)   // else the case could not tell the tempo from the fallback
            EXPECT_NE (expected, quorin::chooseWindow (c.clock, true, quorin::kFallbackBpm).division);
        processor->setPlayHead (nullptr);
    }
}

TEST (AppTempo, MidiClockLeadsWhileItComesAndTheFixedBpmStandsInWhenItStops)
{
    juce::PropertySet settings;
    settings.setValue (AppTempo::kSourceKey, "midi");
    settings.setValue (AppTempo::kBpmKey, "100");

    JackLink jack;
    AppTempo tempo (jack);
    EXPECT_TRUE (tempo.loadFrom (settings).isEmpty());
    ASSERT_EQ (tempo.getSource(), TempoSourceKind::midiClock);

    struct Case { std::optional<double> clock; double bpm; const char* from; };
    for (const auto& c : { Case { std::nullopt, 100.0, "fixed, no MIDI clock" }, Case { 140.0, 140.0, "MIDI clock" },
                           Case { std::nullopt, 100.0, "fixed, no MIDI clock" } })
    {
        tempo.setMidiClockBpm (c.clock);
        EXPECT_DOUBLE_EQ (tempo.current().bpm, c.bpm);
        EXPECT_STREQ (tempo.current().from, c.from);
    }

    // A fixed source ignores the clock; the source is stored by name.
    tempo.setMidiClockBpm (140.0);
    tempo.setSource (TempoSourceKind::fixed);
    EXPECT_DOUBLE_EQ (tempo.current().bpm, 100.0);
    tempo.setSource (TempoSourceKind::midiClock);
    juce::PropertySet stored;
    tempo.storeIn (stored);
    EXPECT_EQ (stored.getValue (AppTempo::kSourceKey), "midi");
}
} // namespace quorin
