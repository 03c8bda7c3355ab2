// Night benchmark: the shipped city at GraphicsQuality 4 drawn uncapped from a held camera, in
// alternating rounds with all of the night's frame steps (light groups, sky, moon glow, waterfall
// passes, water fog, spray, rain, lamps, halos) and with those steps skipped: the milliseconds a
// frame of each, their ratio, and the draw calls a frame of every night step.
#include "CityBench.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/StateValues.h"
#include "Scene/Scene.h"

#include <cstdio>
#include <string>

namespace
{
const int kWarmFrames = 10;
const int kRoundFrames = 60;
// Rounds alternate between the two modes; the best round of each counts.
const int kRounds = 10;
// The ratio of the night's frame to the frame without it stays under this.
const double kTargetRatio = 4;

enum Mode
{
    kNight,
    kWithoutNight,
    kModeCount
};

enum NightStep
{
    kRenderWaterfallTextures,
    kRenderSky,
    kRenderWaterFog,
    kRenderWaterfall,
    kRenderWaterParticles,
    kDrawLightGroups,
    kRenderRain,
    kRenderLamps,
    kRenderHalos,
    kRenderMoonGlow,
    kNightStepCount
};
const char* const kStepNames[kNightStepCount] = {"RenderWaterfallTextures",
                                                 "RenderSky",
                                                 "RenderWaterFog",
                                                 "RenderWaterfall",
                                                 "RenderWaterParticles",
                                                 "DrawLightGroups",
                                                 "RenderRain",
                                                 "RenderLamps",
                                                 "RenderHalos",
                                                 "RenderMoonGlow"};

class NightBench : public CityBench
{
public:
    Mode mode = kNight;
    // Draw calls of each night step and frames drawn, over every frame of the night mode.
    double stepDraws[kNightStepCount] = {};
    double otherDraws[kModeCount] = {};
    int frames[kModeCount] = {};

    // The city's frame step by step, as the city runs it, with the night's steps skipped
    // outside the night mode and every step's draw calls counted.
    void RenderScene() override
    {
        if (!m_pMainScene)
            return;
        DeviceStateCache& cache = *DeviceStateCache::Instance();
        const double drawsBefore = cache.GetStatistics().drawCalls;
        m_NightDraws = 0;
        const FrameTuning& tuning = GetFrameTuning();
        CDebugInfo::GetInstance().Clear();
        for (DWORD sampler : {0u, 1u})
            cache.SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS,
                                  FloatStateValue(tuning.mipMapLodBias));
        cache.SetRenderState(
            D3DRS_AMBIENT,
            Scene::PackAmbientColor(tuning.ambient[0], tuning.ambient[1], tuning.ambient[2]));
        UpdateCamera();
        TurnClockHands();
        UpdateCars();
        UpdateUnits();
        UpdateDoors();
        UpdateRotationObjects();
        m_pMainScene->UpdateObjects();
        UpdateTunnelDarkening();
        ApplyFog();
        SwitchExpHeightFog(false);
        Night(kRenderWaterfallTextures, [this] { RenderWaterfallTextures(); });
        RenderWaterTextures();
        SwitchExpHeightFog(true);
        RenderWetReflections();
        Night(kRenderSky, [this] { RenderSky(); });
        SwitchOnSun(true);
        RenderGroundObjects();
        RenderCarShadows();
        m_pMainScene->DrawQueue();
        RenderBatches();
        BlurWaterTextures();
        Night(kRenderWaterFog, [this] { RenderWaterFog(); });
        Night(kRenderWaterfall, [this] { RenderWaterfall(); });
        SwitchOnSun(false);
        cache.SetRenderState(D3DRS_FOGENABLE, TRUE);
        Night(kRenderWaterParticles, [this] { RenderWaterParticles(); });
        Night(kDrawLightGroups, [this] { DrawLightGroups(); });
        RenderBlendedObjects();
        RenderGlass();
        Night(kRenderRain, [this] { RenderRain(); });
        UpdateAngleFade();
        Night(kRenderLamps, [this] { RenderLamps(); });
        Night(kRenderHalos, [this] { RenderHalos(); });
        cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
        Night(kRenderMoonGlow, [this] { RenderMoonGlow(); });
        if (m_bFirstFrame)
            ApplyExpHeightFog();
        m_bFirstFrame = false;
        otherDraws[mode] += cache.GetStatistics().drawCalls - drawsBefore - m_NightDraws;
        ++frames[mode];
    }

protected:
    int ReadSettings() override
    {
        const int result = CityBench::ReadSettings();
        SetIntDefault("GraphicsQuality", 4);
        return result;
    }

private:
    template <class Step> void Night(NightStep index, const Step& step)
    {
        if (mode != kNight)
            return;
        const double before = DeviceStateCache::Instance()->GetStatistics().drawCalls;
        step();
        const double draws = DeviceStateCache::Instance()->GetStatistics().drawCalls - before;
        stepDraws[index] += draws;
        m_NightDraws += draws;
    }

    double m_NightDraws = 0;
    bool m_bFirstFrame = true;
};
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    NightBench app;
    if (!app.StartScene(directory, "NightBench", "city"))
        return 1;
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds,
        [&](int round) { app.mode = static_cast<Mode>(round % kModeCount); }, kModeCount);

    const double night = times.best[kNight] / kRoundFrames;
    const double without = times.best[kWithoutNight] / kRoundFrames;
    std::printf("NightBench: the city at GraphicsQuality %d, the best of %d rounds of %d frames a "
                "mode\n",
                app.GetIntSetting("GraphicsQuality"), kRounds / kModeCount, kRoundFrames);
    std::printf("  with the night's steps:    %.2f ms a frame\n", night);
    std::printf("  without the night's steps: %.2f ms a frame\n", without);
    const double ratio = without > 0 ? night / without : 0;
    std::printf("  ratio: %.2f (target under %.0f: %s)\n", ratio, kTargetRatio,
                ratio < kTargetRatio ? "met" : "NOT met");
    const double nightFrames = app.frames[kNight] > 0 ? app.frames[kNight] : 1;
    const double otherFrames = app.frames[kWithoutNight] > 0 ? app.frames[kWithoutNight] : 1;
    std::printf("  draw calls a frame by step (night mode):\n");
    for (int i = 0; i < kNightStepCount; ++i)
        std::printf("    %-24s %8.1f\n", kStepNames[i], app.stepDraws[i] / nightFrames);
    std::printf("    %-24s %8.1f (without the night's steps: %.1f)\n", "the other steps",
                app.otherDraws[kNight] / nightFrames, app.otherDraws[kWithoutNight] / otherFrames);
    return 0;
}
