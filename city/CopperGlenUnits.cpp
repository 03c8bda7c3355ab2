// CopperGlen: the pedestrians -- the units' pack, their controller and Lua state over the walk
// surface "Unit_walk_01", the figures turned to walk forward and lit by the light group "Units",
// heads that look at the town's sights and at the camera, the crosswalks, the units' ambient
// colour and the two algorithm switches, and the units' frame.
#include "city/CopperGlen.h"

#include "Graphics/Material.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/HeadRotationModifier.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitController.h"
#include "Scripting/UnitManager.h"
#include "Scripting/UnitSwitches.h"
#include "Scripting/lua_Proxy.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace
{
const char* const kUnitsPack = "Units.SSS";
const char* const kWalkSurfaceName = "Unit_walk_01";
const char* const kUnitsScript = "Units.lua";
const char* const kTargetPattern = ".*UnitTarget.*";
const char* const kUnitsGroup = "Units";
const char* const kHeadBranch = "Units.HeadRotation";

// A switch is on once its tuning value is above a tenth.
bool SwitchValue(float value)
{
    return value > 0.1f;
}

// Skate boards keep their own look: the scene's lamps would light them like the figure. The
// boards are named "Skate_board_NN", so the word is looked for in any case.
bool IsSkatePart(const Object* part)
{
    std::string name = part->name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("skate") != std::string::npos;
}

bool IsHeadDummy(const Object* part)
{
    return part->name.find("viewdirection_dummy") != std::string::npos;
}
} // namespace

void CopperGlen::InitUnits()
{
    m_pMainScene->Load(kUnitsPack, nullptr);
    auto* surface =
        static_cast<GeomObject*>(m_pMainScene->GetObject(kWalkSurfaceName, ObjectType::GeomObject));
    if (!surface || !m_UnitsEnabled)
        return;

    std::vector<Object*> targets;
    for (GeomObject* target : m_pMainScene->FindGeomObjects(kTargetPattern))
        targets.push_back(target);

    m_pUnitController = std::make_unique<UnitController>();
    m_pUnitController->m_pSurfaceObject = surface;
    char cacheName[260];
    std::snprintf(cacheName, sizeof(cacheName), "%s.bin", surface->name.c_str());
    TuningControl& tuning = GetTuningControl();
    m_pUnitController->InitLuaState(m_pMainScene, &tuning, kUnitsScript, cacheName);

    for (CUnit* unit : Units())
        PrepareUnit(unit, targets);

    // The crosswalks hear the pedestrians and tell the cars when to stop; they stand on the
    // roads the car system was started over.
    if (m_pCarSystem->scene)
        m_pCarSystem->InitCrosswalks(m_pUnitController.get());

    tuning.AddParameterLink(
        "Units.Ambient.r", "Units.Ambient.g", "Units.Ambient.b",
        [this](float r, float g, float b) { ApplyUnitsAmbient(UnitColor(r, g, b, 1)); },
        m_TuningLinks.Tag(tuning));

    // Not drawn, but kept in memory: the walk surface lies over it.
    m_pMainScene->RemoveObject(surface);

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

std::vector<CUnit*> CopperGlen::Units() const
{
    std::vector<CUnit*> units;
    if (!m_pUnitController || !m_pUnitController->m_pManager)
        return units;
    for (CUnit* unit : m_pUnitController->m_pManager->m_Units)
    {
        if (unit)
            units.push_back(unit);
    }
    return units;
}

void CopperGlen::PrepareUnit(CUnit* unit, const std::vector<Object*>& targets)
{
    // The figures face +y in their dummies' frames; turned half round they walk forward.
    unit->m_UserAngles[2] = D3DX_PI;
    JoinLightGroup(kUnitsGroup, unit->m_pGeometry);
    if (!unit->m_pRootDummy)
        return;

    Object* headDummy = nullptr;
    unit->m_pRootDummy->ForEachDescendant(
        [&](Object* part) { PrepareUnitPart(part, unit->m_pGeometry, &headDummy); });
    if (!headDummy || !headDummy->parent)
        return;

    // Each unit has its own modifier and its own choice among the same sights.
    auto head = std::make_shared<CameraAwareTargetedHeadRotationModifier>(headDummy);
    headDummy->parent->modifiers.push_back(head.get());
    head->RegisterTuning(&GetTuningControl(), kHeadBranch);
    for (Object* target : targets)
        head->GetTargetGroup(0).Add(target);
    m_HeadModifiers.push_back(head);
}

void CopperGlen::PrepareUnitPart(Object* part, GeomObject* unitGeometry, Object** headDummy)
{
    if (IsHeadDummy(part))
        *headDummy = part;
    if (part == unitGeometry || !part->IsGeomObject() || IsSkatePart(part))
        return;

    auto* geometry = static_cast<GeomObject*>(part);
    for (uint32_t i = 0; i < geometry->GetNumMeshes(); ++i)
    {
        Material* material = geometry->GetMesh(i)->GetMaterial();
        if (!material)
            continue;
        material->SetEffectNameTemplate("DynamicLight.*");
        material->dirty = true;
    }
    geometry->EnableAmbient(false, false);
    JoinLightGroup(kUnitsGroup, geometry);
}

void CopperGlen::ApplyUnitsAmbient(D3DCOLOR colour)
{
    for (CUnit* unit : Units())
    {
        if (!unit->m_pRootDummy)
            continue;
        unit->m_pRootDummy->ForEachDescendant(
            [colour](Object* part)
            {
                if (!part->IsGeomObject() || IsSkatePart(part))
                    return;
                auto* geometry = static_cast<GeomObject*>(part);
                geometry->ambientColor = colour;
                geometry->EnableAmbient(true, false);
            });
    }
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
