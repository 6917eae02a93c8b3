/*
 * Names controls and modes for map lines, keeps the fixed table of MIDI bindings, and turns a
 * position along a control's range into a parameter value. A control index below kParameterCount
 * is a parameter, and kTapControl, one past the last parameter, is Tap. Parsing and printing map
 * lines go through controlName, controlByName, modeName and modeByName, and modeSuits says which
 * modes a control accepts.
 */
#include "midi/Bindings.h"

#include "rules/Controls.h"

#include <cmath>

namespace quorin::midi
{
namespace
{
// Indexed by Mode's value, so this order must match the enum's: toggle, latch, absolute, relative.
constexpr std::array<const char*, 4> kModeNames { "toggle", "latch", "absolute", "relative" };

// Out of range, including Tap and -1, counts as no switch.
bool isSwitch (int control) noexcept
{
    return control >= 0 && control < kParameterCount
        && kParameters[(std::size_t) control].kind == ParameterKind::toggle;
}
} // namespace

const char* controlName (int control) noexcept
{
    if (control == kTapControl)
        return "tap";
    if (control >= 0 && control < kParameterCount)
        return kParameters[(std::size_t) control].id;
    return "";
}

int controlByName (std::string_view name) noexcept
{
    if (name == "tap")
        return kTapControl;
    return parameterIndex (name);
}

const char* modeName (Mode mode) noexcept
{
    return kModeNames[(std::size_t) mode];
}

std::optional<Mode> modeByName (std::string_view name) noexcept
{
    for (std::size_t i = 0; i < kModeNames.size(); ++i)
        if (name == kModeNames[i])
            return (Mode) i;
    return std::nullopt;
}

Mode defaultMode (int control) noexcept
{
    return isSwitch (control) || control == kTapControl ? Mode::toggle : Mode::absolute;
}

bool modeSuits (int control, Mode mode) noexcept
{
    if (control == kTapControl)
        return mode == Mode::toggle;
    if (isSwitch (control))
        return mode == Mode::toggle || mode == Mode::latch;
    return mode == Mode::absolute || mode == Mode::relative;
}

std::string sourceText (const Binding& binding)
{
    std::string text = binding.type == SourceType::cc ? "cc " : "note ";
    text += std::to_string (binding.number);
    if (binding.channel != kOmni)
        text += " channel " + std::to_string (binding.channel);
    // Tap only takes toggle, so its mode is left out: "note 36", but "cc 7 channel 2 absolute".
    if (binding.control != kTapControl)
        text += std::string (" ") + modeName (binding.mode);
    return text;
}

std::string lineText (const Binding& binding)
{
    return std::string (controlName (binding.control)) + " " + sourceText (binding);
}

// A binding matching on control and source only has its mode updated. This happens before the
// capacity check, so an update succeeds even in a full table.
bool BindingSet::add (const Binding& binding) noexcept
{
    for (int i = 0; i < count; ++i)
        if (items[(std::size_t) i].control == binding.control && items[(std::size_t) i].sameSource (binding))
        {
            items[(std::size_t) i].mode = binding.mode;
            return true;
        }

    if (count == kCapacity)
        return false;
    items[(std::size_t) count++] = binding;
    return true;
}

void BindingSet::replaceControl (const Binding& binding) noexcept
{
    forget (binding.control);
    add (binding);
}

// Compacts in place and keeps the remaining bindings in their order.
int BindingSet::forget (int control) noexcept
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (items[(std::size_t) i].control != control)
            items[(std::size_t) kept++] = items[(std::size_t) i];
    const int gone = count - kept;
    count = kept;
    return gone;
}

// Order matters: the same bindings in a different order compare unequal.
bool BindingSet::operator== (const BindingSet& other) const noexcept
{
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i)
        if (! (items[(std::size_t) i] == other.items[(std::size_t) i]))
            return false;
    return true;
}

float valueAtPosition (int parameter, float position) noexcept
{
    const auto& spec = kParameters[(std::size_t) parameter];
    // Tempo semitones take their own knob curve instead of a linear range.
    const float clamped = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
    if (parameter == kSpeedIndex)
        return (float) semitonesAtKnobPosition (clamped);

    const float value = spec.minimum + clamped * (spec.maximum - spec.minimum);
    const float stepped = std::round (value / spec.step) * spec.step;
    // Rounding to the step can pass the ends, so the result is clamped again. With range 0 to 10,
    // step 0.5 and position 0.33: 3.3 over 0.5 is 6.6, which rounds to 7, giving 3.5.
    return stepped < spec.minimum ? spec.minimum : (stepped > spec.maximum ? spec.maximum : stepped);
}

float relativeStep (int parameter) noexcept
{
    const auto& spec = kParameters[(std::size_t) parameter];
    // A knob over 0 to 100 moves 1.0 per step; any other kind moves by one.
    return spec.kind == ParameterKind::continuous ? 0.01f * (spec.maximum - spec.minimum) : 1.0f;
}
} // namespace quorin::midi
