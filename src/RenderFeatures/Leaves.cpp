// Leaves: the queue key from the camera distance, the wind's strength, the wave parameters as
// material-effect variables or as the constants of the assembled programs, and the drawing of the
// foliage's meshes with them.
#include "RenderFeatures/Leaves.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "RenderFeatures/LeavesManager.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/PerlinNoise.h"
#include "Utils/TuningControl.h"

#include <cfloat>
#include <cmath>

namespace
{
// The constants of the programs' sine series and wave phase.
const D3DXVECTOR4 kC0(0.0f, 0.5f, 1.0f, 2.0f);
const D3DXVECTOR4 kC8(-0.16161616f, 0.0083333002f, -0.00019841f, 2.7557310e-06f);
const D3DXVECTOR4 kC10(1.07f, 0, 0, 0);
// y, z and w are half pi, pi and two pi.
const D3DXVECTOR4 kC17(4.0f, 1.5707964f, 3.1415927f, 6.2831855f);

// The device copies a matrix row by row into registers. Transposed, each register holds a column
// of the row-vector matrix, so a program can get each result component with one dot product.
D3DXMATRIX Transposed(const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}

D3DXVECTOR4 Scaled(const D3DXVECTOR4& v, float s)
{
    return D3DXVECTOR4(v.x * s, v.y * s, v.z * s, v.w * s);
}
} // namespace

// The manager may be null: the leaves are then lit and use no material effect. Members are
// initialised in the order of their declaration, so m_pCache has to be declared before m_pDevice,
// which is read from it.
Leaves::Leaves(LeavesManager* manager)
    : m_pManager(manager), m_pCache(DeviceStateCache::Instance()), m_pDevice(m_pCache->GetDevice()),
      m_bEnableLighting(manager ? manager->GetEnableLighting() : true),
      m_bUseMaterialEffect(manager ? manager->GetUseMaterialEffect() : false)
{
    priority = kPriority;
    // Prepare writes keys of zero or less, so this largest value marks an entry whose distance has
    // not been worked out yet.
    key = FLT_MAX;
    m_Clock.SetSpeed(1.0f);
    m_Clock.SetTime(0);
    D3DXMatrixIdentity(&m_ShadowProjection);
}

void Leaves::Attach(GeomObject* object, Scene* scene)
{
    // The object is kept as a plain pointer and must stay alive while attached. With null, Prepare
    // and Draw return early.
    m_pObject = object;
    m_pScene = scene;
    m_Name = object ? object->name : std::string();
    m_bEnabled = true;
    m_bActive = true;
}

void Leaves::SetEnableLighting(bool enable)
{
    m_bEnableLighting = enable;
    // Only a request: the next Draw that gets past its first test sets m_bActive again and clears
    // it.
    m_bRestartPending = true;
}

void Leaves::SetShaders(const LeavesShaderPair& plain, const LeavesShaderPair& projected)
{
    m_Plain = plain;
    m_Projected = projected;
}

void Leaves::Prepare()
{
    const Camera* camera = m_pScene ? m_pScene->GetCurrentCamera() : nullptr;
    // Without a camera or an object the key keeps its last value.
    if (!camera || !m_pObject)
        return;
    const float* eye = camera->GetWorldPosition();
    const float* at = m_pObject->GetWorldPosition();
    const D3DXVECTOR3 between(eye[0] - at[0], eye[1] - at[1], eye[2] - at[2]);
    // Negated so that farther foliage has the smaller key: 50 units away gives -50, 10 units away
    // gives -10. In ascending order the far leaves come first, as blending needs.
    key = -D3DXVec3Length(&between);
}

void Leaves::Draw()
{
    if (!m_bEnabled || !m_pObject || !m_pObject->PrepareRender())
        return;
    // Handled before the m_bActive test, as otherwise an inactive object could not be started
    // again.
    if (m_bRestartPending)
    {
        m_bActive = true;
        m_bRestartPending = false;
    }
    if (!m_bActive)
        return;
    const float t = static_cast<float>(m_Clock.GetTime());
    // Must come before the parameters are set below, since each path that sets them reads
    // m_CurrentDistort.
    UpdateWind(t);

    // The assembled path's states stay with these draws.
    m_pCache->PushStates();
    // The material effect takes precedence: with it on, m_bProjectedShadows has no influence here.
    if (m_bUseMaterialEffect)
        SetEffectVariables();
    else if (m_bProjectedShadows)
        SetProjectedConstants(t);
    else
        SetPlainConstants(t);
    // With its own vertex format cleared the mesh draws with the declaration and program set
    // above.
    const bool ownFormat = m_bUseMaterialEffect || !m_Plain.declaration;
    for (uint32_t i = 0; i < m_pObject->GetNumMeshes(); ++i)
    {
        Mesh* mesh = m_pObject->GetMesh(i);
        // The flag belongs to the mesh, not to this draw, so it is set to true again straight
        // after the call and later draws of the mesh use its own format.
        mesh->fixedFunction = ownFormat;
        m_pObject->RenderMesh(*m_pCache, i);
        mesh->fixedFunction = true;
    }
    m_pCache->PopStates();
}

