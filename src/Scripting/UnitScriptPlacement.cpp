// The script methods of a unit's place and identity: setting and reading its position, random
// and surface positions, its neighbours, its names, linking objects to it, its visibility and
// scale, its variables, debug strings and coroutines.
#include "Scripting/Unit.h"

#include "Scene/GeomObject.h"
#include "Scene/LuaStack.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Scripting/UnitManager.h"
#include "Scripting/UnitScript.h"
#include "Scripting/WalkSurface.h"
#include "Scripting/lua_Object.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace LuaStack;
using namespace UnitScript;

namespace
{
// 2 pi / 32767: a random angle from rand().
constexpr float kRandomAngle = 0.00019175345f;

// The distance is three-dimensional, so height counts: a unit 4 above and 3 beside another is 5
// away. The nearest-unit search, the distance queries and the surface test rely on this.
float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// Moves the object under the new parent with its world placement kept, its frozen subtree
// thawed; false, with nothing changed, when `base` has no inverse.
bool Reparent(Object* object, Object* newParent, const D3DXMATRIX& base)
{
    if (!MoveUnderKeepingWorld(object, newParent, base))
        return false;
    // Thawing waits until the move has succeeded, so a refused object keeps its frozen state.
    if (object->frozen)
        object->ResetRecursive();
    return true;
}
} // namespace

// True means there is no objection to the position. A unit that does not take its position from
// the surface, or whose surface is absent or not valid, accepts every position here, so callers
// need no surface check of their own.
bool CUnit::PassesSurfaceTest(const D3DXVECTOR3& position)
{
    if (!m_PositionFromSurface || !m_pSurface || !m_pSurface->m_Valid)
        return true;
    D3DXVECTOR3 point;
    // Only x and y go into this test; the height asked for plays no part until the fallback below,
    // where the distance to the node includes it.
    if (m_pSurface->GetSurfacePoint(&point, position.x, position.y))
        return true;
    // A point just off the grid's edge still counts when a node lies close by.
    const WalkNode* node = m_pSurface->GetNearestNode(position);
    if (!node)
        return false;
    // The tolerance is the sum of the two cell sizes. With cells of 2 by 3 the reach is 5, so a
    // position 4.5 from its nearest node passes and one at 5.5 fails.
    const float reach = m_pSurface->m_CellSizeX + m_pSurface->m_CellSizeY;
    return Distance(node->Position(), position) <= reach;
}

// Without a manager there are no other units to ask about, so every position counts as free.
bool CUnit::IsOccupied(const D3DXVECTOR3& position) const
{
    return m_pManager && m_pManager->IsPositionOccupied(position, this);
}

// Both tests run before m_Position is written, so a refused position leaves the unit where it was.
// The script gets no return value in either case; the log is the only sign of a refusal.
int CUnit::SetPosition(lua_State* state)
{
    float xyz[3];
    // PopNumbers gives zero on success and otherwise the number of the bad parameter, so a
    // non-zero result is the failure branch.
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::SetPosition\n");
        LogName(*this);
        return 0;
    }
    const D3DXVECTOR3 position(xyz[0], xyz[1], xyz[2]);
    if (IsOccupied(position))
    {
        g_Log.Print("Error in function Unit:SetPosition. Failed to set new position, position "
                    "already occupied.\n");
        return 0;
    }
    if (!PassesSurfaceTest(position))
    {
        g_Log.Print("Error in function Unit:SetPosition. Trying to set incorrect position. "
                    "Position must be on surface\n");
        return 0;
    }
    m_Position = position;
    // The position member alone does not move the figure; the transform has to be applied after it
    // has been written.
    ApplyTransform(m_Position.z);
    return 0;
}

