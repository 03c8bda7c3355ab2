// The fixture of the unit and unit-manager script tests: the wrapper fixture's state and scene
// with the classes "Unit" and "UnitManager", the manager in the global "Manager" over the scene
// and a walk surface of its own (not loaded), an idle "UnitAI", and one unit "_u" on the pack's
// X_dummy and X.
#pragma once

#include "Scripting/WrapperFixture.h"

#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkSurface.h"

#include <lua.hpp>

#include <string>

class UnitTest : public WrapperTest
{
protected:
    void SetUp() override
    {
        WrapperTest::SetUp();
        if (HasFatalFailure())
            return;
        CUnit::Register(state);
        UnitManager::Register(state);
        manager = ScriptClass<UnitManager>::PushNew(state);
        ASSERT_NE(nullptr, manager);
        lua_setglobal(state, "Manager");
        manager->m_pScene = scene.get();
        manager->m_pSurface = &surface;
        // Every unit's coroutine starts in a method that does nothing.
        ASSERT_EQ(0, luaL_dostring(state, "function Unit:UnitAI() end"));
        unit = manager->CreateUnit("X_dummy", "X", "_u", "UnitAI", state);
        ASSERT_NE(nullptr, unit);
        ForgetLog();
    }

    // A clone of "_u" on copies of its objects, named "_u" followed by the postfix.
    CUnit* CloneUnit(const std::string& postfix)
    {
        return manager->Clone("_u", postfix, "UnitAI", state);
    }

    // The walk surface outlives the state, whose collection frees the manager and its units.
    WalkSurface surface;
    UnitManager* manager = nullptr;
    CUnit* unit = nullptr;
};
