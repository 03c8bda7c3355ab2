// The script methods of the unit manager: adding, cloning, finding and deleting units, the
// pending points and named custom paths, the walk surface's node collections and the switches
// it hands every unit.
#include "Scripting/UnitManager.h"

#include "Scene/LuaStack.h"
#include "Scene/Scene.h"
#include "Scripting/Path.h"
#include "Scripting/Unit.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

using namespace LuaStack;

// Binds the names scripts call to the manager's methods, with a null pair closing the table. The
// methods take their arguments off the top of the Lua stack, so the last one comes first, and a
// bad argument ends the call before the manager is changed. The work then goes to the units in
// m_Units, to a named path or to the walk surface, and the return value counts the results pushed
// for the script. Path building spans several calls: AddCustomPathPoint gathers m_PendingPoints,
// ReversePathPoints may flip them, and a build call needs them to be non-empty.
const ScriptMethod<UnitManager> UnitManager::kScriptMethods[] = {
    {"AddUnit", &UnitManager::AddUnit},
    {"SetUsageFrustumCulling", &UnitManager::SetUsageFrustumCulling},
    {"SetBoundingBoxScale", &UnitManager::SetBoundingBoxScale},
    {"OutputDebugInfo", &UnitManager::OutputDebugInfo},
    {"Clone", &UnitManager::Clone},
    {"GetUnit", &UnitManager::GetUnit},
    {"AddCustomPathPoint", &UnitManager::AddCustomPathPoint},
    {"BuildCustomPath", &UnitManager::BuildCustomPath},
    {"RebuildCustomPath", &UnitManager::RebuildCustomPath},
    {"SetPathLoop", &UnitManager::SetPathLoop},
    {"GetCustomPathLength", &UnitManager::GetCustomPathLength},
    {"AddNodesToCollectionByPosition", &UnitManager::AddNodesToCollectionByPosition},
    {"AddNodesToCollectionByBoundingBox", &UnitManager::AddNodesToCollectionByBoundingBox},
    {"ReversePathPoints", &UnitManager::ReversePathPoints},
    {"SetCloneUnitMeshes", &UnitManager::SetCloneUnitMeshes},
    {"DeleteUnit", &UnitManager::DeleteUnit},
    {nullptr, nullptr},
};

namespace
{
// The Lua object of a unit, from the reference it keeps.
void PushUnit(lua_State* state, const CUnit* unit)
{
    // One value is pushed in either case, so the caller can return 1 without checking the unit. A
    // reference of -1 counts as no Lua object and gives nil, as a null unit does.
    if (unit && unit->m_UnitTableRef != -1)
        lua_rawgeti(state, LUA_REGISTRYINDEX, unit->m_UnitTableRef);
    else
        lua_pushnil(state);
}

// Pops `count` strings, the last first; false at the first that is none.
bool PopStrings(lua_State* state, std::string* out, int count)
{
    // Filling from the highest index down leaves `out` in the script's order: with a count of 4,
    // the top of the stack goes to out[3] and the first argument to out[0].
    for (int i = count - 1; i >= 0; --i)
    {
        // The value that failed stays on the stack, while the strings above it are already popped
        // and stored; entries from this index down are left untouched.
        if (!TopIsString(state))
            return false;
        out[i] = PopString(state);
    }
    return true;
}
} // namespace

// Takes four strings and hands them to the overload that does the adding. Bad arguments return no
// value at all, whereas a null unit from that overload reaches the script as nil.
int UnitManager::AddUnit(lua_State* state)
{
    std::string names[4];
    if (!PopStrings(state, names, 4))
    {
        g_Log.Print("Units Error: bad parameters at function UnitManager::AddUnit\n");
        return 0;
    }
    PushUnit(state, AddUnit(names[0], names[1], names[2], names[3], state));
    return 1;
}

// Switches the units present at the time of the call. The value isn't kept in the manager here, so
// calling this before units are added reaches none of them.
int UnitManager::SetUsageFrustumCulling(lua_State* state)
{
    // The stack height due once the one argument is popped, for CheckNamed at the end. It is
    // counted from the current height, so whatever lies below the argument doesn't matter.
    const int expected = lua_gettop(state) - 1;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error at function UnitManager::SetUsageFrustumCulling() bad parameter 1, "
                    "boolean expected.\n");
        return 0;
    }
    const bool on = PopBoolean(state);
    for (CUnit* unit : m_Units)
        unit->EnableFrustumCulling(on);
    CheckNamed(state, "UnitManager::SetUsageFrustumCulling", expected);
    return 0;
}

int UnitManager::SetBoundingBoxScale(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function UnitManager::SetBoundingBoxScale() bad parameter 1 number "
                    "expected.\n");
        return 0;
    }
    const float scale = static_cast<float>(PopNumber(state));
    for (CUnit* unit : m_Units)
    {
        // The scale is stored before the box is rebuilt, so that the rebuild finds the new value.
        unit->m_BoundingBoxScale = scale;
        unit->BuildBoundingBox();
    }
    CheckNamed(state, "UnitManager::SetBoundingBoxScale", expected);
    return 0;
}

