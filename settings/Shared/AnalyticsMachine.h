// What both programs' usage hits tell about the machine: the Windows version, the user's country
// and the language of the system's own interface, each absent when the system does not say.
#pragma once

#include <optional>
#include <string>

// "major.minor.build" from RtlGetVersion.
std::optional<std::string> ReadOsVersion();
// The two-letter code of the user's nation.
std::optional<std::string> ReadCountry();
// The ISO 639 name of the interface language, absent while the user picked none.
std::optional<std::string> ReadOsLanguage();
