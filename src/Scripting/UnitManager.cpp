// The unit manager's list of units and its lookups.
#include "Scripting/UnitManager.h"

#include "Scripting/Path.h"
#include "Scripting/Unit.h"

UnitManager::UnitManager(lua_State* state) : m_pState(state)
{
    if (!state)
        return;
    lua_getglobal(state, "coroutine");
    lua_getfield(state, -1, "resume");
    m_ResumeRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pop(state, 1);
}

UnitManager::~UnitManager()
{
    while (!m_Units.empty())
        delete m_Units.back();
    if (m_pState && m_ResumeRef != -1)
        luaL_unref(m_pState, LUA_REGISTRYINDEX, m_ResumeRef);
}

CUnit* UnitManager::FindUnit(const std::string& name) const
{
    for (CUnit* unit : m_Units)
    {
        if (unit->m_Name == name)
            return unit;
    }
    return nullptr;
}

bool UnitManager::IsPositionOccupied(const D3DXVECTOR3& position, const CUnit* unit) const
{
    for (const CUnit* other : m_Units)
    {
        if (other == unit)
            continue;
        const float dx = other->m_Position.x - position.x;
        const float dy = other->m_Position.y - position.y;
        const float reach = other->m_Radius + unit->m_Radius;
        if (dx * dx + dy * dy < reach * reach)
            return true;
    }
    return false;
}

CPath* UnitManager::GetCustomPath(const std::string& name) const
{
    auto found = m_CustomPaths.find(name);
    return found == m_CustomPaths.end() ? nullptr : found->second.get();
}