// Unlike SetPosition, this asks neither whether the place is occupied nor whether it passes the
// surface test. A unit bound to a surface is still projected onto it.
int CUnit::ForceSetPosition(lua_State* state)
{
    // The expected stack height is taken before anything is popped: three numbers go and nothing
    // comes back, so it ends three lower. The other methods count in the same way, arguments
    // removed against results pushed.
    const int expected = lua_gettop(state) - 3;
    float xyz[3];
    if (PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::ForceSetPosition\n");
        LogName(*this);
        return 0;
    }
    m_Position = D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
    // The projection's result is not looked at, so the transform is applied even when the surface
    // has no point there. The coordinates come from xyz because m_Position is the output being
    // written.
    if (m_PositionFromSurface && m_pSurface)
        m_pSurface->ProjectOnSurface(&m_Position, xyz[0], xyz[1]);
    ApplyTransform(m_Position.z);
    CheckNamed(state, "CUnit::ForceSetPosition", expected);
    return 0;
}

// Takes a centre and a radius and tries points on the circle around it, not inside it, all at the
// centre's height. The script gets true once the unit has been placed.
int CUnit::SetRandomPosition(lua_State* state)
{
    // Four numbers are popped and one boolean is pushed, hence three lower.
    const int expected = lua_gettop(state) - 3;
    float values[4];
    if (const int bad = PopNumbers(state, values, 4))
    {
        g_Log.Print("Units Error: bad parameter(%d) at function Unit::SetRandomPosition expected "
                    "number.\n",
                    bad);
        LogName(*this);
        // Bad arguments give the script the same false as ten failed tries; only the log tells
        // them apart.
        lua_pushboolean(state, false);
        return 1;
    }
    bool placed = false;
    // At most ten points are tried and the first acceptable one ends the loop. If all ten are
    // refused, the unit keeps its old position and no transform is applied.
    for (int attempt = 0; attempt < 10 && !placed; ++attempt)
    {
        // A rand() value of 8192 gives about 1.571, a quarter turn; with centre (10, 20) and
        // radius 5 the point is then about (10, 25).
        const float angle = std::rand() * kRandomAngle;
        const D3DXVECTOR3 point(values[0] + values[3] * std::cos(angle),
                                values[1] + values[3] * std::sin(angle), values[2]);
        if (IsOccupied(point) || !PassesSurfaceTest(point))
            continue;
        m_Position = point;
        ApplyTransform(m_Position.z);
        placed = true;
    }
    lua_pushboolean(state, placed);
    CheckNamed(state, "Unit::SetRandomPosition", expected);
    return 1;
}

int CUnit::GetPosition(lua_State* state)
{
    // Arguments are not expected; they are left alone.
    PushVector(state, m_Position);
    return 1;
}

int CUnit::GetDirection(lua_State* state)
{
    // A normalized copy is pushed, so the script gets a direction of length one while the stored
    // m_Direction stays as it is.
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &m_Direction);
    PushVector(state, direction);
    return 1;
}

int CUnit::GetName(lua_State* state)
{
    lua_pushstring(state, m_Name.c_str());
    return 1;
}

// Takes over the place and heading of a scene object. Neither the occupied test nor the surface
// test is made, and an empty wrapper leaves the unit unchanged.
int CUnit::SetPositionFromObject(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    // Anything but a wrapper is Lua's argument error.
    if (lua_gettop(state) == 0)
        lua_pushnil(state);
    // The geometry wrapper is tried first with the test that merely yields null; only then does
    // the checking call for the plain wrapper raise the argument error. The other way round, a
    // geometry wrapper might not get its turn.
    ScriptUserdata* userdata = ScriptClass<lua_GeomObject>::TestUserdata(state, -1);
    if (!userdata)
        userdata = ScriptClass<lua_Object>::CheckUserdata(state, lua_gettop(state));
    lua_pop(state, 1);
    const auto* wrapper = static_cast<const lua_Object*>(userdata->object);
    if (!wrapper || !wrapper->m_pObject)
        return 0;
    // The fourth row of a D3DX matrix holds the translation, which becomes the unit's position.
    const D3DXMATRIX& world = wrapper->m_pObject->world;
    m_Position = D3DXVECTOR3(world._41, world._42, world._43);
    // The heading about Z is read from the second row. A plain turn by a has -sin a and cos a
    // there, so atan2 gives -a and the negation below restores a. The sign is kept only when the
    // arcsine of _13 reaches a quarter turn; the negated comparison also sends a NaN arcsine to
    // the negating branch.
    float angle = std::atan2(world._21, world._22);
    if (!(std::asin(world._13) >= D3DX_PI / 2.0f))
        angle = -angle;
    // The unit's forward lies a quarter turn behind the object's angle: an unrotated object gives
    // (0, -1, 0), and one turned by 90 degrees gives (1, 0, 0).
    m_Direction =
        D3DXVECTOR3(std::cos(angle - D3DX_PI / 2.0f), std::sin(angle - D3DX_PI / 2.0f), 0.0f);
    // With this flag off, SmoothRotate takes the target heading at once instead of stepping
    // towards it. It is lowered for this one transform and then restored, so the script's own
    // setting survives.
    const bool smooth = m_SmoothRotation;
    m_SmoothRotation = false;
    ApplyTransform(m_Position.z);
    m_SmoothRotation = smooth;
    CheckNamed(state, "lua_Object::SetPositionFromObject", expected);
    return 0;
}

