// LeavesManager: adding foliage by object name, the fog records and their tuning keys, and the
// leaves' vertex programs by fog mode, assembled from the storage's shader files.
#include "RenderFeatures/LeavesManager.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"
#include "Utils/TuningControl.h"

#include <d3dx9shader.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Position, normal and two texture coordinate sets, as the programs read them.
const D3DVERTEXELEMENT9 kLeavesDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END()};

// Turns a 0 to 1 channel into a byte by truncating, so 0.5 gives 127.5 and then 127.
uint32_t ChannelByte(float value)
{
    // Not a number reads as 0.
    if (!(value > 0.0f))
        return 0;
    // Taking 1 and above here keeps infinity and huge values away from the cast below, whose
    // result would be undefined for them.
    if (value >= 1.0f)
        return 255;
    return static_cast<uint32_t>(value * 255.0f);
}

int32_t TruncatedMode(float value)
{
    // Out of range or not a number: no fog.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // The cast drops the fraction towards zero, so 1.9 gives 1 and both 0.9 and -0.5 give 0, no
    // fog.
    return static_cast<int32_t>(value);
}

// The assembler's message; its buffer need not end in a zero.
std::string MessageText(ID3DXBuffer* buffer)
{
    // The assembler leaves the buffer null when it has nothing to report.
    if (!buffer)
        return std::string();
    std::string text(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize());
    // The text was taken by the buffer's size, so it may carry a terminating zero and bytes after
    // it; the cut keeps only what stands before the first zero.
    const size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    // The log line adds its own ending after the message, so trailing line breaks would split it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
} // namespace

D3DCOLOR LeavesFogSettings::PackColor(float r, float g, float b)
{
    // Each channel is at most 255, so the shifted bytes cannot overlap: (1, 0.5, 0) gives
    // 0xFFFF7F00.
    return 0xFF000000u | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}

LeavesManager::LeavesManager(Scene* scene) : m_pScene(scene) {}

LeavesManager::~LeavesManager()
{
    // The entries have to leave the queue while they still exist, and the queue is reached through
    // the scene, so the scene must outlive the manager.
    if (m_pScene)
        for (const std::unique_ptr<Leaves>& leaves : m_Leaves)
            RemoveFromRenderQueue(m_pScene->GetRenderQueue(), *leaves);
    // The leaves hold plain copies of the shader pointers, so they go before the programs are
    // released.
    m_Leaves.clear();
    for (int kind = 0; kind < kFogKinds; ++kind)
    {
        // Pairs that were never loaded hold null pointers, which ReleasePair skips.
        ReleasePair(m_PlainShaders[kind]);
        ReleasePair(m_ProjectedShaders[kind]);
    }
}

// Also takes a half-made pair, such as a declaration whose shader could not be created. The reset
// at the end makes a second call do nothing.
void LeavesManager::ReleasePair(LeavesShaderPair& pair)
{
    if (pair.shader)
        pair.shader->Release();
    if (pair.declaration)
        pair.declaration->Release();
    pair = LeavesShaderPair();
}

