/*
 * Shows parameter values as text and reads typed text back. valueToText picks a formatter by
 * parameter ID. readTypedValue normalises the typed text and reads a number and its unit; it
 * returns the value with a flag for whether it lies in range and a range text, in the unit typed,
 * for a refusal to quote. textToValue then puts that value on the parameter's step. CLOCK depends
 * on the TextContext: with SYNC on, a length or division name is matched to the nearest division
 * usable at the tempo; with it off, the code solves for the free clock value whose window has that
 * length.
 */
#include "rules/ValueTexts.h"

#include "engine/Slots.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quorin
{
namespace
{
constexpr std::string_view kMiddleDot = "\xC2\xB7";         // between CLOCK's two readings
constexpr std::string_view kMinusSign = "\xE2\x88\x92";     // U+2212, in "−inf dB"
// At 9950 Hz one decimal would already round to 10.0K, so from there on the rate shows as whole
// kilohertz.
constexpr double kWholeKiloHertzFrom = 9950.0;              // the CLOCK readout drops its decimal from here
constexpr int kDecibelDecimals = 1;
// Sixty halvings of the 0 to 1 interval leave a width of 2^-60, far below a float's resolution.
constexpr int kBisectionSteps = 60;

// Fixed-point text, halves rounded away from zero; "-" only when a non-zero
// figure is shown, so a value just below zero reads "+0.0" rather than "-0.0".
std::string fixed (double value, int decimals, bool plusSign = false)
{
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    // Works on the magnitude in whole units of the last decimal: 12.05 with two decimals is 1205
    // units, printed as 12, a point, and the fraction padded to '05'.
    const long long units = std::llround (std::abs (value) * (double) scale);
    std::string text = std::to_string (units / scale);
    if (decimals > 0)
    {
        const auto fraction = std::to_string (units % scale);
        text += "." + std::string ((std::size_t) decimals - fraction.size(), '0') + fraction;
    }

    // For example, -0.04 with one decimal rounds to 0 units and prints '0.0', or '+0.0' when
    // plusSign is asked for.
    if (value < 0.0 && units != 0)
        return "-" + text;
    return plusSign ? "+" + text : text;
}

//==============================================================================
// Reading typed text.

std::string_view trim (std::string_view text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

// Lower case, with the typographic minus read as "-".
std::string normalise (std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The typographic minus takes several bytes; it becomes one '-', and the loop skips its
        // remaining bytes.
        if (text.substr (i, kMinusSign.size()) == kMinusSign)
        {
            result += '-';
            i += kMinusSign.size() - 1;
            continue;
        }
        const char c = text[i];
        // Only ASCII letters are lowered; other bytes pass through unchanged.
        result += (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
    }
    return std::string (trim (result));
}

// A number at the start of the text ("-6", "1.2", "0,5") and the unit after it.
struct Reading
{
    double number;
    std::string unit;
};

std::optional<Reading> readNumber (std::string_view text)
{
    std::string digits;
    std::size_t i = 0;
    // Reads at most one sign, then digits with at most one decimal point or comma; the first other
    // character ends the number and starts the unit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        digits += text[i++];

    bool anyDigit = false, pointSeen = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            anyDigit = true;
        else if ((c == '.' || c == ',') && ! pointSeen)
            pointSeen = true;
        else
            break;
        digits += c == ',' ? '.' : c;
    }
    if (! anyDigit)
        return std::nullopt;

    // from_chars takes no leading '+', so it is skipped; a comma was already written as '.', so
    // '0,5' reads as 0.5.
    const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
    double number = 0.0;
    const auto [end, error] = std::from_chars (begin, digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || ! std::isfinite (number))
        return std::nullopt;
    // The unit is whatever follows, trimmed: '-6 db' gives -6 and 'db'.
    return Reading { number, std::string (trim (text.substr (i))) };
}

// A number whose unit is one of the given ones ("" for none).
std::optional<double> numberIn (std::string_view text, std::initializer_list<std::string_view> units)
{
    const auto reading = readNumber (text);
    // The unit must equal one listed exactly; '' allows a bare number.
    if (! reading || std::find (units.begin(), units.end(), reading->unit) == units.end())
        return std::nullopt;
    return reading->number;
}

std::vector<std::string> splitAtDot (const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Text without the dot gives one part, the whole trimmed text; text from clockText gives the
    // reading and the seconds.
    for (auto dot = text.find (kMiddleDot); dot != std::string::npos; dot = text.find (kMiddleDot, start))
    {
        parts.emplace_back (trim (std::string_view (text).substr (start, dot - start)));
        start = dot + kMiddleDot.size();
    }
    parts.emplace_back (trim (std::string_view (text).substr (start)));
    return parts;
}

//==============================================================================
// CLOCK.

// How far a typed bound may lie beyond the range and still count as inside:
// the range's ends, typed as the texts show them (four decimals of a second,
// two of a kHz), are never refused.
constexpr double kBoundTolerance = 5.0e-4;

bool inside (double value, double low, double high, double tolerance = 0.0)
{
    // The tolerance is relative to each bound: with a longest length of 2.3565 s and 5.0e-4,
    // lengths up to about 2.3577 s still count as inside.
    return value >= low - tolerance * std::abs (low) && value <= high + tolerance * std::abs (high);
}

TypedValue typed (double value, bool inRange, std::string range)
{
    // Narrows the value to float and keeps the range text beside it.
    return { (float) value, inRange, std::move (range) };
}

// A number alone, or a percentage, of a control whose stored value is 0 to 1.
std::optional<TypedValue> storedFraction (const std::string& text)
{
    // A bare number is taken as the stored fraction, and a percentage is divided by 100: '0.25'
    // and '25 %' both give 0.25.
    if (const auto number = numberIn (text, { "" }))
        return typed (*number, inside (*number, 0.0, 1.0), "0 to 1");
    if (const auto percent = numberIn (text, { "%" }))
        return typed (*percent / 100.0, inside (*percent, 0.0, 100.0), "0 % to 100 %");
    return std::nullopt;
}

//==============================================================================
// CLOCK.

int divisionNamed (std::string_view text)
{
    for (int i = 0; i < kNumDivisions; ++i)
        if (text == kDivLabels[(std::size_t) i])
            return i;
    return -1;
}

// The units a window length can be typed in, so a refusal names the range in the same one.
enum class LengthUnit
{
    seconds,
    milliseconds,
    kiloHertz,
    hertz
};

struct Length
{
    double seconds;
    LengthUnit unit;
};

// A length typed as time or as the recording clock's rate.
std::optional<Length> lengthFrom (std::string_view text)
{
    const auto reading = readNumber (text);
    // The one test refuses zero, negative and NaN lengths.
    if (! reading || ! (reading->number > 0.0))
        return std::nullopt;

    const auto& unit = reading->unit;
    const double slots = Slots::kWindowSlots;
    if (unit.empty() || unit == "s" || unit == "sec")
        return Length { reading->number, LengthUnit::seconds };
    if (unit == "ms")
        return Length { reading->number / 1000.0, LengthUnit::milliseconds };
    if (unit == "k" || unit == "khz")
        return Length { slots / (reading->number * 1000.0), LengthUnit::kiloHertz };
    if (unit == "hz")
        return Length { slots / reading->number, LengthUnit::hertz };
    return std::nullopt;
}

// "0.4160 s to 2.3565 s", or the same span as the recording clock's rates.
std::string lengthRange (double shortest, double longest, LengthUnit unit)
{
    const double slots = Slots::kWindowSlots;
    switch (unit)
    {
        case LengthUnit::milliseconds: return fixed (shortest * 1000.0, 1) + " ms to " + fixed (longest * 1000.0, 1) + " ms";
        // As rates, the longest length is the lowest rate, so it comes first and the range still
        // reads from low to high.
        case LengthUnit::kiloHertz:    return fixed (slots / longest / 1000.0, 2) + "K to " + fixed (slots / shortest / 1000.0, 2) + "K";
        case LengthUnit::hertz:        return fixed (slots / longest, 0) + " Hz to " + fixed (slots / shortest, 0) + " Hz";
        case LengthUnit::seconds:      break;
    }
    return secondsText (shortest) + " to " + secondsText (longest);
}

std::string bpmText (double bpm)
{
    // Whole tempos show no decimals and others show two: 120 gives '120 BPM', 120.5 gives '120.50
    // BPM'.
    return fixed (bpm, std::llround (bpm * 100.0) % 100 == 0 ? 0 : 2) + " BPM";
}

// The free CLOCK value whose window is this long (the window shortens as CLOCK rises).
float clockForSeconds (double seconds)
{
    // Lengths beyond either end pin CLOCK to that end; between them, the bisection relies on the
    // window shortening steadily as CLOCK rises.
    if (seconds >= bufferSeconds (0.0))
        return 0.0f;
    if (seconds <= bufferSeconds (1.0))
        return 1.0f;

    double low = 0.0, high = 1.0;
    for (int i = 0; i < kBisectionSteps; ++i)
    {
        // A window still longer than wanted means CLOCK must rise, so low moves up; otherwise high
        // comes down.
        const double middle = 0.5 * (low + high);
        (bufferSeconds (middle) > seconds ? low : high) = middle;
    }
    return (float) (0.5 * (low + high));
}

// The synced CLOCK value that picks the usable division nearest in length.
std::optional<float> clockForDivisionLength (double seconds, double bpm)
{
    const auto divisions = admissibleDivisions (bpm);
    if (divisions.count == 0)
        return std::nullopt;

    int nearest = 0;
    // Nearness is by ratio, compared as the size of the log: 0.5 s is as far from 0.25 s as from 1
    // s, and a tie keeps the earlier division.
    for (int k = 1; k < divisions.count; ++k)
        if (std::abs (std::log (divisionSeconds (divisions.index[(std::size_t) k], bpm) / seconds))
            < std::abs (std::log (divisionSeconds (divisions.index[(std::size_t) nearest], bpm) / seconds)))
            nearest = k;

    // The usable divisions share the 0 to 1 travel evenly: with five, the third sits at 2 / 4 =
    // 0.5, and a single one sits at 0.
    return divisions.count == 1 ? 0.0f : (float) nearest / (float) (divisions.count - 1);
}

// A division by name: with SYNC on, one of those usable at the tempo; with it
// off, its length at the tempo, which must lie in the free range.
std::optional<TypedValue> clockFromDivision (int division, const TextContext& context)
{
    const double seconds = divisionSeconds (division, context.bpm);
    const std::string label = kDivLabels[(std::size_t) division];
    // With SYNC off, a division stands for its length at the tempo, which is checked against the
    // free window range, and the range text says how long the division is.
    if (! context.syncOn)
    {
        const double shortest = bufferSeconds (1.0), longest = bufferSeconds (0.0);
        return typed (clockForSeconds (seconds), inside (seconds, shortest, longest, kBoundTolerance),
                      lengthRange (shortest, longest, LengthUnit::seconds) + " (" + label + " is " + secondsText (seconds)
                          + " at " + bpmText (context.bpm) + ")");
    }

    const auto divisions = admissibleDivisions (context.bpm);
    const auto clock = clockForDivisionLength (seconds, context.bpm);
    if (! clock)
        return std::nullopt;
    // A division not usable at this tempo still gives the nearest usable one, with inRange false.
    const auto usable = std::find (divisions.index.begin(), divisions.index.begin() + divisions.count, division)
                        != divisions.index.begin() + divisions.count;
    const std::string range = std::string (kDivLabels[(std::size_t) divisions.index[0]]) + " to "
                                                          + kDivLabels[(std::size_t) divisions.index[(std::size_t) divisions.count - 1]]
                                                          + " at " + bpmText (context.bpm);
    return typed (*clock, usable, range);
}

std::optional<TypedValue> clockFromText (const std::string& text, const TextContext& context, BareNumber bare)
{
    // In storedValue mode, a bare number or a percentage is read as the stored fraction before
    // anything else is tried.
    if (bare == BareNumber::storedValue)
        if (auto fraction = storedFraction (text))
            return fraction;

    const auto parts = splitAtDot (text);
    // Any part that names a division wins; otherwise the last part is read as a length, so the
    // seconds at the end of a free readout are what count.
    for (const auto& part : parts)
        if (const int division = divisionNamed (part); division >= 0)
            return clockFromDivision (division, context);

    const auto length = lengthFrom (parts.back());
    if (! length)
        return std::nullopt;

    if (context.syncOn)
    {
        // With SYNC on, a typed length picks the nearest usable division and is checked against
        // the synced bounds, with the range text in the unit typed.
        const auto clock = clockForDivisionLength (length->seconds, context.bpm);
        if (! clock)
            return std::nullopt;
        return typed (*clock,
                      inside (length->seconds, kMinSyncedSeconds, kMaxSyncedSeconds, kBoundTolerance),
                      lengthRange (kMinSyncedSeconds, kMaxSyncedSeconds, length->unit));
    }
    const double shortest = bufferSeconds (1.0), longest = bufferSeconds (0.0);
    return typed (clockForSeconds (length->seconds), inside (length->seconds, shortest, longest, kBoundTolerance),
                  lengthRange (shortest, longest, length->unit));
}

//==============================================================================
// The others.

std::optional<TypedValue> mixFromText (const std::string& text, BareNumber bare)
{
    if (bare == BareNumber::storedValue)
        if (auto fraction = storedFraction (text))
            return fraction;
    // Outside storedValue mode a bare number is a percentage: '50' gives 0.5.
    const auto percent = numberIn (text, { "", "%" });
    if (! percent)
        return std::nullopt;
    return typed (*percent / 100.0, inside (*percent, 0.0, 100.0), "0 % to 100 %");
}

std::optional<TypedValue> volumeFromText (const std::string& text, BareNumber bare)
{
    // Built once, as '-40 dB to +6 dB, or -inf'.
    static const std::string range = fixed (kMinDecibels, 0) + " dB to " + fixed (kMaxDecibels, 0, true) + " dB, or -inf";
    // The muted readout comes back through normalise as '-inf db', so the text volumeText shows is
    // accepted; all of these give 0.
    if (text == "-inf" || text == "-inf db" || text == "inf" || text == "off")
        return typed (0.0, true, range);
    if (bare == BareNumber::storedValue)
        if (auto fraction = storedFraction (text))
            return fraction;
    const auto decibels = numberIn (text, { "", "db" });
    if (! decibels)
        return std::nullopt;
    // Decibels map linearly back onto 0 to 1: 0 dB gives 40 / 46, about 0.87.
    return typed ((*decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels), inside (*decibels, kMinDecibels, kMaxDecibels), range);
}

// SPEED and REPEATS: a count in their own unit, bare or named.
std::optional<TypedValue> countFromText (const std::string& text, const ParameterSpec& spec,
                                         std::initializer_list<std::string_view> units, const char* unit)
{
    const auto count = numberIn (text, units);
    if (! count)
        return std::nullopt;
    // A range that goes below zero shows both ends signed: SPEED reads '-12 st to +12 st' and
    // REPEATS reads '1 to 10'.
    const bool signedRange = spec.minimum < 0.0f;
    return typed (*count, inside (*count, spec.minimum, spec.maximum),
                  fixed (spec.minimum, 0, signedRange) + unit + " to " + fixed (spec.maximum, 0, signedRange) + unit);
}

std::optional<TypedValue> switchFromText (const std::string& text)
{
    // Only these exact words are read; anything else, '2' included, is refused.
    for (const auto on : { "on", "1", "yes", "true" })
        if (text == on)
            return typed (1.0, true, "on or off");
    for (const auto off : { "off", "0", "no", "false" })
        if (text == off)
            return typed (0.0, true, "on or off");
    return std::nullopt;
}

std::string mixText (float mix)
{
    const double percent = 100.0 * (double) mix;
    // Shows one decimal unless the tenth is zero: 0.5 shows '50 %', 0.1234 shows '12.3 %'.
    const bool whole = std::llround (percent * 10.0) % 10 == 0;
    return fixed (percent, whole ? 0 : 1) + " %";
}

std::string clockText (float clock, const TextContext& context)
{
    const auto window = chooseWindow (clock, context.syncOn, context.bpm);
    // A window with a division shows its label, and one without shows the clock's rate; the
    // window's length follows the middle dot.
    const std::string reading = window.division >= 0 ? kDivLabels[(std::size_t) window.division] : clockRateText (clock);
    return reading + " " + std::string (kMiddleDot) + " " + secondsText (window.seconds);
}

std::string volumeText (float volume)
{
    if (volume < kMuteBelowVolume)
        return std::string (kMinusSign) + "inf dB";
    // VOLUME's default 0.87 is 0.02 dB and shows '+0.0 dB'.
    return fixed (volumeToDecibels (volume), kDecibelDecimals, true) + " dB";
}
} // namespace

std::string clockRateText (float clock)
{
    const double rate = freeClockRate (clock);
    // For example, 12345 Hz shows '12K' and 8123 Hz shows '8.1K'.
    if (rate >= kWholeKiloHertzFrom)
        return std::to_string (std::lround (rate / 1000.0)) + "K";
    return fixed (rate / 1000.0, 1) + "K";
}

std::string signedInteger (long n)
{
    // Zero shows no sign.
    return n > 0 ? "+" + std::to_string (n) : std::to_string (n);
}

std::string secondsText (double seconds, int decimals)
{
    return fixed (seconds, decimals) + " s";
}

std::string valueToText (std::string_view id, float value, const TextContext& context)
{
    // An unknown ID gives an empty string.
    switch (parameterIndex (id))
    {
        case kMixIndex:     return mixText (value);
        case kClockIndex:   return clockText (value, context);
        // SPEED rounds to whole semitones: 3 shows '+3 st'.
        case kSpeedIndex:   return signedInteger (std::lround (value)) + " st";
        case kVolumeIndex:  return volumeText (value);
        case kRepeatsIndex: return std::to_string (std::lround (value));
        case kSyncIndex:
        case kBypassIndex:  return switchIsOn (value) ? "on" : "off";
        default:            return {};
    }
}

std::optional<TypedValue> readTypedValue (std::string_view id, std::string_view typedText, const TextContext& context,
                                          BareNumber bare)
{
    const int index = parameterIndex (id);
    // An unknown ID gives nullopt; every reader below receives the normalised, trimmed text.
    const auto text = normalise (typedText);
    if (index < 0)
        return std::nullopt;
    const auto& spec = kParameters[(std::size_t) index];

    switch (index)
    {
        case kMixIndex:     return mixFromText (text, bare);
        case kClockIndex:   return clockFromText (text, context, bare);
        case kSpeedIndex:   return countFromText (text, spec, { "", "st", "semitone", "semitones" }, " st");
        case kVolumeIndex:  return volumeFromText (text, bare);
        case kRepeatsIndex: return countFromText (text, spec, { "", "x", "repeat", "repeats" }, "");
        case kSyncIndex:
        case kBypassIndex:  return switchFromText (text);
        default:            return std::nullopt;
    }
}

std::optional<float> textToValue (std::string_view id, std::string_view text, const TextContext& context)
{
    const auto value = readTypedValue (id, text, context);
    if (! value)
        return std::nullopt;

    // On the parameter's step, as the parameter would store it: a typed value
    // then reads back as the text it was typed as. Hosts limit a value
    // outside the range to it.
    const auto& spec = kParameters[(std::size_t) parameterIndex (id)];
    // Steps count from the minimum: REPEATS typed as '3.6' stores 4, and '0 db' for VOLUME,
    // 0.8696, stores 0.87.
    const float stepped = spec.minimum + spec.step * std::round ((value->value - spec.minimum) / spec.step);
    return std::clamp (stepped, spec.minimum, spec.maximum);
}
} // namespace quorin
