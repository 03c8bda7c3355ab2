// Records the hits of every analytics client made while it lives, in place of the network, and
// drops the settings program's client when it ends.
#pragma once

#include "settings/Program/UsageHit.h"
#include "settings/Shared/GoogleAnalytics4.h"
#include "settings/Shared/HttpConnection.h"

#include <memory>
#include <string>
#include <vector>

class AnalyticsRecorder
{
public:
    AnalyticsRecorder()
    {
        GoogleAnalytics4::SetConnectionFactory(
            [this](const std::string&, const std::string&)
            { return std::unique_ptr<HttpPoster>(new Poster(m_Paths)); });
    }
    ~AnalyticsRecorder()
    {
        // The client's last hit still reaches the recording before the recording goes.
        SettingsAnalytics().reset();
        GoogleAnalytics4::SetConnectionFactory(nullptr);
    }
    AnalyticsRecorder(const AnalyticsRecorder&) = delete;
    AnalyticsRecorder& operator=(const AnalyticsRecorder&) = delete;

    const std::vector<std::string>& Paths() const { return m_Paths; }

    // The event name of every hit, in order; a page view is a "page_view" and a "ScreenView".
    std::vector<std::string> Events() const
    {
        std::vector<std::string> names;
        for (size_t n = 0; n < m_Paths.size(); ++n)
            names.push_back(Value(n, "en"));
        return names;
    }

    // The value of "&key=" in the n-th hit, "<absent>" without it, "<no hit>" without the hit.
    std::string Value(size_t n, const std::string& key) const
    {
        if (n >= m_Paths.size())
            return "<no hit>";
        const std::string& path = m_Paths[n];
        const std::string marker = "&" + key + "=";
        const size_t at = path.find(marker);
        if (at == std::string::npos)
            return "<absent>";
        const size_t begin = at + marker.size();
        return path.substr(begin, path.find('&', begin) - begin);
    }

private:
    class Poster : public HttpPoster
    {
    public:
        explicit Poster(std::vector<std::string>& paths) : m_Paths(paths) {}
        void SetHeaders(const std::string&) override {}
        void Post(const std::string& path) override { m_Paths.push_back(path); }

    private:
        std::vector<std::string>& m_Paths;
    };

    std::vector<std::string> m_Paths;
};
