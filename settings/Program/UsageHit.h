// The settings program's analytics client and the usage hit it sends when the settings open.
#pragma once

#include "settings/Program/DisplayTables.h"
#include "settings/Shared/GoogleAnalytics4.h"

#include <memory>

// The program's single client, null until the usage hit made one (analytics off, or no
// client id, leaves it null).
std::shared_ptr<GoogleAnalytics4>& SettingsAnalytics();

// Makes the client and sends the "Settings" page view with the machine's user properties.
void SendUsageHit(const MonitorEntry* monitors, unsigned monitorCount);
