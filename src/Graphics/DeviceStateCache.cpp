// The device-state cache: state filtering and change levels, transforms and clip plane 0.
#include "Graphics/DeviceStateCache.h"

#include "Graphics/StateValues.h"

#include <cstring>

namespace
{
// Remembers the device's state values and sends only the calls that change one. SetDefaultStates
// must come first, on a newly created or reset device, because it supplies the device pointer and
// fills in the values such a device holds. PushStates opens a level, the setters record there what
// each state held before its first change, and PopStates puts that back. Transforms are remembered
// too but sent every time; a new view or projection makes ApplyClipPlane recompute plane 0. State
// set on the device directly would leave the remembered values out of step.
DeviceStateCache* g_pDeviceStateCache = nullptr;

// One row of the table below. A state without a row keeps whatever value m_RenderStates already
// holds when the defaults are loaded.
struct RenderStateDefault
{
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// What a freshly created or reset Direct3D 9 device holds.
const RenderStateDefault kRenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, FloatStateValue(0.0f)},
    {D3DRS_FOGEND, FloatStateValue(1.0f)},
    {D3DRS_FOGDENSITY, FloatStateValue(1.0f)},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, FloatStateValue(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatStateValue(1.0f)},
    {D3DRS_POINTSCALE_A, FloatStateValue(1.0f)},
    {D3DRS_POINTSCALE_B, FloatStateValue(0.0f)},
    {D3DRS_POINTSCALE_C, FloatStateValue(0.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE},
    {D3DRS_POINTSIZE_MAX, FloatStateValue(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 15},
    {D3DRS_TWEENFACTOR, FloatStateValue(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    // Direct3D 9 defaults that are not zero either: without them a first change of one of these
    // to 0 would be dropped while the device still holds its non-zero default.
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_MINTESSELLATIONLEVEL, FloatStateValue(1.0f)},
    {D3DRS_MAXTESSELLATIONLEVEL, FloatStateValue(1.0f)},
    {D3DRS_ADAPTIVETESS_Z, FloatStateValue(1.0f)},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 15},
    {D3DRS_COLORWRITEENABLE2, 15},
    {D3DRS_COLORWRITEENABLE3, 15},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};
} // namespace

DeviceStateCache* DeviceStateCache::Instance()
{
    // Never destroyed: device objects may unregister during the process's static destruction.
    if (!g_pDeviceStateCache)
        g_pDeviceStateCache = new DeviceStateCache();
    return g_pDeviceStateCache;
}

DeviceStateCache::DeviceStateCache()
{
    // Direct3D starts with identity transforms, and GetTransform may be asked before the first
    // SetTransform.
    for (D3DXMATRIX& matrix : m_Transforms)
        D3DXMatrixIdentity(&matrix);
}

void DeviceStateCache::SetDefaultStates(IDirect3DDevice9* device)
{
    // Kept without AddRef, so the cache does not keep the device alive. The state setters use it
    // unchecked and need a device here.
    m_pDevice = device;
    // Read once: every pooled buffer asks, and the query is slow on some drivers.
    D3DCAPS9 caps;
    // The terms are tested in order, so caps is read only once the query has filled it. A null
    // device or a failed query leaves the flag false.
    m_bStreamOffset = device && SUCCEEDED(device->GetDeviceCaps(&caps)) &&
                      (caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET);
    LoadDefaultValues();
}

// Changes only the remembered values and sends nothing, so the device must really hold its
// defaults at this point. A wrong entry would make a setter drop a needed call as redundant.
void DeviceStateCache::LoadDefaultValues()
{
    for (const RenderStateDefault& entry : kRenderStateDefaults)
        m_RenderStates[entry.state] = entry.value;

    for (DWORD stage = 0; stage < kStages; ++stage)
    {
        // Each stage owns a row of kStageTypes values indexed directly by the enum value.
        // SetTextureStageState and PopStates compute the same position as stage * kStageTypes +
        // type.
        DWORD* values = &m_StageStates[stage * kStageTypes];
        // Only stage 0 starts switched on; the stages after it are disabled for both colour and
        // alpha.
        values[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        values[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        values[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        values[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        values[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        values[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        values[D3DTSS_BUMPENVMAT00] = 0;
        values[D3DTSS_BUMPENVMAT01] = 0;
        values[D3DTSS_BUMPENVMAT10] = 0;
        values[D3DTSS_BUMPENVMAT11] = 0;
        // Each stage starts with the coordinate set of its own number: stage 3 reads set 3.
        values[D3DTSS_TEXCOORDINDEX] = stage;
        values[D3DTSS_BUMPENVLSCALE] = 0;
        values[D3DTSS_BUMPENVLOFFSET] = 0;
        values[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        values[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        values[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        values[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    for (DWORD sampler = 0; sampler < kSamplers; ++sampler)
    {
        DWORD* values = &m_SamplerStates[sampler * kSamplerTypes];
        values[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        values[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        values[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        values[D3DSAMP_BORDERCOLOR] = 0;
        values[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        // This state carries the bits of a float; 0.0f has all bits zero, so a plain 0 serves.
        values[D3DSAMP_MIPMAPLODBIAS] = 0;
        values[D3DSAMP_MAXMIPLEVEL] = 0;
        values[D3DSAMP_MAXANISOTROPY] = 1;
        values[D3DSAMP_SRGBTEXTURE] = 0;
        values[D3DSAMP_ELEMENTINDEX] = 0;
        values[D3DSAMP_DMAPOFFSET] = 0;
    }
}

// Drops a call that would change nothing. Otherwise the old value is recorded once per level
// before it is overwritten. If a state holds 1 and is set to 2 and then 3 within a level, both
// calls are sent but only the 1 is recorded, and PopStates returns straight to it.
void DeviceStateCache::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    ++m_Statistics.requested;
    if (m_RenderStates[state] == value)
        return;
    ++m_Statistics.sent;
    // A second record at the same level would hold a value from inside the level, and PopStates,
    // which runs through the records forwards, would end on that one.
    if (!m_RenderChanged[m_nLevel][state])
    {
        m_RenderChanged[m_nLevel][state] = 1;
        m_RenderRecords[m_nLevel][m_RenderRecordCount[m_nLevel]++] = {static_cast<uint32_t>(state),
                                                                      m_RenderStates[state]};
    }
    m_pDevice->SetRenderState(state, value);
    m_RenderStates[state] = value;
}

// Works like SetRenderState, with one flag and one record for each pair of stage and type. The
// stage is not range-checked, so it must be below kStages.
void DeviceStateCache::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    const unsigned index = stage * kStageTypes + type;
    ++m_Statistics.requested;
    if (m_StageStates[index] == value)
        return;
    ++m_Statistics.sent;
    if (!m_StageChanged[m_nLevel][index])
    {
        m_StageChanged[m_nLevel][index] = 1;
        m_StageRecords[m_nLevel][m_StageRecordCount[m_nLevel]++] = {
            stage, static_cast<uint32_t>(type), m_StageStates[index]};
    }
    m_pDevice->SetTextureStageState(stage, type, value);
    m_StageStates[index] = value;
}

// The same filtering and recording for samplers; the sampler number must be below kSamplers.
void DeviceStateCache::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    const unsigned index = sampler * kSamplerTypes + type;
    ++m_Statistics.requested;
    if (m_SamplerStates[index] == value)
        return;
    ++m_Statistics.sent;
    if (!m_SamplerChanged[m_nLevel][index])
    {
        m_SamplerChanged[m_nLevel][index] = 1;
        m_SamplerRecords[m_nLevel][m_SamplerRecordCount[m_nLevel]++] = {
            sampler, static_cast<uint32_t>(type), m_SamplerStates[index]};
    }
    m_pDevice->SetSamplerState(sampler, type, value);
    m_SamplerStates[index] = value;
}

// Opens a level without touching the device or the remembered values. Each push needs its own
// PopStates, and the level must stay within the per-level arrays. Changes made at level 0 are
// recorded but have no matching pop.
void DeviceStateCache::PushStates()
{
    ++m_nLevel;
    // A level number is used again and again; flags left from its last use would stop the first
    // change from being recorded.
    std::memset(m_RenderChanged[m_nLevel], 0, sizeof(m_RenderChanged[m_nLevel]));
    std::memset(m_StageChanged[m_nLevel], 0, sizeof(m_StageChanged[m_nLevel]));
    std::memset(m_SamplerChanged[m_nLevel], 0, sizeof(m_SamplerChanged[m_nLevel]));
    // Resetting the counts is enough, since old records are overwritten as new ones come in.
    m_RenderRecordCount[m_nLevel] = 0;
    m_StageRecordCount[m_nLevel] = 0;
    m_SamplerRecordCount[m_nLevel] = 0;
}

// Returns every state changed since the matching PushStates to its value at that push. The outer
// level needs no record of this, because it gets back exactly the values it had. Call it only with
// a level open.
void DeviceStateCache::PopStates()
{
    // Restoring writes the device and the values directly, so nothing is recorded meanwhile.
    for (unsigned i = 0; i < m_RenderRecordCount[m_nLevel]; ++i)
    {
        const RenderStateRecord& record = m_RenderRecords[m_nLevel][i];
        // The state may already have been set back by hand within the level; then the device needs
        // no call.
        if (m_RenderStates[record.state] == record.previous)
            continue;
        m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(record.state), record.previous);
        // Restoring counts as sent but not as requested, so the sent figure can exceed the
        // requested one.
        ++m_Statistics.sent;
        m_RenderStates[record.state] = record.previous;
    }
    for (unsigned i = 0; i < m_StageRecordCount[m_nLevel]; ++i)
    {
        const StageRecord& record = m_StageRecords[m_nLevel][i];
        const unsigned index = record.stage * kStageTypes + record.type;
        if (m_StageStates[index] == record.previous)
            continue;
        m_pDevice->SetTextureStageState(
            record.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(record.type), record.previous);
        ++m_Statistics.sent;
        m_StageStates[index] = record.previous;
    }
    for (unsigned i = 0; i < m_SamplerRecordCount[m_nLevel]; ++i)
    {
        // Sampler records share the StageRecord type; its stage field holds the sampler number
        // here.
        const StageRecord& record = m_SamplerRecords[m_nLevel][i];
        const unsigned index = record.stage * kSamplerTypes + record.type;
        if (m_SamplerStates[index] == record.previous)
            continue;
        m_pDevice->SetSamplerState(record.stage, static_cast<D3DSAMPLERSTATETYPE>(record.type),
                                   record.previous);
        ++m_Statistics.sent;
        m_SamplerStates[index] = record.previous;
    }
    // Lowered last, because the loops above read the records of the level being closed.
    --m_nLevel;
}

// Maps the sparse enum to a small array: view 0, projection 1, world matrices 0 to 3 in slots 2 to
// 5, texture matrices from slot 6. D3DTS_TEXTURE3 gives 6 + 3 = 9.
unsigned DeviceStateCache::TransformSlot(D3DTRANSFORMSTATETYPE type)
{
    if (type == D3DTS_VIEW)
        return 0;
    if (type == D3DTS_PROJECTION)
        return 1;
    if (type >= D3DTS_WORLDMATRIX(0) && type <= D3DTS_WORLDMATRIX(3))
        return 2 + (type - D3DTS_WORLDMATRIX(0));
    if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        return 6 + (type - D3DTS_TEXTURE0);
    // All other types share the last slot, so reading one of them gives whichever was set last.
    return kTransformSlots - 1;
}

// Unlike the states, a transform is sent even when it is unchanged, and push and pop do not cover
// it.
void DeviceStateCache::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX& matrix)
{
    m_Transforms[TransformSlot(type)] = matrix;
    m_pDevice->SetTransform(type, &matrix);
    // The clip-space plane depends on view and projection only; the plane is given in world space,
    // so world matrices do not matter.
    if (type == D3DTS_VIEW || type == D3DTS_PROJECTION)
        m_bClipPlaneStale = true;
}

// The reference points into the cache, so a later SetTransform for the same slot changes what it
// shows.
const D3DXMATRIX& DeviceStateCache::GetTransform(D3DTRANSFORMSTATETYPE type) const
{
    return m_Transforms[TransformSlot(type)];
}

// Takes the plane in world space and sends it in that form, which is what fixed-function drawing
// expects. For drawing with a vertex shader, ApplyClipPlane has to replace it with the clip-space
// form.
void DeviceStateCache::SetClipPlane(const D3DXPLANE& plane)
{
    m_ClipPlaneWorld = plane;
    m_bClipPlaneStale = true;
    m_bWorldPlaneOnDevice = true;
    m_pDevice->SetClipPlane(0, m_ClipPlaneWorld);
}

// Gives the device plane 0 in the form the bound vertex shader, or its absence, calls for, so it
// belongs after the shader is set and before the draw. Returns true only when a clip-space plane
// has just replaced a world-space one.
bool DeviceStateCache::ApplyClipPlane()
{
    // Bit 0 of this state enables plane 0. While it is off, the device is left alone.
    if (!(m_RenderStates[D3DRS_CLIPPLANEENABLE] & 1))
        return false;

    IDirect3DVertexShader9* shader = nullptr;
    m_pDevice->GetVertexShader(&shader);
    if (!shader)
    {
        m_pDevice->SetClipPlane(0, m_ClipPlaneWorld);
        m_bWorldPlaneOnDevice = true;
        return false;
    }
    // GetVertexShader added a reference. Only the question whether a shader is bound mattered, so
    // it is given back at once.
    shader->Release();

    // Read before the flag is cleared below, since the result reports what the device held on
    // entry.
    const bool wasWorldPlane = m_bWorldPlaneOnDevice;
    if (m_bClipPlaneStale)
    {
        // Planes transform by the inverse transpose of the matrix that transforms points.
        D3DXMATRIX viewProjection, inverse, inverseTranspose;
        // View comes first because Direct3D multiplies row vectors from the left: point x view x
        // projection.
        D3DXMatrixMultiply(&viewProjection, &GetTransform(D3DTS_VIEW),
                           &GetTransform(D3DTS_PROJECTION));
        D3DXMatrixInverse(&inverse, nullptr, &viewProjection);
        D3DXMatrixTranspose(&inverseTranspose, &inverse);
        D3DXPlaneTransform(&m_ClipPlaneClipSpace, &m_ClipPlaneWorld, &inverseTranspose);
        m_bClipPlaneStale = false;
    }
    // Sent even when nothing was recomputed, because the device may still hold the world-space
    // plane from a draw without a shader.
    m_pDevice->SetClipPlane(0, m_ClipPlaneClipSpace);
    m_bWorldPlaneOnDevice = false;
    return wasWorldPlane;
}
