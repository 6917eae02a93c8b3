#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace quorin
{
// The app's settings file as the framework's PropertiesFile writes it:
//   <PROPERTIES>
//     <VALUE name="shouldMuteInput" val="1"/>
//     <VALUE name="audioSetup"><DEVICESETUP deviceType="ALSA" .../></VALUE>
//   </PROPERTIES>
// A VALUE holding an element stands for that element written out as text on
// one line, the way the framework hands such a value back.
//
// Its element and attribute names: read here, written by the app's settings store.
struct SettingsFileNames
{
    static constexpr const char* kRootTag = "PROPERTIES";
    static constexpr const char* kValueTag = "VALUE";
    static constexpr const char* kNameAttribute = "name";
    static constexpr const char* kValueAttribute = "val";
};

struct SettingsReadResult
{
    std::optional<std::map<std::string, std::string>> values;   // name -> value; empty when unreadable
    std::string problem;   // then a phrase for the user: "it is damaged (not valid UTF-8 at byte 12)"

    explicit operator bool() const noexcept { return values.has_value(); }
};

inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
inline constexpr int kMaxSettingsDepth = 16;
inline constexpr std::size_t kMaxSettingsAttributes = 64;

// Reads a whole settings file, checking all of it, as the framework would
// read it: entries without a name are passed over, a later entry of the same
// name wins, and other elements inside PROPERTIES are ignored. A file this
// accepts holds nothing that trips the framework's own XML parser.
SettingsReadResult readSettingsText (const char* text, std::size_t size);
} // namespace quorin
