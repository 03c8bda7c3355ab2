// The builders of the named custom paths. Still to come: for now they build nothing.
#include "Scripting/UnitManager.h"

void UnitManager::BuildCustomPathPoints(const std::string&, bool) { m_PendingPoints.clear(); }
void UnitManager::BuildCustomPathPolyline(const std::string&, bool) { m_PendingPoints.clear(); }
void UnitManager::BuildCustomPathPointsSurface(const std::string&, bool) {}
void UnitManager::BuildCustomPathFilletRect(const std::string&, bool) {}
