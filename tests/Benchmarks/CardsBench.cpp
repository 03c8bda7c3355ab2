// Cards benchmark: the water scene with 1000 more impostor cards of 3 materials over the pond and
// 1000 more halos of 4 kinds along it. It prints the draw calls one draw of each takes against
// its instances, and the frame time with each feature drawing (the impostors into the water's
// reflection, the halos into the main view and the reflection) against the frame without it,
// as ratios from the one run.
#include "CityBench.h"

#include "Graphics/DeviceStateCache.h"
#include "RenderFeatures/InstancedHalos.h"
#include "RenderFeatures/InstancedImpostors.h"
#include "Scene/Camera.h"
#include "Scene/PackMessages.h"
#include "Scene/Scene.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const int kCards = 1000;
const char* const kMaterials[3] = {"Bench_card_a", "Bench_card_b", "Bench_card_c"};
const char* const kKinds[4] = {"sidewalk", "red", "amber", "white"};
const char* const kPackName = "BenchCards.sss";
const int kWarmFrames = 10;
const int kRoundFrames = 60;
// Rounds run the modes in turn; the best round of each counts.
const int kModes = 3; // without cards, with the impostors, with the halos
const int kRounds = 4 * kModes;

// The cards in a grid over the pond: impostor boxes and small halo placeholders.
ScenePack::Scene CardPack()
{
    ScenePack::Scene pack;
    for (const char* material : kMaterials)
        PackMessages::AddMaterial(pack, material);
    char name[64];
    for (int i = 0; i < kCards; ++i)
    {
        const float x = -18.0f + (i % 40) * 0.9f, y = -5.0f + (i / 40) * 1.0f;
        std::snprintf(name, sizeof name, "Card_%04d_Imposter", i);
        ScenePack::GeomObject* card = PackMessages::AddNode(pack, name);
        PackMessages::AddBoxMesh(card, D3DXVECTOR3(x - 0.3f, y, 0), D3DXVECTOR3(x + 0.3f, y, 1.2f),
                                 kMaterials[i % 3]);
        std::snprintf(name, sizeof name, "Halo_%s_%04d", kKinds[i % 4], i);
        ScenePack::GeomObject* halo = PackMessages::AddNode(pack, name);
        PackMessages::AddBoxMesh(halo, D3DXVECTOR3(x, y, 2), D3DXVECTOR3(x + 0.1f, y + 0.1f, 2.1f),
                                 kMaterials[0]);
    }
    return pack;
}

class CardsBench : public CityBench
{
public:
    // Loads the cards' pack into the main scene and builds both features from it, with keys
    // for the two kinds the tuning text lacks.
    bool BuildCards()
    {
        std::string bytes;
        if (!CardPack().SerializeToString(&bytes))
            return false;
        std::ofstream(kPackName, std::ios::binary) << bytes;
        if (!m_pMainScene->Load(kPackName, nullptr))
            return false;
        TuningControl& tuning = GetTuningControl();
        for (const char* kind : {"amber", "white"})
            for (const char* key : {"color.r", "color.g", "color.a", "size", "unityDistance"})
                *tuning.GetValue(std::string("Halo.") + kind + "." + key, 1) = 1;
        halos.AddObjects(*m_pMainScene, tuning, "Halo");
        impostors.AddObjects(*m_pMainScene, "Card_.*_Imposter");
        impostors.SetFogMode(1);
        m_Water.GetAfterReflectionCallbacks().push_back([this] { DrawInReflection(); });
        return true;
    }

    // The draws of one draw of every card group, and of the halos.
    void CountDraws(uint64_t* impostorDraws, uint64_t* haloDraws)
    {
        DeviceStateCache& cache = *DeviceStateCache::Instance();
        Camera& camera = *m_pMainScene->GetCurrentCamera();
        if (FAILED(GetDevice()->BeginScene()))
            return;
        uint64_t before = cache.GetStatistics().drawCalls;
        for (ImpostorGroup& group : impostors.GetGroups())
            group.Render(camera);
        *impostorDraws = cache.GetStatistics().drawCalls - before;
        before = cache.GetStatistics().drawCalls;
        halos.Render(camera);
        *haloDraws = cache.GetStatistics().drawCalls - before;
        GetDevice()->EndScene();
    }

    // The halos' main-view draw, between frames: the frame's clear hides it, its cost stays.
    void DrawHalosInMainView()
    {
        if (mode != 2 || FAILED(GetDevice()->BeginScene()))
            return;
        halos.Render(*m_pMainScene->GetCurrentCamera());
        GetDevice()->EndScene();
    }

    InstancedImpostors impostors;
    InstancedHalos halos;
    int mode = 0;

private:
    void DrawInReflection()
    {
        Camera& camera = *m_pMainScene->GetCurrentCamera();
        if (mode == 1)
            for (ImpostorGroup& group : impostors.GetGroups())
                group.Render(camera);
        if (mode == 2)
            halos.Render(camera);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "WaterScene";
    CardsBench app;
    if (!app.Start(directory) || !app.GetMainScene() || !app.BuildCards())
    {
        std::printf("CardsBench: the water scene could not start from %s\n", directory.c_str());
        return 1;
    }
    // The draws are counted on the first frame, with no cards in the view; the halos' main-view
    // draw runs on every frame of their rounds.
    uint64_t impostorDraws = 0, haloDraws = 0;
    bool counted = false;
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds, [&](int round) { app.mode = round % kModes; }, kModes,
        [&]()
        {
            if (!counted)
                app.CountDraws(&impostorDraws, &haloDraws);
            counted = true;
            app.DrawHalosInMainView();
        });
    const std::vector<double>& best = times.best;

    std::printf("CardsBench: the water scene with %d more impostors of 3 materials and %d more "
                "halos of 4 kinds, the best of %d rounds of %d frames a mode\n",
                kCards, kCards, kRounds / kModes, kRoundFrames);
    std::printf("  impostors: %llu draw calls for %d instances in %zu groups\n",
                static_cast<unsigned long long>(impostorDraws), kCards,
                app.impostors.GetGroups().size());
    std::printf("  halos: %llu draw call for %zu instances\n",
                static_cast<unsigned long long>(haloDraws), app.halos.GetHaloCount());
    const double none = best[0] / kRoundFrames, withImpostors = best[1] / kRoundFrames,
                 withHalos = best[2] / kRoundFrames;
    std::printf("  frame time without cards: %.3f ms, with the impostors: %.3f ms (ratio %.2f), "
                "with the halos: %.3f ms (ratio %.2f)\n",
                none, withImpostors, withImpostors / none, withHalos, withHalos / none);
    return 0;
}
