// The unit manager's list of units: creating units from scene objects, cloning them with their
// object hierarchies, deleting them, the lookups and the frame's update of all of them.
#include "Scripting/UnitManager.h"

#include "Graphics/DebugInfo.h"
#include "Scene/GeomObject.h"
#include "Scene/LuaStack.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Scripting/Path.h"
#include "Scripting/Unit.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>

// Makes units from a scene dummy and a mesh, holds them in priority order and steps them once a
// frame. AddUnit and Clone copy the scene objects through CloneUnitGeometry first, then pass the
// postfixed names to CreateUnit, which looks the copies up by name. While Update runs, m_Updating
// sends new units to m_Added and removed ones to m_Deleted, and the end of Update settles both
// lists. Without m_pScene the lookups find nothing and no unit is made; without m_pSurface a unit
// is still made.
const char* const UnitManager::kScriptClassName = "UnitManager";

UnitManager* UnitManager::CreateForScript(lua_State* state)
{
    return new UnitManager(state);
}

UnitManager::UnitManager(lua_State* state) : m_pState(state)
{
    if (!state)
        return;
    // luaL_ref pops the function it stores, so the one value left to pop is the coroutine table.
    // Without a state the reference stays -1, which the destructor reads as nothing to release.
    lua_getglobal(state, "coroutine");
    lua_getfield(state, -1, "resume");
    m_ResumeRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pop(state, 1);
}

UnitManager::~UnitManager()
{
    // These units left both lists when they were deleted, so the loop over m_Units below would not
    // reach them.
    for (CUnit* unit : m_Deleted)
        delete unit;
    m_Deleted.clear();
    // Units still waiting to join are moved over so that the one loop below destroys them too.
    for (CUnit* unit : m_Added)
        m_Units.push_back(unit);
    m_Added.clear();
    m_Pairs.clear();
    // Each unit leaves the list as it goes.
    while (!m_Units.empty())
        delete m_Units.back();
    m_CustomPaths.clear();
    if (m_pState && m_ResumeRef != -1)
        luaL_unref(m_pState, LUA_REGISTRYINDEX, m_ResumeRef);
    g_Log.Print("Unit manager deleted. \n");
}

int& UnitManager::AddedCount(const std::string& unitName)
{
    // Counted over every manager, and kept until the process ends.
    static auto* counts = new std::unordered_map<std::string, int>;
    // A name met for the first time starts at 0. The reference stays valid when other names are
    // added later, as the map does not move its elements.
    return (*counts)[unitName];
}

CUnit* UnitManager::CreateUnit(const std::string& dummyName, const std::string& meshName,
                               const std::string& unitName, const std::string& functionName,
                               lua_State* state)
{
    Object* dummy = FindObject(dummyName);
    if (!dummy)
    {
        g_Log.Print("Error while adding unit. Unit dummy name \"%s\" is incorrect\n",
                    dummyName.c_str());
        return nullptr;
    }
    GeomObject* mesh = m_pScene ? m_pScene->GetGeomObject(meshName) : nullptr;
    if (!mesh)
    {
        g_Log.Print("Error while adding unit. Unit mesh name \"%s\" is incorrect\n",
                    meshName.c_str());
        return nullptr;
    }
    // Names are unique among the listed and the waiting units. A unit deleted during the pass has
    // already left both lists, so its name is free again at once.
    if (FindUnit(unitName))
    {
        g_Log.Print("Error while adding unit. Unit with name \"%s\" already exist.\n",
                    unitName.c_str());
        return nullptr;
    }
    CUnit* unit = PushNewUnit(state);
    if (!unit)
        return nullptr;
    // Setting the global pops the userdata and luaL_ref pops the copy fetched back, which leaves
    // the stack as it was before PushNewUnit. The registry reference keeps the userdata from being
    // collected even if a script later overwrites the global.
    lua_setglobal(state, unitName.c_str());
    lua_getglobal(state, unitName.c_str());
    unit->m_UnitTableRef = luaL_ref(state, LUA_REGISTRYINDEX);

    unit->m_pRootDummy = dummy;
    const float* position = dummy->GetWorldPosition();
    unit->m_Position = D3DXVECTOR3(position[0], position[1], position[2]);
    unit->SetGeometry(mesh);
    unit->m_Name = unitName;
    unit->m_pScene = m_pScene;
    unit->m_pSurface = m_pSurface;
    unit->m_Path.m_pSurface = m_pSurface;
    // The mean of the two cell sizes: cells of 2 by 4 give 3.
    if (m_pSurface)
        unit->m_ZSpeed = (m_pSurface->m_CellSizeX + m_pSurface->m_CellSizeY) * 0.5f;
    // Numbers are not reused after a deletion, so a later unit has a higher one than those before
    // it.
    unit->m_Priority = m_NextIndex++;
    unit->m_pManager = this;
    unit->CreateCoroutine(state, functionName);

    // A unit made while the units are updated joins the list once that pass is over. Units are
    // appended in the order they are made, which is their priority order, so the list stays
    // sorted.
    (m_Updating ? m_Added : m_Units).push_back(unit);
    return unit;
}

