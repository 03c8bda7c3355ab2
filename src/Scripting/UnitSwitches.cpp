// The units' process-wide switches, off until the city links its tuning values to them.
#include "Scripting/UnitSwitches.h"

bool g_UseAltPathFindingAlgorithm = false;
bool g_UseAltCollisionAlgorithm = false;
