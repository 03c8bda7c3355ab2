// HttpConnection: filled in by the analytics work.
#include "settings/Shared/HttpConnection.h"