void Leaves::UpdateWind(float t)
{
    const float f = t * m_Waves.windChangeFrequency;
    // The same value for all three coordinates walks the noise along its diagonal, so the strength
    // changes smoothly with time; windChangeFrequency sets the pace.
    const float n = PerlinNoise3(f, f, f);
    // Noise of 0 gives the minimum and 1 the maximum: with limits 0.5 and 1.5, a noise of 0.25
    // gives 0.75. Nothing is clamped, so noise outside 0 to 1 would leave these limits.
    const float s = n * (m_Waves.windMaxScale - m_Waves.windMinScale) + m_Waves.windMinScale;
    // The scaled vectors go to their own array. Written back into m_Waves, the factor would pile
    // up from draw to draw and spoil the tuned values.
    m_CurrentDistort[0] = Scaled(m_Waves.distortX, s);
    m_CurrentDistort[1] = Scaled(m_Waves.distortY, s);
    m_CurrentDistort[2] = Scaled(m_Waves.distortZ, s);
}

void Leaves::SetEffectVariables()
{
    // The order must match kNames below. The directions are multiplied by the frequency here,
    // whereas the assembled programs get the two separately, in registers 14, 15 and 25.
    const D3DXVECTOR4 values[6] = {m_CurrentDistort[0],
                                   m_CurrentDistort[1],
                                   m_CurrentDistort[2],
                                   Scaled(m_Waves.dirX, m_Waves.frequency),
                                   Scaled(m_Waves.dirY, m_Waves.frequency),
                                   m_Waves.speed};
    static const char* const kNames[6] = {"waveDistortx", "waveDistorty", "waveDistortz",
                                          "waveDirx",     "waveDiry",     "waveSpeed"};
    for (uint32_t i = 0; i < m_pObject->GetNumMeshes(); ++i)
    {
        Material* material = m_pObject->GetMesh(i)->GetMaterial();
        // Prepares a dirty material first.
        Technique* technique = material ? material->GetTechnique() : nullptr;
        // The first name stands for all six: a technique that does not use it gets none of the
        // values.
        if (!technique || !technique->IsVariableAccessed(kNames[0]))
            continue;
        for (int v = 0; v < 6; ++v)
            technique->SetVariableVector(kNames[v], values[v]);
    }
}

void Leaves::SetCommonConstants(float t, bool lighting)
{
    const D3DXMATRIX& world = m_pObject->world;
    const D3DXMATRIX& view = m_pCache->GetTransform(D3DTS_VIEW);
    const D3DXMATRIX& projection = m_pCache->GetTransform(D3DTS_PROJECTION);
    // Without a manager the default settings apply. The const reference keeps the temporary alive
    // until the method ends.
    const LeavesFogSettings& fog = m_pManager ? m_pManager->GetFog() : LeavesFogSettings();
    const D3DXVECTOR4 time(t, 0, 0, 0);
    // Vectors are rows in D3DX, so the product reads from left to right: world first, projection
    // last. It is transposed only once complete.
    const D3DXMATRIX worldViewProjection = Transposed(world * view * projection);
    const D3DXMATRIX worldView = Transposed(world * view);
    // An equal start and end gives an infinite scale, passed on as it is.
    const D3DXVECTOR4 fogValues(fog.start, fog.end, 1.0f / (fog.end - fog.start), fog.density);
    const D3DXVECTOR4 frequency(m_Waves.frequency, 0.01f, 0.001f, 0.0001f);
    IDirect3DDevice9* device = m_pDevice;
    device->SetVertexShaderConstantF(0, kC0, 1);
    device->SetVertexShaderConstantF(1, time, 1);
    // A matrix fills four registers, here 4 to 7 and further down 21 to 24. The last one used is
    // 25, which leaves 26 onwards to the two callers.
    device->SetVertexShaderConstantF(4, worldViewProjection, 4);
    device->SetVertexShaderConstantF(8, kC8, 1);
    device->SetVertexShaderConstantF(10, kC10, 1);
    device->SetVertexShaderConstantF(11, m_CurrentDistort[0], 1);
    device->SetVertexShaderConstantF(12, m_CurrentDistort[1], 1);
    device->SetVertexShaderConstantF(13, m_CurrentDistort[2], 1);
    device->SetVertexShaderConstantF(14, m_Waves.dirX, 1);
    device->SetVertexShaderConstantF(15, m_Waves.dirY, 1);
    device->SetVertexShaderConstantF(16, m_Waves.speed, 1);
    device->SetVertexShaderConstantF(17, kC17, 1);
    // When lighting is off, registers 18 and 19 are not written and keep what they held.
    if (lighting)
    {
        device->SetVertexShaderConstantF(18, m_Waves.lightingWaveScale, 1);
        device->SetVertexShaderConstantF(19, m_Waves.lightingScaleBias, 1);
    }
    device->SetVertexShaderConstantF(20, fogValues, 1);
    device->SetVertexShaderConstantF(21, worldView, 4);
    device->SetVertexShaderConstantF(25, frequency, 1);
}

