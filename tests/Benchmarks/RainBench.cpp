// Rain benchmark: the rain scene drawn uncapped from its still camera with the rain grown to
// 65535 drops. It times one advance of all drops (what the update thread does) and one fill of
// the vertex buffer (what the frame does), then alternates rounds of frames with the rain
// advancing on its update thread, on the main thread, and switched off; the frame times as ratios
// from the one run.
#include "CityBench.h"

#include "Utils/TuningControl.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int kWarmFrames = 10;
const int kRoundFrames = 60;
// Rounds cycle through the three modes; the best round of each counts, the one least disturbed
// by the rest of the machine.
const int kRounds = 9;
const int kTimedSteps = 20;
// 3277 drops a second living 20 s: 65540 alive, of which the frame draws 65535.
const float kDropsPerSecond = 3277;

enum Mode
{
    kWorker,
    kMainThread,
    kNoRain,
    kModeCount
};
const char* const kModeNames[kModeCount] = {"rain on its update thread", "rain on the main thread",
                                            "no rain"};

class RainBench : public CityBench
{
public:
    CRainParticleSystem* GetRain() { return m_pRain.get(); }

    // The city's rain grown to the drops of the figures.
    bool GrowRain()
    {
        if (!m_pRain)
            return false;
        TuningControl& tuning = GetTuningControl();
        tuning.GetValueRef("Rain.NumParticlePerSecond") = kDropsPerSecond;
        tuning.CallLinks("Rain.NumParticlePerSecond");
        for (int i = 0; i < 250; ++i)
            m_pRain->Advance(0.1f);
        return true;
    }

    void SwitchMode(Mode mode)
    {
        m_RainEnabled = mode != kNoRain;
        TuningControl& tuning = GetTuningControl();
        tuning.GetValueRef("Rain.ThreadedUpdate") = mode == kWorker ? 1.0f : 0.0f;
        tuning.CallLinks("Rain.ThreadedUpdate");
        // Off, the worker stops here rather than at the next drawn frame.
        if (mode == kNoRain)
            m_pRain->GetUpdateThread().Stop();
    }

    // The mean milliseconds of one advance by a frame's time, on this thread.
    double TimeAdvance()
    {
        const double start = BenchNowMs();
        for (int i = 0; i < kTimedSteps; ++i)
            m_pRain->Advance(0.03f);
        return (BenchNowMs() - start) / kTimedSteps;
    }

    // The mean milliseconds of one fill of the vertex buffer.
    double TimeFill()
    {
        CRainParticleRenderer& renderer = m_pRain->GetRenderer();
        renderer.PrepareBuffers(m_pRain->MakeLock());
        const double start = BenchNowMs();
        for (int i = 0; i < kTimedSteps; ++i)
            renderer.PrepareBuffers(m_pRain->MakeLock());
        return (BenchNowMs() - start) / kTimedSteps;
    }
};
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "RainScene";
    RainBench app;
    if (!app.StartScene(directory, "RainBench", "rain scene"))
        return 1;
    if (!app.GrowRain())
    {
        std::printf("RainBench: the city set up no rain (GraphicsQuality below 2)\n");
        return 1;
    }

    double advanceMs = 0, fillMs = 0;
    int drawn = 0;
    app.SwitchMode(kWorker);
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds,
        [&](int round)
        {
            if (round == 1)
            {
                drawn = app.GetRain()->GetRenderer().GetNumDrawn();
                // Both measured with the worker stopped, so that neither waits for the other.
                app.GetRain()->GetUpdateThread().Stop();
                advanceMs = app.TimeAdvance();
                fillMs = app.TimeFill();
            }
            app.SwitchMode(static_cast<Mode>(round % kModeCount));
        },
        kModeCount);
    const std::vector<double>& best = times.best;

    std::printf("RainBench: the rain scene with %d drops drawn, the best of %d rounds of %d frames "
                "a mode\n",
                drawn, kRounds / kModeCount, kRoundFrames);
    std::printf("  one advance of all drops (the update thread's work): %.3f ms\n", advanceMs);
    std::printf("  one fill of the vertex buffer (the frame's work): %.3f ms\n", fillMs);
    const double worker = best[kWorker] / kRoundFrames;
    const double mainThread = best[kMainThread] / kRoundFrames;
    const double dry = best[kNoRain] / kRoundFrames;
    for (int mode = 0; mode < kModeCount; ++mode)
        std::printf("  frame time, %s: %.3f ms\n", kModeNames[mode], best[mode] / kRoundFrames);
    std::printf("  main thread's frame, with the update thread against without it: ratio %.2f\n",
                worker / mainThread);
    std::printf("  frame with the rain (update thread) against without rain: ratio %.2f\n",
                worker / dry);
    return 0;
}
