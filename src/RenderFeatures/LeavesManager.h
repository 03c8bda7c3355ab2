// LeavesManager: owns the swaying foliage of one scene, makes a Leaves entry for an object by
// name, and picks the leaves' vertex programs or fog overrides whenever the fog settings change;
// LeavesFogSettings, the fog record it is handed.
#pragma once

#include "RenderFeatures/Leaves.h"

#include <d3d9.h>

#include <memory>
#include <string>
#include <vector>

class Scene;
class TuningControl;

struct LeavesFogSettings
{
    D3DCOLOR color = 0;
    int32_t mode = 0; // 0 none, 1 exp, 2 exp2, 3 linear
    float density = 0;
    float start = 0;
    float end = 0;

    // Opaque, each channel clamped to 0-1 and then truncated to a byte.
    static D3DCOLOR PackColor(float r, float g, float b);
};

class LeavesManager
{
public:
    // The assembled programs by fog mode, each in a plain and a projected-shadow variant.
    enum FogKind
    {
        kFogLinear = 0,
        kFogExp = 1,
        kFogExp2 = 2,
        kFogKinds = 3,
    };

    explicit LeavesManager(Scene* scene);
    // The leaves leave the scene's queue; their objects stay the scene's.
    ~LeavesManager();
    LeavesManager(const LeavesManager&) = delete;
    LeavesManager& operator=(const LeavesManager&) = delete;

    // Takes the scene's mesh object of that name out of the scene's drawing and puts a Leaves
    // entry for it into the scene's queue; null, logged, when there is no such object or it has
    // no meshes.
    Leaves* AddLeaves(const std::string& name);
    // Stores the settings; then gives every material-effect leaves its object's fog overrides,
    // and every other leaves the programs of the fog mode, loading them on first need.
    void SelectShaders(const LeavesFogSettings& fog);
    // The scene's fog keys: "Fog.ColorR", "Fog.ColorG", "Fog.ColorB", "Fog.Mode" and
    // "Fog.Density", "Fog.LinearStart", "Fog.LinearEnd", each group changing a copy of the
    // current settings and selecting with it.
    void BindFogTuning(TuningControl& tuning, const void* owner = nullptr);

    const LeavesFogSettings& GetFog() const { return m_Fog; }
    const std::vector<std::unique_ptr<Leaves>>& GetLeaves() const { return m_Leaves; }
    // Copied into each Leaves made afterwards.
    void SetEnableLighting(bool enable) { m_bEnableLighting = enable; }
    bool GetEnableLighting() const { return m_bEnableLighting; }
    void SetProjectedShadows(bool use) { m_bProjectedShadows = use; }
    bool GetProjectedShadows() const { return m_bProjectedShadows; }
    // Also switches every existing Leaves.
    void SetUseMaterialEffect(bool use);
    bool GetUseMaterialEffect() const { return m_bUseMaterialEffect; }
    const LeavesShaderPair& GetPlainShaders(FogKind kind) const { return m_PlainShaders[kind]; }
    const LeavesShaderPair& GetProjectedShaders(FogKind kind) const
    {
        return m_ProjectedShaders[kind];
    }

    // The program file names of a fog mode: the plain one with or without lighting, and the
    // projected-shadow one.
    static FogKind KindOfMode(int32_t mode);
    static std::string PlainShaderFile(FogKind kind, bool lighting);
    static std::string ProjectedShaderFile(FogKind kind);

private:
    // False, leaving the pair empty, when the device lacks vertex shader 1.1 or the file cannot
    // be read, assembled or made into a program; every failure but the first is logged.
    bool LoadShaderPair(const std::string& fileName, bool projected, LeavesShaderPair& pair);
    static void ReleasePair(LeavesShaderPair& pair);

    Scene* m_pScene;
    LeavesFogSettings m_Fog;
    std::vector<std::unique_ptr<Leaves>> m_Leaves;
    LeavesShaderPair m_PlainShaders[kFogKinds];
    LeavesShaderPair m_ProjectedShaders[kFogKinds];
    bool m_bEnableLighting = true;
    bool m_bProjectedShadows = false;
    bool m_bUseMaterialEffect = false;
};
