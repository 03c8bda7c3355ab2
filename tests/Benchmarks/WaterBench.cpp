// Water benchmark: the water scene drawn uncapped from its still camera, first with the water in
// full mode (reflection and refraction passes, blur, the shaded surface), then with the surface
// drawn by the scene with its own material as simple mode draws it; the frame times as a ratio
// from the one run, and the draw calls of the two texture passes against the meshes registered
// with the water.
#include "CityBench.h"

#include "Graphics/DeviceStateCache.h"
#include "RenderFeatures/ShallowWater.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <cstdio>
#include <string>

namespace
{
const int kWarmFrames = 10;
const int kRoundFrames = 60;
const int kRounds = 6;

class WaterBench : public CityBench
{
public:
    ShallowWater& GetWater() { return m_Water; }

    // The meshes the texture passes draw: the reflected entries and every underwater mesh.
    size_t CountRegisteredMeshes()
    {
        size_t meshes = m_Water.GetReflectedParts().size();
        for (const CloneRecord& record : m_Water.GetUnderwaterRecords())
            meshes += record.object ? record.object->GetNumMeshes() : 0;
        return meshes;
    }

    // The draws of one run of the two texture passes with the main scene's camera.
    uint64_t CountTexturePassDraws()
    {
        DeviceStateCache& cache = *DeviceStateCache::Instance();
        const uint64_t before = cache.GetStatistics().drawCalls;
        if (SUCCEEDED(GetDevice()->BeginScene()))
        {
            m_Water.RenderTextures(m_pMainScene->GetCurrentCamera());
            GetDevice()->EndScene();
        }
        return cache.GetStatistics().drawCalls - before;
    }

    // Simple: no passes, the surface drawn by the scene; full: the passes hide it again.
    void SwitchWater(bool full)
    {
        m_Water.SetMode(full ? ShallowWater::kFullMode : ShallowWater::kSimpleMode);
        if (GeomObject* surface = m_Water.GetWaterObject())
            surface->SetVisible(!full, true);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "WaterScene";
    WaterBench app;
    if (!app.StartScene(directory, "WaterBench", "water scene"))
        return 1;
    const bool full = app.GetWater().GetMode() == ShallowWater::kFullMode;
    const size_t meshes = app.CountRegisteredMeshes();

    // Full water in the even rounds; the texture passes counted after the first.
    uint64_t passDraws = 0;
    const CityBench::ModeTimes times =
        app.RunAlternatingRounds(kWarmFrames, kRoundFrames, kRounds,
                                 [&](int round)
                                 {
                                     if (round == 1 && full)
                                         passDraws = app.CountTexturePassDraws();
                                     app.SwitchWater(full && round % 2 == 0);
                                 });

    std::printf("WaterBench: the water scene, the best of %d rounds of %d frames a mode\n",
                kRounds / 2, kRoundFrames);
    if (!full)
        std::printf("  the water fell back to simple mode at set-up: both modes are simple\n");
    const double fullFrame = times.best[0] / kRoundFrames,
                 simpleFrame = times.best[1] / kRoundFrames;
    std::printf("  frame time, full water: %.3f ms, simple water: %.3f ms, ratio %.2f\n", fullFrame,
                simpleFrame, fullFrame / simpleFrame);
    std::printf("  texture passes: %llu draw calls for %zu registered meshes (about one a mesh "
                "and pass)\n",
                static_cast<unsigned long long>(passDraws), meshes);
    return 0;
}
