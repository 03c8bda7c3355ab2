// The script class "Unit": its method table in the scripts' order, its constructor and the
// helpers its methods share.
#include "Scripting/UnitScript.h"

#include "Scene/LuaStack.h"
#include "Scene/Object.h"
#include "Scripting/Unit.h"
#include "Scripting/lua_Object.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <cstdio>

// Ties CUnit to Lua and gives its script methods a common way to read arguments. A script names a
// method, the table below maps that name to a member function, and that function finds its
// arguments on the Lua stack with the last one on top, so the helpers read from the top down. Many
// of the methods note the depth they expect before they pop and hand it to a stack check once the
// work is done. PopObject has to report kFound before WorldPosition may be called on the wrapper
// it gave.
const char* const CUnit::kScriptClassName = "Unit";

// Reads nothing from the Lua stack, so arguments given to the constructor in a script have no
// effect. The unit is allocated with new and handed over as a raw pointer, which leaves its
// release to whoever receives it.
CUnit* CUnit::CreateForScript(lua_State*)
{
    return new CUnit;
}

// The strings are what scripts call, so their spelling is fixed by the scripts and not by the C++
// names. Two differ from their method: "c_TurnToUnit" leads to TurnToUnit, and
// "GetCurrentMoveSpeed" is a second name for GetSpeed. The pair of null pointers marks the end and
// has to stay last; new entries go above it.
const ScriptMethod<CUnit> CUnit::kScriptMethods[] = {
    {"SetPosition", &CUnit::SetPosition},
    {"ForceSetPosition", &CUnit::ForceSetPosition},
    {"SetRandomPosition", &CUnit::SetRandomPosition},
    {"GetPosition", &CUnit::GetPosition},
    {"GetDirection", &CUnit::GetDirection},
    {"GetName", &CUnit::GetName},
    {"AddSkeletalAnimation", &CUnit::AddSkeletalAnimation},
    {"AddMeshAnimation", &CUnit::AddMeshAnimation},
    {"AddMatrixAnimation", &CUnit::AddMatrixAnimation},
    {"StartUnblockedAnimation", &CUnit::StartUnblockedAnimation},
    {"StartUnblockedAnimationBlending", &CUnit::StartUnblockedAnimationBlending},
    {"GetAnimationLength", &CUnit::GetAnimationLength},
    {"StopAnimation", &CUnit::StopAnimation},
    {"IsAnimationStarted", &CUnit::IsAnimationStarted},
    {"BuildPath", &CUnit::BuildPath},
    {"FollowPath", &CUnit::FollowPath},
    {"FollowRoundPath", &CUnit::FollowRoundPath},
    {"FollowRoundPathPos", &CUnit::FollowRoundPathPos},
    {"MoveTo", &CUnit::MoveTo},
    {"Move", &CUnit::Move},
    {"OnPosition", &CUnit::OnPosition},
    {"TurnToObject", &CUnit::TurnToObject},
    {"c_TurnToUnit", &CUnit::TurnToUnit},
    {"TurnToPosition", &CUnit::TurnToPosition},
    {"TurnToPositionAtOnce", &CUnit::TurnToPositionAtOnce},
    {"TurnToPathDirection", &CUnit::TurnToPathDirection},
    {"GetDistanceToUnit", &CUnit::GetDistanceToUnit},
    {"GetDistanceToObject", &CUnit::GetDistanceToObject},
    {"Link", &CUnit::Link},
    {"Unlink", &CUnit::Unlink},
    {"SetSpeed", &CUnit::SetSpeed},
    {"GetSpeed", &CUnit::GetSpeed},
    {"SetUseSmoothRotation", &CUnit::SetUseSmoothRotation},
    {"SetRotationSpeed", &CUnit::SetRotationSpeed},
    {"GetRotationSpeed", &CUnit::GetRotationSpeed},
    {"SetZPosChangeSpeed", &CUnit::SetZPosChangeSpeed},
    {"GetZPosChangeSpeed", &CUnit::GetZPosChangeSpeed},
    {"GetRadius", &CUnit::GetRadius},
    {"SetRadius", &CUnit::SetRadius},
    {"SetGetPositionFromSurface", &CUnit::SetGetPositionFromSurface},
    {"SetAllowPriorityWhileResolving", &CUnit::SetAllowPriorityWhileResolving},
    {"SetAnimationSpeed", &CUnit::SetAnimationSpeed},
    {"OutputDebugInfo", &CUnit::OutputDebugInfo},
    {"AddDebugString", &CUnit::AddDebugString},
    {"AllowAvoidingCollisions", &CUnit::AllowAvoidingCollisions},
    {"SetVisible", &CUnit::SetVisible},
    {"SetMaxSpeed", &CUnit::SetMaxSpeed},
    {"SetMinSpeed", &CUnit::SetMinSpeed},
    {"SetAccelerationDist", &CUnit::SetAccelerationDist},
    {"SetDecelerationDist", &CUnit::SetDecelerationDist},
    {"SetUseAcceleration", &CUnit::SetUseAcceleration},
    {"SetAccelerationType", &CUnit::SetAccelerationType},
    {"SetDestSpeed", &CUnit::SetDestSpeed},
    {"SetMaxRotSpeed", &CUnit::SetMaxRotSpeed},
    {"SetMinRotSpeed", &CUnit::SetMinRotSpeed},
    {"SetRotAccelerationDist", &CUnit::SetRotAccelerationDist},
    {"SetRotDecelerationDist", &CUnit::SetRotDecelerationDist},
    {"SetUseRotAcceleration", &CUnit::SetUseRotAcceleration},
    {"IsValidSurfacePosition", &CUnit::IsValidSurfacePosition},
    {"PushLowerPriorityFromPath", &CUnit::PushLowerPriorityFromPath},
    {"SetUsageFrustumCulling", &CUnit::SetUsageFrustumCulling},
    {"LyingInFrustum", &CUnit::LyingInFrustum},
    {"SetBoundingBoxScale", &CUnit::SetBoundingBoxScale},
    {"GetRandomSurfacePosition", &CUnit::GetRandomSurfacePosition},
    {"GetRandomSurfacePositionEx", &CUnit::GetRandomSurfacePositionEx},
    {"GetPathLength", &CUnit::GetPathLength},
    {"GetPositionOnPath", &CUnit::GetPositionOnPath},
    {"SetPositionOnPath", &CUnit::SetPositionOnPath},
    {"SetCustomPath", &CUnit::SetCustomPath},
    {"SetPathLoop", &CUnit::SetPathLoop},
    {"BuildIntermediatePath", &CUnit::BuildIntermediatePath},
    {"AddSpeedDependentAnimation", &CUnit::AddSpeedDependentAnimation},
    {"GetNearestUnit", &CUnit::GetNearestUnit},
    {"IsInFOV", &CUnit::IsInFOV},
    {"SetFOV", &CUnit::SetFOV},
    {"GetGeomObjectName", &CUnit::GetGeomObjectName},
    {"GetRootDummyName", &CUnit::GetRootDummyName},
    {"SetVariable", &CUnit::SetVariable},
    {"GetVariable", &CUnit::GetVariable},
    {"SetCollisionExternalAnimation", &CUnit::SetCollisionExternalAnimation},
    {"EnableCollisionExtarnalAnimation", &CUnit::EnableCollisionExtarnalAnimation},
    {"GetRandomSurfacePositionCollection", &CUnit::GetRandomSurfacePositionCollection},
    {"SetUseSmoothPath", &CUnit::SetUseSmoothPath},
    {"SetScale", &CUnit::SetScale},
    {"GetScale", &CUnit::GetScale},
    {"SetUseAnimationSet", &CUnit::SetUseAnimationSet},
    {"AddAnimationToSet", &CUnit::AddAnimationToSet},
    {"ClearAnimationSet", &CUnit::ClearAnimationSet},
    {"AddSetAnimationParameters", &CUnit::AddSetAnimationParameters},
    {"GetAnimationSpeed", &CUnit::GetAnimationSpeed},
    {"SetAnimationSetLoop", &CUnit::SetAnimationSetLoop},
    {"GetNumAnimationsInSet", &CUnit::GetNumAnimationsInSet},
    {"GetNumAnimationsInSetName", &CUnit::GetNumAnimationsInSetName},
    {"GetCurrentSetAnimation", &CUnit::GetCurrentSetAnimation},
    {"AddCoroutine", &CUnit::AddCoroutine},
    {"GetUnitState", &CUnit::GetUnitState},
    {"WasCollisionDetected", &CUnit::WasCollisionDetected},
    {"SetUserAngles", &CUnit::SetUserAngles},
    {"SetUserAngleX", &CUnit::SetUserAngleX},
    {"SetUserAngleY", &CUnit::SetUserAngleY},
    {"SetUserAngleZ", &CUnit::SetUserAngleZ},
    {"GetCurrentMoveSpeed", &CUnit::GetSpeed},
    {"TurnByAngle", &CUnit::TurnByAngle},
    {"SetPositionFromObject", &CUnit::SetPositionFromObject},
    {nullptr, nullptr},
};

