// The process-wide switches of the units: the walk surface's alternative path search
// ("Units.UseAltPathFindingAlgorithm") and the unit manager's pair collision pass
// ("Units.UseAltCollisionAlgorithm"). The city links the tuning values to them.
#pragma once

extern bool g_UseAltPathFindingAlgorithm;
extern bool g_UseAltCollisionAlgorithm;
