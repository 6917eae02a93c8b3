#pragma once

#include <ostream>

namespace quorin
{
// --list-devices: every audio device type with its input and output devices,
// then the MIDI inputs.
int listAudioDevices (std::ostream&);
void listMidiInputs (std::ostream&);
} // namespace quorin