void Leaves::SetPlainConstants(float t)
{
    // Without a program only the states below are set.
    if (m_Plain.shader && m_pDevice)
    {
        SetCommonConstants(t, m_bEnableLighting);
        m_pDevice->SetVertexDeclaration(m_Plain.declaration);
        m_pDevice->SetVertexShader(m_Plain.shader);
        // With no pixel shader the fixed texture stages colour the pixels, so the stage states
        // below take effect.
        m_pDevice->SetPixelShader(nullptr);
        // Register 26 holds the ambient colour here but the first row of the shadow matrix in the
        // projected path, so each path has to write it anew.
        m_pDevice->SetVertexShaderConstantF(26, m_CustomAmbient, 1);
    }
    // Each stage reads the coordinate set of its own number; the plain index also turns off any
    // coordinate generation set for the stage.
    for (DWORD stage = 0; stage < 8; ++stage)
        m_pCache->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    // Set through the cache, so that PopStates in Draw takes them back. An alpha of 0.25 mixes a
    // quarter of the leaf with three quarters of what lies behind it.
    m_pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pCache->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void Leaves::SetProjectedConstants(float t)
{
    if (!m_Projected.shader || !m_pDevice)
        return;
    // Lighting is passed as true whatever m_bEnableLighting says, so registers 18 and 19 are
    // written for this program.
    SetCommonConstants(t, true);
    // Takes registers 26 to 29, just after the common ones.
    m_pDevice->SetVertexShaderConstantF(26, Transposed(m_ShadowProjection), 4);
    m_pDevice->SetVertexDeclaration(m_Projected.declaration);
    m_pDevice->SetVertexShader(m_Projected.shader);
    m_pDevice->SetPixelShader(nullptr);
}

void Leaves::BindTuning(TuningControl& tuning, const std::string& prefix, const void* owner)
{
    // Pairs a key suffix with the vector it fills, so one loop can link them all; a new vector
    // parameter needs only a new row.
    struct Row
    {
        const char* name;
        D3DXVECTOR4 LeavesWaves::*member;
    };
    static const Row kRows[] = {
        {".WaveDistortX", &LeavesWaves::distortX},
        {".WaveDistortY", &LeavesWaves::distortY},
        {".WaveDistortZ", &LeavesWaves::distortZ},
        {".WaveDirX", &LeavesWaves::dirX},
        {".WaveDirY", &LeavesWaves::dirY},
        {".WaveSpeed", &LeavesWaves::speed},
        {".LightingWaveScale", &LeavesWaves::lightingWaveScale},
        {".LightingScaleBias", &LeavesWaves::lightingScaleBias},
    };
    // The callbacks keep this pointer into the object, so the links must be gone before the object
    // is; owner is the tag they are registered under.
    LeavesWaves* waves = &m_Waves;
    for (const Row& row : kRows)
    {
        // With the prefix "Tree", the row ".WaveDirX" links "Tree.WaveDirX.X" to
        // "Tree.WaveDirX.W", and the four numbers replace the vector together.
        const std::string base = prefix + row.name;
        D3DXVECTOR4 LeavesWaves::*member = row.member;
        tuning.AddParameterLink(
            base + ".X", base + ".Y", base + ".Z", base + ".W",
            [waves, member](float x, float y, float z, float w)
            { waves->*member = D3DXVECTOR4(x, y, z, w); },
            owner);
    }
    tuning.AddParameterLink(
        prefix + ".WaveFrequency", [waves](float value) { waves->frequency = value; }, owner);
    // The keys' order fixes the order of the callback's arguments: the maximum comes before the
    // minimum.
    tuning.AddParameterLink(
        prefix + ".Wind.ChangeFrequency", prefix + ".Wind.MaxScale", prefix + ".Wind.MinScale",
        [waves](float change, float maxScale, float minScale)
        {
            waves->windChangeFrequency = change;
            waves->windMaxScale = maxScale;
            waves->windMinScale = minScale;
        },
        owner);
    // Not a number counts as 0.
    tuning.AddParameterLink(
        prefix + ".EnableLighting",
        [this](float value) { SetEnableLighting(!std::isnan(value) && value != 0.0f); }, owner);
}
