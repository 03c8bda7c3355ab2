// CopperGlen: the pedestrians -- the units' pack, their controller and Lua state over the walk
// surface "Unit_walk_01", the figures turned to walk forward, the two algorithm switches, and the
// units' frame.
#include "city/CopperGlen.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitController.h"
#include "Scripting/UnitManager.h"
#include "Scripting/UnitSwitches.h"
#include "Scripting/lua_Proxy.h"
#include "Utils/Log.h"

#include <cstdio>

namespace
{
const char* const kUnitsPack = "Units.SSS";
const char* const kWalkSurfaceName = "Unit_walk_01";
const char* const kUnitsScript = "Units.lua";

// A switch is on once its tuning value is above a tenth.
bool SwitchValue(float value)
{
    return value > 0.1f;
}
} // namespace

void CopperGlen::InitUnits()
{
    m_pMainScene->Load(kUnitsPack, nullptr);
    auto* surface =
        static_cast<GeomObject*>(m_pMainScene->GetObject(kWalkSurfaceName, ObjectType::GeomObject));
    if (!surface || !m_UnitsEnabled)
        return;

    m_pUnitController = std::make_unique<UnitController>();
    m_pUnitController->m_pSurfaceObject = surface;
    char cacheName[260];
    std::snprintf(cacheName, sizeof(cacheName), "%s.bin", surface->name.c_str());
    m_pUnitController->InitLuaState(m_pMainScene, &GetTuningControl(), kUnitsScript, cacheName);

    // The figures face +y in their dummies' frames; turned half round they walk forward.
    if (UnitManager* manager = m_pUnitController->m_pManager)
    {
        for (CUnit* unit : manager->m_Units)
        {
            if (unit)
                unit->m_UserAngles[2] = D3DX_PI;
        }
    }

    // The crosswalks hear the pedestrians and tell the cars when to stop.
    m_pCarSystem->InitCrosswalks(m_pUnitController.get());

    // Not drawn, but kept in memory: the walk surface lies over it.
    m_pMainScene->RemoveObject(surface);

    TuningControl& tuning = GetTuningControl();
    tuning.GetValue("Units.UseAltPathFindingAlgorithm", 1.0f);
    tuning.AddParameterLink(
        "Units.UseAltPathFindingAlgorithm",
        [](float value) { g_UseAltPathFindingAlgorithm = SwitchValue(value); },
        m_TuningLinks.Tag(tuning));
    tuning.AddParameterLink(
        "Units.UseAltCollisionAlgorithm",
        [](float value) { g_UseAltCollisionAlgorithm = SwitchValue(value); },
        m_TuningLinks.Tag(tuning));
}

void CopperGlen::UpdateUnits()
{
    if (!m_pUnitController || !m_pUnitController->m_Initialized)
        return;
    lua_State* state = m_pUnitController->m_pLuaState;
    if (m_pUnitController->m_pManager)
        m_pUnitController->m_pManager->Update(state);
    if (!m_pUnitController->m_pProxy)
        return;
    m_pUnitController->m_pProxy->OnRender(state);
    Camera* camera = m_pMainScene->GetCurrentCamera();
    if (camera == m_pUnitsCamera)
        return;
    m_pUnitsCamera = camera;
    m_pUnitController->m_pProxy->OnCameraChanged(state);
}
