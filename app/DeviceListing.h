#pragma once

#include <ostream>

namespace quorin
{
// --list-devices: every audio device type with its input and output devices.
int listAudioDevices (std::ostream&);
} // namespace quorin
