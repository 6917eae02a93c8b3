#pragma once

#include "rules/Window.h"

#include <optional>
#include <string>
#include <string_view>

// The texts a value reads as, with units, for hosts (generic controls,
// automation lanes, typed entry) and the panel's tooltip; and typed text back
// to a value. Values are in the parameters' own units: MIX, CLOCK and VOLUME
// 0 to 1, SPEED in semitones, REPEATS a count, SYNC and BYPASS 0 or 1.
// Texts are UTF-8 and never depend on the locale.
namespace quorin
{
// CLOCK reads as a note division while SYNC is on, at the host's tempo.
struct TextContext
{
    bool syncOn = false;
    double bpm = kFallbackBpm;
};

// "50 %", "5.6K · 1.3371 s" or "1/8 · 0.2500 s", "+3 st", "+0.0 dB" or
// "−inf dB", "3", "on"/"off". An unknown ID gives an empty text.
std::string valueToText (std::string_view id, float value, const TextContext& = {});

// "30 %", "1.2 s", "250 ms", "5.6K", "1/8", "-6 dB", "-inf", "+5 st", "4",
// "on"; a bare number is in the unit the text shows. The result is limited to
// the parameter's range and on its step; nothing when the text does not read
// as a value.
std::optional<float> textToValue (std::string_view id, std::string_view text, const TextContext& = {});

// How a number typed without a unit reads: in the unit the control's text
// shows, as hosts read it ("30" is 30 %, "1.2" seconds, "-6" dB); or as the
// value the control stores, for MIX, CLOCK and VOLUME 0 to 1 (or 0 % to
// 100 % of it), which is how command lines and scripts have always given them
// ("--mix 0.3", "--clock 50%").
enum class BareNumber
{
    displayUnit,
    storedValue
};

// A typed value as read, before it is put on the parameter's step and limited
// to its range, for callers that refuse a value outside the range instead of
// limiting it. `range` names the range in the unit the text was typed in
// ("0 % to 100 %", "0.4160 s to 2.3565 s", "-40 dB to +6 dB, or -inf").
struct TypedValue
{
    float value;
    bool inRange;
    std::string range;
};
std::optional<TypedValue> readTypedValue (std::string_view id, std::string_view text, const TextContext& = {},
                                          BareNumber = BareNumber::displayUnit);

// Pieces the panel's readouts show on their own.
std::string clockRateText (float clock);      // the recording clock, as the CLOCK readout: "5.6K", "18K"
std::string signedInteger (long);             // "+3", "0", "-12"
// A window length, "1.3371 s"; the host texts give four decimals, enough for
// every CLOCK step to read back as itself.
inline constexpr int kSecondsDecimals = 4;
std::string secondsText (double seconds, int decimals = kSecondsDecimals);
} // namespace quorin