int CUnit::GetGeomObjectName(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    // A unit without geometry yields an empty string, not nil, so scripts must compare with ""
    // instead of testing for nil.
    lua_pushstring(state, m_pGeometry ? m_pGeometry->name.c_str() : "");
    CheckNamed(state, "CUnit::GetGeomObjectName", expected);
    return 1;
}

int CUnit::GetRootDummyName(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    lua_pushstring(state, m_pRootDummy ? m_pRootDummy->name.c_str() : "");
    CheckNamed(state, "CUnit::GetRootDummyName", expected);
    return 1;
}

// Stricter than PassesSurfaceTest for a surface-bound unit: there is no tolerance for a nearby
// node, so a point just off the edge can be refused here and still be accepted by SetPosition. It
// also ignores m_PositionFromSurface.
int CUnit::IsValidSurfacePosition(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    float xyz[3];
    if (const int bad = PopNumbers(state, xyz, 3))
    {
        g_Log.Print("Units Error: bad parameter(%d) at function Unit::IsValidSurfacePosition\n",
                    bad);
        LogName(*this);
        lua_pushboolean(state, false);
        return 1;
    }
    D3DXVECTOR3 point;
    // With no surface, or one that is not valid, every position is reported valid. The z argument
    // must be a number but does not affect the answer.
    const bool valid =
        !m_pSurface || !m_pSurface->m_Valid || m_pSurface->GetSurfacePoint(&point, xyz[0], xyz[1]);
    lua_pushboolean(state, valid);
    CheckNamed(state, "CUnit::IsValidSurfacePosition", expected);
    return 1;
}

// Tries up to five random nodes for one that is free. The output is written only on success, which
// GetRandomSurfacePositionEx uses by setting its own default beforehand.
bool CUnit::FindRandomSurfacePosition(D3DXVECTOR3* out)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const WalkNode* node =
            m_pSurface && m_pSurface->m_Valid ? m_pSurface->GetRandomNode() : nullptr;
        // A missing node uses up a try like any other failure, so without a valid surface the loop
        // runs out and returns false.
        if (!node)
            continue;
        D3DXVECTOR3 point(node->x, node->y, node->z);
        if (IsOccupied(point))
            continue;
        // The surface pointer needs no check here, since a node could only have come from it. The
        // occupied test above saw the node's own height; projection may change it afterwards.
        if (m_PositionFromSurface && !m_pSurface->ProjectOnSurface(&point, point.x, point.y))
            continue;
        *out = point;
        return true;
    }
    return false;
}

int CUnit::GetRandomSurfacePosition(lua_State* state)
{
    // The argument is optional. When given it must be a number, but its value is popped and
    // dropped and has no effect on the choice.
    if (lua_gettop(state) > 0)
    {
        if (!TopIsNumber(state))
        {
            g_Log.Print("Units Error: bad parameter(1) at function Unit::GetRandomSurfacePosition "
                        "expected number \n");
            LogName(*this);
            return 0;
        }
        PopNumber(state);
    }
    D3DXVECTOR3 point;
    if (FindRandomSurfacePosition(&point))
        PushVector(state, point);
    else
        lua_pushnil(state);
    return 1;
}