// Unlike the culling switch, the value is also kept in m_DebugOutput of the manager, besides being
// copied to each unit present.
int UnitManager::OutputDebugInfo(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error at function UnitManager::OutputDebugInfo() bad parameter 1 boolean "
                    "expected.\n");
        return 0;
    }
    m_DebugOutput = PopBoolean(state);
    for (CUnit* unit : m_Units)
        unit->m_DebugOutput = m_DebugOutput;
    CheckNamed(state, "UnitManager::OutputDebugInfo", expected);
    return 0;
}

// Tells the script only whether the clone was made, as a boolean; the cloned unit itself is not
// pushed.
int UnitManager::Clone(lua_State* state)
{
    // Three strings are popped and one boolean pushed before the check, so the height ends two
    // lower: 4 values at entry leave 2.
    const int expected = lua_gettop(state) - 2;
    std::string names[3];
    for (int i = 2; i >= 0; --i)
    {
        if (!TopIsString(state))
        {
            // The loop index counts from 0 and the message from 1, so a bad value on top of the
            // stack, at i = 2, is reported as parameter 3.
            g_Log.Print("Error at function UnitManager::Clone() bad parameter %d string "
                        "expected.\n",
                        i + 1);
            lua_pushboolean(state, false);
            return 1;
        }
        names[i] = PopString(state);
    }
    lua_pushboolean(state, Clone(names[0], names[1], names[2], state) != nullptr);
    CheckNamed(state, "UnitManager::Clone", expected);
    return 1;
}

int UnitManager::GetUnit(lua_State* state)
{
    // One string goes and one value comes, so the height at the check equals the height at entry.
    const int expected = lua_gettop(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function UnitManager::GetUnit bad parameter 1 expected string.\n");
        lua_pushnil(state);
        return 1;
    }
    const std::string name = PopString(state);
    CUnit* unit = FindUnit(name);
    if (!unit)
    {
        g_Log.Print("Error at function UnitManager::GetUnit no unit with name %s.\n", name.c_str());
        lua_pushnil(state);
        return 1;
    }
    // The manager's own list decides whether the unit exists, but the object returned is read from
    // the global variable of the same name, not from the registry reference AddUnit uses.
    lua_getglobal(state, name.c_str());
    CheckNamed(state, "UnitManager::GetUnit", expected);
    return 1;
}

// Appends one point to the end of m_PendingPoints, so the order of calls is the order of the
// points. A point is added only when all three coordinates are numbers.
int UnitManager::AddCustomPathPoint(lua_State* state)
{
    const int expected = lua_gettop(state) - 3;
    float xyz[3];
    for (int i = 2; i >= 0; --i)
    {
        if (!TopIsNumber(state))
        {
            g_Log.Print("Error at function UnitManager::AddCustomPathPoint bad parameter %d "
                        "expected number.\n",
                        i + 1);
            return 0;
        }
        xyz[i] = static_cast<float>(PopNumber(state));
    }
    m_PendingPoints.emplace_back(xyz[0], xyz[1], xyz[2]);
    CheckNamed(state, "UnitManager::AddCustomPathPoint", expected);
    return 0;
}

int UnitManager::BuildCustomPath(lua_State* state)
{
    return BuildNamedPath(state, false);
}

int UnitManager::RebuildCustomPath(lua_State* state)
{
    return BuildNamedPath(state, true);
}

// Shared body of both build calls. `rebuild` lifts the ban on a name already in use, is passed on
// to the builders and picks the method name for the messages.
int UnitManager::BuildNamedPath(lua_State* state, bool rebuild)
{
    const int expected = lua_gettop(state) - 2;
    const char* method = rebuild ? "RebuildCustomPath" : "BuildCustomPath";
    std::string arguments[2];
    // Arguments that are no names build nothing.
    if (!PopStrings(state, arguments, 2))
        return 0;
    const std::string& name = arguments[0];
    const std::string& type = arguments[1];
    // The order of the tests decides what becomes of the pending points. An empty or already used
    // name drops them, so they can't leak into the next path; an unknown type leaves them, so the
    // script can call again with a valid type without adding the points anew.
    if (name.empty())
    {
        g_Log.Print("Error at function UnitManager::%s failed to build new path, path name is "
                    "empty string.\n",
                    method);
        m_PendingPoints.clear();
    }
    else if (!rebuild && GetCustomPath(name))
    {
        g_Log.Print("Error at function UnitManager::BuildCustomPath failed to build new path, "
                    "path with name %s already exist.\n",
                    name.c_str());
        m_PendingPoints.clear();
    }
    else if (m_PendingPoints.empty())
    {
        g_Log.Print("Error at function UnitManager::%s failed to build new path, no added path "
                    "points.\n",
                    method);
    }
    else if (type == "Points")
        BuildCustomPathPoints(name, rebuild);
    else if (type == "Polyline")
        BuildCustomPathPolyline(name, rebuild);
    else if (type == "PointsSurface")
        BuildCustomPathPointsSurface(name, rebuild);
    else if (type == "FilletRect")
        BuildCustomPathFilletRect(name, rebuild);
    else
        g_Log.Print("Error at function UnitManager::%s failed to build new path, bad path "
                    "type.\n",
                    method);
    CheckNamed(state, rebuild ? "UnitManager::RebuildCustomPath" : "UnitManager::BuildCustomPath",
               expected);
    return 0;
}

