// The script methods of a unit's paths and turning: they read and check their arguments and
// hand the work to the unit's movement and turning steps.
#include "Scripting/Unit.h"

#include "Scene/LuaStack.h"
#include "Scripting/UnitManager.h"
#include "Scripting/UnitScript.h"
#include "Scripting/lua_Object.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <cmath>
#include <string>

using namespace LuaStack;
using namespace UnitScript;

namespace
{
// A target counts as new when it moved by more than this in x or y.
constexpr float kTargetTolerance = 1.1920929e-7f;
} // namespace

// Plans a path from the unit's present position and returns whether one is available. Asking again
// for the current destination costs no new search, so a script may call this repeatedly.
int CUnit::BuildPath(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    float xyz[3];
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::BuildPath\n");
        LogName(*this);
        return 0;
    }
    // Stands as the answer when the target has not changed and the block below is skipped.
    bool built = true;
    // Height is not compared: with a destination of (10, 5, 0), a request for (10, 5, 3) returns
    // true and keeps both the path and the old z. From 2 upward neighbouring floats lie farther
    // apart than the tolerance, so there any difference counts as a new target.
    if (std::fabs(xyz[0] - m_Destination.x) > kTargetTolerance ||
        std::fabs(xyz[1] - m_Destination.y) > kTargetTolerance)
    {
        m_Destination = D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
        // Cleared before the search, so the unit no longer counts as arrived even if no path is
        // found.
        m_OnPosition = false;
        built = m_Path.BuildPath(m_Position, m_Destination);
        // Only a successful search puts the unit in motion and restarts its distance from 0. After
        // a failure the destination is replaced by the marker, so a repeat of the same target is
        // not mistaken for one that already has a path.
        if (built)
        {
            m_State = kMoving;
            m_PathDistance = 0.0f;
        }
        else
            m_Destination = kNotSetVector;
    }
    lua_pushboolean(state, built);
    CheckNamed(state, "CUnit::BuildPath", expected);
    return 1;
}

int CUnit::FollowPath(lua_State* state)
{
    // Three numbers are popped and nothing returned; compare BuildPath, which takes three and
    // pushes one and so subtracts two.
    const int expected = lua_gettop(state) - 3;
    float xyz[3];
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::FollowPath (GoToPath)\n");
        LogName(*this);
        return 0;
    }
    // The step receives the target with each call and returns nothing here; a script learns of
    // arrival through OnPosition.
    FollowPathStep(D3DXVECTOR3(xyz[0], xyz[1], xyz[2]));
    CheckNamed(state, "CUnit::FollowPath", expected);
    return 0;
}

int CUnit::MoveTo(lua_State* state)
{
    const int expected = lua_gettop(state) - 3;
    float xyz[3];
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::MoveTo (GoTo)\n");
        LogName(*this);
        return 0;
    }
    // Passes on the bare target and, unlike BuildPath, does not compare it with m_Destination
    // first.
    MoveToStep(D3DXVECTOR3(xyz[0], xyz[1], xyz[2]));
    CheckNamed(state, "CUnit::MoveTo", expected);
    return 0;
}

int CUnit::FollowRoundPath(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    lua_Object* end = nullptr;
    // The end point is the second argument and so comes off first. Any result but kFound is
    // refused, including a wrapper without a scene object, because WorldPosition below would
    // follow its null pointer.
    if (PopObject(state, &end) != Argument::kFound)
    {
        g_Log.Print("Error at function CUnit::FollowRoundPath bad parameter(2). Expected "
                    "lua_Object. \n");
        return 0;
    }
    lua_Object* centre = nullptr;
    if (PopObject(state, &centre) != Argument::kFound)
    {
        g_Log.Print("Error at function CUnit::FollowRoundPath bad parameter(1). Expected "
                    "lua_Object. \n");
        return 0;
    }
    // The arguments were popped in reverse, and here they return to the script's order, centre
    // before end.
    FollowRoundPathStep(WorldPosition(*centre), WorldPosition(*end));
    CheckNamed(state, "CUnit::FollowRoundPath", expected);
    return 0;
}

