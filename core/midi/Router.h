#pragma once

#include "midi/Bindings.h"
#include "midi/MidiMessage.h"

#include <array>
#include <optional>

namespace quorin::midi
{
// What a run of MIDI messages asks for: the parameters' values after them
// (starting from the values they had), which of them changed, the taps, the
// last program change and a binding just learned. A flood of messages thus
// comes out as one change per parameter, however many arrived.
struct Changes
{
    std::array<float, kParameterCount> values {};
    std::array<bool, kParameterCount> changed {};
    int taps = 0;
    int program = -1;
    std::optional<Binding> learned;

    explicit Changes (const std::array<float, kParameterCount>& current) noexcept : values (current) {}
    bool any() const noexcept;
};

// Turns messages into changes through the bindings, and learns: while a
// control is armed the next CC or note on binds to it instead of acting.
// Nothing here allocates or locks, so it may run on any thread; it is not
// shared between threads.
class Router
{
public:
    void setBindings (const BindingSet&) noexcept;
    const BindingSet& bindings() const noexcept { return set; }

    void arm (int control) noexcept { armed = control; }
    void disarm() noexcept { armed = -1; }
    int armedControl() const noexcept { return armed; }

    void handle (const Message&, Changes&) noexcept;

private:
    void apply (int bindingIndex, const Message&, Changes&) noexcept;
    void learn (const Message&, Changes&) noexcept;

    BindingSet set;
    // Whether each binding's source is held down now, so a toggle acts on the
    // press and not again on the release or a repeated press value.
    std::array<bool, BindingSet::kCapacity> pressed {};
    int armed = -1;
};
} // namespace quorin::midi
