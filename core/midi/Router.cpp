/*
 * Turns decoded MIDI messages into parameter changes. handle drops everything except program
 * changes, CCs and notes. While a control is armed it sends a CC or note on to learn; otherwise it
 * runs apply for every binding whose source matches, so one source may drive several controls.
 * apply works on the running values held in Changes, so a burst of messages folds into the values
 * left after the last one. It also keeps the pressed flags that let toggles and taps act once per
 * press.
 */
#include "midi/Router.h"

#include "rules/Controls.h"

namespace quorin::midi
{
namespace
{
// A CC value of 64 or more counts as a press; in relative mode 64 is also the centre, which moves
// nothing.
constexpr int kPressValue = 64;
constexpr float kMaxMidiValue = 127.0f;

bool matches (const Binding& binding, const Message& message) noexcept
{
    // A note binding matches note offs as well as note ons, so a latch hears the release.
    const bool typeFits = binding.type == SourceType::cc
                            ? message.kind == Kind::controlChange
                            : (message.kind == Kind::noteOn || message.kind == Kind::noteOff);
    return typeFits && binding.number == message.number
        && (binding.channel == kOmni || binding.channel == message.channel);
}

bool pressedBy (const Message& message) noexcept
{
    return message.kind == Kind::controlChange ? message.value >= kPressValue : message.kind == Kind::noteOn;
}

// A relative CC's steps: 1 to 63 up, 65 to 127 down (two's complement); a
// note on steps up by one.
int relativeSteps (const Message& message) noexcept
{
    if (message.kind == Kind::noteOn)
        return 1;
    if (message.kind != Kind::controlChange || message.value == 0 || message.value == kPressValue)
        return 0;
    // Values 65 to 127 count down from -63 to -1: 127 gives 127 - 128 = -1, and 65 gives -63.
    return message.value < kPressValue ? message.value : message.value - 128;
}

float stepped (int parameter, float current, int steps) noexcept
{
    const auto& spec = kParameters[(std::size_t) parameter];
    const float span = spec.maximum - spec.minimum;
    // The moved value goes through valueAtPosition as a fraction of the range, so it ends where
    // that function puts the position; a range of zero width reads as position 0.
    const float moved = current + (float) steps * relativeStep (parameter);
    return valueAtPosition (parameter, span > 0.0f ? (moved - spec.minimum) / span : 0.0f);
}
} // namespace

bool Changes::any() const noexcept
{
    for (bool c : changed)
        if (c)
            return true;
    return taps > 0 || program >= 0 || learned.has_value();
}

void Router::setBindings (const BindingSet& bindings) noexcept
{
    // Pressed flags belong to binding indices, so they are cleared when the set is replaced.
    set = bindings;
    pressed = {};
}

void Router::handle (const Message& message, Changes& changes) noexcept
{
    if (message.kind == Kind::programChange)
    {
        // Only the last program change of a run is kept; it is handled before learning, so an
        // armed control never binds to one.
        changes.program = message.number;
        return;
    }
    if (message.kind != Kind::controlChange && message.kind != Kind::noteOn && message.kind != Kind::noteOff)
        return;

    // A note off while armed is not learned and falls through to the bindings, so the release of a
    // note held before arming still acts.
    if (armed >= 0 && (message.kind == Kind::controlChange || message.kind == Kind::noteOn))
    {
        learn (message, changes);
        return;
    }

    for (int i = 0; i < set.size(); ++i)
        if (matches (set[i], message))
            apply (i, message, changes);
}

void Router::learn (const Message& message, Changes& changes) noexcept
{
    Binding binding;
    binding.control = armed;
    binding.type = message.kind == Kind::controlChange ? SourceType::cc : SourceType::note;
    binding.number = message.number;
    // The learned binding takes the message's own channel, not omni.
    binding.channel = message.channel;
    binding.mode = defaultMode (armed);
    set.replaceControl (binding);
    pressed = {};
    // The learning press is held now: its release must not act.
    for (int i = 0; i < set.size(); ++i)
        if (set[i].sameSource (binding))
            pressed[(std::size_t) i] = pressedBy (message);
    armed = -1;
    changes.learned = binding;
}

void Router::apply (int bindingIndex, const Message& message, Changes& changes) noexcept
{
    const auto& binding = set[bindingIndex];
    const bool press = pressedBy (message);
    const bool wasPressed = pressed[(std::size_t) bindingIndex];
    pressed[(std::size_t) bindingIndex] = press;
    // newPress is true only on the step from released to held: CC values 127, 127, 0, 127 give
    // presses on the first and the last.
    const bool newPress = press && ! wasPressed;

    if (binding.control == kTapControl)
    {
        if (newPress)
            ++changes.taps;
        return;
    }

    const int parameter = binding.control;
    const auto& spec = kParameters[(std::size_t) parameter];
    auto& value = changes.values[(std::size_t) parameter];
    float next = value;

    switch (binding.mode)
    {
        case Mode::toggle:
            if (! newPress)
                return;
            // Flips between the range's ends, depending on whether the running value is above half
            // way.
            next = switchIsOn (value) ? spec.minimum : spec.maximum;
            break;
        case Mode::latch:
            // Latch follows the source: held gives the maximum, released gives the minimum.
            next = press ? spec.maximum : spec.minimum;
            break;
        case Mode::absolute:
            // A note off carries no position, so absolute ignores it and the value stays where the
            // note on set it.
            if (message.kind == Kind::noteOff)
                return;
            next = valueAtPosition (parameter, (float) message.value / kMaxMidiValue);
            break;
        case Mode::relative:
            if (const int steps = relativeSteps (message); steps != 0)
                next = stepped (parameter, value, steps);
            break;
    }

    // changed is set only when the value moves, so a message that repeats the current value
    // reports nothing.
    if (next != value)
    {
        value = next;
        changes.changed[(std::size_t) parameter] = true;
    }
}
} // namespace quorin::midi
