// Where the analytics hits go, with the maker's key laid over the built-in defaults.
#include "settings/Shared/AnalyticsSettings.h"

#include "settings/Shared/AnalyticsRegistry.h"

AnalyticsSettings ReadAnalyticsSettings()
{
    AnalyticsSettings settings;
    settings.host = ReadVendorSetting("AnalyticsHost", settings.host);
    settings.measurementId = ReadVendorSetting("AnalyticsMeasurementId", settings.measurementId);
    settings.origin = ReadVendorSetting("AnalyticsOrigin", settings.origin);
    return settings;
}
