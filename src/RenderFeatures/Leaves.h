// Leaves: a render-queue entry that draws one foliage object swaying in the wind, the sum of four
// travelling sine waves whose strength follows a slow noise; the waves reach either the object's
// own material effects or a vertex shader of the leaves' manager.
#pragma once

#include "Scene/RenderQueue.h"
#include "Utils/Timer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <string>

class DeviceStateCache;
class GeomObject;
class LeavesManager;
class Scene;
class TuningControl;

// The wave parameters of one foliage object; each float4 holds the four waves' values.
struct LeavesWaves
{
    D3DXVECTOR4 distortX = {0, 0, 0, 0};
    D3DXVECTOR4 distortY = {0, 0, 0, 0};
    D3DXVECTOR4 distortZ = {0, 0, 0, 0};
    D3DXVECTOR4 dirX = {0, 0, 0, 0};
    D3DXVECTOR4 dirY = {0, 0, 0, 0};
    D3DXVECTOR4 speed = {0, 0, 0, 0};
    // Shading of the swaying leaves (assembled shaders only).
    D3DXVECTOR4 lightingWaveScale = {0, 0, 0, 0};
    D3DXVECTOR4 lightingScaleBias = {0, 0, 0, 0};
    // Scales the wave directions.
    float frequency = 1.0f;
    float windMaxScale = 1.0f;
    float windMinScale = 1.0f;
    // Speed of the wind noise.
    float windChangeFrequency = 0;
};

// One assembled vertex program with its declaration; the manager owns both.
struct LeavesShaderPair
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* shader = nullptr;
};

class Leaves : public RenderQueueObject, public RenderQueueObjectPart
{
public:
    // The transparent class: drawn after the opaque objects, farthest first.
    static constexpr int32_t kPriority = 200000;

    explicit Leaves(LeavesManager* manager);
    virtual ~Leaves() = default;
    Leaves(const Leaves&) = delete;
    Leaves& operator=(const Leaves&) = delete;

    // RenderQueueObject: the leaves are their own single part.
    int GetPartCount() override { return 1; }
    RenderQueueObjectPart* GetPart(uint32_t) override { return this; }
    // RenderQueueObjectPart
    void Draw() override;
    void Prepare() override;

    // The manager's step of adding: the object, its scene, and drawing switched on.
    void Attach(GeomObject* object, Scene* scene);
    // The links of the tuning keys prefix + ".WaveDistortX.X" and so on; the links carry the
    // owner tag given.
    void BindTuning(TuningControl& tuning, const std::string& prefix, const void* owner = nullptr);

    // Lighting of the assembled shaders; every change re-arms drawing on the next frame.
    void SetEnableLighting(bool enable);
    bool GetEnableLighting() const { return m_bEnableLighting; }
    void SetUseMaterialEffect(bool use) { m_bUseMaterialEffect = use; }
    bool GetUseMaterialEffect() const { return m_bUseMaterialEffect; }
    void SetProjectedShadows(bool use) { m_bProjectedShadows = use; }
    void SetShadowProjection(const D3DXMATRIX& projection) { m_ShadowProjection = projection; }
    void SetShaders(const LeavesShaderPair& plain, const LeavesShaderPair& projected);
    const LeavesShaderPair& GetPlainShaders() const { return m_Plain; }
    const LeavesShaderPair& GetProjectedShaders() const { return m_Projected; }
    void SetCustomAmbient(const D3DXVECTOR4& ambient) { m_CustomAmbient = ambient; }

    LeavesWaves& GetWaves() { return m_Waves; }
    GeomObject* GetObject() const { return m_pObject; }
    const std::string& GetName() const { return m_Name; }
    // The wave clock, from the leaves' creation.
    CLocalTimer& GetClock() { return m_Clock; }
    // The distortion rows the last draw sent: the configured ones times the wind strength.
    const D3DXVECTOR4& GetCurrentDistort(int axis) const { return m_CurrentDistort[axis]; }

private:
    void UpdateWind(float t);
    void SetEffectVariables();
    // The constants both assembled programs read, c0 to c25 (c18 and c19 as the caller says).
    void SetCommonConstants(float t, bool lighting);
    void SetPlainConstants(float t);
    void SetProjectedConstants(float t);

    LeavesManager* m_pManager;
    DeviceStateCache* m_pCache;
    IDirect3DDevice9* m_pDevice;
    bool m_bEnabled = false;
    LeavesShaderPair m_Plain;
    CLocalTimer m_Clock;
    Scene* m_pScene = nullptr;
    GeomObject* m_pObject = nullptr;
    LeavesWaves m_Waves;
    std::string m_Name;
    bool m_bRestartPending = true;
    bool m_bActive = false;
    D3DXVECTOR4 m_CurrentDistort[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    D3DXMATRIX m_ShadowProjection;
    LeavesShaderPair m_Projected;
    bool m_bProjectedShadows = false;
    D3DXVECTOR4 m_CustomAmbient = {1, 1, 1, 1};
    bool m_bEnableLighting;
    bool m_bUseMaterialEffect;
};