// Takes the path name and then the flag, so the flag is popped first. A name with no path is
// passed over without a message.
int UnitManager::SetPathLoop(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error at function UnitManager::SetPathLoop bad parameter 2, boolean "
                    "expected. \n");
        return 0;
    }
    const bool loop = PopBoolean(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function UnitManager::SetPathLoop bad parameter 1, string "
                    "expected. \n");
        return 0;
    }
    if (CPath* path = GetCustomPath(PopString(state)))
        path->m_Loop = loop;
    CheckNamed(state, "UnitManager::SetPathLoop", expected);
    return 0;
}

int UnitManager::GetCustomPathLength(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function UnitManager::GetCustomPathLength bad parameter 1, string "
                    "expected. \n");
        return 0;
    }
    const std::string name = PopString(state);
    // Checked before the result is pushed, which is why `expected` allows only for the popped
    // name; moving the push above this line would put the height one off.
    CheckNamed(state, "UnitManager::GetCustomPathLength", expected);
    CPath* path = GetCustomPath(name);
    if (!path)
        g_Log.Print("Error at function UnitManager::GetCustomPathLength no path with name %s\n",
                    name.c_str());
    // An unknown path is logged and gives a length of 0, while a bad argument returns no value.
    lua_pushnumber(state, path ? path->GetLength() : 0.0f);
    return 1;
}

// Expects a collection name, three coordinates and a fourth number, which is passed to AddNodes
// beside the position. Arguments of the wrong type end the call without a message.
int UnitManager::AddNodesToCollectionByPosition(lua_State* state)
{
    const int expected = lua_gettop(state) - 5;
    float numbers[4];
    for (int i = 3; i >= 0; --i)
    {
        if (!TopIsNumber(state))
            return 0;
        numbers[i] = static_cast<float>(PopNumber(state));
    }
    if (!TopIsString(state))
        return 0;
    const std::string name = PopString(state);
    // Without a walk surface nothing is added, yet the arguments are popped all the same and the
    // height check still holds.
    if (m_pSurface)
        m_pSurface->FindOrCreateCollection(name)->AddNodes(
            D3DXVECTOR3(numbers[0], numbers[1], numbers[2]), numbers[3]);
    CheckNamed(state, "UnitManager::AddNodesToCollectionByPosition", expected);
    return 0;
}

int UnitManager::AddNodesToCollectionByBoundingBox(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    std::string names[2];
    // Names[0] is the collection and names[1] the geom object looked up in the scene.
    if (!PopStrings(state, names, 2))
        return 0;
    if (m_pScene && m_pScene->GetGeomObject(names[1]))
    {
        if (m_pSurface)
            m_pSurface->FindOrCreateCollection(names[0]);
        g_Log.Print("NodeCollection::AddNodes(GeomObject* _pAreaBoundingBox) not implemented. \n");
    }
    else
    {
        g_Log.Print("Error at UnitManager::AddNodesToCollectionByBoundingBox, no geom object with "
                    "name %s.\n",
                    names[1].c_str());
    }
    CheckNamed(state, "UnitManager::AddNodesToCollectionByBoundingBox", expected);
    return 0;
}

// Flips the points still pending, in place, so it has to come after the points are added and
// before the build. It reads nothing from the stack and returns nothing.
int UnitManager::ReversePathPoints(lua_State*)
{
    std::reverse(m_PendingPoints.begin(), m_PendingPoints.end());
    return 0;
}

// Only stores the flag; units already in the manager are not visited, in contrast to the other
// switches.
int UnitManager::SetCloneUnitMeshes(lua_State* state)
{
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error at function UnitManager::SetCloneUnitMeshes bad parameter 1, boolean "
                    "expected. \n");
        return 0;
    }
    m_CloneMeshes = PopBoolean(state);
    return 0;
}

// Resolves the name to a unit and leaves the removal to the overload taking a pointer. An unknown
// name is logged and changes nothing.
int UnitManager::DeleteUnit(lua_State* state)
{
    if (!TopIsString(state))
        return 0;
    const std::string name = PopString(state);
    CUnit* unit = FindUnit(name);
    if (!unit)
    {
        g_Log.Print("Error while deleting unit. No unit with name. \"%s\"\n", name.c_str());
        return 0;
    }
    // The pointer is not used after this call, since the unit may be gone by then.
    DeleteUnit(unit);
    return 0;
}
