#include "rules/ValueTexts.h"

#include "engine/Slots.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quorin
{
namespace
{
constexpr std::string_view kMiddleDot = "\xC2\xB7";         // between CLOCK's two readings
constexpr std::string_view kMinusSign = "\xE2\x88\x92";     // U+2212, in "−inf dB"
constexpr double kWholeKiloHertzFrom = 9950.0;              // the CLOCK readout drops its decimal from here
constexpr int kDecibelDecimals = 1;
constexpr int kBisectionSteps = 60;

// Fixed-point text, halves rounded away from zero; "-" only when a non-zero
// figure is shown, so a value just below zero reads "+0.0" rather than "-0.0".
std::string fixed (double value, int decimals, bool plusSign = false)
{
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    const long long units = std::llround (std::abs (value) * (double) scale);
    std::string text = std::to_string (units / scale);
    if (decimals > 0)
    {
        const auto fraction = std::to_string (units % scale);
        text += "." + std::string ((std::size_t) decimals - fraction.size(), '0') + fraction;
    }

    if (value < 0.0 && units != 0)
        return "-" + text;
    return plusSign ? "+" + text : text;
}

std::string signedInteger (long n)
{
    return n > 0 ? "+" + std::to_string (n) : std::to_string (n);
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
        if (text.substr (i, kMinusSign.size()) == kMinusSign)
        {
            result += '-';
            i += kMinusSign.size() - 1;
            continue;
        }
        const char c = text[i];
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

    const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
    double number = 0.0;
    const auto [end, error] = std::from_chars (begin, digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || ! std::isfinite (number))
        return std::nullopt;
    return Reading { number, std::string (trim (text.substr (i))) };
}

// A number whose unit is one of the given ones ("" for none).
std::optional<double> numberIn (std::string_view text, std::initializer_list<std::string_view> units)
{
    const auto reading = readNumber (text);
    if (! reading || std::find (units.begin(), units.end(), reading->unit) == units.end())
        return std::nullopt;
    return reading->number;
}

std::vector<std::string> splitAtDot (const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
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

int divisionNamed (std::string_view text)
{
    for (int i = 0; i < kNumDivisions; ++i)
        if (text == kDivLabels[(std::size_t) i])
            return i;
    return -1;
}

// A length typed as time or as the recording clock's rate.
std::optional<double> secondsFrom (std::string_view text)
{
    const auto reading = readNumber (text);
    if (! reading || ! (reading->number > 0.0))
        return std::nullopt;

    const auto& unit = reading->unit;
    const double slots = Slots::kWindowSlots;
    if (unit.empty() || unit == "s" || unit == "sec")
        return reading->number;
    if (unit == "ms")
        return reading->number / 1000.0;
    if (unit == "k" || unit == "khz")
        return slots / (reading->number * 1000.0);
    if (unit == "hz")
        return slots / reading->number;
    return std::nullopt;
}

// The free CLOCK value whose window is this long (the window shortens as CLOCK rises).
float clockForSeconds (double seconds)
{
    if (seconds >= bufferSeconds (0.0))
        return 0.0f;
    if (seconds <= bufferSeconds (1.0))
        return 1.0f;

    double low = 0.0, high = 1.0;
    for (int i = 0; i < kBisectionSteps; ++i)
    {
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
    for (int k = 1; k < divisions.count; ++k)
        if (std::abs (std::log (divisionSeconds (divisions.index[(std::size_t) k], bpm) / seconds))
            < std::abs (std::log (divisionSeconds (divisions.index[(std::size_t) nearest], bpm) / seconds)))
            nearest = k;

    return divisions.count == 1 ? 0.0f : (float) nearest / (float) (divisions.count - 1);
}

std::optional<float> clockFromText (const std::string& text, const TextContext& context)
{
    const auto parts = splitAtDot (text);

    std::optional<double> seconds;
    for (const auto& part : parts)
        if (const int division = divisionNamed (part); division >= 0)
        {
            seconds = divisionSeconds (division, context.bpm);
            break;
        }
    if (! seconds)
        seconds = secondsFrom (parts.back());
    if (! seconds)
        return std::nullopt;

    return context.syncOn ? clockForDivisionLength (*seconds, context.bpm) : clockForSeconds (*seconds);
}

//==============================================================================
// The others.

std::optional<float> volumeFromText (const std::string& text)
{
    if (text == "-inf" || text == "-inf db" || text == "inf" || text == "off")
        return 0.0f;
    if (const auto decibels = numberIn (text, { "", "db" }))
        return (float) ((*decibels - kMinDecibels) / (kMaxDecibels - kMinDecibels));
    return std::nullopt;
}

std::optional<float> switchFromText (const std::string& text)
{
    for (const auto on : { "on", "1", "yes", "true" })
        if (text == on)
            return 1.0f;
    for (const auto off : { "off", "0", "no", "false" })
        if (text == off)
            return 0.0f;
    return std::nullopt;
}

std::string mixText (float mix)
{
    const double percent = 100.0 * (double) mix;
    const bool whole = std::llround (percent * 10.0) % 10 == 0;
    return fixed (percent, whole ? 0 : 1) + " %";
}

std::string clockText (float clock, const TextContext& context)
{
    const auto window = chooseWindow (clock, context.syncOn, context.bpm);
    const std::string reading = window.division >= 0 ? kDivLabels[(std::size_t) window.division] : clockRateText (clock);
    return reading + " " + std::string (kMiddleDot) + " " + secondsText (window.seconds);
}

std::string volumeText (float volume)
{
    if (volume < kMuteBelowVolume)
        return std::string (kMinusSign) + "inf dB";
    return fixed (volumeToDecibels (volume), kDecibelDecimals, true) + " dB";
}
} // namespace

std::string clockRateText (float clock)
{
    const double rate = freeClockRate (clock);
    if (rate >= kWholeKiloHertzFrom)
        return std::to_string (std::lround (rate / 1000.0)) + "K";
    return fixed (rate / 1000.0, 1) + "K";
}

std::string secondsText (double seconds, int decimals)
{
    return fixed (seconds, decimals) + " s";
}

std::string valueToText (std::string_view id, float value, const TextContext& context)
{
    switch (parameterIndex (id))
    {
        case kMixIndex:     return mixText (value);
        case kClockIndex:   return clockText (value, context);
        case kSpeedIndex:   return signedInteger (std::lround (value)) + " st";
        case kVolumeIndex:  return volumeText (value);
        case kRepeatsIndex: return std::to_string (std::lround (value));
        case kSyncIndex:
        case kBypassIndex:  return switchIsOn (value) ? "on" : "off";
        default:            return {};
    }
}

std::optional<float> textToValue (std::string_view id, std::string_view typed, const TextContext& context)
{
    const int index = parameterIndex (id);
    const auto text = normalise (typed);
    std::optional<float> value;

    switch (index)
    {
        case kMixIndex:
            if (const auto percent = numberIn (text, { "", "%" }))
                value = (float) (*percent / 100.0);
            break;
        case kClockIndex:   value = clockFromText (text, context); break;
        case kSpeedIndex:
            if (const auto semitones = numberIn (text, { "", "st", "semitone", "semitones" }))
                value = (float) std::round (*semitones);
            break;
        case kVolumeIndex:  value = volumeFromText (text); break;
        case kRepeatsIndex:
            if (const auto count = numberIn (text, { "", "x", "repeat", "repeats" }))
                value = (float) std::round (*count);
            break;
        case kSyncIndex:
        case kBypassIndex:  value = switchFromText (text); break;
        default:            return std::nullopt;
    }

    if (! value)
        return std::nullopt;

    // On the parameter's step, as the parameter would store it: a typed value
    // then reads back as the text it was typed as.
    const auto& spec = kParameters[(std::size_t) index];
    const float stepped = spec.minimum + spec.step * std::round ((*value - spec.minimum) / spec.step);
    return std::clamp (stepped, spec.minimum, spec.maximum);
}
} // namespace quorin
