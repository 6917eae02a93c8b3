#pragma once

// The factory presets: each a state file in this folder, with the name and
// description every face lists it under. The app and the VST3 compile the
// files in; the LV2 bundle's preset Turtle is generated from them.
namespace quorin
{
struct FactoryPreset
{
    const char* file;   // in resources/presets
    const char* name;
    const char* description;
};

inline constexpr FactoryPreset kFactoryPresets[] {
    { "guitar_swell.preset", "Reversed Guitar Swell", "Chords swell back in reversed about a second and a half later, then fade over three soft repeats." },
    { "ghost_vocal.preset", "Half-Speed Ghost Vocal", "An octave down and reversed: a slow, dark shadow behind a voice." },
    { "reverse_drums.preset", "Synced 1/8 Reverse Drums", "Eighth-note reversed hits locked to the tempo, two repeats, for loops and beats." },
    { "dark_wash.preset", "Dark Ten-Repeat Wash", "The longest, darkest window with all ten repeats: a murky backwards ambience." },
    { "octave_shimmer.preset", "Octave-Up Shimmer", "Short windows played an octave up, four repeats glittering above the dry sound." },
    { "fifth_sparkle.preset", "Fifth-Up Sparkle", "A fifth above and reversed, three bright repeats for arpeggios and leads." },
    { "tape_slap.preset", "Rewind Slap", "The shortest window, one repeat: a quick tape-rewind flick after each note." },
    { "full_reverse.preset", "Fully Reversed", "Only the wet signal: everything comes back backwards, once, at pitch." },
    { "dotted_bloom.preset", "Dotted-Quarter Bloom", "Dotted quarters in time with the tempo and five repeats, for pads and swells." },
    { "fourth_drone.preset", "Fourth-Below Drone", "A fourth lower with eight repeats on a long window: a low reversed drone." },
    { "lofi_chop.preset", "Lo-Fi Crunch", "The slowest recording clock, a fifth down and pushed: grainy, crunchy reverse." },
    { "sixteenth_stutter.preset", "Sixteenth Stutter", "Sixteenth-note reversed stutters in time, four repeats, for rhythmic glitches." },
    { "backwards_air.preset", "Backwards Air", "A little reversed ambience mixed low under the dry signal, two repeats." },
};
} // namespace quorin
