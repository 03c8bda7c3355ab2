// The machine's Windows version, country and interface language for the usage hits.
#include "settings/Shared/AnalyticsMachine.h"

#include "Utils/Utils.h"

#include <windows.h>
#include <winnls.h>

namespace
{
// The language the system's own interface shows, as it is when the user picked none.
const LANGID kCustomUiDefault = 0x1400;

// The layout RtlGetVersion fills; ntdll's headers are not part of the SDK.
struct OsVersionInfo
{
    // Set by the caller before the call; its value tells RtlGetVersion whether the fields after
    // szCSDVersion are there to be filled.
    ULONG dwOSVersionInfoSize;
    ULONG dwMajorVersion;
    ULONG dwMinorVersion;
    ULONG dwBuildNumber;
    ULONG dwPlatformId;
    WCHAR szCSDVersion[128];
    // From here on it is the extended layout: these five fields add 8 bytes to the basic 276, so
    // sizeof gives 284.
    USHORT wServicePackMajor;
    USHORT wServicePackMinor;
    USHORT wSuiteMask;
    UCHAR wProductType;
    UCHAR wReserved;
};
} // namespace

std::optional<std::string> ReadOsVersion()
{
    // ntdll is mapped into every Windows process, so its handle is only looked up; no reference is
    // taken and none may be freed.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    using RtlGetVersionFunction = LONG(WINAPI*)(OsVersionInfo*);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion)
        return std::nullopt;
    OsVersionInfo info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    rtlGetVersion(&info);
    // Only the numbers are used, without service pack or product type, as in "10.0.19045".
    return FormatString("%i.%i.%i", static_cast<int>(info.dwMajorVersion),
                        static_cast<int>(info.dwMinorVersion),
                        static_cast<int>(info.dwBuildNumber));
}

std::optional<std::string> ReadCountry()
{
    const GEOID nation = GetUserGeoID(GEOCLASS_NATION);
    const int size = GetGeoInfoA(nation, GEO_ISO2, nullptr, 0, 0);
    if (size <= 0)
        return std::nullopt;
    // The size from the first call includes the terminating null, so "DE" needs 3 characters; the
    // return through c_str() drops the null again.
    std::string text(size, '\0');
    if (GetGeoInfoA(nation, GEO_ISO2, &text[0], size, 0) == 0)
        return std::nullopt;
    return std::string(text.c_str());
}

std::optional<std::string> ReadOsLanguage()
{
    const LANGID language = GetUserDefaultUILanguage();
    // This value names no particular language, so it is reported as absent instead of being looked
    // up.
    if (language == kCustomUiDefault)
        return std::nullopt;
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    const int size = GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::string text(size, '\0');
    // Fills in the short name, so 0x0407 yields "de"; a failure here also makes the value absent.
    if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, &text[0], size) == 0)
        return std::nullopt;
    return std::string(text.c_str());
}
