// AnalyticsRegistry: filled in by the analytics work.
#include "settings/Shared/AnalyticsRegistry.h"
