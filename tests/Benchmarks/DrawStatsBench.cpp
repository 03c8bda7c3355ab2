// Draw-statistics benchmark: the main scene pack drawn through its materials' effects on a test
// device, with the draw calls and state changes of a frame against the number of distinct
// (material, vertex buffer) groups, and the share of redundant states the state cache filtered.
#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialTechnique.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace
{
const int kFrames = 60;

// The groups the queue draws: one per material and shared vertex buffer among the parts.
size_t CountGroups(Scene& scene)
{
    std::set<std::pair<const Material*, IDirect3DVertexBuffer9*>> groups;
    for (const auto& entry : scene.GetObjects())
    {
        if (entry.second->GetType() != ObjectType::GeomObject)
            continue;
        const GeomObject* object = static_cast<const GeomObject*>(entry.second);
        if (!object->visible)
            continue;
        for (const auto& mesh : object->meshes)
            groups.insert({mesh->GetMaterial(), mesh->vertexBuffer->GetDeviceBuffer()});
    }
    return groups.size();
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    const std::string pack = argc > 2 ? argv[2] : "copperglen.sss";
    IDirect3DDevice9* device = TestDevice::Get().Device();
    if (!device)
    {
        std::printf("DrawStatsBench: no device: %s\n", TestDevice::Get().Error().c_str());
        return 1;
    }
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetDefaultStates(device);

    // The effects come from this program's resources, the pack from the given directory.
    Storage::CResourceStorage resources;
    Storage::CDiskStorage disk;
    disk.SetRootDirectory(directory);
    Storage::CMainStorage::GetInstance().AddStorage(&resources, true);
    Storage::CMainStorage::GetInstance().AddStorage(&disk, true);

    // The city's material set, as the renderer chooses it before it makes its scene.
    EffectManager::Instance()->SetMaterialSetName("CG");
    g_DiffuseMixByEffectSet = false;
    Scene scene(device);
    scene.Load(pack, nullptr);
    if (scene.GetObjects().empty())
    {
        std::printf("DrawStatsBench: %s/%s holds no objects\n", directory.c_str(), pack.c_str());
        return 1;
    }
    if (Camera* camera = scene.GetCurrentCamera())
    {
        camera->aspect = float(TestDevice::kWidth) / TestDevice::kHeight;
        camera->UpdateProjection();
    }

    DeviceStateCache::StateStatistics total;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        const DeviceStateCache::StateStatistics before = cache->GetStatistics();
        scene.Update();
        const DeviceStateCache::StateStatistics& after = cache->GetStatistics();
        total.requested += after.requested - before.requested;
        total.sent += after.sent - before.sent;
        total.drawCalls += after.drawCalls - before.drawCalls;
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    const double frames = kFrames;
    std::printf("DrawStatsBench: %s, %zu objects, %zu queue parts, %d frames\n", pack.c_str(),
                scene.GetObjects().size(), scene.GetRenderQueue().size(), kFrames);
    std::printf("  draw calls a frame: %.1f for %zu distinct (material, vertex buffer) groups\n",
                total.drawCalls / frames, CountGroups(scene));
    std::printf("  states asked a frame: %.1f, sent to the device: %.1f\n",
                total.requested / frames, total.sent / frames);
    if (total.requested)
        std::printf("  redundant states filtered by the cache: %.1f %%\n",
                    100.0 * (total.requested - total.sent) / total.requested);
    return 0;
}
