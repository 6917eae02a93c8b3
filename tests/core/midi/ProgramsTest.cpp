/*
 * Checks presetForProgram's mapping of a program number: below the factory count it picks that
 * factory preset, the next user-count numbers pick user presets from 0, and anything else,
 * negatives included, picks none with index -1.
 */
#include "midi/Programs.h"

#include <gtest/gtest.h>

using namespace quorin::midi;

TEST (MidiPrograms, FactoryPresetsFirstThenTheUsersThenNothing)
{
    struct Case { int program, factory, user; PresetChoice::Source source; int index; };
    // Program 14 with 13 factory and 2 user presets gives 14 - 13 = 1, so user preset 1.
    const Case cases[] {
        { 0, 13, 2, PresetChoice::Source::factory, 0 },
        { 2, 13, 2, PresetChoice::Source::factory, 2 },
        { 12, 13, 2, PresetChoice::Source::factory, 12 },
        { 13, 13, 2, PresetChoice::Source::user, 0 },
        { 14, 13, 2, PresetChoice::Source::user, 1 },
        { 15, 13, 2, PresetChoice::Source::none, -1 },
        { 127, 13, 0, PresetChoice::Source::none, -1 },
        { 13, 13, 0, PresetChoice::Source::none, -1 },
        { -1, 13, 2, PresetChoice::Source::none, -1 },
        { 0, 0, 1, PresetChoice::Source::user, 0 },
    };
    for (const auto& c : cases)
    {
        const auto choice = presetForProgram (c.program, c.factory, c.user);
        EXPECT_EQ (choice.source, c.source) << c.program;
        EXPECT_EQ (choice.index, c.index) << c.program;
    }
}