// Prefers a random node from the ring around the centre and falls back to a random free place
// anywhere on the surface, so the result may lie outside the ring. A ring node is returned as it
// stands, without the occupied test or the projection.
int CUnit::GetRandomSurfacePositionEx(lua_State* state)
{
    const int expected = lua_gettop(state) - 4;
    float values[5];
    if (const int bad = PopNumbers(state, values, 5))
    {
        g_Log.Print("Units Error: bad parameter(%d) at function Unit::GetRandomSurfacePositionEx "
                    "expected number \n",
                    bad);
        return 0;
    }
    const D3DXVECTOR3 centre(values[0], values[1], values[2]);
    const WalkNode* node = m_pSurface && m_pSurface->m_Valid
                               ? m_pSurface->GetRandomNodeInRing(centre, values[3], values[4])
                               : nullptr;
    // This default is what the script receives when the ring and the fallback both find nothing;
    // no nil is returned, unlike in GetRandomSurfacePosition.
    D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
    if (node)
        point = node->Position();
    else
        FindRandomSurfacePosition(&point);
    PushVector(state, point);
    CheckNamed(state, "CUnit::GetRandomSurfacePositionEx", expected);
    return 1;
}

int CUnit::GetRandomSurfacePositionCollection(lua_State* state)
{
    // The name is replaced by one vector, so the height stays the same.
    const int expected = lua_gettop(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::GetRandomSurfacePositionCollection bad parameter 1, "
                    "expected string.\n");
        return 0;
    }
    const std::string name = PopString(state);
    const D3DXVECTOR3 point =
        m_pSurface ? m_pSurface->GetRandomCollectionPosition(name) : D3DXVECTOR3(0, 0, 0);
    PushVector(state, point);
    CheckNamed(state, "CUnit::GetRandomSurfacePositionCollection", expected);
    return 1;
}

// Scans all of the manager's units, leaving out this one and those marked deleted. On equal
// distances the first in the list wins, because the comparison is strict.
int CUnit::GetNearestUnit(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    const CUnit* nearest = nullptr;
    float best = 0.0f;
    // The conditional yields a temporary list, empty when there is no manager, and the loop keeps
    // it alive until it ends.
    for (const CUnit* other : m_pManager ? m_pManager->m_Units : std::vector<CUnit*>())
    {
        if (other == this || other->m_Deleted)
            continue;
        const float distance = Distance(other->m_Position, m_Position);
        // The first candidate is taken whatever its distance, so the starting value of best is not
        // compared with anything.
        if (!nearest || distance < best)
        {
            nearest = other;
            best = distance;
        }
    }
    // The script receives whatever the global of that name holds, so a unit is found this way only
    // while its name is also its global variable.
    if (nearest)
        lua_getglobal(state, nearest->m_Name.c_str());
    else
        lua_pushnil(state);
    CheckNamed(state, "CUnit::GetNearestUnit", expected);
    return 1;
}

int CUnit::GetDistanceToUnit(lua_State* state)
{
    const int expected = lua_gettop(state);
    CUnit* other = nullptr;
    if (PopUnit(state, &other) != Argument::kFound)
    {
        g_Log.Print("Units Error: bad parameters at function Unit::GetDistanceToUnit()\n");
        LogName(*this);
        // A bad argument gives false where a number is usual, so scripts should test the result
        // before doing arithmetic with it.
        lua_pushboolean(state, false);
        return 1;
    }
    lua_pushnumber(state, Distance(other->m_Position, m_Position));
    UnitScript::CheckWorded(state, "GetDistanceToUnit", expected);
    return 1;
}

