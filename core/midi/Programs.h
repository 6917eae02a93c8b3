#pragma once

namespace quorin::midi
{
// A program change picks a preset: the factory presets in their menu order
// first, then the user's presets in theirs. Programs count from 0 as they
// travel (a controller showing "1" sends 0).
struct PresetChoice
{
    enum class Source { none, factory, user };
    Source source = Source::none;
    int index = -1;   // within its source
};

constexpr PresetChoice presetForProgram (int program, int factoryCount, int userCount) noexcept
{
    if (program >= 0 && program < factoryCount)
        return { PresetChoice::Source::factory, program };
    if (program >= factoryCount && program - factoryCount < userCount)
        return { PresetChoice::Source::user, program - factoryCount };
    return {};
}
} // namespace quorin::midi
