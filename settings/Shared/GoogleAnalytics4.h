// The usage-analytics client: hits of the measurement protocol composed from the client's
// identifier, session, user properties and events, each sent as one POST of its query string.
#pragma once

#include "settings/Shared/AnalyticsSettings.h"
#include "settings/Shared/HttpConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <windows.h>

class GoogleAnalytics4
{
public:
    using Parameters = std::map<std::string, std::string>;
    // Makes the connection a new client sends through: the WinINet one unless a test put a
    // recorder in.
    using ConnectionFactory = std::function<std::unique_ptr<HttpPoster>(
        const std::string& host, const std::string& userAgent)>;
    // The millisecond tick count hits measure engagement by: timeGetTime unless a test set one.
    using TickSource = std::function<DWORD()>;

    // The settings are read from the maker's key when the client is made.
    GoogleAnalytics4(const std::string& clientId, int sessionCount, bool firstVisit);
    // Sends "end".
    virtual ~GoogleAnalytics4();
    GoogleAnalytics4(const GoogleAnalytics4&) = delete;
    GoogleAnalytics4& operator=(const GoogleAnalytics4&) = delete;

    std::string GetUserAgent();
    void BuildHeaders();
    void SetAppName(const std::string& name);
    void SetAppVersion(const std::string& version);
    void SetScreenResolution(const std::string& resolution);
    void SetUserLanguage(const std::string& language);
    void SetUserProperty(const std::string& key, const std::string& value);
    void SendEvent(const std::string& name);
    void SendPageView(const std::string& location);
    void SendTiming(DWORD milliseconds);
    void BuildRequest(const std::string& eventName, Parameters eventParameters);

    // Test seams; an empty function restores the default.
    static void SetConnectionFactory(ConnectionFactory factory);
    static void SetTickSource(TickSource ticks);

private:
    std::unique_ptr<HttpPoster> m_pConnection;
    AnalyticsSettings m_Settings;
    std::string m_strClientId;
    std::string m_strBaseQuery;
    std::string m_strScreenResolution;
    std::string m_strUserLanguage;
    std::string m_strAppVersion;
    std::string m_strAppName;
    DWORD m_dwLastHitTick = 0;
    std::string m_strPageLocation;
    int m_nSessionCount = 0;
    int m_nSessionId = 0;
    int m_nHitNumber = 0;
    bool m_bFirstVisit = false;
    std::map<std::string, std::string> m_UserProperties;
};
