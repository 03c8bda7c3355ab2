// Scene packs: a damaged pack read by the pack reader and loaded by a scene on the driver's
// device, its halo and impostor objects made into cards, then drawn for a frame; and the packs'
// JSON user properties, given to the materials and objects of a small pack.
#include "FuzzReaderFiles.h"

#include "Graphics/EffectManager.h"
#include "RenderFeatures/InstancedHalos.h"
#include "RenderFeatures/InstancedImpostors.h"
#include "Scene/Camera.h"
#include "Scene/PackMessages.h"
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

// The shipped CG effects, read from the source tree through Wine's Z: drive for the whole run,
// so that the materials draw as the renderer's do.
void UseShippedEffects()
{
    static Storage::CDiskStorage s_Effects;
    static bool s_bAdded = false;
    if (s_bAdded)
        return;
    std::string folder = "Z:" __FILE__;
    folder = folder.substr(0, folder.rfind("tests/Fuzz/")) + "resources/effects";
    s_Effects.SetRootDirectory(folder.c_str());
    Storage::CMainStorage::GetInstance().AddStorage(&s_Effects, false);
    EffectManager::Instance()->SetMaterialSetName("CG");
    s_bAdded = true;
}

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
    Fuzz::ScratchStorage storage(folder);
    IDirect3DDevice9* device = context.Device();
    if (!device)
    {
        ReadScenePack(kPackName);
        return;
    }
    UseShippedEffects();
    Scene scene(device);
    scene.Load(kPackName, nullptr);
    // The cards take their meshes, positions and kinds from what the pack holds.
    TuningControl tuning;
    InstancedHalos halos;
    halos.AddObjects(scene, tuning, "Halo");
    InstancedImpostors impostors;
    impostors.AddObjects(scene, ".*Imposter");
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene()))
    {
        scene.Update();
        if (Camera* camera = scene.GetCurrentCamera())
        {
            for (ImpostorGroup& group : impostors.GetGroups())
                group.Render(*camera);
            halos.Render(*camera);
        }
        device->EndScene();
    }
}

void LoadPack(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    LoadAndDraw(context, std::string(input.begin(), input.end()));
}

// A box in front of a camera, the box's material and object carrying the metadata.
ScenePack::Scene PackWithMetadata(const std::string& metadata)
{
    ScenePack::Scene pack;
    PackMessages::AddMaterial(pack, "Fuzzed")->set_metadata(metadata);
    ScenePack::GeomObject* box = PackMessages::AddNode(pack, "Box");
    box->mutable_object()->set_metadata(metadata);
    PackMessages::AddBoxMesh(box, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1), "Fuzzed");
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, 0, -5);
    PackMessages::SetMatrix(PackMessages::AddCamera(pack, "Camera")->mutable_object(), at);
    return pack;
}

void LoadUserProperties(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    std::string bytes;
    PackWithMetadata(std::string(input.begin(), input.end())).SerializePartialToString(&bytes);
    LoadAndDraw(context, bytes);
}

const bool registered =
    Fuzz::RegisterTarget({"packs",
                          {"build/x64/tests/D3DApplication/ResetTestScene.sss",
                           "build/x64/tests/Scene/AnimationTestPack.SSS",
                           "build/x64/tests/Benchmarks/WaterScene/copperglen.sss"},
                          "",
                          Fuzz::InputKind::Binary,
                          LoadPack}) &&
    Fuzz::RegisterTarget({"json",
                          {"tests/Fuzz/seeds/json", "resources/scenes/TestScene.json"},
                          "*.json",
                          Fuzz::InputKind::Text,
                          LoadUserProperties});
} // namespace
