// GoogleAnalytics4: filled in by the analytics work.
#include "settings/Shared/GoogleAnalytics4.h"