// The same movement as FollowRoundPath with coordinates for objects: the first three numbers are
// the centre, the last three the end. A reported parameter 5 is therefore the y of the end.
int CUnit::FollowRoundPathPos(lua_State* state)
{
    float values[6];
    if (const int bad = PopNumbers(state, values, 6))
    {
        g_Log.Print("Units Error: bad parameter(%d) at function Unit::FollowRoundPathPos expected "
                    "number\n",
                    bad);
        LogName(*this);
        return 0;
    }
    FollowRoundPathStep(D3DXVECTOR3(values[0], values[1], values[2]),
                        D3DXVECTOR3(values[3], values[4], values[5]));
    return 0;
}

int CUnit::Move(lua_State*)
{
    MoveStep();
    return 0;
}

// Reports the flag that BuildPath clears for a new target and SetCustomPath clears for a new path.
int CUnit::OnPosition(lua_State* state)
{
    lua_pushboolean(state, m_OnPosition);
    return 1;
}

int CUnit::GetPathLength(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    lua_pushnumber(state, m_Path.GetLength());
    CheckNamed(state, "CUnit::GetPathLength", expected);
    return 1;
}

int CUnit::GetPositionOnPath(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    // The distance travelled along the path, which BuildPath sets back to 0 when it succeeds.
    lua_pushnumber(state, m_PathDistance);
    CheckNamed(state, "CUnit::GetPositionOnPath", expected);
    return 1;
}

int CUnit::SetPositionOnPath(lua_State* state)
{
    const int expected = lua_gettop(state);
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function CUnit::SetPositionOnPath bad parameter 1, expected "
                    "number.\n");
        return 0;
    }
    const float distance = static_cast<float>(PopNumber(state));
    // The script gets the outcome of the move as a boolean, while a bad argument returns nothing,
    // which it sees as nil.
    lua_pushboolean(state, MoveToPathPosition(distance));
    CheckNamed(state, "CUnit::SetPositionOnPath", expected);
    return 1;
}

int CUnit::SetCustomPath(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::SetCustomPath bad parameter 1, expected string.\n");
        LogName(*this);
        return 0;
    }
    const std::string name = PopString(state);
    // A unit without a manager is treated like an unknown name: a message is logged and the
    // present path stays.
    const CPath* path = m_pManager ? m_pManager->GetCustomPath(name) : nullptr;
    if (!path)
    {
        g_Log.Print("Failed to set custom path '%s' (doesn't exist)\n", name.c_str());
        return 0;
    }
    // The unit takes its own copy, so setting the loop or smooth flag on it afterwards does not
    // alter the path held by the manager.
    m_Path = *path;
    m_OnPosition = false;
    CheckNamed(state, "CUnit::SetCustomPath", expected);
    return 0;
}

int CUnit::SetPathLoop(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error at function CUnit::SetPathLoop bad parameter 1 expected boolean.\n");
        return 0;
    }
    // The flag belongs to the path and not to the unit, so it goes to whatever path the unit holds
    // at the time of the call.
    m_Path.m_Loop = PopBoolean(state);
    CheckNamed(state, "CUnit::SetPathLoop", expected);
    return 0;
}

int CUnit::SetUseSmoothPath(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error at function CUnit::SetUseSmoothPath bad parameter 1, expected "
                    "boolean.\n");
        return 0;
    }
    m_Path.m_Smooth = PopBoolean(state);
    CheckNamed(state, "CUnit::SetUseSmoothPath", expected);
    return 0;
}

int CUnit::BuildIntermediatePath(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function CUnit::BuildIntermediatePath bad parameter 2, expected "
                    "number.\n");
        return 0;
    }
    const float joinLength = static_cast<float>(PopNumber(state));
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::BuildIntermediatePath bad parameter 1, expected "
                    "string.\n");
        return 0;
    }
    const std::string name = PopString(state);
    float joinAt = 0.0f;
    // Calls the overload that does the work; joinAt is read only when that succeeds. Pushing nil
    // on failure keeps it apart from a join at distance 0, and either way exactly one value is
    // returned.
    if (BuildIntermediatePath(name, joinLength, &joinAt))
        lua_pushnumber(state, joinAt);
    else
        lua_pushnil(state);
    CheckNamed(state, "CUnit::BuildIntermediatePath", expected);
    return 1;
}