int CUnit::GetDistanceToObject(lua_State* state)
{
    const int expected = lua_gettop(state);
    lua_Object* wrapper = nullptr;
    if (PopObject(state, &wrapper) != Argument::kFound)
    {
        g_Log.Print("Units Error: bad parameters at function Unit::GetDistanceToObject()\n");
        LogName(*this);
        lua_pushboolean(state, false);
        return 1;
    }
    // The object's world position is used, so the distance is right even when it hangs under a
    // moved parent.
    lua_pushnumber(state, Distance(WorldPosition(*wrapper), m_Position));
    CheckNamed(state, "CUnit::GetDistanceToObject", expected);
    return 1;
}

// The field of view is a cone around m_Direction, half of m_Fov to each side. With m_Fov at pi/2,
// a unit 40 degrees off is inside and one at 50 degrees is not. Height differences widen the angle
// too, and a unit is not in its own view.
int CUnit::IsInFOV(lua_State* state)
{
    const int expected = lua_gettop(state);
    CUnit* other = nullptr;
    if (PopUnit(state, &other) != Argument::kFound)
    {
        g_Log.Print("Error at function CUnit::IsInfront bad parameter 1, expected unit.\n");
        lua_pushboolean(state, false);
        return 1;
    }
    bool inside = false;
    if (other != this)
    {
        D3DXVECTOR3 toOther = other->m_Position - m_Position;
        D3DXVec3Normalize(&toOther, &toOther);
        // Rounding can push the dot product of two unit vectors slightly beyond 1, where acos
        // returns NaN; the clamp keeps it in range.
        const float cosine = std::max(-1.0f, std::min(1.0f, D3DXVec3Dot(&m_Direction, &toOther)));
        inside = std::acos(cosine) <= m_Fov / 2.0f;
    }
    lua_pushboolean(state, inside);
    CheckNamed(state, "CUnit::IsInfront", expected);
    return 1;
}

int CUnit::SetFOV(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function CUnit::SetFOV bad parameter 1, expected number.\n");
        return 0;
    }
    // Stored unconverted and later compared with an acos result, so the script must pass the whole
    // angle in radians.
    m_Fov = static_cast<float>(PopNumber(state));
    CheckNamed(state, "CUnit::SetFOV", expected);
    return 0;
}

// Hangs the object under the unit's root dummy, so that it follows the unit. The conditions below
// run in order: the dummy must exist before the ancestor test and the move can use it.
int CUnit::Link(lua_State* state)
{
    lua_Object* wrapper = nullptr;
    switch (PopObject(state, &wrapper))
    {
    case Argument::kMissing:
        g_Log.Print("Units Error: bad parameters at function Unit::Link\n");
        LogName(*this);
        return 0;
    case Argument::kEmpty:
        g_Log.Print("CUnit::Link wrong argument passed\n");
        return 0;
    case Argument::kNoObject:
        g_Log.Print("CUnit::Link lua_Object does not have attached Object\n");
        return 0;
    case Argument::kFound:
        break;
    }
    Object* object = wrapper->m_pObject;
    // Linking an object that holds the unit would close a loop in the tree.
    if (!m_pRootDummy || IsAncestor(object, m_pRootDummy) ||
        !Reparent(object, m_pRootDummy, m_pRootDummy->world))
    {
        g_Log.Print("CUnit::Link wrong argument passed\n");
        return 0;
    }
    return 0;
}

// Moves the object under the scene root. Whether it was linked to this unit is not checked, so it
// detaches the object from whatever parent it has.
int CUnit::Unlink(lua_State* state)
{
    lua_Object* wrapper = nullptr;
    switch (PopObject(state, &wrapper))
    {
    case Argument::kMissing:
        g_Log.Print("Units Error: bad parameters at function Unit::UnLink\n");
        LogName(*this);
        return 0;
    case Argument::kEmpty:
        g_Log.Print("CUnit::Unlink wrong argument passed\n");
        return 0;
    case Argument::kNoObject:
        g_Log.Print("CUnit::Unlink lua_Object does not have attached Object\n");
        return 0;
    case Argument::kFound:
        break;
    }
    Object* object = wrapper->m_pObject;
    Object* root = m_pScene ? m_pScene->GetRoot() : nullptr;
    // The root's local matrix serves as the base here, where Link uses the dummy's world matrix.
    if (!root || IsAncestor(object, root) || !Reparent(object, root, root->local))
    {
        g_Log.Print("CUnit::Unlink wrong argument passed\n");
        return 0;
    }
    return 0;
}