Leaves* LeavesManager::AddLeaves(const std::string& name)
{
    GeomObject* object =
        m_pScene ? static_cast<GeomObject*>(m_pScene->GetObject(name, ObjectType::GeomObject))
                 : nullptr;
    // An object that sways already stays found by name (the scene keeps it), but it is out of
    // the scene's drawing as if it had left it.
    const auto added = [object](const std::unique_ptr<Leaves>& leaves)
    { return leaves->GetObject() == object; };
    // A missing scene, an unknown name and an object already added all end here with the same
    // message.
    if (!object || std::any_of(m_Leaves.begin(), m_Leaves.end(), added))
    {
        g_Log.Print("Error while adding leaves. No object with name \"%s\"\n", name.c_str());
        return nullptr;
    }
    std::unique_ptr<Leaves> leaves(new Leaves(this));
    // Checked before the scene is touched, so a rejected object goes on being drawn as before; the
    // unique_ptr frees the unused entry on return.
    if (object->GetNumMeshes() == 0)
    {
        g_Log.Print("Error while initializing leaves. Leaves object contain 0 meshes. \n");
        g_Log.Print("Error while adding leaves. Failed to init leaves based on object \"%s\"\n",
                    name.c_str());
        return nullptr;
    }
    leaves->Attach(object, m_pScene);
    // The linear pair is the starting choice and stays empty until a selection has loaded it; each
    // SelectShaders replaces it with the pair of its own mode, unless the leaves use the material
    // effect.
    leaves->SetShaders(m_PlainShaders[kFogLinear], m_ProjectedShaders[kFogLinear]);
    if (m_PlainShaders[kFogLinear].shader)
        for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
            object->GetMesh(i)->fixedFunction = false;
    // The scene stops drawing the object itself but keeps it, so that it still goes with the
    // scene; the leaves draw it from the scene's queue instead.
    RenderQueue& queue = m_pScene->GetRenderQueue();
    RemoveFromRenderQueue(queue, *object);
    AddToRenderQueue(queue, *leaves);
    leaves->SetEnableLighting(m_bEnableLighting);
    leaves->SetUseMaterialEffect(m_bUseMaterialEffect);
    leaves->SetProjectedShadows(m_bProjectedShadows);
    // Moving the unique_ptr leaves the Leaves at the same address, so the queue's entry and the
    // returned pointer stay valid when the vector grows. The caller doesn't own the result, which
    // lives as long as the manager.
    m_Leaves.push_back(std::move(leaves));
    return m_Leaves.back().get();
}

void LeavesManager::SetUseMaterialEffect(bool use)
{
    // Kept for leaves added later. The switch only decides which branch the next SelectShaders
    // takes; no override is written and no program loaded here.
    m_bUseMaterialEffect = use;
    for (const std::unique_ptr<Leaves>& leaves : m_Leaves)
        leaves->SetUseMaterialEffect(use);
}

LeavesManager::FogKind LeavesManager::KindOfMode(int32_t mode)
{
    if (mode == 1)
        return kFogExp;
    if (mode == 2)
        return kFogExp2;
    // Modes 0 and 3 both land here, as does an unknown value such as 7.
    return kFogLinear;
}

namespace
{
// Indexed by FogKind, so the order must follow the enum.
const char* const kFogEndings[LeavesManager::kFogKinds] = {"FogLinear.vsh", "FogExp.vsh",
                                                           "FogExp2.vsh"};
}

std::string LeavesManager::PlainShaderFile(FogKind kind, bool lighting)
{
    // For example, kFogExp without lighting gives "LeavesNoLightingFogExp.vsh".
    return std::string(lighting ? "Leaves" : "LeavesNoLighting") + kFogEndings[kind];
}

std::string LeavesManager::ProjectedShaderFile(FogKind kind)
{
    return std::string("LeavesProjShadows") + kFogEndings[kind];
}

void LeavesManager::SelectShaders(const LeavesFogSettings& fog)
{
    // Stored before anything is loaded, so the tuning callbacks build on these settings even if a
    // program fails to load.
    m_Fog = fog;
    const FogKind kind = KindOfMode(fog.mode);
    for (const std::unique_ptr<Leaves>& leaves : m_Leaves)
    {
        if (leaves->GetUseMaterialEffect())
        {
            // The overrides are written to the scene's own object; these leaves need no assembled
            // program, so none is loaded for them.
            RenderStateOverrides& overrides = leaves->GetObject()->renderStateOverrides;
            overrides.fogEnableSet = true;
            overrides.fogEnable = fog.mode != 0;
            overrides.fogDensitySet = true;
            overrides.fogDensity = fog.density;
            overrides.fogColorSet = true;
            overrides.fogColor = fog.color;
            continue;
        }
        // A reference to the manager's slot, so a program loaded for one leaves is there for the
        // next. After a failed load the slot stays empty, and the next leaves or selection tries
        // again.
        LeavesShaderPair& plain = m_PlainShaders[kind];
        if (!plain.shader)
            LoadShaderPair(PlainShaderFile(kind, leaves->GetEnableLighting()), false, plain);
        LeavesShaderPair& projected = m_ProjectedShaders[kind];
        if (!projected.shader)
            LoadShaderPair(ProjectedShaderFile(kind), true, projected);
        leaves->SetShaders(plain, projected);
    }
}

