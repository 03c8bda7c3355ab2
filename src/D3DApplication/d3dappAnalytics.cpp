// CD3DApplication: the usage analytics of a run: its start, the keep-alive of the loop and its end.
#include "D3DApplication/d3dapp.h"

#include "Utils/Utils.h"
#include "settings/Shared/AnalyticsMachine.h"
#include "settings/Shared/AnalyticsRegistry.h"
#include "settings/Shared/GoogleAnalytics4.h"

#include <algorithm>
#include <winnls.h>

namespace
{
// The first keep-alive decision waits this long after the previous one; a gap longer than the
// visit's length starts a new page view.
const double kKeepAliveSeconds = 300.0;
// SendAnalyticsKeepAlive uses both limits: a gap of 300 s or less sends nothing, one of 900 s
// sends the event, and one of 1801 s sends a page view.
const double kNewVisitSeconds = 1800.0;

// The part of the build hash after its last "_": the shipped hash is the product's identifier,
// "_" and the build number.
std::string VersionSuffix(const std::string& buildHash)
{
    // The search runs from the end, so "a_b_57" gives "57". A hash without "_" is returned whole,
    // and one that ends in "_" gives an empty string.
    const size_t underscore = buildHash.rfind('_');
    return underscore == std::string::npos ? buildHash : buildHash.substr(underscore + 1);
}

void SetOptionalProperty(GoogleAnalytics4& client, const char* key,
                         const std::optional<std::string>& value)
{
    // An absent reading leaves its property unset instead of sending an empty value.
    if (value)
        client.SetUserProperty(key, *value);
}
} // namespace

CD3DApplication::AnalyticsSystemReading CD3DApplication::ReadAnalyticsSystem()
{
    AnalyticsSystemReading reading;
    reading.osVersion = ReadOsVersion();
    reading.country = ReadCountry();
    reading.osLanguage = ReadOsLanguage();
    return reading;
}

void CD3DApplication::StartAnalyticsUnlessDisabled()
{
    if (!IsAnalyticsDisabled())
        StartAnalytics();
}

void CD3DApplication::StartAnalytics()
{
    std::string name = GetProductName();
    // The name also becomes the first part of the page path, so "My App" ends up as
    // "My_App/Wallpaper".
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string version = GetVersion();
    const std::string build = GetBuildHash();

    const ClientGuid guid = GetClientGuid();
    // Without an id no client is made and the session count stays as it was.
    // SendAnalyticsKeepAlive then does nothing as long as m_pAnalytics is null.
    if (guid.id.empty())
        return;
    // This drops the reference to an earlier client before the new one is constructed; the
    // assignment alone would do so only afterwards.
    m_pAnalytics.reset();
    m_pAnalytics =
        std::make_shared<GoogleAnalytics4>(guid.id, IncrementSessionCount(), guid.created);
    GoogleAnalytics4& client = *m_pAnalytics;
    client.SetAppName(name);
    client.SetAppVersion(version + "." + VersionSuffix(build));
    // FinishDeviceSetUp fills the back buffer description, so the device must exist before
    // analytics start.
    client.SetScreenResolution(
        FormatString("%ux%u", m_d3dsdBackBuffer.Width, m_d3dsdBackBuffer.Height));
    client.SetUserLanguage(GetLanguage());

    const AnalyticsSystemReading system = ReadAnalyticsSystem();
    client.SetUserProperty("language", GetLanguage());
    SetOptionalProperty(client, "os_version", system.osVersion);
    client.SetUserProperty("is_wallpaper", m_bWallpaperMode ? "True" : "False");
    const DWORD screens = m_Display.GetMonitorCount();
    client.SetUserProperty("screen_count", FormatString("%u", static_cast<unsigned>(screens)));
    // The first monitor uses the plain key and numbering starts at 2: three monitors give
    // "screen_size", "screen_size2" and "screen_size3".
    for (DWORD i = 0; i < screens; ++i)
    {
        const RECT& rect = m_Display.GetMonitor(i).rcScreen;
        const std::string key =
            i == 0 ? std::string("screen_size") : FormatString("screen_size%i", int(i + 1));
        client.SetUserProperty(
            key, FormatString("%ix%i", int(rect.right - rect.left), int(rect.bottom - rect.top)));
    }
    SetOptionalProperty(client, "country", system.country);
    SetOptionalProperty(client, "os_language", system.osLanguage);

    m_AnalyticsPage =
        FormatString("%s/%s", name.c_str(), m_bWallpaperMode ? "Wallpaper" : "Screensaver");
    // The run timer counts seconds and the timing is sent in milliseconds: 2.5 becomes 2500.
    client.SendTiming(static_cast<DWORD>(m_pRunTimer->GetTime() * 1000.0));
    client.SendPageView(m_AnalyticsPage);
    m_fLastAnalyticsTime = static_cast<float>(m_pRunTimer->GetTime());
}

void CD3DApplication::SendAnalyticsKeepAlive()
{
    if (!m_pAnalytics)
        return;
    const double sinceDecision = m_pRunTimer->GetTime() - m_fLastAnalyticsTime;
    if (sinceDecision <= kKeepAliveSeconds)
        return;
    if (sinceDecision > kNewVisitSeconds)
        m_pAnalytics->SendPageView(m_AnalyticsPage);
    else
        m_pAnalytics->SendEvent("supportSession");
    // The clock restarts only after something was sent, so shorter gaps add up until they pass the
    // limit.
    m_fLastAnalyticsTime = static_cast<float>(m_pRunTimer->GetTime());
}
