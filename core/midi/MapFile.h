#pragma once

#include "midi/Bindings.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorin::midi
{
// The plain-text MIDI map: one binding a line,
//   CONTROL cc|note NUMBER [channel N] [MODE]
// where CONTROL is a parameter ID or "tap", NUMBER 0 to 127, N 1 to 16 (omni
// when left out) and MODE toggle, latch, absolute or relative (the control's
// own default when left out); "#" starts a comment. The settings keep the
// bindings in this same form.

// A line's binding, nothing for a blank or comment line, or what is wrong.
struct LineProblem
{
    std::string reason;
};
using LineResult = std::variant<std::monostate, Binding, LineProblem>;
LineResult parseLine (std::string_view line);

// A whole map: every good line loads; each bad one is named with its line
// number ("line 3: unknown control 'mxi' ...") and skipped.
struct MapResult
{
    BindingSet bindings;
    std::vector<std::string> problems;
};
MapResult parseMap (std::string_view text);

// The bindings as a map, one line each, which parseMap reads back the same.
std::string formatMap (const BindingSet&);
} // namespace quorin::midi