void LeavesManager::BindFogTuning(TuningControl& tuning, const void* owner)
{
    // Both callbacks capture this, so the manager must outlive the links.
    tuning.AddParameterLink(
        "Fog.ColorR", "Fog.ColorG", "Fog.ColorB", "Fog.Mode",
        [this](float r, float g, float b, float mode)
        {
            LeavesFogSettings fog = m_Fog;
            fog.color = LeavesFogSettings::PackColor(r, g, b);
            // The mode arrives as a float like the colours; 2.7 selects exp2.
            fog.mode = TruncatedMode(mode);
            SelectShaders(fog);
        },
        owner);
    tuning.AddParameterLink(
        "Fog.Density", "Fog.LinearStart", "Fog.LinearEnd",
        [this](float density, float start, float end)
        {
            LeavesFogSettings fog = m_Fog;
            fog.density = density;
            fog.start = start;
            fog.end = end;
            SelectShaders(fog);
        },
        owner);
}

bool LeavesManager::LoadShaderPair(const std::string& fileName, bool projected,
                                   LeavesShaderPair& pair)
{
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    D3DCAPS9 caps = {};
    if (!device || FAILED(device->GetDeviceCaps(&caps)) ||
        caps.VertexShaderVersion < D3DVS_VERSION(1, 1))
        return false;
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(fileName.c_str());
    if (!file)
    {
        g_Log.Print(projected ? "Error while initializing leafs. No file with shader "
                                "LeavesProjShadows.vsh.\n"
                              : "Error while initializing leafs. No file with shader.\n");
        return false;
    }
    std::string text(file->GetSize(), '\0');
    if (!text.empty())
        file->Read(&text[0], static_cast<int32_t>(text.size()));
    // Closed before assembling, so none of the later returns can leave the file open.
    storage.Close(file);

    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // No macros and no include handler are passed, so a shader file has to be complete in itself.
    const HRESULT hr = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), nullptr,
                                          nullptr, 0, &code, &errors);
    // Copied out before the buffer is released. The buffer can hold warnings after a success too,
    // so it is released whatever the result.
    const std::string message = MessageText(errors);
    if (errors)
        errors->Release();
    if (FAILED(hr) || !code)
    {
        g_Log.Print("Error while initializing leafs. Failed to assemble shader from file '%s': "
                    "%s.\n",
                    fileName.c_str(), message.c_str());
        if (code)
            code->Release();
        return false;
    }
    // Built in a local, so the caller's pair stays untouched until both objects exist.
    LeavesShaderPair made;
    const bool declared =
        SUCCEEDED(device->CreateVertexDeclaration(kLeavesDeclaration, &made.declaration));
    const bool created =
        declared && SUCCEEDED(device->CreateVertexShader(
                        static_cast<const DWORD*>(code->GetBufferPointer()), &made.shader));
    // The device keeps its own copy of the program, so the code can go whether or not creation
    // succeeded.
    code->Release();
    if (!created)
    {
        g_Log.Print(projected ? "Error while initializing leafs. Failed to create vertex shader "
                                "with projection shadows.\n"
                              : "Error while initializing leafs. Failed to create vertex "
                                "shader.\n");
        ReleasePair(made);
        return false;
    }
    // Ownership passes by plain pointer copy, without AddRef. Nothing releases what the pair held
    // before, so it must come in empty.
    pair = made;
    return true;
}
