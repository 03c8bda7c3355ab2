// DeviceStateCache: the one process-wide mirror of the device's render, texture-stage and sampler
// states, with push/pop of what changed, the cached transforms, clip plane 0, light slots and the
// current lights.
#pragma once

#include "Graphics/LightSet.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <cstdint>
#include <optional>
#include <utility>

class DeviceStateCache
{
public:
    static constexpr unsigned kRenderStates = 210;  // up to D3DRS_BLENDOPALPHA
    static constexpr unsigned kStages = 8;          // texture stages 0-7
    static constexpr unsigned kStageTypes = 33;     // up to D3DTSS_CONSTANT
    static constexpr unsigned kSamplers = 8;        // pixel samplers 0-7
    static constexpr unsigned kSamplerTypes = 14;   // up to D3DSAMP_DMAPOFFSET
    static constexpr unsigned kLevels = 11;         // the base level and ten pushes
    static constexpr unsigned kTransformSlots = 15; // the cached types and one shared spare slot
    static constexpr unsigned kLights = 8;

    struct LightSlot
    {
        DWORD enabled = 0;
        D3DLIGHT9 light = {};
    };

    static DeviceStateCache* Instance();

    void SetDefaultStates(IDirect3DDevice9* device);
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }
    // Whether the device draws from an offset into a vertex buffer; false without a device.
    bool SupportsStreamOffset() const { return m_pDevice && m_bStreamOffset; }

    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    DWORD GetRenderState(D3DRENDERSTATETYPE state) const { return m_RenderStates[state]; }
    DWORD GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
    {
        return m_StageStates[stage * kStageTypes + type];
    }
    DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const
    {
        return m_SamplerStates[sampler * kSamplerTypes + type];
    }

    void PushStates();
    void PopStates();
    unsigned GetLevel() const { return m_nLevel; }

    void SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX& matrix);
    const D3DXMATRIX& GetTransform(D3DTRANSFORMSTATETYPE type) const;

    void SetClipPlane(const D3DXPLANE& plane);
    bool ApplyClipPlane();

    // What the renderer asked of the cache and what reached the device, for the statistics:
    // render, texture-stage and sampler states (pops included in what was sent) and draws.
    struct StateStatistics
    {
        uint64_t requested = 0;
        uint64_t sent = 0;
        uint64_t drawCalls = 0;
    };
    StateStatistics& GetStatistics() { return m_Statistics; }
    void CountDrawCall() { ++m_Statistics.drawCalls; }

    LightSlot& GetLightSlot(unsigned index) { return m_Lights[index]; }
    int GetEnabledLightCount() const { return m_nEnabledLights; }
    void SetEnabledLightCount(int count) { m_nEnabledLights = count; }
    // The lights of the list applied last; null while no list is current.
    const LightSet* GetCurrentLights() const
    {
        return m_CurrentLights ? &*m_CurrentLights : nullptr;
    }
    void SetCurrentLights(LightSet lights) { m_CurrentLights = std::move(lights); }
    void ClearCurrentLights() { m_CurrentLights.reset(); }

private:
    struct RenderStateRecord
    {
        uint32_t state;
        uint32_t previous;
    };
    struct StageRecord
    {
        uint32_t stage;
        uint32_t type;
        uint32_t previous;
    };

    DeviceStateCache();
    DeviceStateCache(const DeviceStateCache&) = delete;
    DeviceStateCache& operator=(const DeviceStateCache&) = delete;

    void LoadDefaultValues();
    static unsigned TransformSlot(D3DTRANSFORMSTATETYPE type);

    IDirect3DDevice9* m_pDevice = nullptr;
    bool m_bStreamOffset = false;

    DWORD m_StageStates[kStages * kStageTypes] = {};
    uint8_t m_StageChanged[kLevels][kStages * kStageTypes] = {};
    StageRecord m_StageRecords[kLevels][kStages * kStageTypes + 1] = {};
    unsigned m_StageRecordCount[kLevels] = {};

    DWORD m_SamplerStates[kSamplers * kSamplerTypes] = {};
    uint8_t m_SamplerChanged[kLevels][kSamplers * kSamplerTypes] = {};
    StageRecord m_SamplerRecords[kLevels][kSamplers * kSamplerTypes + 1] = {};
    unsigned m_SamplerRecordCount[kLevels] = {};

    DWORD m_RenderStates[kRenderStates] = {};
    uint8_t m_RenderChanged[kLevels][kRenderStates] = {};
    RenderStateRecord m_RenderRecords[kLevels][kRenderStates + 1] = {};
    unsigned m_RenderRecordCount[kLevels] = {};

    unsigned m_nLevel = 0;

    D3DXMATRIX m_Transforms[kTransformSlots];

    StateStatistics m_Statistics;

    LightSlot m_Lights[kLights];
    int m_nEnabledLights = 0;

    std::optional<LightSet> m_CurrentLights;

    D3DXPLANE m_ClipPlaneClipSpace = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    D3DXPLANE m_ClipPlaneWorld = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_bClipPlaneStale = true;
    bool m_bWorldPlaneOnDevice = true;
};
