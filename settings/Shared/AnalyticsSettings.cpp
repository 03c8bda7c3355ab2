// AnalyticsSettings: filled in by the analytics work.
#include "settings/Shared/AnalyticsSettings.h"
