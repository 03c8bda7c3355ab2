// Frame-steps benchmark: the shipped city at GraphicsQuality 4 drawn uncapped from a held camera,
// in alternating rounds with one feature set's frame steps and with those steps skipped: the
// milliseconds a frame of each, their ratio, and the draw calls a frame of every step of the set.
// The night (light groups, sky, moon glow, waterfall passes, water fog, spray, rain, lamps,
// halos) and the living city (clock hands, doors, rotors, height-fog switches, wet reflections,
// glass, angle fade) each have their program.
#pragma once

#include "CityBench.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/StateValues.h"
#include "Scene/Scene.h"

#include <cstdio>
#include <string>

namespace FrameStepsBench
{
const int kWarmFrames = 10;
const int kRoundFrames = 60;
// Rounds alternate between the two modes; the best round of each counts.
const int kRounds = 10;

enum Mode
{
    kWithSteps,
    kWithoutSteps,
    kModeCount
};

// The features whose steps a program measures.
enum class Feature
{
    Night,
    Living
};

enum Step
{
    // The night's.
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
    // The living city's.
    kTurnClockHands,
    kUpdateDoors,
    kUpdateRotationObjects,
    kSwitchExpHeightFog,
    kRenderWetReflections,
    kRenderGlass,
    kUpdateAngleFade,
    kStepCount
};
const int kFirstLivingStep = kTurnClockHands;
const char* const kStepNames[kStepCount] = {"RenderWaterfallTextures",
                                            "RenderSky",
                                            "RenderWaterFog",
                                            "RenderWaterfall",
                                            "RenderWaterParticles",
                                            "DrawLightGroups",
                                            "RenderRain",
                                            "RenderLamps",
                                            "RenderHalos",
                                            "RenderMoonGlow",
                                            "TurnClockHands",
                                            "UpdateDoors",
                                            "UpdateRotationObjects",
                                            "SwitchExpHeightFog",
                                            "RenderWetReflections",
                                            "RenderGlass",
                                            "UpdateAngleFade"};

inline bool BelongsTo(int step, Feature feature)
{
    return (step >= kFirstLivingStep) == (feature == Feature::Living);
}

class Bench : public CityBench
{
public:
    explicit Bench(Feature measured) : feature(measured) {}

    const Feature feature;
    Mode mode = kWithSteps;
    // Draw calls of each measured step and frames drawn, over every frame of its mode.
    double stepDraws[kStepCount] = {};
    double otherDraws[kModeCount] = {};
    int frames[kModeCount] = {};

