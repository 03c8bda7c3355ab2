// The unit's collisions, avoidance and priorities. Still to come: for now units walk through
// each other.
#include "Scripting/Unit.h"

bool CUnit::DetectCollisions() { return false; }
void CUnit::CollisionStep(float) {}
bool CUnit::PushFromPath(CUnit*) { return false; }
void CUnit::StepAroundCollision(float) {}
int CUnit::ChooseAvoidSide(CUnit*) { return m_AvoidSide; }
bool CUnit::WalkAvoidArc(CUnit*, float, int) { return false; }
CUnit* CUnit::FindUnitToAvoid() { return nullptr; }
bool CUnit::IsApproachingHeadOn(CUnit*) { return false; }
void CUnit::CrowdSlowDownStep() {}
void CUnit::SlowDown(float) {}
void CUnit::ResumeMovement() {}
void CUnit::StepAside(const D3DXVECTOR3&) {}
