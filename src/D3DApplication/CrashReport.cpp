// CrashReport: filled in by the crash-report work.
#include "D3DApplication/CrashReport.h"
