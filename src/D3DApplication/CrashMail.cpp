// CrashMail: filled in by the crash-report work.
#include "D3DApplication/CrashMail.h"
