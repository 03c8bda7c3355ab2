// The usage hit of the settings dialog: one "Settings" page view with the machine's screens,
// languages and Windows version as user properties.
#include "settings/Program/UsageHit.h"

#include "Utils/Utils.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Shared/AnalyticsRegistry.h"

#include <algorithm>
#include <optional>
#include <winnls.h>

namespace
{
const char kAnalyticsProductName[] = "Copper Glen";
const char kAnalyticsVersion[] = "1.3.4";

// The language the system's own interface shows, as it is when the user picked none.
const LANGID kCustomUiDefault = 0x1400;

// The layout RtlGetVersion fills; ntdll's own header is not part of the SDK.
struct OsVersionInfo
{
    // RtlGetVersion reads this field to learn which layout it was given, so it must be set before
    // the call.
    ULONG dwOSVersionInfoSize;
    ULONG dwMajorVersion;
    ULONG dwMinorVersion;
    ULONG dwBuildNumber;
    ULONG dwPlatformId;
    // No code here reads this text, but it has to stay: with the five ULONGs it makes up the 276
    // bytes that the size field announces.
    WCHAR szCSDVersion[128];
};

// The result is a std::string of its own, so it stays valid after ntdll is released; a missing
// library or function gives an absent value.
std::optional<std::string> ReadOsVersion()
{
    // LoadLibraryA adds a reference even when ntdll is already loaded, and the FreeLibrary below
    // gives exactly that one back.
    const HMODULE ntdll = LoadLibraryA("ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    using RtlGetVersionFunction = LONG(WINAPI*)(OsVersionInfo*);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    std::optional<std::string> version;
    if (rtlGetVersion)
    {
        OsVersionInfo info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        rtlGetVersion(&info);
        // The three numbers are joined with dots, so major 10, minor 0 and build 19045 give
        // "10.0.19045".
        version = FormatString("%i.%i.%i", static_cast<int>(info.dwMajorVersion),
                               static_cast<int>(info.dwMinorVersion),
                               static_cast<int>(info.dwBuildNumber));
    }
    FreeLibrary(ntdll);
    return version;
}

std::optional<std::string> ReadCountry()
{
    const GEOID nation = GetUserGeoID(GEOCLASS_NATION);
    // A call without a buffer returns the size needed, counting the terminating null: 3 for a code
    // such as "DE".
    const int size = GetGeoInfoA(nation, GEO_ISO2, nullptr, 0, 0);
    if (size <= 0)
        return std::nullopt;
    std::string text(size, '\0');
    if (GetGeoInfoA(nation, GEO_ISO2, &text[0], size, 0) == 0)
        return std::nullopt;
    // Building the result from c_str() drops the terminating null that text still holds; otherwise
    // it would be percent-encoded into the hit as "%00".
    return std::string(text.c_str());
}

std::optional<std::string> ReadOsLanguage()
{
    const LANGID language = GetUserDefaultUILanguage();
    if (language == kCustomUiDefault)
        return std::nullopt;
    // The locale functions take an LCID, so the language gets the default sort order; 0x0407,
    // German, leads to "de".
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    const int size = GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::string text(size, '\0');
    if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, &text[0], size) == 0)
        return std::nullopt;
    return std::string(text.c_str());
}

// An absent value leaves the property out of the hits altogether, rather than sending it with an
// empty text.
void SetOptionalProperty(GoogleAnalytics4& client, const char* key,
                         const std::optional<std::string>& value)
{
    if (value)
        client.SetUserProperty(key, *value);
}

// With no monitors only the count "0" is set and the array is not touched; otherwise it must hold
// at least monitorCount entries.
void SetScreenProperties(GoogleAnalytics4& client, const MonitorEntry* monitors,
                         unsigned monitorCount)
{
    client.SetUserProperty("screen_count", FormatString("%u", monitorCount));
    for (unsigned i = 0; i < monitorCount; ++i)
    {
        const RECT& rect = monitors[i].rect;
        // The first monitor's key has no number and the second starts at 2, so two monitors give
        // "screen_size" and "screen_size2".
        const std::string key = i == 0 ? std::string("screen_size")
                                       : FormatString("screen_size%i", static_cast<int>(i + 1));
        // Sizes are differences of edges, since a monitor's rectangle need not start at 0: left
        // 1920 and right 3840 give a width of 1920.
        client.SetUserProperty(key, FormatString("%ix%i", static_cast<int>(rect.right - rect.left),
                                                 static_cast<int>(rect.bottom - rect.top)));
    }
}
} // namespace

std::shared_ptr<GoogleAnalytics4>& SettingsAnalytics()
{
    static std::shared_ptr<GoogleAnalytics4> client;
    return client;
}

void SendUsageHit(const MonitorEntry* monitors, unsigned monitorCount)
{
    std::string name = kAnalyticsProductName;
    // The name becomes "Copper_Glen", which makes the page location at the end
    // "Copper_Glen/Settings".
    std::replace(name.begin(), name.end(), ' ', '_');

    const ClientGuid guid = GetClientGuid();
    // This check comes before the session counter is raised, so a run without an id does not count
    // as a session.
    if (guid.id.empty())
        return;
    std::shared_ptr<GoogleAnalytics4>& held = SettingsAnalytics();
    // Dropping an earlier client first lets its destructor, if this was the last owner, send "end"
    // before the new client is constructed.
    held.reset();
    held = std::make_shared<GoogleAnalytics4>(guid.id, IncrementSessionCount(), guid.created);
    GoogleAnalytics4& client = *held;
    client.SetAppName(name);
    client.SetAppVersion(kAnalyticsVersion);
    client.SetScreenResolution(FormatString("%ux%u",
                                            static_cast<unsigned>(GetSystemMetrics(SM_CXSCREEN)),
                                            static_cast<unsigned>(GetSystemMetrics(SM_CYSCREEN))));
    const std::string language = ReadLanguageSetting();
    client.SetUserLanguage(language);
    client.SetUserProperty("language", language);
    SetOptionalProperty(client, "os_version", ReadOsVersion());
    SetScreenProperties(client, monitors, monitorCount);
    SetOptionalProperty(client, "country", ReadCountry());
    SetOptionalProperty(client, "os_language", ReadOsLanguage());
    // This comes last because each hit carries only the properties set by then; anything set later
    // would miss this page view.
    client.SendPageView(FormatString("%s/%s", name.c_str(), "Settings"));
}