int CUnit::SetVisible(lua_State* state)
{
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Units Error: bad parameter(1) at function Unit::SetVisible expected "
                    "boolean \n");
        LogName(*this);
        return 0;
    }
    // The argument is popped before the geometry is examined, so the stack ends the same whether
    // or not there is a figure to show.
    const bool on = PopBoolean(state);
    if (!m_pGeometry || m_pGeometry->GetType() != ObjectType::GeomObject)
        return 0;
    ShowFigure(on);
    return 0;
}

int CUnit::SetScale(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function CUnit::SetScale bad parameter 1, expected float.\n");
        return 0;
    }
    m_Scale = static_cast<float>(PopNumber(state));
    // The new scale reaches the figure through the transform, which is applied again at the
    // current height.
    ApplyTransform(m_Position.z);
    CheckNamed(state, "CUnit::SetScale", expected);
    return 0;
}

int CUnit::GetScale(lua_State* state)
{
    lua_pushnumber(state, m_Scale);
    return 1;
}

int CUnit::SetVariable(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::SetVariable bad parameter 2, expected string.\n");
        return 0;
    }
    // The last argument lies on top of the stack, so the value comes off before the name: for
    // SetVariable("door", "open") this pops "open" and the next pop gives "door".
    std::string value = PopString(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::SetVariable bad parameter 1, expected string.\n");
        return 0;
    }
    // An existing variable of that name is overwritten, and a new one is created otherwise.
    m_Variables[PopString(state)] = std::move(value);
    CheckNamed(state, "CUnit::SetVariable", expected);
    return 0;
}

int CUnit::GetVariable(lua_State* state)
{
    const int expected = lua_gettop(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::GetVariable bad parameter 1, expected string.\n");
        lua_pushnil(state);
        return 1;
    }
    auto found = m_Variables.find(PopString(state));
    // An unknown name gives nil, which scripts can tell from a variable set to an empty string.
    // The length is passed along, so values with embedded zeros come back whole.
    if (found == m_Variables.end())
        lua_pushnil(state);
    else
        lua_pushlstring(state, found->second.data(), found->second.size());
    CheckNamed(state, "CUnit::GetVariable", expected);
    return 1;
}

int CUnit::OutputDebugInfo(lua_State* state)
{
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Units Error: bad parameter(1) at function Unit::OutputDebugInfo expected "
                    "boolean \n");
        LogName(*this);
        return 0;
    }
    m_DebugOutput = PopBoolean(state);
    return 0;
}

int CUnit::AddDebugString(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::AddDebugString bad parameter 1, expected string.\n");
        LogName(*this);
        return 0;
    }
    // Strings accumulate in the order they are added; nothing is replaced here.
    m_DebugStrings.push_back(PopString(state));
    CheckNamed(state, "CUnit::AddDebugString", expected);
    return 0;
}

int CUnit::AddCoroutine(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::AddCoroutine bad parameter 1, expected string.\n");
        return 0;
    }
    const std::string name = PopString(state);
    // The overload taking a name does the work. Since the expected height was taken beforehand,
    // the check that follows also catches anything the overload leaves on the stack.
    AddCoroutine(state, name);
    CheckNamed(state, "CUnit::AddCoroutine", expected);
    return 0;
}

int CUnit::GetUnitState(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    // Any state other than these three is reported as an empty string.
    const char* name = m_State == kMoving    ? "Moving"
                       : m_State == kResolve ? "Resolve"
                       : m_State == kAvoid   ? "Avoid"
                                             : "";
    lua_pushstring(state, name);
    CheckNamed(state, "CUnit::GetUnitState", expected);
    return 1;
}

int CUnit::WasCollisionDetected(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    // Reading the flag does not clear it, so repeated calls give the same answer until something
    // else changes it.
    lua_pushboolean(state, m_CollisionDetected);
    CheckNamed(state, "CUnit::WasCollisiontDetected", expected);
    return 1;
}
