// Units without Lua or a device, for the tests of their movement and collisions: each stands on
// a mesh-less root dummy of its own, belongs to one manager and walks one surface.
#pragma once

#include "Scene/Object.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Timer.h"

#include <memory>
#include <string>
#include <vector>

struct HeadlessUnits
{
    // A unit named `name` at (x, y, z), of that radius, with the next priority.
    CUnit* Add(const std::string& name, float x, float y, float z = 0.0f, float radius = 1.0f)
    {
        dummies.push_back(std::make_unique<Object>(name + "_dummy"));
        auto* unit = new CUnit;
        unit->m_Name = name;
        unit->m_pRootDummy = dummies.back().get();
        unit->m_pManager = &manager;
        unit->m_pSurface = &surface;
        unit->m_Path.m_pSurface = &surface;
        unit->m_Position = D3DXVECTOR3(x, y, z);
        unit->m_Radius = radius;
        unit->m_Priority = manager.m_NextIndex++;
        manager.m_Units.push_back(unit);
        return unit;
    }

    // Declared first so that the units, which hide their dummies when destroyed, go before them.
    std::vector<std::unique_ptr<Object>> dummies;
    WalkSurface surface;
    UnitManager manager;
};

// Moves the application clock by hand, and with it every unit's timer. Made before the units,
// it starts the clock at 0 so that their times are exact; the frame step it sets is taken back
// when it goes, so that no later test sees it.
struct HeadlessClock
{
    HeadlessClock() { GetGlobalTimer()->SetTime(0.0f); }
    ~HeadlessClock() { GetGlobalTimer()->SetElapsedTime(0.0f); }
    // A frame of dt seconds: the time moves on and dt is the frame step.
    void Advance(float dt)
    {
        CTimer* clock = GetGlobalTimer();
        clock->SetTime(float(clock->GetTime()) + dt);
        clock->SetElapsedTime(dt);
    }
};
