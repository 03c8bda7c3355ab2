// Draw-statistics benchmark: the city scene as the renderer runs it, drawn from a held camera:
// the draw calls and state changes of a frame against the number of distinct (material, vertex
// buffer) groups of the main scene, and the share of redundant states the state cache filtered.
#include "CityBench.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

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
    CityBench app;
    if (!app.StartScene(directory, "DrawStatsBench", "city"))
        return 1;

    // Between two calls of the hook lies one whole frame.
    DeviceStateCache* cache = DeviceStateCache::Instance();
    DeviceStateCache::StateStatistics before, total;
    int frames = -1;
    app.onHeldFrame = [&]() -> bool
    {
        const DeviceStateCache::StateStatistics& now = cache->GetStatistics();
        if (frames >= 0)
        {
            total.requested += now.requested - before.requested;
            total.sent += now.sent - before.sent;
            total.drawCalls += now.drawCalls - before.drawCalls;
        }
        before = now;
        return ++frames < kFrames;
    };
    Scene& scene = *app.GetMainScene();
    const size_t objects = scene.GetObjects().size(), parts = scene.GetRenderQueue().size();
    const size_t groups = CountGroups(scene);
    app.RunFrames();

    const double count = frames > 0 ? frames : 1;
    std::printf("DrawStatsBench: the city's main scene, %zu objects, %zu queue parts, %d frames\n",
                objects, parts, frames);
    std::printf("  draw calls a frame: %.1f for %zu distinct (material, vertex buffer) groups\n",
                total.drawCalls / count, groups);
    std::printf("  states asked a frame: %.1f, sent to the device: %.1f\n", total.requested / count,
                total.sent / count);
    if (total.requested)
        std::printf("  redundant states filtered by the cache: %.1f %%\n",
                    100.0 * (total.requested - total.sent) / total.requested);
    return 0;
}