Object* UnitManager::FindObject(const std::string& name) const
{
    if (!m_pScene)
        return nullptr;
    const std::map<std::string, Object*>& objects = m_pScene->GetObjects();
    auto found = objects.find(name);
    return found == objects.end() ? nullptr : found->second;
}

CUnit* UnitManager::PushNewUnit(lua_State* state)
{
    lua_getglobal(state, CUnit::kScriptClassName);
    // The protected call turns a script error into a message on the stack, which is logged and
    // popped, so a failure leaves the stack level.
    if (lua_pcall(state, 0, 1, 0) != 0)
    {
        g_Log.Print("LUA: %s\n", lua_tostring(state, -1));
        lua_pop(state, 1);
        return nullptr;
    }
    CUnit* unit = ScriptClass<CUnit>::ToObject(state, -1);
    if (!unit)
    {
        // Raising the type error here would unwind through frames that hold strings.
        g_Log.Print("Error while adding unit. The script class \"%s\" made no unit.\n",
                    CUnit::kScriptClassName);
        lua_pop(state, 1);
    }
    return unit;
}

CUnit* UnitManager::AddUnit(std::string dummyName, std::string meshName, std::string unitName,
                            const std::string& functionName, lua_State* state)
{
    // The count goes up even if the creation below fails, so the next call with this name takes
    // the next suffix.
    int& count = AddedCount(unitName);
    const int previous = count++;
    if (previous > 0 && m_pScene)
    {
        // The second call for a name has previous = 1 and gets "_01", the thirteenth "_12". Past
        // 99 the number simply grows wider, and the largest int still fits the buffer.
        char suffix[16];
        snprintf(suffix, sizeof(suffix), "_%02i", previous);
        if (Object* dummy = FindObject(dummyName))
            CloneUnitGeometry(dummy, suffix);
        // The mesh often hangs under the dummy and was then copied with it. It is copied on its
        // own only if no object with the suffixed name exists by now.
        GeomObject* mesh = m_pScene->GetGeomObject(meshName);
        meshName += suffix;
        if (!m_pScene->GetGeomObject(meshName) && mesh)
            CloneUnitGeometry(mesh, suffix);
        dummyName += suffix;
        // The new name comes from the mesh, not from the unit name passed in: a repeated unit with
        // mesh "Body" becomes "_Body_01".
        unitName = "_" + meshName;
    }
    return CreateUnit(dummyName, meshName, unitName, functionName, state);
}

