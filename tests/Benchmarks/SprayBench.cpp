// Spray benchmark: the spray scene drawn uncapped from its still camera, in rounds with its water
// particle systems and without them, the frame times as a ratio from the one run; then one
// system's advance of an update interval as its worker runs it, and the main thread's fill of
// the vertex buffer, each timed over many calls.
#include "CityBench.h"

#include "RenderFeatures/WaterParticleSystem.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kWarmFrames = 10;
const int kRoundFrames = 60;
// Rounds alternate between with and without.
const int kRounds = 6;
const int kCalls = 200;

class SprayBench : public CityBench
{
public:
    const std::vector<std::shared_ptr<CWaterParticleSystem>>& GetSystems() const
    {
        return m_Kept.empty() ? m_WaterParticleSystems : m_Kept;
    }
    // Without: the frame finds no systems to advance or draw.
    void SwitchSpray(bool on)
    {
        if (on && !m_Kept.empty())
            m_WaterParticleSystems.swap(m_Kept);
        else if (!on && m_Kept.empty())
            m_Kept.swap(m_WaterParticleSystems);
    }

private:
    std::vector<std::shared_ptr<CWaterParticleSystem>> m_Kept;
};

// Milliseconds a call, the best of three runs of kCalls calls.
template <class Call> double TimeCalls(Call call)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run)
    {
        const double start = BenchNowMs();
        for (int i = 0; i < kCalls; ++i)
            call();
        best = std::min(best, (BenchNowMs() - start) / kCalls);
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "SprayScene";
    SprayBench app;
    if (!app.StartScene(directory, "SprayBench", "spray scene"))
        return 1;
    if (app.GetSystems().empty())
    {
        std::printf("SprayBench: the scene in %s has no emitter set\n", directory.c_str());
        return 1;
    }

    const size_t systems = app.GetSystems().size();
    // With the spray in the even rounds. Before the last round, one system's advance and fill
    // are timed on the main thread with its worker stopped; the last round draws no spray, so
    // the worker is not started again.
    const std::shared_ptr<CWaterParticleSystem> system = app.GetSystems().front();
    double advanceMs = 0, fillMs = 0;
    uint64_t drops = 0;
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds,
        [&](int round)
        {
            if (round == kRounds - 1)
            {
                system->GetUpdateThread().Stop();
                const float interval = system->GetUpdateThread().GetInterval();
                advanceMs = TimeCalls([&] { system->UpdateFixedStep(interval); });
                fillMs = TimeCalls([&] { system->GetRenderer().PrepareBuffers(drops); });
            }
            app.SwitchSpray(round % 2 == 0);
        });

    std::printf("SprayBench: the spray scene, %zu system(s), the best of %d rounds of %d frames "
                "each way\n",
                systems, kRounds / 2, kRoundFrames);
    const double withFrame = times.best[0] / kRoundFrames,
                 withoutFrame = times.best[1] / kRoundFrames;
    std::printf("  frame time with the spray: %.3f ms, without: %.3f ms, ratio %.2f\n", withFrame,
                withoutFrame, withFrame / withoutFrame);
    std::printf("  the worker's advance of one update interval: %.3f ms; the frame's fill of "
                "%llu drops: %.3f ms\n",
                advanceMs, static_cast<unsigned long long>(drops), fillMs);
    return 0;
}
