#pragma once

#include <string>
#include <string_view>

namespace quorin
{
// Whether a text is valid UTF-8: shortest forms of scalar values only.
bool isValidUtf8 (std::string_view text) noexcept;

// The text with each byte that is not part of valid UTF-8 shown as '?', for
// a message about it.
std::string printableUtf8 (std::string_view text);

// Whether the settings file can hold a text as it is, so it reads back the
// same: valid UTF-8 without the characters an XML file cannot carry even as
// a reference (the controls below U+0020 but tab, line feed and carriage
// return, and U+FFFE, U+FFFF). Anything else would make the whole file
// unreadable at the next start.
bool settingsCanHold (std::string_view text) noexcept;

// A file's path as the settings file keeps it: as it is when the file can
// hold it, else as a file: URI with every byte but letters, digits and
// "/-._~" percent-encoded ("file:///home/me/a%01b.state"). No absolute path
// starts like that, so the two never mix.
std::string storedPath (std::string_view path);

// The path a stored value names: a file: URI decoded, anything else as it is.
std::string pathFromStored (std::string_view stored);
} // namespace quorin