namespace UnitScript
{
// Leaves one value on the stack however many components the vector has, so a method that returns
// it counts one result.
void PushVector(lua_State* state, const D3DXVECTOR3& v)
{
    LuaStack::PushVector(state, v.x, v.y, v.z);
}

// The leading tab sets the line beneath the error message printed just before it, so call this
// second.
void LogName(const CUnit& unit)
{
    g_Log.Print("\tUnit name: \"%s\"\n", unit.m_Name.c_str());
}

// With three numbers wanted and a string in the second place, the third is popped into out[2], the
// test then fails at i = 1 and 2 is returned. The string and the first argument are still on the
// stack, and out[0] and out[1] are unset, so a caller must not use the array after a nonzero
// result. If several are wrong, the one nearest the top is reported.
int PopNumbers(lua_State* state, float* out, int count)
{
    for (int i = count - 1; i >= 0; --i)
    {
        if (!LuaStack::TopIsNumber(state))
            return i + 1;
        out[i] = static_cast<float>(LuaStack::PopNumber(state));
    }
    return 0;
}

void CheckWorded(lua_State* state, const char* name, int expected)
{
    // The fixed text takes 41 characters, which leaves room for a name of 86; snprintf cuts a
    // longer one short and does not write past the buffer.
    char line[128];
    snprintf(line, sizeof(line), "ERROR: Function Unit:%s stack size error. \n", name);
    LuaStack::CheckWorded(state, line, expected);
}

// A value that is no userdata is left on the stack, while kEmpty and kNoObject come back with the
// argument already popped. With kNoObject *out is set although the wrapper holds nothing, so test
// the result and not the pointer.
Argument PopObject(lua_State* state, lua_Object** out)
{
    *out = nullptr;
    if (lua_type(state, -1) != LUA_TUSERDATA)
        return Argument::kMissing;
    // The first class is only tested for, since a mismatch there still leaves the second to try.
    // The second lookup is the one that raises the error, and it gets the absolute index because
    // Lua names the argument by that number.
    ScriptUserdata* userdata = ScriptClass<lua_GeomObject>::TestUserdata(state, -1);
    if (!userdata)
        userdata = ScriptClass<lua_Object>::CheckUserdata(state, lua_gettop(state));
    lua_pop(state, 1);
    *out = static_cast<lua_Object*>(userdata->object);
    if (!*out)
        return Argument::kEmpty;
    return (*out)->m_pObject ? Argument::kFound : Argument::kNoObject;
}

// There is no counterpart to kNoObject here: a unit that is present is itself the thing wanted.
Argument PopUnit(lua_State* state, CUnit** out)
{
    *out = nullptr;
    if (lua_type(state, -1) != LUA_TUSERDATA)
        return Argument::kMissing;
    ScriptUserdata* userdata = ScriptClass<CUnit>::CheckUserdata(state, lua_gettop(state));
    lua_pop(state, 1);
    *out = static_cast<CUnit*>(userdata->object);
    return *out ? Argument::kFound : Argument::kEmpty;
}

// Follows m_pObject without a test, so the wrapper must be one that PopObject reported as kFound.
// The three floats are copied out, and the result does not change when the object moves later.
D3DXVECTOR3 WorldPosition(const lua_Object& wrapper)
{
    const float* p = wrapper.m_pObject->GetWorldPosition();
    return D3DXVECTOR3(p[0], p[1], p[2]);
}
} // namespace UnitScript
