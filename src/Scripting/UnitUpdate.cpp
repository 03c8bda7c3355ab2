// The unit's frame: its coroutines, the animation set, culling and debug drawing. Still to come:
// for now nothing runs.
#include "Scripting/Unit.h"

bool CUnit::CreateCoroutine(lua_State*, const std::string&) { return true; }
bool CUnit::AddCoroutine(lua_State*, const std::string&) { return true; }
void CUnit::Update(lua_State*) {}
void CUnit::UpdateAnimationSet() {}
void CUnit::NextSetAnimation() {}
bool CUnit::IsInFrustum() { return true; }
void CUnit::EnableFrustumCulling(bool on) { m_FrustumCulling = on; }
void CUnit::DrawDebugInfo() {}
