// Where the analytics hits go: the collection host, the measurement identifier and the web-site
// origin, each overridable by a string value of the maker's key.
#pragma once

#include <string>

constexpr const char kDefaultAnalyticsHost[] = "www.google-analytics.com";
constexpr const char kDefaultMeasurementId[] = "G-C0PPERGLN3";
constexpr const char kDefaultAnalyticsOrigin[] = "https://www.vantorelle.com";

struct AnalyticsSettings
{
    // May end in ":port"; without one the secure port 443 is used.
    std::string host = kDefaultAnalyticsHost;
    std::string measurementId = kDefaultMeasurementId;
    std::string origin = kDefaultAnalyticsOrigin;
};

// The defaults with the values "AnalyticsHost", "AnalyticsMeasurementId" and "AnalyticsOrigin"
// of the maker's key laid over them.
AnalyticsSettings ReadAnalyticsSettings();
