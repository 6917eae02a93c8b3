#pragma once

#include "rules/Parameters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::midi
{
// A control MIDI can work: one of the parameters (by its index in the
// parameter table) or the tempo's Tap.
inline constexpr int kTapControl = kParameterCount;
inline constexpr int kControlCount = kParameterCount + 1;

// "mix" ... "bypass" as the parameter table names them, or "tap".
const char* controlName (int control) noexcept;
// The control with this name, or -1.
int controlByName (std::string_view name) noexcept;

enum class SourceType : std::uint8_t { cc, note };

// How a source's values move its control.
enum class Mode : std::uint8_t
{
    toggle,     // a press (CC 64 and up after below, or a note on) flips a switch
    latch,      // a switch follows the value: CC 64 and up or a held note is on
    absolute,   // a knob or count follows the CC (or velocity) across its range
    relative,   // CC 1 to 63 steps up by that many, 65 to 127 down by 128 minus it
};

const char* modeName (Mode) noexcept;
std::optional<Mode> modeByName (std::string_view) noexcept;

// The mode a control takes when none is given: switches toggle so a
// momentary footswitch works, knobs and counts follow the value.
Mode defaultMode (int control) noexcept;
bool modeSuits (int control, Mode) noexcept;

inline constexpr int kOmni = 0;

struct Binding
{
    int control = 0;
    SourceType type = SourceType::cc;
    int number = 0;        // 0 to 127
    int channel = kOmni;   // 1 to 16, or kOmni
    Mode mode = Mode::absolute;

    bool sameSource (const Binding& other) const noexcept
    {
        return type == other.type && number == other.number && channel == other.channel;
    }
    bool operator== (const Binding& other) const noexcept
    {
        return control == other.control && sameSource (other) && mode == other.mode;
    }
};

// "cc 80 channel 1 toggle": the binding's source and mode as a map line
// writes them; with the control in front, a whole map line.
std::string sourceText (const Binding&);
std::string lineText (const Binding&);

// The bindings in use, a fixed table so the MIDI path reads it without
// allocating. A control may have several sources and a source several
// controls (a pedal working MIX and VOLUME at once).
class BindingSet
{
public:
    static constexpr int kCapacity = 64;

    // False when the table is full. The same control and source again
    // replaces the earlier binding's mode.
    bool add (const Binding&) noexcept;
    // Learn: this binding becomes the control's only one.
    void replaceControl (const Binding&) noexcept;
    // Forget: the control keeps no binding. Returns how many went.
    int forget (int control) noexcept;
    void clear() noexcept { count = 0; }

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const Binding& operator[] (int i) const noexcept { return items[(std::size_t) i]; }
    const Binding* begin() const noexcept { return items.data(); }
    const Binding* end() const noexcept { return items.data() + count; }

    bool operator== (const BindingSet& other) const noexcept;
    bool operator!= (const BindingSet& other) const noexcept { return ! (*this == other); }

private:
    std::array<Binding, kCapacity> items {};
    int count = 0;
};

// The value a control takes from a position 0 to 1 along its range, as the
// parameter table gives it: knobs on their step, counts and semitones whole.
float valueAtPosition (int parameter, float position) noexcept;
// The step a relative CC moves a parameter by: 1 % of a knob, one of a count.
float relativeStep (int parameter) noexcept;
} // namespace quorin::midi
