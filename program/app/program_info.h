#pragma once

// Who and what the program is, as its banners and its information window say it.
inline constexpr const char* kProgramName = "KORVATUN";
inline constexpr const char* kProgramVersion = "v2.5";
inline constexpr const char* kReleaseDate = "12 March 1994";
