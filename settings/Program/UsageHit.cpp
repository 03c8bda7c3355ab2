// The usage hit of the settings dialog.
#include "settings/Program/UsageHit.h"

std::shared_ptr<GoogleAnalytics4>& SettingsAnalytics()
{
    static std::shared_ptr<GoogleAnalytics4> client;
    return client;
}

void SendUsageHit(const MonitorEntry*, unsigned)
{
    // TODO(sysinfo)
}
