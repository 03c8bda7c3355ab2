// Tunnel benchmark: the tunnel scene drawn uncapped from its still camera, with the shadow
// volumes darkening its car clones and without them; the frame times as a ratio from the one
// run, and the darkening step alone timed over many calls.
#include "CityBench.h"

#include "Scene/Scene.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
const int kWarmFrames = 10;
const int kRoundFrames = 200;
const int kRounds = 6;
const int kStepCalls = 100000;

class TunnelBench : public CityBench
{
public:
    const CShadowVolumeController& GetController() const { return m_ShadowVolumeController; }

    // Off: the clones take their own colours back and the controller is emptied; on: the
    // set-up's step fills it again from the scene.
    void SwitchVolumes(bool on)
    {
        if (on)
        {
            InitTunnelShadows();
            return;
        }
        for (const std::unique_ptr<CShadowedObject>& shadowed :
             m_ShadowVolumeController.GetShadowedObjects())
            shadowed->ApplyLightFactor(1.0f);
        m_ShadowVolumeController.DeleteShadowedObjects();
        m_ShadowVolumeController.DeleteShadowVolumes();
    }

    // Milliseconds of one darkening step.
    double TimeDarkeningStep()
    {
        const double start = BenchNowMs();
        for (int i = 0; i < kStepCalls; ++i)
            UpdateTunnelDarkening();
        return (BenchNowMs() - start) / kStepCalls;
    }
};
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "TunnelScene";
    TunnelBench app;
    if (!app.StartScene(directory, "TunnelBench", "tunnel scene"))
        return 1;
    const size_t clones = app.GetController().GetShadowedObjects().size();
    const size_t volumes = app.GetController().GetVolumes().size();
    const double step = app.TimeDarkeningStep();

    // The volumes work in the even rounds.
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds, [&](int round) { app.SwitchVolumes(round % 2 == 0); });

    std::printf("TunnelBench: the tunnel scene, %zu car clones and %zu shadow volumes, the best "
                "of %d rounds of %d frames a mode\n",
                clones, volumes, kRounds / 2, kRoundFrames);
    const double withFrame = times.best[0] / kRoundFrames,
                 withoutFrame = times.best[1] / kRoundFrames;
    std::printf("  frame time, with the volumes: %.3f ms, without: %.3f ms, ratio %.3f\n",
                withFrame, withoutFrame, withFrame / withoutFrame);
    const size_t pairs = std::max<size_t>(1, clones * volumes);
    std::printf("  the darkening step alone: %.3f us a frame, %.1f ns a clone and volume\n",
                step * 1000.0, step * 1e6 / pairs);
    return 0;
}
