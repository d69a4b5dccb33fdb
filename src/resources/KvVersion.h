#pragma once

// The program's version, for the application object and for the info view, which may exist
// without an application object.
inline constexpr const char* kvVersionText = "4.0.2";
