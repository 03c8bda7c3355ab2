// The unit's walking and turning. Still to come: for now a unit stands where it is put.
#include "Scripting/Unit.h"

void CUnit::ApplyTransform(float) {}
void CUnit::UpdateSpeed() {}
float CUnit::EvaluateProfile(const SpeedProfile& profile, float, float) { return profile.maxSpeed; }
void CUnit::SmoothRotate(float) {}
bool CUnit::RotateWithAcceleration(float) { return true; }
void CUnit::FollowPathStep(const D3DXVECTOR3&) {}
void CUnit::MoveToStep(const D3DXVECTOR3&) {}
void CUnit::FollowRoundPathStep(const D3DXVECTOR3&, const D3DXVECTOR3&) {}
void CUnit::MoveStep() {}
bool CUnit::TurnTowards(const D3DXVECTOR3&) { return true; }
bool CUnit::TurnToPathDirectionStep(const D3DXVECTOR3&) { return true; }
void CUnit::TurnAtOnce(const D3DXVECTOR3&) {}
bool CUnit::MoveToPathPosition(float) { return false; }
bool CUnit::BuildIntermediatePath(const std::string&, float, float*) { return false; }
