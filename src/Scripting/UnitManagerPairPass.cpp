// The alternative pair collision pass. Still to come: for now it finds no pairs.
#include "Scripting/UnitManager.h"

bool UnitManager::PredictCollision(CUnit*, CUnit*, D3DXVECTOR3*, bool) { return false; }
void UnitManager::DetectCollisionPairs() {}
bool UnitManager::ResolveCollisionPair(UnitPair&) { return true; }
