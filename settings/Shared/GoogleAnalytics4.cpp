// The usage-analytics client: composes each hit's query from the base query, the session's
// counters, the event and the user properties, and posts it through its connection.
#include "settings/Shared/GoogleAnalytics4.h"

#include "settings/Shared/AnalyticsRegistry.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <mmsystem.h>
#include <urlmon.h>

namespace
{
// Being a local static, the slot is created on first use and does not depend on the initialisation
// order of other files. It is empty until SetConnectionFactory fills it.
GoogleAnalytics4::ConnectionFactory& ConnectionFactorySlot()
{
    static GoogleAnalytics4::ConnectionFactory factory;
    return factory;
}

GoogleAnalytics4::TickSource& TickSourceSlot()
{
    static GoogleAnalytics4::TickSource ticks;
    return ticks;
}

std::unique_ptr<HttpPoster> MakeConnection(const std::string& host, const std::string& userAgent)
{
    const GoogleAnalytics4::ConnectionFactory& factory = ConnectionFactorySlot();
    if (factory)
        return factory(host, userAgent);
    return std::make_unique<HttpConnection>(true, host, userAgent);
}

// Both sources count milliseconds in a DWORD, which wraps to 0 after about 49.7 days;
// BuildRequest's subtraction allows for that.
DWORD ReadTicks()
{
    const GoogleAnalytics4::TickSource& ticks = TickSourceSlot();
    return ticks ? ticks() : timeGetTime();
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Byte by byte: every byte but the unreserved characters becomes "%XX".
std::string PercentEncode(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char ch : value)
    {
        // The byte must be unsigned: where char is signed, 0xC3 would be negative and c >> 4 would
        // index before the table. As it is, 0xC3 gives "%C3" and '/' gives "%2F".
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c))
        {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Event parameters that are known by the collector under a short name of their own.
std::string HitKeyOfEventParameter(const std::string& key, const std::string& value)
{
    if (key == "engagement_time_msec")
        return "_et";
    if (key == "session_id")
        return "sid";
    return (IsDigitString(value) ? "epn." : "ep.") + key;
}
} // namespace

// The settings are read in the initialiser list because both the connection's host and the base
// query depend on them; later registry changes do not reach this client.
GoogleAnalytics4::GoogleAnalytics4(const std::string& clientId, int sessionCount, bool firstVisit)
    : m_Settings(ReadAnalyticsSettings())
{
    // App name and version are still empty here, so a failed lookup gives the agent "/".
    m_pConnection = MakeConnection(m_Settings.host, GetUserAgent());
    m_strClientId = clientId;
    m_strBaseQuery = "v=2&tid=" + m_Settings.measurementId + "&cid=" + m_strClientId + "&seg=1";
    m_strAppName = "undefined";
    m_nSessionCount = sessionCount;
    m_nSessionId = static_cast<int>(rand() % 1000000001);
    m_nHitNumber = 0;
    m_bFirstVisit = firstVisit;
    // Engagement time is measured from here, so the first hit reports the time since construction.
    m_dwLastHitTick = ReadTicks();
}

GoogleAnalytics4::~GoogleAnalytics4()
{
    // The connection is still alive here because members are destroyed only after this body. The
    // hit goes out even if the client never sent another one.
    SendEvent("end");
}

std::string GoogleAnalytics4::GetUserAgent()
{
    char agent[1024] = {};
    // The call takes the buffer size in this variable and writes a length back to it, so the
    // text's length is measured with strnlen instead.
    DWORD size = sizeof(agent);
    if (SUCCEEDED(ObtainUserAgentString(0, agent, &size)))
        return std::string(agent, strnlen(agent, sizeof(agent)));
    return m_strAppName + "/" + m_strAppVersion;
}

// Replaces the whole header block. The constructor does not call this, so SetAppName or
// SetAppVersion must run before the first hit for the headers to be there.
void GoogleAnalytics4::BuildHeaders()
{
    std::string headers = "User-Agent: " + GetUserAgent() + "\n";
    headers += "Content-Length: 0\n";
    headers += "Content-Type: text/plain; charset=utf-8\n";
    headers += "Origin: " + m_Settings.origin + "\n";
    headers += "sec-fetch-site: cross-site\n";
    headers += "sec-fetch-mode: no-cors\n";
    headers += "sec-fetch-dest: empty\n";
    headers += "Connection: close\n";
    m_pConnection->SetHeaders(headers);
}

void GoogleAnalytics4::SetAppName(const std::string& name)
{
    m_strAppName = name;
    m_UserProperties["app_name"] = name;
    // The headers are rebuilt because the fallback user agent contains the name; SetAppVersion
    // does the same for the version.
    BuildHeaders();
}

void GoogleAnalytics4::SetAppVersion(const std::string& version)
{
    m_strAppVersion = version;
    m_UserProperties["app_version"] = version;
    BuildHeaders();
}

void GoogleAnalytics4::SetScreenResolution(const std::string& resolution)
{
    m_strScreenResolution = resolution;
    // Appended as it is, without percent-encoding, so the text must already suit a query, like
    // "1920x1080". Each call adds another "sr", so call it once per client; the same goes for
    // SetUserLanguage.
    m_strBaseQuery += "&sr=" + resolution;
}

void GoogleAnalytics4::SetUserLanguage(const std::string& language)
{
    m_strUserLanguage = language;
    m_strBaseQuery += "&ul=" + language;
}

void GoogleAnalytics4::SetUserProperty(const std::string& key, const std::string& value)
{
    m_UserProperties[key] = value;
}

void GoogleAnalytics4::SendEvent(const std::string& name)
{
    // The keep-alive counts as a page view without a new location.
    if (name == "supportSession")
    {
        BuildRequest("page_view", Parameters());
        return;
    }
    BuildRequest(name, Parameters());
}

// Sends two hits: "page_view" stores the location in the client, then "ScreenView" carries it both
// as its page and as event parameters.
void GoogleAnalytics4::SendPageView(const std::string& location)
{
    const Parameters page = {{"page_location", location}, {"page_title", location}};
    BuildRequest("page_view", page);
    BuildRequest("ScreenView", page);
}

void GoogleAnalytics4::SendTiming(DWORD milliseconds)
{
    BuildRequest("timing", {{"value", std::to_string(milliseconds)}});
}

void GoogleAnalytics4::BuildRequest(const std::string& eventName, Parameters eventParameters)
{
    std::string query = m_strBaseQuery;
    eventParameters["session_id"] = std::to_string(m_nSessionId);
    // Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 it gives 32
    // milliseconds.
    const DWORD engagement = ReadTicks() - m_dwLastHitTick;
    eventParameters["engagement_time_msec"] = std::to_string(engagement);
    m_dwLastHitTick = ReadTicks();

    Parameters hit;
    // The first-visit mark goes out with one hit only, and only for a client constructed with
    // firstVisit set.
    if (m_bFirstVisit)
    {
        hit["_fv"] = "1";
        m_bFirstVisit = false;
    }
    // A count of 0 means nothing was sent yet, so the session start is marked once. A SendPageView
    // on a new client thus numbers its hits 1, with the mark, and 2, without it.
    if (m_nHitNumber == 0)
    {
        hit["_ss"] = "1";
        m_nHitNumber = 1;
    }
    else
    {
        ++m_nHitNumber;
    }
    hit["sct"] = std::to_string(m_nSessionCount);
    hit["_s"] = std::to_string(m_nHitNumber);
    hit["_p"] = std::to_string(static_cast<long long>(rand()) % 2147483648LL);
    hit["en"] = eventName;
    if (eventName == "page_view")
    {
        // A page view only moves the location; its parameters are not sent.
        const auto location = eventParameters.find("page_location");
        if (location != eventParameters.end())
            m_strPageLocation = location->second;
    }
    else
    {
        for (const auto& parameter : eventParameters)
            hit[HitKeyOfEventParameter(parameter.first, parameter.second)] = parameter.second;
    }
    // The location outlives the page view that set it, so later events, including the closing
    // "end", still name the last page.
    if (!m_strPageLocation.empty())
    {
        hit["dl"] = m_strPageLocation;
        hit["dt"] = m_strPageLocation;
    }
    // Properties are stored without a prefix and get it here from their current value: a
    // screen_count of "2" goes out as "upn.screen_count", an app_version of "1.3.4" as
    // "up.app_version".
    for (const auto& property : m_UserProperties)
        hit[(IsDigitString(property.second) ? "upn." : "up.") + property.first] = property.second;

    for (const auto& parameter : hit)
        query += "&" + parameter.first + "=" + PercentEncode(parameter.second);
    m_pConnection->Post("/g/collect?" + query);
}

// Affects only clients constructed afterwards, as each makes its connection once in its
// constructor. An empty function brings back HttpConnection.
void GoogleAnalytics4::SetConnectionFactory(ConnectionFactory factory)
{
    ConnectionFactorySlot() = std::move(factory);
}

// The source is looked up at each reading, so existing clients switch as well, and their next
// engagement time is the difference between two clocks. Set it before making a client.
void GoogleAnalytics4::SetTickSource(TickSource ticks)
{
    TickSourceSlot() = std::move(ticks);
}
