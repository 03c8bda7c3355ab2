// The maker's addresses that user-facing texts point to; kept in one place so a release can
// change them without touching the texts' code.
#pragma once

// The help page named by the "no compatible device" and "no hardware device" messages.
constexpr const char kHelpPageAddress[] = "https://www.vantorelle.com/help";

// The support mail box named by the "could not initialize wallpaper mode" message.
constexpr const char kSupportMailAddress[] = "support@vantorelle.com";