    // The city's frame step by step, as the city runs it, with the measured feature's steps
    // skipped outside their mode and every step's draw calls counted.
    void RenderScene() override
    {
        if (!m_pMainScene)
            return;
        DeviceStateCache& cache = *DeviceStateCache::Instance();
        const double drawsBefore = cache.GetStatistics().drawCalls;
        m_StepDraws = 0;
        const FrameTuning& tuning = GetFrameTuning();
        CDebugInfo::GetInstance().Clear();
        for (DWORD sampler : {0u, 1u})
            cache.SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS,
                                  FloatStateValue(tuning.mipMapLodBias));
        cache.SetRenderState(
            D3DRS_AMBIENT,
            Scene::PackAmbientColor(tuning.ambient[0], tuning.ambient[1], tuning.ambient[2]));
        UpdateCamera();
        Run(kTurnClockHands, [this] { TurnClockHands(); });
        UpdateCars();
        UpdateUnits();
        Run(kUpdateDoors, [this] { UpdateDoors(); });
        Run(kUpdateRotationObjects, [this] { UpdateRotationObjects(); });
        m_pMainScene->UpdateObjects();
        UpdateTunnelDarkening();
        ApplyFog();
        Run(kSwitchExpHeightFog, [this] { SwitchExpHeightFog(false); });
        Run(kRenderWaterfallTextures, [this] { RenderWaterfallTextures(); });
        RenderWaterTextures();
        Run(kSwitchExpHeightFog, [this] { SwitchExpHeightFog(true); });
        Run(kRenderWetReflections, [this] { RenderWetReflections(); });
        Run(kRenderSky, [this] { RenderSky(); });
        SwitchOnSun(true);
        RenderGroundObjects();
        RenderCarShadows();
        m_pMainScene->DrawQueue();
        RenderBatches();
        BlurWaterTextures();
        Run(kRenderWaterFog, [this] { RenderWaterFog(); });
        Run(kRenderWaterfall, [this] { RenderWaterfall(); });
        SwitchOnSun(false);
        cache.SetRenderState(D3DRS_FOGENABLE, TRUE);
        Run(kRenderWaterParticles, [this] { RenderWaterParticles(); });
        Run(kDrawLightGroups, [this] { DrawLightGroups(); });
        RenderBlendedObjects();
        Run(kRenderGlass, [this] { RenderGlass(); });
        Run(kRenderRain, [this] { RenderRain(); });
        Run(kUpdateAngleFade, [this] { UpdateAngleFade(); });
        Run(kRenderLamps, [this] { RenderLamps(); });
        Run(kRenderHalos, [this] { RenderHalos(); });
        cache.SetRenderState(D3DRS_FOGENABLE, FALSE);
        Run(kRenderMoonGlow, [this] { RenderMoonGlow(); });
        if (m_bFirstFrame)
            ApplyExpHeightFog();
        m_bFirstFrame = false;
        otherDraws[mode] += cache.GetStatistics().drawCalls - drawsBefore - m_StepDraws;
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
    // Steps of other features always run; the measured feature's run only in its mode.
    template <class Action> void Run(Step index, const Action& action)
    {
        if (!BelongsTo(index, feature))
        {
            action();
            return;
        }
        if (mode != kWithSteps)
            return;
        const double before = DeviceStateCache::Instance()->GetStatistics().drawCalls;
        action();
        const double draws = DeviceStateCache::Instance()->GetStatistics().drawCalls - before;
        stepDraws[index] += draws;
        m_StepDraws += draws;
    }

    double m_StepDraws = 0;
    bool m_bFirstFrame = true;
};

// Runs the rounds and prints the figures under the program's name; what the feature's steps
// are called in the lines ("the night's steps"), and the ratio the frame stays under.
inline int Main(int argc, char** argv, Feature feature, const char* program, const char* steps,
                double targetRatio)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    Bench app(feature);
    if (!app.StartScene(directory, program, "city"))
        return 1;
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds,
        [&](int round) { app.mode = static_cast<Mode>(round % kModeCount); }, kModeCount);

    const double with = times.best[kWithSteps] / kRoundFrames;
    const double without = times.best[kWithoutSteps] / kRoundFrames;
    std::printf("%s: the city at GraphicsQuality %d, the best of %d rounds of %d frames a mode\n",
                program, app.GetIntSetting("GraphicsQuality"), kRounds / kModeCount, kRoundFrames);
    std::printf("  with %s:    %.2f ms a frame\n", steps, with);
    std::printf("  without %s: %.2f ms a frame\n", steps, without);
    const double ratio = without > 0 ? with / without : 0;
    std::printf("  ratio: %.2f (target under %.0f: %s)\n", ratio, targetRatio,
                ratio < targetRatio ? "met" : "NOT met");
    const double withFrames = app.frames[kWithSteps] > 0 ? app.frames[kWithSteps] : 1;
    const double otherFrames = app.frames[kWithoutSteps] > 0 ? app.frames[kWithoutSteps] : 1;
    std::printf("  draw calls a frame by step (with %s):\n", steps);
    for (int i = 0; i < kStepCount; ++i)
    {
        if (BelongsTo(i, feature))
            std::printf("    %-24s %8.1f\n", kStepNames[i], app.stepDraws[i] / withFrames);
    }
    std::printf("    %-24s %8.1f (without %s: %.1f)\n", "the other steps",
                app.otherDraws[kWithSteps] / withFrames, steps,
                app.otherDraws[kWithoutSteps] / otherFrames);
    return 0;
}
} // namespace FrameStepsBench
