// Scene packs: a damaged pack read by the pack reader and loaded by a scene on the driver's
// device, then drawn for a frame; and the packs' JSON user properties, given to the materials
// and objects of a small pack.
#include "FuzzTarget.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/Scene.h"
#include "Scene/ScenePackReader.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Storage.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdio>
#include <string>

namespace
{
const char* const kPackName = "Fuzz.sss";

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The scratch folder in front of the main storage while one input loads.
class ScratchStorage
{
public:
    explicit ScratchStorage(const std::string& folder)
    {
        m_Storage.SetRootDirectory(folder);
        Storage::CMainStorage::GetInstance().AddStorage(&m_Storage, true);
    }
    ~ScratchStorage() { Storage::CMainStorage::GetInstance().RemoveStorage(&m_Storage); }
    ScratchStorage(const ScratchStorage&) = delete;
    ScratchStorage& operator=(const ScratchStorage&) = delete;

private:
    Storage::CDiskStorage m_Storage;
};

// Writes the bytes as the scratch folder's pack, loads it into a scene and draws one frame;
// without a device only the reader runs.
void LoadAndDraw(Fuzz::FuzzContext& context, const std::string& bytes)
{
    const std::string folder = Narrow(context.ScratchFolder());
    FILE* file = fopen((folder + "\\" + kPackName).c_str(), "wb");
    if (!file)
        return;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    ScratchStorage storage(folder);
    IDirect3DDevice9* device = context.Device();
    if (!device)
    {
        ReadScenePack(kPackName);
        return;
    }
    Scene scene(device);
    scene.Load(kPackName, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene()))
    {
        scene.Update();
        device->EndScene();
    }
}

void LoadPack(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    LoadAndDraw(context, std::string(input.begin(), input.end()));
}

void SetColor(ScenePack::Color* color, float value)
{
    color->set_r(value);
    color->set_g(value);
    color->set_b(value);
    color->set_a(1);
}

void SetMatrix(ScenePack::Matrix* matrix, const D3DXMATRIX& m)
{
    for (int i = 0; i < 16; ++i)
        matrix->add_values(m.m[i / 4][i % 4]);
}

// A box in front of a camera, the box's material and object carrying the metadata.
ScenePack::Scene PackWithMetadata(const std::string& metadata)
{
    ScenePack::Scene pack;
    ScenePack::Material* material = pack.add_material();
    material->set_name("Fuzzed");
    SetColor(material->mutable_diffuse(), 1);
    SetColor(material->mutable_ambient(), 1);
    SetColor(material->mutable_specular(), 0);
    SetColor(material->mutable_emissive(), 0);
    material->set_power(10);
    material->set_twosided(false);
    material->set_metadata(metadata);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ScenePack::GeomObject* box = pack.add_geomobject();
    box->mutable_object()->set_name("Box");
    box->mutable_object()->set_metadata(metadata);
    ScenePack::MatrixFrame* frame = box->mutable_object()->add_matrixframe();
    frame->set_time(0);
    SetMatrix(frame->mutable_matrix(), identity);
    ScenePack::MeshFrame* meshFrame = box->add_meshframe();
    meshFrame->set_time(0);
    ScenePack::Mesh* mesh = meshFrame->add_mesh();
    mesh->set_materialname("Fuzzed");
    mesh->set_vertexformat(D3DFVF_XYZ);
    std::string vertices;
    for (int i = 0; i < 8; ++i)
    {
        const float p[3] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
        vertices.append(reinterpret_cast<const char*>(p), sizeof(p));
    }
    mesh->set_numvertices(8);
    mesh->set_vertices(vertices);
    static const uint16_t kIndices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->set_numindices(36);
    mesh->set_indices(std::string(reinterpret_cast<const char*>(kIndices), sizeof(kIndices)));

    ScenePack::Camera* camera = pack.add_camera();
    camera->mutable_object()->set_name("Camera");
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, 0, -5);
    ScenePack::MatrixFrame* cameraFrame = camera->mutable_object()->add_matrixframe();
    cameraFrame->set_time(0);
    SetMatrix(cameraFrame->mutable_matrix(), at);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1.0f, 1, 100);
    SetMatrix(camera->mutable_projectionmatrix(), projection);
    return pack;
}

void LoadUserProperties(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    std::string bytes;
    PackWithMetadata(std::string(input.begin(), input.end())).SerializePartialToString(&bytes);
    LoadAndDraw(context, bytes);
}

const bool registered =
    Fuzz::RegisterTarget(
        {"packs",
         {"build/dist/copperglen.sss", "build/x64/tests/Scene/AnimationTestPack.SSS"},
         "",
         Fuzz::InputKind::Binary,
         LoadPack}) &&
    Fuzz::RegisterTarget({"json",
                          {"tests/Fuzz/seeds/json", "resources/scenes/TestScene.json"},
                          "*.json",
                          Fuzz::InputKind::Text,
                          LoadUserProperties});
} // namespace