CUnit* UnitManager::Clone(const std::string& unitName, const std::string& postfix,
                          const std::string& functionName, lua_State* state)
{
    CUnit* source = FindUnit(unitName);
    if (!source)
    {
        g_Log.Print("Error at function UnitManager::Clone no unit with name %s.\n",
                    unitName.c_str());
        return nullptr;
    }
    if (postfix.empty())
    {
        g_Log.Print("Error at function UnitManager::Clone bad clone name postfix (postfix is "
                    "empty string).\n");
        return nullptr;
    }
    if (functionName.empty())
    {
        g_Log.Print("Error at function UnitManager::Clone bad AI function name (AI function name "
                    "is empty string).\n");
        return nullptr;
    }
    const std::string cloneName = unitName + postfix;
    if (FindUnit(cloneName))
    {
        g_Log.Print("Error at function UnitManager::Clone bad clone name postfix (unit with name "
                    "%s already exist).\n",
                    cloneName.c_str());
        return nullptr;
    }
    // Only the hierarchy under the source's root dummy is copied. CreateUnit then looks for the
    // mesh name with the postfix, so the mesh must lie in that hierarchy or its postfixed copy
    // must already be in the scene.
    CloneUnitHierarchy(unitName, postfix);
    const std::string dummyName = source->m_pRootDummy ? source->m_pRootDummy->name : "";
    const std::string meshName = source->m_pGeometry ? source->m_pGeometry->name : "";
    CUnit* clone =
        CreateUnit(dummyName + postfix, meshName + postfix, cloneName, functionName, state);
    if (clone)
        clone->CopySettingsFrom(*source);
    return clone;
}

void UnitManager::CloneUnitHierarchy(const std::string& unitName, const std::string& postfix)
{
    CUnit* unit = FindUnit(unitName);
    if (!unit)
    {
        g_Log.Print("Error at function UnitManager::CloneUnitHierarchy no unit with name %s.\n",
                    unitName.c_str());
        return;
    }
    if (postfix.empty())
    {
        g_Log.Print("Error at function UnitManager::CloneUnitHierarchy bad clone name postfix "
                    "(postfix is empty string).\n");
        return;
    }
    if (FindUnit(unitName + postfix))
    {
        g_Log.Print("Error at function UnitManager::CloneUnitHierarchy bad clone name postfix "
                    "(unit with name %s already exist).\n",
                    (unitName + postfix).c_str());
        return;
    }
    CloneUnitGeometry(unit->m_pRootDummy, postfix);
}

void UnitManager::CloneUnitGeometry(Object* root, const std::string& postfix)
{
    if (!root || !m_pScene)
        return;
    // The hierarchy is listed breadth first before the first copy is made, since a copy joins its
    // source's parent and would otherwise be walked as well. A root A with children B and C, and D
    // under B, gives A, B, C, D.
    std::vector<Object*> sources;
    std::deque<Object*> queue{root};
    while (!queue.empty())
    {
        Object* object = queue.front();
        queue.pop_front();
        sources.push_back(object);
        queue.insert(queue.end(), object->children.begin(), object->children.end());
    }

    // Lights and cameras get no clone: their entries stay null.
    std::vector<Object*> clones(sources.size(), nullptr);
    for (size_t i = 0; i < sources.size(); ++i)
    {
        Object* source = sources[i];
        const std::string name = source->name + postfix;
        if (source->GetType() == ObjectType::GeomObject)
            clones[i] = new GeomObject(*static_cast<GeomObject*>(source), name, m_CloneMeshes);
        else if (source->GetType() == ObjectType::Object)
            clones[i] = new Object(*source, name);
    }
    // sources and clones share their indices, so a parent's place in sources finds its copy. The
    // root's parent is not in the list, so the root's copy stays beside the original. A copy whose
    // parent is a light or camera stays under that original.
    for (size_t i = 0; i < sources.size(); ++i)
    {
        Object* clone = clones[i];
        if (!clone || !sources[i]->parent)
            continue;
        auto parent = std::find(sources.begin(), sources.end(), sources[i]->parent);
        if (parent == sources.end() || !clones[parent - sources.begin()])
            continue;
        // The copy hangs under the source's parent; it moves under that parent's copy.
        if (clone->parent)
            clone->parent->RemoveChild(clone);
        Object::AddChild(clones[parent - sources.begin()], clone);
    }
    for (Object* clone : clones)
    {
        if (!clone)
            continue;
        if (m_pScene->GetObjects().count(clone->name))
            g_Log.Print("[Clone] ERROR: Scene already contains object with name %s\n",
                        clone->name.c_str());
        m_pScene->AddObject(clone);
    }
    // Bones are named by the same postfix as the copied objects, so that the meshes of a copy
    // match the copied hierarchy and not the source's.
    for (Object* clone : clones)
    {
        if (!clone || clone->GetType() != ObjectType::GeomObject)
            continue;
        GeomObject* geometry = static_cast<GeomObject*>(clone);
        for (uint32_t i = 0; i < geometry->GetNumMeshes(); ++i)
            geometry->GetMesh(i)->AddPostfixToBoneNames(postfix);
    }
}

