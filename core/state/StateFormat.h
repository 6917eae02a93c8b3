#pragma once

// The names in a state's XML, for the writer (the plug-ins' StateWriter) and
// the reader (StateReader) alike:
//   <PARAMS ui_scale="2"><PARAM id="mix" value="0.5"/>...</PARAMS>
namespace quorin::stateFormat
{
inline constexpr const char* kRootTag = "PARAMS";
inline constexpr const char* kParamTag = "PARAM";
inline constexpr const char* kIdAttribute = "id";
inline constexpr const char* kValueAttribute = "value";
inline constexpr const char* kUiScaleAttribute = "ui_scale";
} // namespace quorin::stateFormat