int CUnit::TurnToObject(lua_State* state)
{
    const int expected = lua_gettop(state);
    lua_Object* wrapper = nullptr;
    // A refused value may still be on the stack, since PopObject leaves what is no userdata in
    // place. The false is pushed above it, and Lua takes the topmost value as the result.
    if (PopObject(state, &wrapper) != Argument::kFound)
    {
        g_Log.Print("Units Error: bad parameters at function Unit::TurnToObject (TurnTo)\n");
        LogName(*this);
        lua_pushboolean(state, false);
        return 1;
    }
    lua_pushboolean(state, TurnTowards(WorldPosition(*wrapper)));
    UnitScript::CheckWorded(state, "TurnTo", expected);
    return 1;
}

int CUnit::TurnToUnit(lua_State* state)
{
    const int expected = lua_gettop(state);
    CUnit* other = nullptr;
    if (PopUnit(state, &other) != Argument::kFound)
    {
        g_Log.Print("Units Error: bad parameters at function Unit::TurnToUnit (TurnTo)\n");
        LogName(*this);
        lua_pushboolean(state, false);
        return 1;
    }
    // Aims at the other unit's stored position, so no scene object is needed, unlike in
    // TurnToObject.
    lua_pushboolean(state, TurnTowards(other->m_Position));
    UnitScript::CheckWorded(state, "TurnToUnit", expected);
    return 1;
}

int CUnit::TurnToPosition(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    float xyz[3];
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::TurnToPosition (GoTo)\n");
        LogName(*this);
        // Returns nothing on bad arguments where TurnToPathDirection returns false; in a condition
        // a script treats both alike, but a comparison with false tells them apart.
        return 0;
    }
    lua_pushboolean(state, TurnTowards(D3DXVECTOR3(xyz[0], xyz[1], xyz[2])));
    UnitScript::CheckWorded(state, "TurnToUnit", expected);
    return 1;
}

int CUnit::TurnToPathDirection(lua_State* state)
{
    // Three numbers off and one boolean on make two fewer than at entry.
    const int expected = lua_gettop(state) - 2;
    float xyz[3];
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::TurnToPathDirection (GoTo)\n");
        LogName(*this);
        lua_pushboolean(state, false);
        return 1;
    }
    lua_pushboolean(state, TurnToPathDirectionStep(D3DXVECTOR3(xyz[0], xyz[1], xyz[2])));
    CheckNamed(state, "CUnit::TurnToPathDirection", expected);
    return 1;
}

int CUnit::TurnToPositionAtOnce(lua_State* state)
{
    // Indexed by the failing place less one, so a bad second number is reported as the Y position.
    static const char kAxes[] = {'X', 'Y', 'Z'};
    const int expected = lua_gettop(state) - 3;
    float xyz[3];
    if (const int bad = PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Error: At function CUnit::TurnToPositionAtOnce wrong parameter(%d) expected "
                    "number(%c position.)\n",
                    bad, kAxes[bad - 1]);
        return 0;
    }
    // The turn is finished within the call, so there is no result to return, unlike the gradual
    // turns that answer with a boolean.
    TurnAtOnce(D3DXVECTOR3(xyz[0], xyz[1], xyz[2]));
    CheckNamed(state, "CUnit::TurnToPositionAtOnce", expected);
    return 0;
}

int CUnit::TurnByAngle(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function CUnit::TurnByAngle bad parameter 1, expected float.\n");
        return 0;
    }
    const float angle = static_cast<float>(PopNumber(state));
    D3DXMATRIX rotation;
    // The angle is in radians and turns about the vertical axis: with half of pi, a direction of
    // (1, 0, 0) becomes (0, 1, 0).
    D3DXMatrixRotationZ(&rotation, angle);
    D3DXVECTOR3 turned;
    // Transformed as a normal, so a translation would have no effect on the direction.
    D3DXVec3TransformNormal(&turned, &m_Direction, &rotation);
    // Restores unit length, so rounding errors do not build up over many small turns.
    D3DXVec3Normalize(&m_Direction, &turned);
    // The new direction has to be stored before this call. The present height is passed in, so the
    // turn itself asks for no change of z.
    ApplyTransform(m_Position.z);
    CheckNamed(state, "CUnit::TurnByAngle", expected);
    return 0;
}