CUnit* UnitManager::FindUnit(const std::string& name) const
{
    // The waiting units are searched too, so a script can find a unit it made earlier in the same
    // pass.
    for (const std::vector<CUnit*>* list : {&m_Units, &m_Added})
    {
        for (CUnit* unit : *list)
        {
            if (unit->m_Name == name)
                return unit;
        }
    }
    return nullptr;
}

bool UnitManager::IsPositionOccupied(const D3DXVECTOR3& position, const CUnit* unit) const
{
    // Only listed units count; one made during the current pass blocks no place until it joins the
    // list. The given unit must not be null, as its radius is read.
    for (const CUnit* other : m_Units)
    {
        if (other == unit)
            continue;
        const float dx = other->m_Position.x - position.x;
        const float dy = other->m_Position.y - position.y;
        // Squares are compared to spare the root. Radii 0.5 and 0.7 reach 1.2, so an offset of (1,
        // 0.5) is occupied, 1.25 being below 1.44. Units that just touch do not count.
        const float reach = other->m_Radius + unit->m_Radius;
        if (dx * dx + dy * dy < reach * reach)
            return true;
    }
    return false;
}

// The map keeps ownership. A successful rebuild keeps the same object, but building anew under the
// name replaces it and destroys the old one, so the pointer should not be held across builds.
CPath* UnitManager::GetCustomPath(const std::string& name) const
{
    auto found = m_CustomPaths.find(name);
    return found == m_CustomPaths.end() ? nullptr : found->second.get();
}

void UnitManager::DeleteUnit(CUnit* unit)
{
    for (std::vector<CUnit*>* list : {&m_Units, &m_Added})
        list->erase(std::remove(list->begin(), list->end(), unit), list->end());
    // The records and the other units let go of the pointer before the unit is freed, on both
    // routes below.
    DropPairsOf(unit);
    for (CUnit* other : m_Units)
        other->Forget(unit);
    for (CUnit* other : m_Added)
        other->Forget(unit);
    if (!m_Updating)
    {
        delete unit;
        return;
    }
    // The unit may be the one whose coroutine is running: it is only freed after the pass.
    if (ScriptUserdata* userdata = unit->GetScriptUserdata())
    {
        // The link is cut from both sides, so a script variable that still holds the userdata no
        // longer leads to an object about to be freed.
        userdata->object = nullptr;
        unit->SetScriptUserdata(nullptr);
    }
    // Update walks a copy of the list that may still hold this unit; the flag makes it skip the
    // unit there.
    unit->m_Deleted = true;
    unit->Hide();
    m_Deleted.push_back(unit);
}

void UnitManager::Update(lua_State* state)
{
    const int depth = lua_gettop(state);
    m_Updating = true;
    // The pair pass runs before the units move, so the speeds it sets already apply to this
    // frame's updates.
    if (g_UseAltCollisionAlgorithm)
        RunPairPass();
    // By a copy: units may be added or deleted while the round runs.
    const std::vector<CUnit*> units = m_Units;
    for (CUnit* unit : units)
    {
        // The flag can be read even for a unit deleted earlier in this round, because its memory
        // is held until the loop is over.
        if (!unit->m_Deleted)
            unit->Update(state);
    }
    m_Updating = false;
    for (CUnit* unit : m_Deleted)
        delete unit;
    m_Deleted.clear();
    // The units made during the pass are newer than every listed one.
    m_Units.insert(m_Units.end(), m_Added.begin(), m_Added.end());
    m_Added.clear();

    // The stack must be back at the depth it had on entry; a unit that left values behind would
    // make it grow frame by frame.
    LuaStack::CheckWorded(state, "ERROR: Function UnitManager:Update stack size error. \n", depth);
    if (!m_DebugOutput)
        return;
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    for (auto& entry : m_CustomPaths)
        entry.second->DrawDebug(&overlay);
}
